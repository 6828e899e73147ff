// Makes an allocation or a thread of a whole program fail, from outside it: preloaded
// (LD_PRELOAD) into a program of the build, this library replaces its global operator new
// (failing_allocations.cpp) and its pthread_create, and arms them from the environment before
// the program's main runs. FLARION_FAIL_ALLOCATION=N lets the next N allocations of the main
// thread succeed and fails the one after; FLARION_FAIL_THREAD=N lets the next N threads of the
// process start and fails the one after with EAGAIN, as the C library does when it cannot map a
// thread's stack. When either fails, the file FLARION_FAIL_ALLOCATION_MARK is made, so that a
// test knows the run got that far.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "failing_allocations.h"

namespace {

const char* g_mark = nullptr;
// Threads left to start before one fails; negative: none fails.
std::atomic<long> g_threads_before_failure{-1};

void markFailure() {
    if (g_mark == nullptr) return;
    const int fd = ::open(g_mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

[[gnu::constructor]] void armFromEnvironment() {
    g_mark = std::getenv("FLARION_FAIL_ALLOCATION_MARK");
    if (const char* count = std::getenv("FLARION_FAIL_THREAD"))
        g_threads_before_failure.store(std::atol(count));
    if (const char* count = std::getenv("FLARION_FAIL_ALLOCATION")) {
        testing_support::onAllocationFailure(markFailure);
        testing_support::failAllocationAfter(std::atol(count));
    }
}

// Whether this thread is the one to fail: the count is taken down once per thread asked for.
bool threadFails() {
    long left = g_threads_before_failure.load();
    while (left >= 0) {
        if (g_threads_before_failure.compare_exchange_weak(left, left == 0 ? -1 : left - 1))
            return left == 0;
    }
    return false;
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    if (threadFails()) {
        markFailure();
        return EAGAIN;
    }
    return next(thread, attributes, start, argument);
}
