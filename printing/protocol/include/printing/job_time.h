#pragma once
// Times of the job records: the 16-byte local calendar time of the job queue records (eight
// little-endian 16-bit fields: year, month, day of week, day, hour, minute, second,
// millisecond) and its conversion to the automation date of the status records (days since
// 30 December 1899, local time, the time of day as the fraction).
#include <chrono>
#include <optional>

#include "platform/base/system_time.h"
#include "platform/base/types.h"
#include "printing/byte_fields.h"

namespace printing {

inline constexpr std::size_t kJobTimeSize = sizeof(SYSTEMTIME);

inline SYSTEMTIME localTimeNow() {
    SYSTEMTIME time{};
    GetLocalTime(&time);
    return time;
}

inline void storeJobTime(BYTE* at, const SYSTEMTIME& time) {
    const WORD fields[8] = {time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
                            time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
    for (int i = 0; i < 8; ++i) storeLe16(at + 2 * i, fields[i]);
}

inline SYSTEMTIME loadJobTime(const BYTE* at) {
    SYSTEMTIME time;
    time.wYear = loadLe16(at);
    time.wMonth = loadLe16(at + 2);
    time.wDayOfWeek = loadLe16(at + 4);
    time.wDay = loadLe16(at + 6);
    time.wHour = loadLe16(at + 8);
    time.wMinute = loadLe16(at + 10);
    time.wSecond = loadLe16(at + 12);
    time.wMilliseconds = loadLe16(at + 14);
    return time;
}

// Nothing for a time whose fields are out of range (an unset, zeroed time among them).
inline std::optional<double> automationDate(const SYSTEMTIME& time) {
    using namespace std::chrono;
    if (time.wYear < 100 || time.wYear > 9999 || time.wHour > 23 || time.wMinute > 59 ||
        time.wSecond > 59 || time.wMilliseconds > 999)
        return std::nullopt;
    const year_month_day date{year{time.wYear}, month{time.wMonth}, day{time.wDay}};
    if (!date.ok()) return std::nullopt;
    constexpr year_month_day kEpoch{year{1899}, December, day{30}};
    const double days = static_cast<double>((sys_days{date} - sys_days{kEpoch}).count());
    const double fraction =
        (time.wHour * 3600.0 + time.wMinute * 60.0 + time.wSecond + time.wMilliseconds / 1000.0) /
        86400.0;
    // Before the epoch the whole part counts backwards while the fraction still counts forwards.
    return days >= 0 ? days + fraction : days - fraction;
}

}  // namespace printing
