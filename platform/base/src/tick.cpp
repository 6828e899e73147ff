/*
 * Gives GetTickCount its milliseconds from the monotonic clock or from a function set with
 * setTickSource, where null brings the clock back. The choice is one atomic pointer, so it can
 * change while other threads ask for the count.
 */
#include "platform/base/tick.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<platform::TickSource> g_tick_source{nullptr};

DWORD monotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
                    static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
    return static_cast<DWORD>(ms);  // wraps on purpose
}

}  // namespace

DWORD GetTickCount() {
    // Loaded once, so the pointer tested is the one called.
    const auto source = g_tick_source.load(std::memory_order_acquire);
    return source ? source() : monotonicMilliseconds();
}

namespace platform {

void setTickSource(TickSource source) { g_tick_source.store(source, std::memory_order_release); }

}  // namespace platform
