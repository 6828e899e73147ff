// Download jobs: parameter files, the install decision with its log lines, reminder dates, and
// the parameter handler from a message's element to the download program's argv.
#include "jov_jobs.h"

#include <map>

#include "jov_param_handler.h"
#include "messaging_fixture.h"
#include "platform/base/wall_clock.h"
#include "system_functions.h"

namespace {

using messaging_test::MessagingFixture;
using VTRQMX::CJovParamHandler;

// Checks how a job is read from its parameter file, when it may install, and which registry keys
// and dates belong to it. paramFile builds the XML text, the fixture's write stores it, and a
// CJovJob parses it back, picking up registry values that the test has put there first. The
// fixture replaces the wall clock with g_now and resets the job log before and after each test, so
// dates and log text can be compared exactly.
constexpr const char* kProduct = "Software\\Veltrane\\Writer";
// Global state that a test may move forward; the fixture's constructor sets it back to this value,
// so the order of the tests does not matter.
std::int64_t g_now = 2000000000;
std::int64_t fakeNow() { return g_now; }

// The attribute lists are pasted in unchecked, so a case can drop one attribute or all of them. A
// complete download comes first and children follow it, so a broken child is the second download.
std::string paramFile(const std::string& downloads_attrs, const std::string& runcommands_attrs,
                      const std::string& children = "") {
    return "<jov_params base_regkey='" + std::string(kProduct) +
           "' id='offer17' title='T' download_url='u' download_dir='d'>"
           "<downloads " +
           downloads_attrs + "><download url='a' size='12kb'/>" + children +
           "</downloads><runcommands " + runcommands_attrs +
           "><runcommand name='n' param='p'/></runcommands></jov_params>";
}

class JovJobs : public MessagingFixture {
protected:
    JovJobs() {
        ResetJovLog();
        g_now = 2000000000;
        platform::setWallClock(&fakeNow);
    }
    ~JovJobs() override {
        platform::setWallClock(nullptr);
        ResetJovLog();
    }
    std::string log() const { return readAll(dir() / "run" / "tmp" / "JOVLog.txt"); }
    // Each call replaces the same file, so a job has to be parsed before the next write. Callers
    // use c_str() on the returned temporary, which lives until the end of the full expression and
    // so through the parse.
    std::filesystem::path write(const std::string& text) const {
        const auto path = dir() / "jov_params.xml";
        writeAll(path, text);
        return path;
    }
};

TEST_F(JovJobs, ParseParamFileTable) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    const std::string good = paramFile("silent='false'", "run_option='r' install_ui_path='i'");
    const Case cases[] = {
        {"good", good, true},
        {"not xml", "<jov_params", false},
        {"no id",
         "<jov_params base_regkey='k' title='T' download_url='u' download_dir='d'>"
         "<downloads x='1'/><runcommands run_option='r' install_ui_path='i'/></jov_params>",
         false},
        {"downloads without attributes", paramFile("", "run_option='r' install_ui_path='i'"),
         false},
        {"empty size",
         paramFile("silent='0'", "run_option='r' install_ui_path='i'",
                   "<download url='b' size=''/>"),
         false},
        {"second download without url",
         paramFile("silent='0'", "run_option='r' install_ui_path='i'", "<download size='3'/>"),
         false},
        {"no run_option", paramFile("silent='0'", "install_ui_path='i'"), false},
        {"no runcommands attributes", paramFile("silent='0'", ""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new job for each case, because a failed parse keeps what it has already appended, as
        // the end of this test shows.
        CJovJob job;
        EXPECT_EQ(job.ParseParamFile(write(c.text).c_str()), c.ok);
    }
    CJovJob job;
    ASSERT_TRUE(job.ParseParamFile(write(good).c_str()));
    EXPECT_TRUE(job.downloads_silent);  // only "0" is not silent
    ASSERT_EQ(job.downloads.size(), 1u);
    // The attribute is 12kb: the leading digits count and the rest is dropped. An empty size, by
    // contrast, fails the whole parse in the table above.
    EXPECT_EQ(job.downloads[0].size, 12);
    // The good text names neither trigger, so these two values are the defaults for a first run
    // and for a resumed one.
    EXPECT_STREQ(job.initial_trigger.c_str(), "app_exit");
    EXPECT_STREQ(job.resumption_trigger.c_str(), "logon");
    EXPECT_STREQ(job.job.GetName().c_str(), "offer17");
    // Nothing was stored for offer17 in this test, and the state then reads -1.
    EXPECT_EQ(job.job.state, -1);

    CJovJob partial;
    // Index 5 is the second download without url; a case inserted above it in the table would
    // change what is parsed here.
    EXPECT_FALSE(partial.ParseParamFile(write(cases[5].text).c_str()));
    EXPECT_EQ(partial.downloads.size(), 1u);  // the first download stays appended
}

TEST_F(JovJobs, InstallDecisionTableAndLogLines) {
    struct Case {
        const char* name;
        const char* downloads;
        const char* runcommands;
        DWORD state;  // 99: none stored
        // Trigger 1 matches app_exit, 3 matches logon and 2 is the user's explicit request.
        std::int32_t launch;
        bool install;
        // Compared character for character, including the double space before matches and the
        // space at the end of the already installed line.
        const char* line;
    };
    // State 0 compares the launch with the initial trigger, state 2 with the resumption trigger:
    // app_exit gives 1, logon gives 3. State 3 means installed and stops even an explicit request.
    // An explicit launch, 2, installs only when the downloads are not silent. App_Exit is not
    // app_exit, so it becomes 4 and matches a launch of 4.
    const Case cases[] = {
        {"initial app_exit at exit", "silent='1'", "run_option='r' install_ui_path='i'", 0, 1, true,
         "Installing job because JOV launch trigger 1  matches the resume trigger 1"},
        {"initial app_exit at launch", "silent='1'", "run_option='r' install_ui_path='i'", 0, 0,
         false, "Skipping install because JOV launch trigger is 0 and resume trigger is 1"},
        {"resuming at logon", "silent='1'", "run_option='r' install_ui_path='i'", 2, 3, true,
         "Installing job because JOV launch trigger 3  matches the resume trigger 3"},
        {"explicit non-silent", "silent='0'",
         "run_option='r' install_ui_path='i' initial_trigger='app_launch'", 0, 2, true,
         "Installing job because it is user explicit (JOV launch trigger 2 and resume trigger 0)"},
        {"explicit silent", "silent='1'", "run_option='r' install_ui_path='i'", 0, 2, false,
         "Skipping install because JOV launch trigger is 2 and resume trigger is 1"},
        {"explicit but installed", "silent='0'", "run_option='r' install_ui_path='i'", 3, 2, false,
         "Skipping installation because JOV job offer17 is already installed "},
        {"letter case is another trigger", "silent='1'",
         "run_option='r' install_ui_path='i' initial_trigger='App_Exit'", 0, 4, true,
         "Installing job because JOV launch trigger 4  matches the resume trigger 4"},
    };
    std::string expected_log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::registry::useMemoryStore();
        if (c.state != 99) {
            // The key is built from the base_regkey and id that paramFile writes; if either
            // changes there, the job no longer finds this state.
            RegWriteDwordValue(HKEY_CURRENT_USER,
                               "Software\\Veltrane\\Writer\\JOV\\PendingJobs\\offer17", "state",
                               c.state);
        }
        CJovJob job;
        ASSERT_TRUE(job.ParseParamFile(write(paramFile(c.downloads, c.runcommands)).c_str()));
        job.SetLaunchTrigger(c.launch);
        EXPECT_EQ(job.ShouldInstall(), c.install);
        // The log is not reset between cases, so the expected text grows with them: each decision
        // must add exactly one line.
        expected_log += std::string(c.line) + "\n";
        EXPECT_EQ(log(), expected_log);
    }
}

TEST_F(JovJobs, RecordKeysDatesAndTransfers) {
    CJovJobInfo info;
    info.product_key = kProduct;
    EXPECT_STREQ(info.GetName().c_str(), "DefaultJob");
    // The pending key uses the fallback name, but the cancelled key ends at its backslash when the
    // name is empty.
    EXPECT_STREQ(info.GetPendingKey().c_str(),
                 "Software\\Veltrane\\Writer\\JOV\\PendingJobs\\DefaultJob");
    EXPECT_STREQ(info.GetCanceledKey().c_str(), "Software\\Veltrane\\Writer\\JOV\\Canceled\\");
    // Without a name the cancelled mark is the key's unnamed value.
    RegWriteDwordValue(HKEY_CURRENT_USER, info.GetCanceledKey().c_str(), "", 1);
    EXPECT_TRUE(info.IsCanceled());
    info.name = "job";
    EXPECT_FALSE(info.IsCanceled());

    // No date has been stored yet, and a job without one is due at once.
    EXPECT_TRUE(info.IsScheduleDue());
    info.SetSchedule(2);
    const std::string date = info.ReadScheduleDate().c_str();
    EXPECT_TRUE(IsJobDateText(date)) << date;
    // Days are counted from the replaced clock: 2000000000 + 2 * 86400 = 2000172800.
    EXPECT_EQ(date, FormatJobDate(g_now + 2 * 86400));
    EXPECT_FALSE(info.IsScheduleDue());
    // The extra second moves the clock past the date instead of exactly onto it.
    g_now += 2 * 86400 + 1;
    EXPECT_TRUE(info.IsScheduleDue());
    info.SetSchedule(-1);
    EXPECT_TRUE(info.ReadScheduleDate().IsEmpty());
    // A date in another layout than the one SetSchedule writes does not hold the job back.
    RegWriteStringValue(HKEY_CURRENT_USER, info.GetScheduleKey().c_str(), "Date", "12/31/2010");
    EXPECT_TRUE(info.IsScheduleDue());
    // Month 13, a T in place of the space, and a month of one digit.
    for (const char* bad : {"2040-13-01 00:00:00", "2040-01-01T00:00:00", "2040-1-01 00:00:00"}) {
        EXPECT_FALSE(IsJobDateText(bad)) << bad;
    }

    GUID guid{};
    ASSERT_TRUE(ParseGuidText("{01234567-89ab-CDEF-0123-456789abcdef}", guid));
    EXPECT_EQ(guid.Data1, 0x01234567u);
    EXPECT_EQ(guid.Data2, 0x89ABu);
    // Data4 takes the last two groups in text order, so 0123-456789abcdef starts with 01 and ends
    // with ef.
    EXPECT_EQ(guid.Data4[0], 0x01);
    EXPECT_EQ(guid.Data4[7], 0xEF);
    for (const char* bad :
         {"", "01234567-89ab-cdef-0123-456789abcdef", "{01234567-89ab-cdef-0123-456789abcdeg}"}) {
        EXPECT_FALSE(ParseGuidText(bad, guid)) << bad;
    }
    // The value name 0 is the index of the download in the parameter file. It must be stored
    // before the parse, which copies the GUID into downloads[0].
    RegWriteStringValue(HKEY_CURRENT_USER,
                        "Software\\Veltrane\\Writer\\JOV\\PendingJobs\\offer17\\SubJobs", "0",
                        "{01234567-89ab-cdef-0123-456789abcdef}");
    CJovJob job;
    ASSERT_TRUE(job.ParseParamFile(
        write(paramFile("silent='0'", "run_option='r' install_ui_path='i'")).c_str()));
    EXPECT_EQ(job.downloads[0].transfer_id.Data1, 0x01234567u);
}

}  // namespace
