// The engine-access library stand-in: book names and sizes and the home page address from
// "davov.ini" beside the library ([Books] US, USSize, UK, UKSize as lxbook writes them;
// [Home] URL). Each function fills a buffer of the size it asks for on the first call.
#include "lexitool/dictionary/davov.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/base/ini_file.h"
#include "platform/base/paths.h"

#define DAVOV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string setting(const char* section, const std::string& name) {
    const std::filesystem::path folder =
        platform::moduleFolder(reinterpret_cast<const void*>(&setting));
    return platform::ini::readString(folder / "davov.ini", section, name).value_or("");
}

// The text with its terminator into `buffer` when it fits; the size needed in `*size`.
void give(const std::string& text, char* buffer, std::uint32_t* size) {
    if (size == nullptr) {
        return;
    }
    const auto needed = static_cast<std::uint32_t>(text.empty() ? 0 : text.size() + 1);
    if (buffer != nullptr && *size >= needed && needed != 0) {
        std::memcpy(buffer, text.c_str(), needed);
    }
    *size = needed;
}

std::int32_t book(const char* dialect, char* buffer, std::uint32_t* size) {
    give(setting("Books", dialect), buffer, size);
    return static_cast<std::int32_t>(
        std::atol(setting("Books", std::string(dialect) + "Size").c_str()));
}

}  // namespace

static_assert(
    std::is_same_v<lexitool::dictionary::DavovFunction, std::int32_t (*)(char*, std::uint32_t*)>);

DAVOV_EXPORT std::int32_t GetUKUpmostBook(char* buffer, std::uint32_t* size) {
    return book("UK", buffer, size);
}

DAVOV_EXPORT std::int32_t GetUSUpmostBook(char* buffer, std::uint32_t* size) {
    return book("US", buffer, size);
}

DAVOV_EXPORT std::int32_t GetHomeURL(char* buffer, std::uint32_t* size) {
    give(setting("Home", "URL"), buffer, size);
    return 0;
}
