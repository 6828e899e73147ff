#pragma once
// Kernel objects and the process's handle table.
#include <chrono>
#include <memory>
#include <new>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/types.h"

namespace platform::kernel {

using Clock = std::chrono::steady_clock;

// What a non-blocking attempt to take a waitable object gave.
enum class Take { Taken, Abandoned, NotReady, Failed };

class KernelObject {
public:
    virtual ~KernelObject() = default;
    virtual bool waitable() const { return false; }
    // Takes the object if it is signalled, without blocking (a mutex becomes owned, an
    // auto-reset event is reset).
    virtual Take tryTake() { return Take::Failed; }
    // A descriptor that poll() reports readable when the object may have become signalled, or
    // -1 when the object has none and must be tried again after a short pause.
    virtual int readyFd() const { return -1; }
    // Blocks until the object is taken or `deadline` passes (NotReady). Objects with a better
    // way to block than polling override it.
    virtual Take takeUntil(Clock::time_point deadline, bool forever);
};

// The handle table. Handles are small multiples of 4, never 0 or INVALID_HANDLE_VALUE.
HANDLE addHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> objectOf(HANDLE handle);
// Removes the handle; the object is destroyed with its last reference.
bool removeHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> objectAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(objectOf(handle));
}

// Sets the last error and answers the null handle of a failed call.
HANDLE fail(DWORD error);

// Runs the body of a C entry: an allocation failure inside answers `failure` with
// ERROR_NOT_ENOUGH_MEMORY, as the Windows calls do, instead of leaving the entry as an exception.
template <typename Result, typename Body>
Result entryPoint(Result failure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return failure;
    }
}

// Deadline of a wait of `milliseconds` (INFINITE: none).
Clock::time_point deadlineAfter(DWORD milliseconds);

}  // namespace platform::kernel
