/*
 * A parameterised fixture that selects a store before the test body runs and resets it afterwards,
 * with helpers that reach the registry through its public calls. The store must be chosen before
 * the first key is created, which SetUp ensures. Handles from create() belong to the test, which
 * closes them.
 */
#pragma once
// Runs a test against both stores: in memory and in an SQLite file of a fresh folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "testing/temp_dir.h"

class RegistryTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // A parameter other than "memory" selects the file store. A failed ASSERT here makes gtest
        // skip the test body.
        if (std::string(GetParam()) == "memory")
            platform::registry::useMemoryStore();
        else
            ASSERT_EQ(platform::registry::useStoreFile(m_dir.path() / "registry.db"),
                      ERROR_SUCCESS);
    }
    void TearDown() override { platform::registry::resetStore(); }

    // Creates HKEY_CURRENT_USER\Software\Test\<path> with full access.
    HKEY create(const char* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(
                      HKEY_CURRENT_USER, (std::string("Software\\Test\\") + path).c_str(), 0,
                      nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    static LONG setString(HKEY key, const char* name, const std::string& text) {
        // The size counts the terminating NUL, so "hello" is stored as 6 bytes.
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    }
    static std::vector<std::string> valueNames(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            // The call replaces the buffer size with the name's length, so it is set afresh for
            // each index.
            DWORD size = sizeof name;
            if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                return names;
            names.emplace_back(name, size);
        }
    }
    static std::vector<std::string> subkeyNames(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof name;
            if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                return names;
            names.emplace_back(name, size);
        }
    }

    // Destroyed with the fixture, after TearDown has reset the store that may use a file in it.
    testing_support::TempDir m_dir;
};
