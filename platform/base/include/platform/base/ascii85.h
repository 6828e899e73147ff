#pragma once
// ASCII85 text of bytes, as PostScript's ASCII85Decode filter reads it: each group of four bytes,
// read as a big-endian 32-bit value, becomes "z" when it is zero, else its five base-85 digits
// from the most significant, each plus 33 ('!'); a last group of k = 1 to 3 bytes, padded with
// zero bytes, becomes its first k + 1 digits. A line feed follows the first group that ends at
// or beyond 75 characters from the start of its line. No end marker is written.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/base/export.h"

namespace platform {

// Appends to a string the caller owns, which it may empty between calls (the encoder counts the
// line's characters itself), so that data of any length goes out in pieces.
class PLATFORM_BASE_EXPORT Ascii85Encoder {
public:
    explicit Ascii85Encoder(std::string& out) : m_out(out) {}

    void add(std::span<const std::uint8_t> bytes);
    // The last, short group; the encoder then starts afresh.
    void finish();

private:
    void group(std::size_t bytes);

    std::string& m_out;
    std::uint8_t m_group[4] = {};
    std::size_t m_held = 0;    // bytes of m_group filled
    std::size_t m_column = 0;  // characters on the current line
};

}  // namespace platform
