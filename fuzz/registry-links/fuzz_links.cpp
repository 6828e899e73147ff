// The link resolver on expressions and link values from the input.
//
// Input: UTF-16LE text cut at NUL characters into the syntax characters (used when there are
// five or more), the expression, and the expressions of links L0, L1 and L2 stored under
// HKEY_CURRENT_USER\Software, beside a string S and a number D.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/link_resolver.h"
#include "foundation/tz_key.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"

namespace {

constexpr std::size_t kParts = 5;

void put(HKEY key, const char* name, DWORD type, const void* data, std::size_t size) {
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
}

std::vector<BYTE> utf16Bytes(const std::u16string& text) {
    std::vector<BYTE> bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::u16string> parts(1);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const auto c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0 && parts.size() < kParts)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    parts.resize(kParts);

    platform::registry::useMemoryStore();
    if (parts[0].size() >= 5) {
        const std::string syntax = platform::utf16ToUtf8(parts[0].substr(0, 5));
        put(HKEY_CURRENT_USER, foundation::CTZLinkResolver::kSyntaxValueName, REG_SZ,
            syntax.c_str(), syntax.size() + 1);
    }
    {
        foundation::CTZKey software(HKEY_CURRENT_USER, "Software");
        for (std::size_t i = 2; i < kParts; ++i) {
            const auto bytes = utf16Bytes(parts[i]);
            const std::string name = std::string("L") += std::to_string(i - 2);
            put(software.handle(), name.c_str(), foundation::kLinkType, bytes.data(), bytes.size());
        }
        put(software.handle(), "S", REG_SZ, "text", 5);
        const DWORD number = 42;
        put(software.handle(), "D", REG_DWORD, &number, 4);

        foundation::CTZLinkResolver resolver;
        check(resolver.Initialise() == TRUE);
        for (const BOOL path_mode : {FALSE, TRUE}) {
            DWORD type = 0, result_size = 0;
            const auto result = resolver.Evaluate(parts[1], &type, path_mode, &result_size);
            if (!result) continue;
            check(result_size == result->size());
            check(result->size() <= foundation::CTZLinkResolver::kWorkLimitBytes + 2);
            if (type == foundation::kLinkType)
                check(result->size() >= 2 && result->back() == 0 &&
                      (*result)[result->size() - 2] == 0);
        }

        // The same links read and written through a key, with a buffer that may be too small.
        BYTE buffer[16];
        DWORD buffer_size = sizeof buffer;
        const DWORD read = software.QueryValue("L0", nullptr, nullptr, buffer, &buffer_size, TRUE);
        check(read != ERROR_SUCCESS || buffer_size <= sizeof buffer);
        const DWORD value = 7;
        software.SetValue("L1", REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4, TRUE, FALSE);
    }
    platform::registry::resetStore();
    return 0;
}
