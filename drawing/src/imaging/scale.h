#pragma once
// Nearest-pixel scaling by replicating or dropping pixels and rows.
#include <cstdint>
#include <span>
#include <vector>

namespace drawkit::imaging {

// Source index of each of `dst` destination pixels (or rows) for `src` source ones.
// The accumulator rule of the 1- and 4-bit scalers (the last source row is the caller's concern):
std::vector<std::uint32_t> accumulatorMap(std::uint32_t src, std::uint32_t dst);
// The rules of the byte scalers: enlarging by repetition, reducing to half or less keeping the
// end points, reducing by less than half by dropping one pixel between runs.
std::vector<std::uint32_t> byteColumnMap(std::uint32_t src, std::uint32_t dst);
// Rows of the byte scalers: repetition when taller, else the end-point rule.
std::vector<std::uint32_t> byteRowMap(std::uint32_t src, std::uint32_t dst);

// Scales unpadded source rows into a destination whose first row is `dst_first`, rows `stride`
// bytes apart (0: unpadded, negative: bottom-up), starting `dst_x` pixels into each row.
// `dst_memory` is the destination's whole memory, from its lowest address. Nothing is written
// for zero sizes, another format, a stride that does not cover a row, or buffers that do not
// cover the rows.
void scaleBitmap(std::uint8_t format, std::uint32_t src_width, std::uint32_t src_height,
                 std::uint32_t dst_width, std::uint32_t dst_height, std::uint32_t dst_x,
                 std::int32_t stride, std::span<const std::uint8_t> src,
                 std::span<std::uint8_t> dst_memory);

}  // namespace drawkit::imaging
