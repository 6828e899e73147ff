#pragma once
// Files and processes of users other than the one that runs the tests. Only root can give a
// file to another user or become one, so the tests that need them are skipped otherwise (CI runs
// them as root). The numbers belong to no account: nothing else on the machine owns their files.
#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace testing_support {

// The user a test plays the one at risk as, and the other user who plants links for it.
inline constexpr uid_t kOrdinaryUser = 4242;
inline constexpr uid_t kOtherUser = 4243;

bool canActAsOtherUsers();

// A symbolic link at `link` naming `target`, owned by `owner` (and its group of the same
// number); false when it could not be made so.
bool makeLinkOwnedBy(uid_t owner, const std::filesystem::path& target,
                     const std::filesystem::path& link);

// Runs `body` in a child process that has become `user` (its group of the same number, no other
// groups); the child's exit status: what `body` answered, or -1 when it could not become `user`
// or did not end normally.
int runAsUser(uid_t user, const std::function<int()>& body);

}  // namespace testing_support
