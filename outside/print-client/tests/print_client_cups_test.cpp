// prclient to a private CUPS scheduler's raw queue that writes each job into a file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "print_client_support.h"
#include "testing/private_cupsd.h"

using namespace print_client_test;

namespace {

TEST(PrintClientCups, OnePageReachesTheRawQueuesFile) {
    testing_support::PrivateCupsd cups;
    if (!cups.running()) GTEST_SKIP() << cups.error();
    Profile profile;
    testing_support::ScopedEnv choice("FLARION_SPOOLER", "cups");
    const auto file = cups.folder() / "raw-out.prn";
    int status = -1;
    const std::string answer =
        cups.command("lpadmin -p Raw -E -v file://" + file.string(), &status);
    ASSERT_EQ(status, 0) << answer;

    const Outcome run = prclient({"print", "--printer", "Raw", "--form", "A4"});
    ASSERT_EQ(run.status, 0) << run.output;
    // The scheduler writes the job when it has run it.
    for (int i = 0;
         i < 200 && (!std::filesystem::exists(file) || std::filesystem::file_size(file) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(file));
    const Outcome check = shell("qpdf --check " + quoted(file.string()));
    EXPECT_EQ(check.status, 0) << check.output;
    const Outcome info = shell("pdfinfo " + quoted(file.string()));
    EXPECT_NE(info.output.find("Pages:           1\n"), std::string::npos) << info.output;
}

}  // namespace
