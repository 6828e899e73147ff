/*
 * Checks the conversion of Unix milliseconds into SYSTEMTIME fields against known instants, then
 * that the current local and UTC times are plausible.
 */
#include "platform/base/system_time.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// SYSTEMTIME has no equality operator; a tuple compares all eight fields at once.
auto fields(const SYSTEMTIME& t) {
    return std::make_tuple(t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond,
                           t.wMilliseconds);
}

TEST(SystemTime, UtcFieldsOfAnInstant) {
    struct Case {
        const char* name;
        std::int64_t ms;
        SYSTEMTIME want;
    };
    // The weekday (0 is Sunday) stands between month and day. For -1 the division must round down,
    // giving 999 ms in the last second of 1969.
    const Case cases[] = {
        {"the epoch, a Thursday", 0, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {"milliseconds kept", 1700000000123, {2023, 11, 2, 14, 22, 13, 20, 123}},
        {"before the epoch counts back", -1, {1969, 12, 3, 31, 23, 59, 59, 999}},
        {"a leap day", 951782400000, {2000, 2, 2, 29, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fields(platform::systemTimeFromUnixMs(c.ms, false)), fields(c.want));
    }
}

TEST(SystemTime, NowIsARealDate) {
    SYSTEMTIME local{}, utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    EXPECT_GE(utc.wYear, 2024);
    EXPECT_GE(local.wMonth, 1);
    EXPECT_LE(local.wMonth, 12);
    EXPECT_LT(utc.wMilliseconds, 1000);
}

}  // namespace
