#pragma once
// Calendar times in the Windows forms: eight 16-bit fields, as job records and job lists carry
// them, and the 64-bit count of 100-nanosecond steps since 1601 in two halves.
#include <cstdint>

#include "platform/base/export.h"
#include "platform/base/types.h"

// Days since 30 December 1899, the time of day as the fraction (of the day's absolute value).
using DATE = double;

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

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

// The time now, in the user's time zone and in UTC.
PLATFORM_BASE_EXPORT void GetLocalTime(SYSTEMTIME* time);
PLATFORM_BASE_EXPORT void GetSystemTime(SYSTEMTIME* time);

namespace platform {

// A time given in milliseconds since 1970 (UTC), in the user's time zone or in UTC.
PLATFORM_BASE_EXPORT SYSTEMTIME systemTimeFromUnixMs(std::int64_t ms, bool local);

}  // namespace platform
