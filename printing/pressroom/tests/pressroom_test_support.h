#pragma once
// An empty in-memory registry and pressroom's English language bundle for each test; fixtures
// in the registry's text form, imported as `regtool import` does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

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
        platform::setResourceSource(nullptr);
        m_bundle.reset();
        platform::registry::resetStore();
    }

    static void importReg(std::string_view text) {
        const auto done = regfile::importText(text);
        ASSERT_TRUE(done) << done.error().message;
    }
    static std::string exportReg(std::string_view path) {
        const auto text = regfile::exportText(path);
        EXPECT_TRUE(text) << text.error().message;
        return text ? *text : std::string();
    }

    static constexpr const char* kBase =
        "HKEY_CURRENT_USER\\Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\";

private:
    platform::UniqueBundle m_bundle;
};
