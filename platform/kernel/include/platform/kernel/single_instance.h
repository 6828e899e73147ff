#pragma once
// What a per-user server process needs of the system beside its window: a lock that only one
// process holds at a time, and the termination signals delivered as an ordinary call on a
// thread of their own, where the program may post a message.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/base/unique_handle.h"
#include "platform/kernel/export.h"

namespace platform {

// Takes an exclusive lock on the file `path` (made 0600 when missing, never through a symbolic
// link), without waiting, and writes the calling process's id into it, so that whoever finds
// the lock taken can say which process holds it. The lock is held while the descriptor stays
// open and goes with the process, however it ends. An empty handle when another process holds
// it or the file cannot be made; `failure` (when given) is then empty when another process holds
// it, else says why the file could not serve as a lock ("Read-only file system", "is a directory,
// not a regular file", ...).
PLATFORM_KERNEL_EXPORT UniqueFd lockFile(const std::filesystem::path& path,
                                         std::string* failure = nullptr);

// The process that holds the lock of lockFile on `path` now, as the kernel's lock table says
// (never by taking the lock, which would keep its rightful taker out for a moment), and whether
// it is stopped (SIGSTOP, or a debugger); none when nobody holds it.
struct LockHolder {
    int pid;
    bool stopped;
};
PLATFORM_KERNEL_EXPORT std::optional<LockHolder> lockHolder(const std::filesystem::path& path);

// lockFile for the file `name` of the runtime folder.
PLATFORM_KERNEL_EXPORT UniqueFd lockInstance(const std::string& name);

// Blocks SIGTERM and SIGHUP in the calling thread and every thread it starts later, and starts a
// thread that calls `handler` with the signal's number each time one arrives. Call it before
// any other thread starts. Later calls do nothing and answer false.
PLATFORM_KERNEL_EXPORT bool forwardTerminationSignals(std::function<void(int)> handler);

}  // namespace platform
