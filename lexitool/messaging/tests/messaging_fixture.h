#pragma once
// A private world for one test: data and runtime folders in a fresh temporary folder and an empty
// registry in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/store_control.h"
#include "testing/temp_dir.h"

namespace messaging_test {

class MessagingFixture : public ::testing::Test {
protected:
    MessagingFixture()
        : m_data("FLARION_DATA_DIR", (m_dir.path() / "data").string()),
          m_runtime("FLARION_RUNTIME_DIR", (m_dir.path() / "run").string()) {
        platform::registry::useMemoryStore();
    }
    ~MessagingFixture() override { platform::registry::resetStore(); }

    const std::filesystem::path& dir() const { return m_dir.path(); }

    static std::string readAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void writeAll(const std::filesystem::path& file, const std::string& text) {
        std::ofstream(file, std::ios::binary) << text;
    }

private:
    testing_support::TempDir m_dir;
    testing_support::ScopedEnv m_data;
    testing_support::ScopedEnv m_runtime;
};

}  // namespace messaging_test
