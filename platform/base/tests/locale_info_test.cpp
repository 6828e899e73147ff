/*
 * Checks the Windows locale queries, which answer from a small set of facts or from the user's C
 * library locale. The InjectedLocale tests put their own facts in g_facts before they ask, so the
 * results do not depend on the machine. The EnvironmentLocale tests use the real source, steered
 * by environment variables and by locales compiled into a temporary folder. Nearly all answers are
 * fetched as text through one helper.
 */
#include "platform/base/locale_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "testing/sanitizers.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

platform::LocaleFacts g_facts;
// The source is a plain function pointer, so the facts reach it through a global, which is read
// anew at each call.
platform::LocaleFacts injected() { return g_facts; }

class InjectedLocale : public ::testing::Test {
protected:
    InjectedLocale() { platform::setLocaleSource(&injected); }
    // Null brings back the real source, which the EnvironmentLocale tests in the same process rely
    // on.
    ~InjectedLocale() override { platform::setLocaleSource(nullptr); }
};

// An answer that does not fit in 16 bytes with its terminator comes back as "<failed>", never as
// shortened text.
std::string ask(LCTYPE type) {
    char buffer[16] = "";
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) > 0 ? buffer
                                                                                : "<failed>";
}

TEST_F(InjectedLocale, AnswersPaperMeasureAndCountryCodes) {
    struct Case {
        const char* name;
        platform::LocaleFacts facts;
        const char* paper;
        const char* measure;
        const char* country;
    };
    // The facts are paper width and height in millimetres, whether the measure is metric, and the
    // telephone prefix. Paper of unknown size follows the measure: 148 by 210 gives "9" (A4) when
    // metric, 100 by 100 gives "1" (Letter) when not. A prefix that is not all digits gives
    // country "1".
    const Case cases[] = {
        {"Germany", {210, 297, true, "49"}, "9", "0", "49"},
        {"United States", {216, 279, false, "1"}, "1", "1", "1"},
        {"Legal paper", {216, 356, false, "1"}, "5", "1", "1"},
        {"A3 paper", {297, 420, true, "33"}, "8", "0", "33"},
        {"other paper, metric", {148, 210, true, "81"}, "9", "0", "81"},
        {"other paper, U.S.", {100, 100, false, "1"}, "1", "1", "1"},
        {"no telephone prefix", {210, 297, true, ""}, "9", "0", "1"},
        {"prefix that is not a number", {210, 297, true, "+4"}, "9", "0", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_facts = c.facts;
        EXPECT_EQ(ask(LOCALE_IPAPERSIZE), c.paper);
        EXPECT_EQ(ask(LOCALE_IMEASURE), c.measure);
        EXPECT_EQ(ask(LOCALE_ICOUNTRY), c.country);
    }
}

TEST_F(InjectedLocale, KeepsTheWindowsBufferRules) {
    g_facts = {210, 297, true, "358"};
    char buffer[8] = "xxxxxxx";
    // With no buffer the call returns the size needed, terminator included: three digits and one
    // more make 4.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 4);
    // Cleared first, so the code found afterwards must come from the failing call. Three bytes are
    // one short, and four fit exactly.
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buffer, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, buffer, 4), 4);
    EXPECT_STREQ(buffer, "358");
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x0002 /* LOCALE_SLANGUAGE */, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    // The German id is refused here, where the test has chosen no German locale; a later test gets
    // an answer for the same id once FLARION_LOCALE names de_DE.
    EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_IMEASURE, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The real source reads the user's locale categories from the environment: locales compiled by
// localedef into a private folder (LOCPATH) stand for what a user would have installed.
bool buildLocales(const TempDir& dir) {
    // Each locale is written under the name that is later looked up below LOCPATH. A machine
    // without localedef or its sources gives false, and the callers then skip their test.
    for (const char* name : {"en_US", "de_DE"}) {
        const std::string command = "localedef -i " + std::string(name) + " -f UTF-8 " +
                                    (dir.path() / (std::string(name) + ".UTF-8")).string() +
                                    " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return false;
    }
    return true;
}

TEST(EnvironmentLocale, ReadsPaperMeasurementAndTelephoneOfTheUsersLocale) {
    TempDir dir;
    if (!buildLocales(dir)) GTEST_SKIP() << "localedef cannot build en_US and de_DE";
#if FLARION_TEST_ASAN
    // glibc's newlocale leaks its copy of LOCPATH; the leak is the C library's, not ours.
    __lsan::ScopedDisabler libc_leaks;
#endif
    ScopedEnv locpath("LOCPATH", dir.path().string());
    // LC_ALL outranks the single categories, so a value from the machine would hide the three set
    // below. LANG ranks last and serves once they are gone.
    ScopedEnv all("LC_ALL", "");
    ScopedEnv lang("LANG", "C.UTF-8");
    {
        ScopedEnv paper("LC_PAPER", "en_US.UTF-8");
        ScopedEnv measurement("LC_MEASUREMENT", "en_US.UTF-8");
        ScopedEnv telephone("LC_TELEPHONE", "en_US.UTF-8");
        EXPECT_EQ(ask(LOCALE_IPAPERSIZE), "1");
        EXPECT_EQ(ask(LOCALE_IMEASURE), "1");
        EXPECT_EQ(ask(LOCALE_ICOUNTRY), "1");
    }
    {
        // This one variable moves all three answers.
        ScopedEnv everything("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(ask(LOCALE_IPAPERSIZE), "9");
        EXPECT_EQ(ask(LOCALE_IMEASURE), "0");
        EXPECT_EQ(ask(LOCALE_ICOUNTRY), "49");
    }
    // The C locale: A4, metric, no prefix.
    EXPECT_EQ(ask(LOCALE_IPAPERSIZE), "9");
    EXPECT_EQ(ask(LOCALE_IMEASURE), "0");
    EXPECT_EQ(ask(LOCALE_ICOUNTRY), "1");
}

// Names, first weekday and short date of FLARION_LOCALE, which wins over the environment; the
// names are those `locale` prints for the same locale.
TEST(EnvironmentLocale, NamesAndWeekdaysOfFlarionLocale) {
    TempDir dir;
    if (!buildLocales(dir)) GTEST_SKIP() << "localedef cannot build en_US and de_DE";
#if FLARION_TEST_ASAN
    __lsan::ScopedDisabler libc_leaks;
#endif
    ScopedEnv locpath("LOCPATH", dir.path().string());
    // The environment asks for English throughout, so the German cases pass only if FLARION_LOCALE
    // wins.
    ScopedEnv all("LC_ALL", "en_US.UTF-8");
    struct Case {
        const char* locale;
        const char* first_weekday;
        const char* short_date;
        LCID lcid;
    };
    // Weekdays count from Monday as 0, so "6" is Sunday.
    const Case cases[] = {{"de_DE.UTF-8", "0", "dd.MM.yyyy", 0x0407},
                          {"en_US.UTF-8", "6", "MM/dd/yyyy", 0x0409},
                          {"de_DE", "0", "dd.MM.yyyy", 0x0407}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedEnv chosen("FLARION_LOCALE", c.locale);
        // A name without a code set is read as its UTF-8 locale.
        std::string full = c.locale;
        // The locale tool needs the full name, because the compiled folders carry the code set in
        // theirs.
        if (full.find('.') == std::string::npos) full += ".UTF-8";
        const auto run = testing_support::runTool("LOCPATH=" + dir.path().string() +
                                                  " LC_ALL=" + full + " locale abmon mon");
        ASSERT_EQ(run.status, 0) << run.output;
        std::string expected;
        // The month constants are consecutive. The tool prints each list on one line with
        // semicolons between the names, so the last semicolon is turned into the line's end.
        for (int i = 0; i < 12; ++i) expected += ask(LOCALE_SABBREVMONTHNAME1 + i) + ";";
        expected.back() = '\n';
        for (int i = 0; i < 12; ++i) expected += ask(LOCALE_SMONTHNAME1 + i) + ";";
        expected.back() = '\n';
        EXPECT_EQ(run.output, expected);
        EXPECT_EQ(ask(LOCALE_IFIRSTDAYOFWEEK), c.first_weekday);
        EXPECT_EQ(ask(LOCALE_SSHORTDATE), c.short_date);
        EXPECT_EQ(GetUserDefaultLCID(), c.lcid);
        char buffer[16] = "";
        // The user's locale also answers to its own numeric id.
        EXPECT_GT(GetLocaleInfoA(c.lcid, LOCALE_SDAYNAME1, buffer, sizeof buffer), 0);
    }
    ScopedEnv german("FLARION_LOCALE", "de_DE.UTF-8");
    // Windows numbers day names from Monday, the C library from Sunday; an unshifted index would
    // give "So".
    EXPECT_EQ(ask(LOCALE_SABBREVDAYNAME1), "Mo");
    EXPECT_EQ(ask(LOCALE_SABBREVMONTHNAME1 + 2), "Mär");
    EXPECT_EQ(ask(LOCALE_SDECIMAL), ",");
}

}  // namespace
