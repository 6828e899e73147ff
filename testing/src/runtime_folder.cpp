/*
 * Gives tests a private runtime folder, a signal carried by a pipe, and a forked child process. A
 * Signal made before a Child is inherited by it, so one process can notify while the other waits.
 */
#include "testing/runtime_folder.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/base/paths.h"

namespace testing_support {

ScopedRuntimeFolder::ScopedRuntimeFolder() : m_path(m_temp.path() / "run") {
    m_env = std::make_unique<testing_support::ScopedEnv>("FLARION_RUNTIME_DIR", m_path.string());
    if (!platform::ensurePrivateFolder(m_path)) std::abort();
}

Signal::Signal() {
    if (::pipe(m_fds) != 0) std::abort();
}

Signal::~Signal() {
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void Signal::notify() {
    const char byte = 1;
    if (::write(m_fds[1], &byte, 1) != 1) std::abort();
}

bool Signal::wait(int milliseconds) {
    pollfd entry{m_fds[0], POLLIN, 0};
    // A timeout and a poll error both count as no signal. Each successful wait consumes one byte,
    // so two notifications satisfy two waits.
    if (::poll(&entry, 1, milliseconds) != 1) return false;
    char byte = 0;
    return ::read(m_fds[0], &byte, 1) == 1;
}

Child::Child(const std::function<int()>& body) : m_pid(::fork()) {
    // _exit keeps the child from running the exit handlers and static destructors it inherited
    // from the parent.
    if (m_pid == 0) ::_exit(body());
}

Child::~Child() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

int Child::join() {
    int status = 0;
    const pid_t pid = m_pid;
    // Cleared before the wait, so that the destructor neither signals nor reaps a pid already
    // collected here.
    m_pid = -1;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void Child::kill() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

}  // namespace testing_support
