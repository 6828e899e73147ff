#pragma once
// The engine-access library "DAVOV.DLL" beside the tool: where the dialect's book lies (and how
// large it must be) and the publisher's home page. Each of its functions is called twice: with
// no buffer to learn the size, then with a zeroed buffer of that size.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "lexitool/dictionary/davov.h"
#include "platform/base/library.h"

namespace lexitool::dictionary {

class EngineAccess {
public:
    explicit EngineAccess(std::filesystem::path toolFolder) : m_folder(std::move(toolFolder)) {}

    // The text the function gives (up to its terminator) and its second result; nullopt when the
    // library or the function is missing or gives a size of 0. A missing library is looked for
    // again on the next call.
    std::optional<std::string> CallFunction(const char* name, std::int32_t* result);
    // The book of the dialect ("EN-UK" or any other) in the tool's folder, when its size is the
    // one the library announces. The path stays UTF-8 as the library gave it.
    std::optional<std::filesystem::path> BookPath(bool ukDialect);
    std::optional<std::string> HomeUrl();

private:
    std::filesystem::path m_folder;
    platform::Library m_library;
};

}  // namespace lexitool::dictionary
