/*
 * Gives the time in whole seconds since the Unix epoch from the system clock, or whatever the
 * function set with setWallClock returns; setting null brings the system clock back.
 */
#include "platform/base/wall_clock.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

std::atomic<WallClockSource> g_source{nullptr};

}  // namespace

std::int64_t wallClockSeconds() {
    if (const WallClockSource source = g_source.load(); source != nullptr) return source();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void setWallClock(WallClockSource source) { g_source.store(source); }

}  // namespace platform
