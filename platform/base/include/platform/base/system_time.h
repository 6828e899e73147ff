#pragma once
// Calendar times in the Windows form: eight 16-bit fields, as job records and job lists carry
// them.
#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/types.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;  // 0 Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// The time now, in the user's time zone and in UTC.
PLATFORM_BASE_EXPORT void GetLocalTime(SYSTEMTIME* time);
PLATFORM_BASE_EXPORT void GetSystemTime(SYSTEMTIME* time);

namespace platform {

// A time given in milliseconds since 1970 (UTC), in the user's time zone or in UTC.
PLATFORM_BASE_EXPORT SYSTEMTIME systemTimeFromUnixMs(std::int64_t ms, bool local);

}  // namespace platform
