/*
 * Maps handle values to shared kernel objects and supplies the default wait that polls them.
 * Adding stores one reference under an unused value, a lookup hands out a further one, and closing
 * drops the table's own, so an object being waited on outlives its handle. One mutex guards the
 * map and the next value; it is held for the table access alone, not during a wait.
 */
#include "object.h"

#include <poll.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/handles.h"

namespace platform::kernel {
namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::uintptr_t next = 4;
};

HandleTable& table() {
    // Never destroyed: handles may still be closed from other static destructors.
    static HandleTable* instance = new HandleTable;
    return *instance;
}

}  // namespace

HANDLE addHandle(std::shared_ptr<KernelObject> object) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    std::uintptr_t value = 0;
    do {
        // Values are reused after the wrap, so those still open are skipped. 0x7FFFFFFC is the
        // last one given before `next` returns to 4.
        value = t.next;
        t.next += 4;
        if (t.next >= (std::uintptr_t{1} << 31)) t.next = 4;
    } while (t.objects.count(value) != 0);
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> objectOf(HANDLE handle) {
    auto& t = table();
    std::lock_guard guard(t.lock);
    const auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool removeHandle(HANDLE handle) {
    std::shared_ptr<KernelObject> object;  // destroyed outside the table's lock
    auto& t = table();
    // Declared after `object`, so the lock is released first; an object's destructor may then use
    // the table without deadlock.
    std::lock_guard guard(t.lock);
    const auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    object = std::move(it->second);
    t.objects.erase(it);
    return true;
}

HANDLE fail(DWORD error) {
    SetLastError(error);
    return nullptr;
}

Clock::time_point deadlineAfter(DWORD milliseconds) {
    if (milliseconds == INFINITE) return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

Take KernelObject::takeUntil(Clock::time_point deadline, bool forever) {
    // Objects without a descriptor are tried again after this pause.
    constexpr auto kRetry = std::chrono::milliseconds(2);
    for (;;) {
        // Tried before the clock is read, so a wait of 0 ms still makes one attempt.
        const Take take = tryTake();
        if (take != Take::NotReady) return take;
        const auto now = Clock::now();
        if (!forever && now >= deadline) return Take::NotReady;
        // Rounded up: with 0.3 ms left, poll gets 1 rather than 0, which would spin until the
        // deadline.
        auto slice = forever ? std::chrono::milliseconds(1000)
                             : std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd entry{readyFd(), POLLIN, 0};
        if (entry.fd < 0) slice = std::min<std::chrono::milliseconds>(slice, kRetry);
        ::poll(entry.fd < 0 ? nullptr : &entry, entry.fd < 0 ? 0 : 1,
               static_cast<int>(slice.count()));
    }
}

}  // namespace platform::kernel

BOOL CloseHandle(HANDLE handle) {
    if (!platform::kernel::removeHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
