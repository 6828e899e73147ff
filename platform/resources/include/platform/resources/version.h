#pragma once
// Version resources: a module's version texts, carried inside its own ELF file as the section
// ".flarion.version" (added by the build's flarion_version_resource()). The section is UTF-8
// JSON:
//     {"translations": ["040904b0"],
//      "strings": {"040904b0": {"FileVersion": "14.0.0.0", "ProductName": "..."}}}
// A translation names one language and code page as eight hex digits (language first), the way
// the string table of that language is named. The file is read as data, never loaded: the ELF
// header, the section table and the section itself are each checked against the file's size
// and a cap before they are read.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"
#include "platform/base/types.h"
#include "platform/resources/export.h"

namespace platform {

inline constexpr char kVersionSectionName[] = ".flarion.version";
inline constexpr std::uint64_t kMaxVersionResourceBytes = 64u << 10;

struct LanguageCodePage {
    WORD language = 0;
    WORD code_page = 0;
};

struct PLATFORM_RESOURCES_EXPORT VersionResource {
    std::vector<LanguageCodePage> translations;
    // String table name ("040904b0", lower case) -> value name -> text.
    std::map<std::string, std::map<std::string, std::string>> strings;

    // The text of `name` in the string table of `table`; null when there is none.
    const std::string* value(std::string_view table, std::string_view name) const;
};

// The version resource of a module file. Errors: ERROR_FILE_NOT_FOUND for a file that cannot be
// opened or is not a regular file, ERROR_CANTREAD for a failed read, ERROR_BAD_FORMAT
// for a file that is not a well-formed 64-bit little-endian ELF file or whose section is not a
// well-formed resource, ERROR_RESOURCE_TYPE_NOT_FOUND when the file carries none.
PLATFORM_RESOURCES_EXPORT Expected<VersionResource, DWORD> readVersionResource(
    const std::filesystem::path& module);

// The section's text as a resource; ERROR_BAD_FORMAT when it is not one.
PLATFORM_RESOURCES_EXPORT Expected<VersionResource, DWORD> parseVersionResource(
    std::string_view text);

}  // namespace platform
