#include "testing/other_users.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace testing_support {

bool canActAsOtherUsers() { return ::geteuid() == 0; }

bool makeLinkOwnedBy(uid_t owner, const std::filesystem::path& target,
                     const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    return !error && ::lchown(link.c_str(), owner, static_cast<gid_t>(owner)) == 0;
}

int runAsUser(uid_t user, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        const gid_t group = static_cast<gid_t>(user);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
