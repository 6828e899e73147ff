#include "platform/kernel/single_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/base/paths.h"

namespace platform {

UniqueFd lockFile(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return UniqueFd();
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return UniqueFd();
    // The holder's id, for the message of whoever finds the lock taken; the lock holds without
    // it.
    const std::string id = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) == 0)
        static_cast<void>(::pwrite(fd.get(), id.data(), id.size(), 0));
    return fd;
}

UniqueFd lockInstance(const std::string& name) {
    const auto folder = runtimeFolder();
    if (!folder || name.empty() || name.find('/') != std::string::npos) return UniqueFd();
    return lockFile(*folder / name);
}

bool forwardTerminationSignals(std::function<void(int)> handler) {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return false;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return false;
    // The thread lives as long as the process: a signal can come at any time until the end.
    std::thread([signals, handler = std::move(handler)] {
        for (;;) {
            int number = 0;
            if (sigwait(&signals, &number) == 0) handler(number);
        }
    }).detach();
    return true;
}

}  // namespace platform
