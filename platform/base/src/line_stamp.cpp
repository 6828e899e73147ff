/*
 * Writes a time as text such as "2024-02-29 13:05:09.007 " in local time, using plain arithmetic
 * so that it also works in a signal handler. lineStamp gets the zone offset from localtime_r and
 * stores it; signalSafeLineStamp only loads the stored one. The signal path therefore has no stamp
 * until lineStamp has run once, and it follows a daylight saving change only after the next
 * lineStamp.
 */
#include "platform/base/line_stamp.h"

#include <atomic>
#include <limits>

namespace platform {
namespace {

// A value no zone can have, so that an offset of 0 still counts as known.
constexpr std::int64_t kNoOffset = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kSecondsPerDay = 86400;

// Read in a signal handler: it must be a plain load, never a lock.
std::atomic<std::int64_t> g_utc_offset{kNoOffset};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// The last `count` decimal digits of `value` at `out`.
char* putDigits(char* out, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + count;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;  // 1 to 12
    unsigned day;    // 1 to 31
};

// The proleptic Gregorian date of a count of days since 1970-01-01, by the eras of 400 years
// (146097 days) the calendar repeats in, counted from 0000-03-01 so that a leap day ends its year.
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;  // 0000-03-01 to 1970-01-01
    // Division rounds toward zero, so negative days are lowered first: for -1, (-1 - 146096) /
    // 146097 gives era -1, not 0.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<std::uint64_t>(days - era * 146097);
    // The terms take out leap days before dividing. Day 1460 of an era is a 29 February: (1460 -
    // 1) / 365 = 3, still the fourth year.
    const std::uint64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::uint64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Five months from March have 153 days. Day 31 gives (155 + 2) / 153 = 1, April, and the day
    // 31 - 155 / 5 + 1 = 1.
    const std::uint64_t month_from_march = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    const auto month =
        static_cast<unsigned>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    const std::int64_t year =
        static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

}  // namespace

LineStamp lineStampAt(const timespec& utc, std::int64_t utc_offset) {
    const std::int64_t local = static_cast<std::int64_t>(utc.tv_sec) + utc_offset;
    std::int64_t days = local / kSecondsPerDay;
    std::int64_t second_of_day = local % kSecondsPerDay;
    // Before 1970 the remainder is negative: -1 becomes second 86399 of day -1, which is
    // 1969-12-31 23:59:59.
    if (second_of_day < 0) {
        second_of_day += kSecondsPerDay;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    const auto seconds = static_cast<std::uint64_t>(second_of_day);
    // The pieces below fill exactly 24 characters, the last a space, and no terminator is written.
    LineStamp stamp;
    char* out = stamp.data();
    out = putDigits(out, static_cast<std::uint64_t>(date.year), 4);
    *out++ = '-';
    out = putDigits(out, date.month, 2);
    *out++ = '-';
    out = putDigits(out, date.day, 2);
    *out++ = ' ';
    out = putDigits(out, seconds / 3600, 2);
    *out++ = ':';
    out = putDigits(out, seconds / 60 % 60, 2);
    *out++ = ':';
    out = putDigits(out, seconds % 60, 2);
    *out++ = '.';
    out = putDigits(out, static_cast<std::uint64_t>(utc.tv_nsec) / 1000000, 3);
    *out = ' ';
    return stamp;
}

LineStamp lineStamp() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    g_utc_offset.store(local.tm_gmtoff, std::memory_order_relaxed);
    return lineStampAt(now, local.tm_gmtoff);
}

std::optional<LineStamp> signalSafeLineStamp() {
    const std::int64_t offset = g_utc_offset.load(std::memory_order_relaxed);
    if (offset == kNoOffset) return std::nullopt;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return lineStampAt(now, offset);
}

}  // namespace platform
