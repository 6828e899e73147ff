#pragma once
// The frame of a job file, which the applications write and the job server reads: a 16-byte
// header (FF "SRK", the byte offset of the first record, the version 01 1C 01 00, four spare
// bytes), then records, each a code byte, a spare byte, a 32-bit payload length n and n bytes
// of payload. Little-endian.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>

#include "platform/base/types.h"
#include "printing/byte_fields.h"

namespace printing {

inline constexpr std::size_t kJobFileHeaderSize = 16;
inline constexpr std::size_t kRecordHeadSize = 6;
inline constexpr BYTE kJobFileMagic[4] = {0xFF, 'S', 'R', 'K'};
inline constexpr BYTE kJobFileVersion[4] = {0x01, 0x1C, 0x01, 0x00};

// Whether the header starts with the magic bytes (0 to 3).
inline bool jobFileMagicMatches(std::span<const BYTE, kJobFileHeaderSize> header) {
    return std::equal(std::begin(kJobFileMagic), std::end(kJobFileMagic), header.begin());
}

// The offset of the first record; none when the magic bytes (0 to 3) or the version bytes (8 to
// 11) are wrong.
inline std::optional<DWORD> firstRecordOffset(std::span<const BYTE, kJobFileHeaderSize> header) {
    if (!jobFileMagicMatches(header) ||
        !std::equal(std::begin(kJobFileVersion), std::end(kJobFileVersion), header.begin() + 8))
        return std::nullopt;
    return loadLe32(header.data() + 4);
}

}  // namespace printing
