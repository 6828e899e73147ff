// The download program is started without a shell, with argv exactly as given.
#include <gtest/gtest.h>

#include "messaging_fixture.h"
#include "system_functions.h"

namespace {

using messaging_test::MessagingFixture;

class DownloadProgram : public MessagingFixture {
protected:
    // Copies the built test program to JOV.exe inside a folder whose name holds a space, so each
    // start also covers a program path that needs quoting in a shell.
    DownloadProgram() {
        std::filesystem::create_directories(product());
        std::filesystem::create_directories(record());
        std::filesystem::copy_file(DOWNLOAD_PROGRAM_PATH, product() / "JOV.exe");
    }
    std::filesystem::path product() const { return dir() / "product folder"; }
    std::filesystem::path record() const { return dir() / "record"; }
};

TEST_F(DownloadProgram, ReceivesArgvExactlyAndReportsItsExitCode) {
    testing_support::ScopedEnv env("FLARION_RECORD_DIR", record().string());
    // The name holds spaces, double quotes, an apostrophe and $(x). A shell would split or
    // substitute it; argv.txt has to show it as one unchanged line.
    const auto params = dir() / "a \"quoted\" name's $(x).xml";
    writeAll(params, "<jov/>");
    writeAll(record() / "exit-code", "3");
    const std::vector<std::string> arguments = {"-file=" + params.string(), "-launch=2"};
    const std::string folder = product().string() + "/";
    EXPECT_EQ(LaunchDownloadProgram(folder.c_str(), arguments, true), 3u);
    EXPECT_EQ(readAll(record() / "argv.txt"),
              "VeltraneDownloadMgr\n-file=" + params.string() + "\n-launch=2\n");
    EXPECT_EQ(readAll(record() / "file.txt"), "<jov/>");
    // The text form joins the arguments with single spaces and adds no quotes, so a name with
    // spaces can't be split back out of it.
    EXPECT_EQ(DownloadCommandLine(arguments),
              "VeltraneDownloadMgr -file=" + params.string() + " -launch=2");
}

TEST_F(DownloadProgram, NotWaitingAnswersZeroAndMissingProgramsStartNothing) {
    // Waiting is on here, so the 0 comes from the start that failed.
    EXPECT_EQ(LaunchDownloadProgram((dir() / "nowhere").c_str(), {"-launch=0"}, true), 0u);
    EXPECT_EQ(LaunchDownloadProgram("relative/", {"-launch=0"}, true), 0u);
    testing_support::ScopedEnv env("FLARION_RECORD_DIR", record().string());
    // With 9 as the exit code, an answer of 0 shows that a start without waiting doesn't report
    // it.
    writeAll(record() / "exit-code", "9");
    EXPECT_EQ(LaunchDownloadProgram(product().c_str(), {"-launch=1"}, false), 0u);
}

}  // namespace
