#pragma once
// A private configuration, runtime folder and registry for each test; recent lists written as
// corekit reads them; the navigator's log read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app.h"
#include "testing/temp_dir.h"

namespace launchpad_test {

using Recent = std::vector<std::pair<std::string, std::string>>;  // title, path

class LaunchPadTest : public ::testing::Test {
protected:
    LaunchPadTest();
    ~LaunchPadTest() override;

    // corekit's list file for documents or notes.
    void writeRecent(bool documents, const Recent& items);
    // The navigator runs started so far, each its argv after argv[0]; waits up to 5 s for
    // `expected` runs.
    std::vector<std::vector<std::string>> navigatorRuns(std::size_t expected);
    std::filesystem::path navigatorPath() const;

    testing_support::TempDir m_dir;
    testing_support::ScopedEnv m_config;
    testing_support::ScopedEnv m_runtime;
    testing_support::ScopedEnv m_log;
    std::unique_ptr<launchpad::CLaunchPadApp> m_app;
};

}  // namespace launchpad_test
