/*
 * Lets tests run as root leave symbolic links owned by another user.
 */
#include "testing/other_users.h"

#include <unistd.h>

namespace testing_support {

bool canActAsOtherUsers() { return ::geteuid() == 0; }

bool makeLinkOwnedBy(uid_t owner, const std::filesystem::path& target,
                     const std::filesystem::path& link) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    // lchown changes the link itself, not its target.
    return !error && ::lchown(link.c_str(), owner, static_cast<gid_t>(owner)) == 0;
}

}  // namespace testing_support
