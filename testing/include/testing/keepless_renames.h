#pragma once
// A file system that cannot place a file without perhaps replacing one, for a test: `body` runs
// in a child process whose renames that keep what is at the name (renameat2 with
// RENAME_NOREPLACE) fail with EINVAL and whose hard links (linkat) fail with EPERM, as a file
// system that takes neither answers them. Everything else the child does, and every program it
// starts, which inherits the filter, is as before.
#include <functional>

namespace testing_support {

// The child's exit status: what `body` answered, or -1 when it did not end normally or the
// filter could not be set (a kernel or an architecture without seccomp filters).
int runWithoutKeepingRenames(const std::function<int()>& body);

}  // namespace testing_support
