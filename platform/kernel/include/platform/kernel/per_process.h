#pragma once
// A lazily made object of which each process has its own: a child made by fork() gets a fresh
// one instead of the copy of its parent's (whose threads and descriptors it does not own). The
// objects are never destroyed, so that threads and static destructors may still use them.
#include <pthread.h>

#include <atomic>
#include <mutex>

namespace platform::kernel {

// How many fork()s lie between the first process and this one: each child counts one more than
// its parent did. Read at every use of an object, it costs no system call, as the process id
// would.
inline unsigned forkGeneration() {
    static std::atomic<unsigned> generation{0};
    static const bool counted = [] {
        return ::pthread_atfork(nullptr, nullptr, [] { generation.fetch_add(1); }) == 0;
    }();
    static_cast<void>(counted);
    return generation.load(std::memory_order_relaxed);
}

template <typename T>
T& perProcess() {
    static std::mutex lock;
    static T* instance = nullptr;
    static unsigned owner = 0;
    const unsigned generation = forkGeneration();
    std::lock_guard guard(lock);
    if (instance == nullptr || owner != generation) {
        instance = new T;
        owner = generation;
    }
    return *instance;
}

}  // namespace platform::kernel
