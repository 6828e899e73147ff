// The stamp a log's lines begin with, as a signal handler makes it (arithmetic alone), against
// the C library's own calendar (gmtime_r and strftime).
#include "platform/base/line_stamp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

// What the C library makes of `seconds` in a zone `offset` seconds east of UTC.
std::string libraryStamp(std::int64_t seconds, long nanoseconds, std::int64_t offset) {
    const time_t local = static_cast<time_t>(seconds + offset);
    tm fields{};
    if (gmtime_r(&local, &fields) == nullptr) return "gmtime_r failed";
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    std::snprintf(text + length, sizeof text - length, ".%03ld ", nanoseconds / 1000000);
    return text;
}

std::string stampAt(std::int64_t seconds, long nanoseconds, std::int64_t offset) {
    const platform::LineStamp stamp =
        platform::lineStampAt(timespec{static_cast<time_t>(seconds), nanoseconds}, offset);
    return std::string(stamp.data(), stamp.size());
}

TEST(LineStamp, IsTheLocalTimeToTheMillisecond) {
    struct Case {
        const char* name;
        std::int64_t seconds;
        long nanoseconds;
        std::int64_t offset;
        const char* want;
    };
    const Case cases[] = {
        {"the epoch", 0, 0, 0, "1970-01-01 00:00:00.000 "},
        {"an afternoon in Berlin's winter", 1797513605, 123456789, 3600,
         "2026-12-17 14:20:05.123 "},
        {"west of UTC, the day before", 1797465600, 999999999, -5 * 3600,
         "2026-12-16 19:00:00.999 "},
        {"a leap day", 951782400, 0, 0, "2000-02-29 00:00:00.000 "},
        {"the day after a century's missing leap day", 4107542400, 0, 0,
         "2100-03-01 00:00:00.000 "},
        {"the last second of a year", 1798761599, 500000000, 0, "2026-12-31 23:59:59.500 "},
        {"a half-hour zone across midnight", 1798748999, 0, 5 * 3600 + 1800,
         "2027-01-01 01:59:59.000 "},
        {"before the epoch", -1, 0, 0, "1969-12-31 23:59:59.000 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stampAt(c.seconds, c.nanoseconds, c.offset), c.want);
        EXPECT_EQ(stampAt(c.seconds, c.nanoseconds, c.offset),
                  libraryStamp(c.seconds, c.nanoseconds, c.offset));
    }
}

// Any time of four centuries, in any zone the world has (-12 to +14 hours).
TEST(LineStamp, AgreesWithTheCLibraryOverFourCenturies) {
    std::mt19937_64 random(20261217);
    std::uniform_int_distribution<std::int64_t> seconds(-2208988800, 10413792000);  // 1900 to 2300
    std::uniform_int_distribution<std::int64_t> offsets(-12 * 3600, 14 * 3600);
    std::uniform_int_distribution<long> nanoseconds(0, 999999999);
    for (int i = 0; i < 200000; ++i) {
        const std::int64_t s = seconds(random);
        const std::int64_t offset = offsets(random) / 900 * 900;
        const long ns = nanoseconds(random);
        const std::string ours = stampAt(s, ns, offset);
        const std::string theirs = libraryStamp(s, ns, offset);
        ASSERT_EQ(ours, theirs) << "seconds " << s << ", nanoseconds " << ns << ", offset "
                                << offset;
    }
}

// Once the process stamps its lines, a signal handler's stamp is the time now in the zone the
// last stamp looked up.
TEST(LineStamp, ASignalHandlersStampIsNow) {
    const platform::LineStamp before = platform::lineStamp();
    const auto handler = platform::signalSafeLineStamp();
    const platform::LineStamp after = platform::lineStamp();
    ASSERT_TRUE(handler);
    const std::string told(handler->data(), handler->size());
    EXPECT_LE(std::string(before.data(), before.size()), told);
    EXPECT_LE(told, std::string(after.data(), after.size()));
}

}  // namespace
