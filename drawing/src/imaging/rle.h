#pragma once
// RLE1: a byte-oriented run-length code with row repeats and row differences.
//
// Codes work on units of u bytes (u = 1 at the start): 00..7C literal of c + 1 units; 7D n sets
// u = n; 7E codes the current row as its XOR with the previous one; 7F n: n + 1 zero units;
// 80..FC: the following unit c - 0x7F times; FD n: the last repeat unit n + 1 more times; FE n:
// n + 1 copies of the previous row (only at a row start); FF n: n + 1 units of 0xFF bytes.
// Each row's codes must fill exactly its byte width.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "imaging/block.h"

namespace drawkit::imaging {

// Decodes `rows` rows of `row_bytes` bytes each from `in` into `out` (which must hold them).
// Corrupt or truncated data: DKERR_BADDATA; nothing is read past `in` or written past `out`.
[[nodiscard]] int rleDecode(std::span<const std::uint8_t> in, std::size_t row_bytes,
                            std::size_t rows, std::span<std::uint8_t> out);

// Asks for the next piece: fill `buffer` with at most `wanted` bytes and answer how many were
// delivered (0 ends decoding).
using RleRefill = std::function<std::size_t(std::span<std::uint8_t> buffer, std::size_t wanted)>;

// Decodes a stream of `total` bytes that arrives in pieces through `buffer`, whose first
// `min(total, buffer.size())` bytes hold the first piece. The unit size is limited to 1..8.
[[nodiscard]] int rleDecodeChunked(std::span<std::uint8_t> buffer, std::size_t total,
                                   const RleRefill& refill, std::size_t row_bytes, std::size_t rows,
                                   std::span<std::uint8_t> out);

// Encodes `rows` unpadded rows of `row_bytes` bytes with unit `unit` (3 for 24-bit pixels, else
// 1). Into the caller's buffer, which may not grow:
[[nodiscard]] int rleCompressInto(std::span<const std::uint8_t> bits, std::size_t row_bytes,
                                  std::size_t rows, unsigned unit, std::span<std::uint8_t> out,
                                  std::size_t& written);
// Into a block that starts at `capacity` bytes and grows as needed (`fixed`: it may not grow).
[[nodiscard]] int rleCompressAlloc(std::span<const std::uint8_t> bits, std::size_t row_bytes,
                                   std::size_t rows, unsigned unit, std::size_t capacity,
                                   bool fixed, Block& out, std::size_t& written);

}  // namespace drawkit::imaging
