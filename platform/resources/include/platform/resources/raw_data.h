#pragma once
// Resource files of raw data blocks: bytes found by a (type, id) pair, read as data and never
// loaded as code.
//
// File layout (little-endian): the 8-byte magic "FLRSRC\0\1", a 32-bit entry count, then per
// entry a 16-bit type length, the type text (1 to 64 bytes), a 32-bit id, a 32-bit size and the
// data. Every length is checked against the bytes left and against kMaxRawDataBytes.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"
#include "platform/resources/export.h"

namespace platform {

inline constexpr std::size_t kMaxRawDataBytes = 16u << 20;
inline constexpr std::size_t kMaxRawTypeBytes = 64;

struct RawDataEntry {
    std::string type;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> data;
};

struct RawDataError {
    std::string message;  // what is wrong, with the byte offset
};

class PLATFORM_RESOURCES_EXPORT RawDataFile {
public:
    static Expected<RawDataFile, RawDataError> parse(std::span<const std::uint8_t> bytes);
    static Expected<RawDataFile, RawDataError> load(const std::filesystem::path& file);

    // The data of the first entry with this type (compared exactly) and id; null when none.
    const std::vector<std::uint8_t>* find(std::string_view type, std::uint32_t id) const;
    const std::vector<RawDataEntry>& entries() const { return m_entries; }

private:
    std::vector<RawDataEntry> m_entries;
};

// The file's bytes for `entries`; empty when an entry breaks a limit.
PLATFORM_RESOURCES_EXPORT std::vector<std::uint8_t> writeRawDataFile(
    const std::vector<RawDataEntry>& entries);

}  // namespace platform
