#pragma once
// A full disk for a test: `body` runs in a child process whose files may not grow past `bytes`
// (RLIMIT_FSIZE), the limit's signal ignored so that a write past it fails with EFBIG as one on
// a full disk fails with ENOSPC.
#include <cstdint>
#include <functional>

namespace testing_support {

// The child's exit status: what `body` answered, or -1 when it did not end normally or the limit
// could not be set.
int runWithFullDisk(std::uint64_t bytes, const std::function<int()>& body);

}  // namespace testing_support
