#pragma once
// The calendar time as seconds since 1970 (UTC), through one clock that tests may replace: code
// that decides by dates (schedules, expiry) reads it here rather than from the system.
#include <cstdint>

#include "platform/base/export.h"

namespace platform {

using WallClockSource = std::int64_t (*)();

// Seconds since 1970 from the installed source, else from the system clock.
PLATFORM_BASE_EXPORT std::int64_t wallClockSeconds();
// Installs `source` for the whole process; null goes back to the system clock.
PLATFORM_BASE_EXPORT void setWallClock(WallClockSource source);

}  // namespace platform
