/*
 * Gives each test a registry store in memory and the English bundle, then takes them down in
 * reverse order. A test seeds keys with importReg, runs the code it checks, and reads the outcome
 * with exportReg or lastWrite.
 */
#pragma once
// An empty in-memory registry and pressroom's English language bundle for each test; fixtures
// in the registry's text form, imported as `regtool import` does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "platform/resources/resources.h"
#include "regfile.h"

class PressroomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("FLARION_DATA_DIR", PRESSROOM_LANG "/..", 1);
        ::setenv("FLARION_UI_LANGUAGE", "EN", 1);
        platform::registry::useMemoryStore();
        m_bundle.reset(platform::loadBundle("pressroomIntl"));
        ASSERT_NE(m_bundle.get(), nullptr) << platform::lastBundleError();
        platform::setResourceSource(m_bundle.get());
    }
    void TearDown() override {
        // The source is a bare pointer to the bundle, so it is cleared before m_bundle lets the
        // bundle go.
        platform::setResourceSource(nullptr);
        m_bundle.reset();
        platform::registry::resetStore();
    }

    // A failed import ends this helper alone; the calling test runs on unless it checks
    // HasFatalFailure.
    static void importReg(std::string_view text) {
        const auto done = regfile::importText(text);
        ASSERT_TRUE(done) << done.error().message;
    }
    static std::string exportReg(std::string_view path) {
        const auto text = regfile::exportText(path);
        EXPECT_TRUE(text) << text.error().message;
        return text ? *text : std::string();
    }
    // The last write time of the key at `path` (under HKEY_CURRENT_USER), as RegQueryInfoKeyA
    // tells it.
    static std::uint64_t lastWrite(const std::string& path) {
        HKEY key = nullptr;
        // Drops the first 18 characters, so the path must begin with the root name and its
        // backslash.
        const std::string sub = path.substr(std::string("HKEY_CURRENT_USER\\").size());
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_READ, &key), 0) << path;
        FILETIME time{};
        EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, &time),
                  0);
        RegCloseKey(key);
        // Joins the two halves into one comparable number: high 1 and low 2 give 4294967298.
        return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    }

    static constexpr const char* kBase =
        "HKEY_CURRENT_USER\\Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\";

private:
    platform::UniqueBundle m_bundle;
};
