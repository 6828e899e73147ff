#pragma once
// A lazily made object of which each process has its own: a child made by fork() gets a fresh
// one instead of the copy of its parent's (whose threads and descriptors it does not own). The
// objects are never destroyed, so that threads and static destructors may still use them.
#include <mutex>

#include "platform/kernel/handles.h"

namespace platform::kernel {

template <typename T>
T& perProcess() {
    static std::mutex lock;
    static T* instance = nullptr;
    static DWORD owner = 0;
    std::lock_guard guard(lock);
    const DWORD pid = GetCurrentProcessId();
    if (instance == nullptr || owner != pid) {
        instance = new T;
        owner = pid;
    }
    return *instance;
}

}  // namespace platform::kernel
