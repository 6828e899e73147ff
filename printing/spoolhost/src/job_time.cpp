#include "spoolhost/job_time.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "spoolhost/byte_fields.h"

namespace spoolhost {

JobTime localTimeNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    // std::localtime shares one buffer; the listener thread and the main thread both stamp jobs.
    static std::mutex lock;
    std::tm local{};
    {
        const std::lock_guard guard(lock);
        local = *std::localtime(&seconds);
    }
    JobTime time;
    time.year = static_cast<WORD>(local.tm_year + 1900);
    time.month = static_cast<WORD>(local.tm_mon + 1);
    time.day_of_week = static_cast<WORD>(local.tm_wday);
    time.day = static_cast<WORD>(local.tm_mday);
    time.hour = static_cast<WORD>(local.tm_hour);
    time.minute = static_cast<WORD>(local.tm_min);
    time.second = static_cast<WORD>(local.tm_sec);
    time.millisecond = static_cast<WORD>(millis);
    return time;
}

void storeJobTime(BYTE* at, const JobTime& time) {
    const WORD fields[8] = {time.year, time.month,  time.day_of_week, time.day,
                            time.hour, time.minute, time.second,      time.millisecond};
    for (int i = 0; i < 8; ++i) storeLe16(at + 2 * i, fields[i]);
}

JobTime loadJobTime(const BYTE* at) {
    JobTime time;
    time.year = loadLe16(at);
    time.month = loadLe16(at + 2);
    time.day_of_week = loadLe16(at + 4);
    time.day = loadLe16(at + 6);
    time.hour = loadLe16(at + 8);
    time.minute = loadLe16(at + 10);
    time.second = loadLe16(at + 12);
    time.millisecond = loadLe16(at + 14);
    return time;
}

std::optional<double> automationDate(const JobTime& time) {
    using namespace std::chrono;
    if (time.year < 100 || time.year > 9999 || time.hour > 23 || time.minute > 59 ||
        time.second > 59 || time.millisecond > 999)
        return std::nullopt;
    const year_month_day date{year{time.year}, month{time.month}, day{time.day}};
    if (!date.ok()) return std::nullopt;
    constexpr year_month_day kEpoch{year{1899}, December, day{30}};
    const double days = static_cast<double>((sys_days{date} - sys_days{kEpoch}).count());
    const double fraction =
        (time.hour * 3600.0 + time.minute * 60.0 + time.second + time.millisecond / 1000.0) /
        86400.0;
    // Before the epoch the whole part counts backwards while the fraction still counts forwards.
    return days >= 0 ? days + fraction : days - fraction;
}

}  // namespace spoolhost
