// prclient to a private CUPS scheduler's raw file: queue. The queue is stopped so that the job
// waits in the scheduler, where lpstat shows it.
#include <gtest/gtest.h>

#include <string>

#include "print_client_support.h"
#include "testing/private_cupsd.h"

using namespace print_client_test;

namespace {

TEST(PrintClientCups, OnePageReachesTheRawQueue) {
    testing_support::PrivateCupsd cups;
    if (!cups.running()) GTEST_SKIP() << cups.error();
    Profile profile;
    testing_support::ScopedEnv choice("FLARION_SPOOLER", "cups");
    // The scheduler's backend runs as another user; "out" lets it write.
    const auto file = cups.folder() / "out" / "raw.prn";
    int status = -1;
    const std::string answer =
        cups.command("lpadmin -p Raw -E -v file://" + file.string(), &status);
    ASSERT_EQ(status, 0) << answer;
    cups.command("cupsdisable Raw");

    const Outcome run = prclient({"print", "--printer", "Raw", "--form", "A4"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string jobs = cups.command("lpstat -W not-completed -o Raw");
    EXPECT_NE(jobs.find("Raw-"), std::string::npos) << jobs;
    const Outcome missing = prclient({"print", "--printer", "Nowhere"});
    EXPECT_EQ(missing.status, 1) << missing.output;
}

}  // namespace
