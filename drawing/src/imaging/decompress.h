#pragma once
// The decompression dispatcher that every bitmap path uses.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/block.h"

namespace drawkit::imaging {

// Decompresses the bits of a width × height bitmap of `format` (compression 1 RLE1, 2 LZW1) into
// `out`, which must hold its unpadded rows. DKERR_BADARG for another compression, a format without
// rows, or an `out` too small; corrupt data as the decoders answer it.
[[nodiscard]] int decompressBitmap(std::uint32_t width, std::uint32_t height, std::uint8_t format,
                                   std::uint8_t compression, std::span<const std::uint8_t> data,
                                   std::span<std::uint8_t> out);

// The same into a new zero-filled block of exactly the unpadded size.
[[nodiscard]] int decompressBitmapAlloc(std::uint32_t width, std::uint32_t height,
                                        std::uint8_t format, std::uint8_t compression,
                                        std::span<const std::uint8_t> data, Block& out,
                                        std::size_t& out_size);

}  // namespace drawkit::imaging
