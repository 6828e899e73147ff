/*
 * Fills a Configuration from the library's registry key. Two small readers check each value's type
 * and report a missing or mistyped one as empty, so one bad value doesn't stop the others from
 * being read. The page folder comes from the "EN" subkey and is brought into one form; the other
 * texts are taken as stored.
 */
#include "configuration.h"

#include <optional>
#include <vector>

#include "platform/base/text.h"
#include "platform/registry/registry.h"

namespace webaccount {
namespace {

using platform::registry::UniqueKey;

// A REG_SZ value whole, whatever its length; the text ends at its first zero byte. Values of
// another type read as missing.
std::optional<std::string> readText(HKEY key, const char* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    // One byte more than reported, so a value stored without its closing zero still gets one.
    std::vector<BYTE> data(size + 1, 0);
    DWORD got = size;
    if (RegQueryValueExA(key, name, nullptr, &type, data.data(), &got) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    // The index never passes the spare byte: "ab" stored without a zero has size 2, and data[2]
    // becomes the end.
    data[got < size ? got : size] = 0;
    return std::string(reinterpret_cast<const char*>(data.data()));
}

// Accepts only a four-byte REG_DWORD and joins the bytes lowest first: 20 4E 00 00 gives 0x4E20,
// which is 20000.
std::optional<DWORD> readNumber(HKEY key, const char* name) {
    BYTE data[4] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != 4) {
        return std::nullopt;
    }
    return static_cast<DWORD>(data[0]) | (static_cast<DWORD>(data[1]) << 8) |
           (static_cast<DWORD>(data[2]) << 16) | (static_cast<DWORD>(data[3]) << 24);
}

}  // namespace

Configuration readConfiguration() {
    Configuration configuration;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfigurationKey, 0, KEY_READ, &opened) !=
        ERROR_SUCCESS) {
        return configuration;
    }
    const UniqueKey key(opened);
    if (auto text = readText(key.get(), "DllPath")) {
        configuration.dll_path = platform::utf8ToUtf16(*text);
    }
    // When the value is missing, the default of 20000 ms stays.
    if (auto number = readNumber(key.get(), "Timeout")) configuration.timeout_ms = *number;
    HKEY language = nullptr;
    if (RegOpenKeyExA(key.get(), "EN", 0, KEY_READ, &language) == ERROR_SUCCESS) {
        const UniqueKey english(language);
        if (auto text = readText(english.get(), "ContentPath")) {
            auto path = platform::utf8ToUtf16(*text);
            for (auto& c : path) {
                // "C:\pages" becomes "C:/pages/". An empty path stays empty, so that it still
                // means no folder.
                if (c == u'\\') c = u'/';
            }
            if (!path.empty() && path.back() != u'/') path += u'/';
            configuration.content_path = path;
        }
    }
    const auto text = [&key](const char* name) { return readText(key.get(), name).value_or(""); };
    configuration.creation_host = text("AccountCreationHost");
    configuration.host_suffix = text("AccountHostSuffix");
    configuration.service_user_name = text("ServiceUserName");
    configuration.service_password = text("ServicePassword");
    configuration.upgrade_address = text("UpgradeAddress");
    configuration.trust_anchors = text("TrustAnchors");
    configuration.connect_to = text("ConnectTo");
    return configuration;
}

}  // namespace webaccount
