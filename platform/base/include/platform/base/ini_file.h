#pragma once
// Initialisation files: "[section]" lines and "name=value" lines, UTF-8, section and value names
// compared without regard to ASCII case. A write replaces the whole file atomically (mode 0600),
// keeping every other line as it was; readers never see half a file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/export.h"

namespace platform::ini {

// The value of `name` in `section`, spaces around it removed; nullopt when the file, section or
// name is missing.
PLATFORM_BASE_EXPORT std::optional<std::string> readString(const std::filesystem::path& file,
                                                           std::string_view section,
                                                           std::string_view name);
// Sets `name` in `section`, adding the section or the file when missing. False when the value or
// a name holds a line break (or a name "=" or "]"), or the file cannot be written.
PLATFORM_BASE_EXPORT bool writeString(const std::filesystem::path& file, std::string_view section,
                                      std::string_view name, std::string_view value);
// Removes `name` from `section`. False when it was not there or the file cannot be written.
PLATFORM_BASE_EXPORT bool deleteValue(const std::filesystem::path& file, std::string_view section,
                                      std::string_view name);

// Struct form: each byte as two upper-case hexadecimal digits, then a checksum byte (the sum of
// the bytes modulo 256) the same way.
PLATFORM_BASE_EXPORT std::string encodeStruct(std::span<const std::uint8_t> bytes);
// The bytes of a struct-form text of exactly `size` bytes; nullopt for another length, a
// character that is not a hexadecimal digit or a wrong checksum.
PLATFORM_BASE_EXPORT std::optional<std::vector<std::uint8_t>> decodeStruct(std::string_view text,
                                                                           std::size_t size);

PLATFORM_BASE_EXPORT std::optional<std::vector<std::uint8_t>> readStruct(
    const std::filesystem::path& file, std::string_view section, std::string_view name,
    std::size_t size);
PLATFORM_BASE_EXPORT bool writeStruct(const std::filesystem::path& file, std::string_view section,
                                      std::string_view name, std::span<const std::uint8_t> bytes);

}  // namespace platform::ini
