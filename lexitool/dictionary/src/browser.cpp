#include "browser.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/process.h"
#include "platform/registry/registry.h"

namespace lexitool::dictionary {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

// The default value of the http command key, at most 259 bytes; empty when missing.
std::string registeredCommand() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\classes\\http\\shell\\open\\command", 0,
                      KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    char value[260] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG status =
        RegQueryValueExA(key, "", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    return std::string(value, ::strnlen(value, std::min<DWORD>(size, sizeof value - 1)));
}

}  // namespace

bool IsWebAddress(std::string_view address) {
    if (!startsWithNoCase(address, "http://") && !startsWithNoCase(address, "https://")) {
        return false;
    }
    return std::none_of(address.begin(), address.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

std::optional<std::filesystem::path> BrowserProgram(std::string_view command) {
    std::string text(command);
    std::erase(text, '"');
    for (std::size_t at = 0; at + 5 <= text.size(); ++at) {
        if (startsWithNoCase(std::string_view(text).substr(at), ".exe ")) {
            return std::filesystem::path(text.substr(0, at + 4));
        }
    }
    return std::nullopt;
}

bool OpenInBrowser(std::string_view address) {
    if (!IsWebAddress(address)) {
        return false;
    }
    const std::string command = registeredCommand();
    if (command.empty()) {
        return static_cast<bool>(platform::openUrl(address));
    }
    const auto program = BrowserProgram(command);
    if (!program) {
        return false;
    }
    // The address is one argument: never part of a command line a shell would read. The browser
    // is let go: nothing waits for it, and it leaves no zombie in the host.
    platform::SpawnOptions options;
    options.detached = true;
    return static_cast<bool>(platform::spawnProgram(*program, {std::string(address)}, options));
}

}  // namespace lexitool::dictionary
