#pragma once
// The intermediate record file: the records an import driver handed over, so that they can be
// exported, dumped or rendered later.
//
//   file   := "CVTR" version:u16(1) reserved:u16(0) record*
//   record := data_size:u32 object_id:u16 type:u8 class:u8 stream_size:u32 data stream
//
// stream_size is 0xFFFFFFFF when the record refers to no stream; otherwise the record's data
// starts with a stream handle, and the stream's bytes follow the data. On reading, the bytes
// become a new host stream and its handle replaces the one stored.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/expected.h"

namespace cvthost {

struct StoredRecord {
    std::uint16_t object_id = 0;
    std::uint8_t type = 0;
    std::uint8_t record_class = 0;
    std::vector<std::uint8_t> data;
    std::optional<std::vector<std::uint8_t>> stream;
};

struct FileError {
    std::size_t offset = 0;
    std::string message;
};

inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// Larger records are not something any driver hands over; refuse them before allocating.
inline constexpr std::uint32_t kMaxStoredRecord = 64u << 20;

std::vector<std::uint8_t> writeRecordFile(const std::vector<StoredRecord>& records);
platform::Expected<std::vector<StoredRecord>, FileError> readRecordFile(
    std::span<const std::uint8_t> bytes);
bool isRecordFile(std::span<const std::uint8_t> bytes);

// Record types whose data starts with a stream handle.
bool carriesStream(std::uint8_t type);

}  // namespace cvthost
