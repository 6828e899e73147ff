/*
 * Stores a SYSTEMTIME as eight little-endian words, loads it back in the same field order, and
 * converts one to an Automation date, which counts days from 30 December 1899. Only the conversion
 * checks ranges; the other two pass any values through and need 16 bytes at the pointer.
 */
#include "printing/job_time.h"

#include <chrono>
#include <ctime>

#include "printing/byte_fields.h"

namespace spoolhost {

void storeJobTime(BYTE* at, const SYSTEMTIME& time) {
    const WORD fields[8] = {time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
                            time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
    for (int i = 0; i < 8; ++i) storeLe16(at + 2 * i, fields[i]);
}

SYSTEMTIME loadJobTime(const BYTE* at) {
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

std::optional<double> automationDate(const SYSTEMTIME& time) {
    using namespace std::chrono;
    if (time.wYear < 100 || time.wYear > 9999 || time.wHour > 23 || time.wMinute > 59 ||
        time.wSecond > 59 || time.wMilliseconds > 999)
        return std::nullopt;
    const year_month_day date{year{time.wYear}, month{time.wMonth}, day{time.wDay}};
    // Catches what the range test leaves out, such as month 0 or 30 February. The day of the week
    // is ignored.
    if (!date.ok()) return std::nullopt;
    constexpr year_month_day kEpoch{year{1899}, December, day{30}};
    const double days = static_cast<double>((sys_days{date} - sys_days{kEpoch}).count());
    // 06:00 is 0.25, so 31 December 1899 at 06:00 gives 1.25 and 29 December 1899 at 06:00 gives
    // -1.25.
    const double fraction =
        (time.wHour * 3600.0 + time.wMinute * 60.0 + time.wSecond + time.wMilliseconds / 1000.0) /
        86400.0;
    // Before the epoch the whole part counts backwards while the fraction still counts forwards.
    return days >= 0 ? days + fraction : days - fraction;
}

}  // namespace spoolhost
