// prclient to a private CUPS scheduler's raw file: queue. The queue is stopped so that the job
// waits in the scheduler, where lpstat shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "print_client_support.h"
#include "testing/private_cupsd.h"

using namespace print_client_test;

namespace {

// A private scheduler with the stopped raw queue "Raw" (the scheduler's backend runs as another
// user; "out" lets it write), and prclient's private profile.
class PrintClientCups : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_cups.running()) GTEST_SKIP() << m_cups.error();
        const auto file = m_cups.folder() / "out" / "raw.prn";
        int status = -1;
        const std::string answer =
            m_cups.command("lpadmin -p Raw -E -v file://" + file.string(), &status);
        ASSERT_EQ(status, 0) << answer;
        m_cups.command("cupsdisable Raw");
    }

    testing_support::PrivateCupsd m_cups;
    Profile m_profile;
    testing_support::ScopedEnv m_choice{"FLARION_SPOOLER", "cups"};
};

TEST_F(PrintClientCups, OnePageReachesTheRawQueue) {
    const Outcome run = prclient({"print", "--printer", "Raw", "--form", "A4"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string jobs = m_cups.command("lpstat -W not-completed -o Raw");
    EXPECT_NE(jobs.find("Raw-"), std::string::npos) << jobs;
    const Outcome missing = prclient({"print", "--printer", "Nowhere"});
    EXPECT_EQ(missing.status, 1) << missing.output;
}

TEST_F(PrintClientCups, APageAsksForThePrinterListAndTheJobsOnce) {
    // A job already waits in the stopped queue, so the job list has something to tell.
    const Outcome first = prclient({"print", "--printer", "Raw", "--form", "A4"});
    ASSERT_EQ(first.status, 0) << first.output;

    const std::uintmax_t from = m_cups.accessLogSize();
    const Outcome run = prclient({"print", "--printer", "Raw", "--form", "A4"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> requests = m_cups.requestsSince(from);
    std::string log;
    for (const std::string& line : requests) log += line + "\n";
    const auto asked = [&](const char* operation) {
        const std::string wanted = std::string(" ") + operation + " ";
        return std::count_if(requests.begin(), requests.end(), [&](const std::string& line) {
            return line.find(wanted) != std::string::npos;
        });
    };
    // The printer manager's enumeration reads the default printer and the printers from one
    // list; its refresh of the printer tests it with one job list and learns from the printer's
    // state alone whether it is the default; the job needs the queue's description, its
    // creation (held), its document and its release.
    EXPECT_EQ(asked("CUPS-Get-Printers"), 1) << log;
    EXPECT_EQ(asked("CUPS-Get-Default"), 1) << log;
    EXPECT_EQ(asked("Get-Jobs"), 1) << log;
    EXPECT_EQ(asked("Create-Job"), 1) << log;
    EXPECT_EQ(asked("Send-Document"), 1) << log;
    EXPECT_EQ(asked("Release-Job"), 1) << log;
    EXPECT_LE(requests.size(), 9u) << log;
}

}  // namespace
