#pragma once
// Reading SRV2 files back: the record list, a readable dump, and a structural check of the
// prefix, every record's size, the patched sizes and counts, and the packed bitmap data.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cvthost/record_file.h"
#include "platform/base/expected.h"

namespace cvthost {

struct Srv2Record {
    std::size_t offset = 0;
    std::uint8_t record_class = 0;
    std::uint8_t type = 0;
    std::uint32_t ext = 0;
    std::uint32_t size = 0;
    bool ext_left_open = false;  // still the placeholder written before the value was known
    bool size_left_open = false;
    std::span<const std::uint8_t> body;
};

inline constexpr std::size_t kSrv2PrefixSize = 26;

platform::Expected<std::vector<Srv2Record>, FileError> parseSrv2(
    std::span<const std::uint8_t> bytes);
bool isSrv2(std::span<const std::uint8_t> bytes);
// Problems found, one line each; empty when the file is sound.
std::vector<std::string> checkSrv2(std::span<const std::uint8_t> bytes);
// A readable listing of the records, or where the file stops making sense.
platform::Expected<std::string, FileError> dumpSrv2(std::span<const std::uint8_t> bytes);

// A readable listing of intermediate records.
std::string dumpRecords(const std::vector<StoredRecord>& records);

}  // namespace cvthost
