// Test bodies run in a child process set up first: as another user, or with a full disk.
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "testing/full_disk.h"
#include "testing/other_users.h"

namespace testing_support {

namespace {

// The child's exit status: what `body` answered once `prepare` succeeded; -1 when the child
// could not be made, `prepare` failed, or it did not end normally.
int inChild(const std::function<bool()>& prepare, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) ::_exit(prepare() ? body() : 255);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runAsUser(uid_t user, const std::function<int()>& body) {
    return inChild(
        [user] {
            const gid_t group = static_cast<gid_t>(user);
            return ::setgroups(0, nullptr) == 0 && ::setresgid(group, group, group) == 0 &&
                   ::setresuid(user, user, user) == 0;
        },
        body);
}

int runWithFullDisk(std::uint64_t bytes, const std::function<int()>& body) {
    return inChild(
        [bytes] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{bytes, bytes};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        body);
}

}  // namespace testing_support
