/*
 * Gives registry tests a store of their own and writes values into it through the plain registry
 * functions, bypassing the key classes under test. The typed helpers only prepare bytes and size,
 * then pass them to one common writer.
 */
#pragma once
// An empty in-memory registry per test, and helpers to store values the way other programs do.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundation/tz_key.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"

class RegistryScope : public ::testing::Test {
protected:
    void SetUp() override { platform::registry::useMemoryStore(); }
    void TearDown() override { platform::registry::resetStore(); }

    // Writes a raw value under HKEY_CURRENT_USER\<path>.
    static void put(const char* path, const char* name, DWORD type, const void* data, DWORD size) {
        // Creating a key that exists just opens it, so several values can go under one path. A
        // failed assertion ends only this helper, not the calling test.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The type can be overridden to add flag bits such as the protected bit; the data stays four
    // bytes.
    static void putDword(const char* path, const char* name, DWORD value, DWORD type = REG_DWORD) {
        put(path, name, type, &value, 4);
    }
    static void putString(const char* path, const char* name, const std::string& text) {
        // The stored size includes the terminator, which size() leaves out.
        put(path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    // A link value: its expression as UTF-16 with a terminator.
    static void putLink(const char* path, const char* name, std::u16string_view expression) {
        // Copied by length, so nulls inside the expression are kept and a test can store a padded
        // link.
        std::u16string text(expression);
        text += u'\0';
        std::string bytes;
        for (const char16_t c : text) {
            // Low byte first whatever the host's byte order: 'x' is stored as 78 00.
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
        put(path, name, foundation::kLinkType, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
};
