// Waiting on one or several kernel objects.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <thread>

#include "object.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/handles.h"

namespace platform::kernel {
namespace {

DWORD failWait(DWORD error) {
    SetLastError(error);
    return WAIT_FAILED;
}

// `index` is the object's position in the caller's array: Taken at position 2 gives WAIT_OBJECT_0
// + 2. Only Failed touches the last error.
DWORD resultOf(Take take, DWORD index) {
    switch (take) {
        case Take::Taken:
            return WAIT_OBJECT_0 + index;
        case Take::Abandoned:
            return WAIT_ABANDONED_0 + index;
        case Take::NotReady:
            return WAIT_TIMEOUT;
        case Take::Failed:
            break;
    }
    return failWait(ERROR_INVALID_HANDLE);
}

}  // namespace
}  // namespace platform::kernel

using namespace platform::kernel;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    const auto object = objectOf(handle);
    if (!object || !object->waitable()) return failWait(ERROR_INVALID_HANDLE);
    return resultOf(object->takeUntil(deadlineAfter(milliseconds), milliseconds == INFINITE), 0);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                             DWORD milliseconds) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr)
        return failWait(ERROR_INVALID_PARAMETER);
    if (wait_all) return failWait(ERROR_NOT_SUPPORTED);
    // Fixed arrays: a wait never allocates, so it cannot fail for want of memory.
    std::array<std::shared_ptr<KernelObject>, MAXIMUM_WAIT_OBJECTS> objects;
    // These references keep the objects alive for the whole wait, even if another thread closes a
    // handle meanwhile.
    for (DWORD i = 0; i < count; ++i) {
        objects[i] = objectOf(handles[i]);
        if (!objects[i] || !objects[i]->waitable()) return failWait(ERROR_INVALID_HANDLE);
    }
    // A single object goes through its own takeUntil, which may block in a better way than
    // polling; the index is 0 either way.
    if (count == 1) return WaitForSingleObject(handles[0], milliseconds);

    // Objects without a descriptor (mutexes) are tried again after this pause.
    constexpr int kRetryMilliseconds = 2;
    const auto deadline = deadlineAfter(milliseconds);
    std::array<pollfd, MAXIMUM_WAIT_OBJECTS> descriptors{};
    nfds_t descriptor_count = 0;
    bool some_without_descriptor = false;
    for (DWORD i = 0; i < count; ++i) {
        const int fd = objects[i]->readyFd();
        if (fd >= 0)
            descriptors[descriptor_count++] = {fd, POLLIN, 0};
        else
            some_without_descriptor = true;
    }
    for (;;) {
        // The lowest index wins when several are ready, and the call takes just that one. Poll's
        // answer is not examined: a readable descriptor is a hint, and tryTake decides.
        for (DWORD i = 0; i < count; ++i) {
            const Take take = objects[i]->tryTake();
            if (take != Take::NotReady) return resultOf(take, i);
        }
        int slice = 1000;
        if (milliseconds != INFINITE) {
            const auto now = Clock::now();
            if (now >= deadline) return WAIT_TIMEOUT;
            // The minimum is taken in 64 bits before narrowing, so a long wait cannot overflow
            // int: 2500 ms left gives 1000, 0.4 ms gives 1.
            slice = static_cast<int>(std::min<std::int64_t>(
                slice, std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count()));
        }
        // One object without a descriptor shortens the pause for the whole set, since poll cannot
        // wake for it.
        if (some_without_descriptor) slice = std::min(slice, kRetryMilliseconds);
        ::poll(descriptors.data(), descriptor_count, slice);
    }
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == INFINITE) {
        // pause returns after each handled signal, so it has to be repeated.
        for (;;) ::pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// The kernel's thread id, as getpriority and setpriority expect in thread.cpp, not a pthread_t.
DWORD GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }
