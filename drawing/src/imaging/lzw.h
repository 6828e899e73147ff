#pragma once
// LZW1: the library's own LZW variant for bitmap bits and texture data.
//
// Codes 0..255 are bytes, 256 widens the code by one bit, 257 clears the dictionary (back to 9
// bits, next code 259), 258 ends the data; 259..4095 are dictionary strings. Codes are packed
// least significant bit first and the stream starts with a 9-bit clear code.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/block.h"

namespace drawkit::imaging {

inline constexpr int kLzwCodeWiden = 256;
inline constexpr int kLzwCodeClear = 257;
inline constexpr int kLzwCodeEnd = 258;

// Compresses into the caller's buffer, which may not grow: DKERR_TOOLARGE when the code does not
// fit. `written` receives the bytes written.
[[nodiscard]] int lzwCompressInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                                  std::size_t& written);

// Compresses into a block of the library allocator that starts at `capacity` bytes and grows up
// to `limit` (0: no limit); DKERR_TOOLARGE when the code would pass the limit. On success `out`
// holds a block of exactly `written` bytes; on failure it is null.
[[nodiscard]] int lzwCompressAlloc(std::span<const std::uint8_t> in, std::size_t capacity,
                                   std::size_t limit, Block& out, std::size_t& written);

// Decodes an LZW1 stream into `out`, never reading past `in` or writing past `out`. A stream that
// ends before its end code, or that would produce more than out.size() bytes, is DKERR_BADDATA, as
// are a widen code at 12 bits and a first code after a clear that is not a byte; a code beyond
// the dictionary is DKERR_FAILED. `written` receives the bytes produced (the rest of `out` is left
// as it was).
[[nodiscard]] int lzwDecode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                            std::size_t& written);

}  // namespace drawkit::imaging
