// Dates: components both ways (the days before 1899-12-30 included), impossible dates refused,
// today fixed by FLARION_TODAY, reading and writing in the user's locale (locales compiled by
// localedef into a private folder, as a user would have them installed).
#include "platform/classlib/date_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

#include "testing/sanitizers.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Builds each date from its components, compares the number, then reads the components back from
// that number alone. The cases include both ends of the year range and a time before the epoch,
// where the fraction is subtracted.
TEST(DateTime, ComponentsBothWays) {
    struct Case {
        int y, mo, d, h, mi, s;
        DATE expected;
        int day_of_week;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0, 7},
        {1900, 1, 1, 0, 0, 0, 2.0, 2},
        {1899, 12, 29, 6, 0, 0, -1.25, 6},
        {2024, 2, 29, 12, 0, 0, 45351.5, 5},
        {100, 1, 1, 0, 0, 0, -657434.0, 6},
        {9999, 12, 31, 23, 59, 59, 2958465.999988426, 6},
        {2000, 3, 1, 18, 30, 0, 36586.770833333336, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d));
        const COleDateTime value(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(value.GetStatus(), COleDateTime::valid);
        // One second is about 1.2e-5 of a day, so this tolerance is far finer than a second.
        EXPECT_NEAR(value.m_dt, c.expected, 1e-9);
        const COleDateTime back(value.m_dt);
        EXPECT_EQ(back.GetYear(), c.y);
        EXPECT_EQ(back.GetMonth(), c.mo);
        EXPECT_EQ(back.GetDay(), c.d);
        EXPECT_EQ(back.GetHour(), c.h);
        EXPECT_EQ(back.GetMinute(), c.mi);
        EXPECT_EQ(back.GetSecond(), c.s);
        EXPECT_EQ(back.GetDayOfWeek(), c.day_of_week);
    }
    // Dates that do not exist.
    COleDateTime value;
    // 1900 is no leap year although 4 divides it, and the years 99 and 10000 lie just outside the
    // accepted 100 to 9999.
    for (const auto& [y, m, d] :
         {std::tuple{2023, 2, 29}, std::tuple{1900, 2, 29}, std::tuple{99, 12, 31},
          std::tuple{10000, 1, 1}, std::tuple{2024, 13, 1}, std::tuple{2024, 4, 31}}) {
        EXPECT_EQ(value.SetDate(y, m, d), 1);
        EXPECT_EQ(value.GetStatus(), COleDateTime::invalid);
        EXPECT_EQ(value.GetYear(), -1);
        EXPECT_EQ(value.Format(), "Invalid DateTime");
    }
    // A number far out of range must be caught by the constructor that takes a DATE, which does
    // not pass through SetDateTime.
    EXPECT_EQ(COleDateTime(1e12).GetStatus(), COleDateTime::invalid);
    // Null differs from invalid when written: it gives an empty text, not the error text.
    value.SetStatus(COleDateTime::null);
    EXPECT_EQ(value.Format(), "");
}

TEST(DateTime, ArithmeticAndOrderAcrossTheEpoch) {
    const COleDateTime leap(2024, 2, 28, 0, 0, 0);
    // 2024 is a leap year, so one day after 28 February is the 29th and two days after is in
    // March.
    EXPECT_EQ((leap + COleDateTimeSpan(1.0)).GetDay(), 29);
    EXPECT_EQ((leap + COleDateTimeSpan(2.0)).GetMonth(), 3);
    EXPECT_EQ((COleDateTime(2024, 3, 1, 0, 0, 0) - leap).GetDays(), 2);
    // 1899-12-29 06:00 is -1.25 and comes after 1899-12-29 00:00 (-1.0).
    const COleDateTime morning(-1.25), midnight(-1.0);
    EXPECT_TRUE(midnight < morning);
    // Exact comparison works because 6 hours are 0.25 of a day, which a double holds without
    // rounding. Adding to the raw number would give -0.75 instead.
    EXPECT_EQ((midnight + COleDateTimeSpan(0, 6, 0, 0)).m_dt, -1.25);
    EXPECT_EQ((COleDateTime(0.0) - COleDateTimeSpan(0.75)).m_dt, -1.25);
    EXPECT_TRUE(COleDateTime(2024, 1, 1, 0, 0, 0) == COleDateTime(45292.0));
}

TEST(DateTime, TodayCanBeFixed) {
    {
        ScopedEnv today("FLARION_TODAY", "2024-02-29");
        const COleDateTime now = COleDateTime::GetCurrentTime();
        EXPECT_EQ(now.GetYear(), 2024);
        EXPECT_EQ(now.GetMonth(), 2);
        EXPECT_EQ(now.GetDay(), 29);
        // The variable names a day without a time, so the value stands at midnight.
        EXPECT_EQ(now.GetHour(), 0);
    }
    // These must be passed over for the real clock: 2023 has no 29 February, "tomorrow" has no
    // number to read, and the trailing "x" makes a fourth item.
    for (const char* wrong : {"2023-02-29", "tomorrow", "2024-02-29x", ""}) {
        ScopedEnv today("FLARION_TODAY", wrong);
        const COleDateTime now = COleDateTime::GetCurrentTime();
        EXPECT_EQ(now.GetStatus(), COleDateTime::valid);
        // Relies on the machine's clock being set to 2024 or later.
        EXPECT_GE(now.GetYear(), 2024);
    }
}

// Gives the tests below their own en_US and de_DE locales, so the results do not depend on what
// the machine has installed. The folder is made once for the suite, and LOCPATH points the C
// library to it for each test.
class LocaleDates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        for (const char* name : {"en_US", "de_DE"}) {
            const std::string command = "localedef -i " + std::string(name) + " -f UTF-8 " +
                                        (s_dir->path() / (std::string(name) + ".UTF-8")).string() +
                                        " >/dev/null 2>&1";
            // If either locale fails to build, the flag makes SetUp skip each test, since a
            // missing tool says nothing about the date code.
            if (std::system(command.c_str()) != 0) s_missing = true;
        }
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override {
        if (s_missing) GTEST_SKIP() << "localedef cannot build en_US and de_DE";
    }
    static inline TempDir* s_dir = nullptr;
    static inline bool s_missing = false;
#if FLARION_TEST_ASAN
    // glibc's newlocale leaks its copy of LOCPATH; the leak is the C library's, not ours.
    __lsan::ScopedDisabler m_libc_leaks;
#endif
    // As a member it is set before SetUp and the test body run, so the locales can be found by
    // then.
    ScopedEnv m_locpath{"LOCPATH", s_dir ? s_dir->path().string() : std::string()};
};

// Each case reads a text under one locale and writes the result back with the default Format.
// "28/2/2025" is refused in en_US because 28 would be the month, while de_DE reads "28.2.2025" day
// first.
TEST_F(LocaleDates, ReadAndWrittenInTheUsersLocale) {
    struct Case {
        const char* locale;
        const char* text;
        DWORD flags;
        // Results without a time of day show the date alone, because Format leaves out midnight.
        const char* written;  // nullptr: the text is no date
    };
    const Case cases[] = {
        {"en_US.UTF-8", "2/28/2025", 0, "02/28/2025"},
        {"en_US.UTF-8", "02/28/25", 0, "02/28/2025"},
        {"en_US.UTF-8", "Feb 28 2025", 0, "02/28/2025"},
        {"en_US.UTF-8", "2025-02-28", 0, "02/28/2025"},
        {"en_US.UTF-8", "2/28/2025 10:30", VAR_DATEVALUEONLY, "02/28/2025"},
        {"en_US.UTF-8", "2/28/2025 10:30:15", 0, "02/28/2025 10:30:15 AM"},
        {"en_US.UTF-8", "02/28/2025 10:30:15 PM", 0, "02/28/2025 10:30:15 PM"},
        {"en_US.UTF-8", "02/28/2025 13:30 PM", 0, nullptr},
        {"en_US.UTF-8", "28/2/2025", 0, nullptr},
        {"en_US.UTF-8", "2/29/2025", 0, nullptr},
        {"de_DE.UTF-8", "28.2.2025", 0, "28.02.2025"},
        {"de_DE.UTF-8", "1. März 1999", 0, "01.03.1999"},
        {"de_DE.UTF-8", "29.02.2023", 0, nullptr},
        {"de_DE.UTF-8", "28.02", 0, nullptr},
        {"de_DE.UTF-8", "heute", 0, nullptr},
        {"de_DE.UTF-8", "", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " \"" + c.text + "\"");
        ScopedEnv chosen("FLARION_LOCALE", c.locale);
        // Starts as a valid date, so a refused text has to turn the status invalid to pass the
        // check below.
        COleDateTime value(2000, 1, 1, 0, 0, 0);
        const bool parsed = value.ParseDateTime(c.text, c.flags);
        EXPECT_EQ(parsed, c.written != nullptr);
        if (c.written) {
            EXPECT_EQ(value.Format(), c.written);
        } else {
            EXPECT_EQ(value.GetStatus(), COleDateTime::invalid);
        }
    }
    ScopedEnv german("FLARION_LOCALE", "de_DE.UTF-8");
    // The names of the weekday and the month must come from the chosen locale, not just the order
    // of the fields.
    EXPECT_EQ(COleDateTime(2025, 2, 28, 0, 0, 0).Format("%A, %d. %B %Y"),
              "Freitag, 28. Februar 2025");
}

}  // namespace
