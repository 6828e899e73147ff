#include "failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations of this thread left before one fails; negative: none fails.
thread_local long t_allocations_before_failure = -1;
thread_local bool t_failed = false;
void (*g_hook)() = nullptr;

void* allocate(std::size_t size) {
    if (t_allocations_before_failure == 0) {
        t_allocations_before_failure = -1;
        t_failed = true;
        if (g_hook != nullptr) g_hook();
        return nullptr;
    }
    if (t_allocations_before_failure > 0) --t_allocations_before_failure;
    return std::malloc(size == 0 ? 1 : size);
}

// As the library's operator new does: a new-handler, when one is set, is called before the
// allocation gives up; it may make room (the allocation is tried again) or throw.
void* allocateOrThrow(std::size_t size) {
    if (void* p = allocate(size)) return p;
    if (const std::new_handler handler = std::get_new_handler()) {
        handler();
        return allocateOrThrow(size);
    }
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocateOrThrow(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

namespace testing_support {

void failAllocationAfter(long before) {
    t_failed = false;
    t_allocations_before_failure = before;
}

void onAllocationFailure(void (*hook)()) { g_hook = hook; }

bool allocationFailed() {
    t_allocations_before_failure = -1;
    const bool failed = t_failed;
    t_failed = false;
    return failed;
}

}  // namespace testing_support

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size);
}
// These deletes free what the news above took from malloc; GCC cannot see that pairing.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// What a nothrow new calls when the constructor throws.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
