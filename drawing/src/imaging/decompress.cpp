/*
 * Unpacks RLE or LZW bitmap data into unpadded rows, once the format and dimensions have given the
 * byte count. The allocating form makes a block of exactly that size and runs the plain form on
 * it. It hands the block over only on success, so a failed call leaves an empty block and a size
 * of 0.
 */
#include "imaging/decompress.h"

#include "imaging/formats.h"
#include "imaging/lzw.h"
#include "imaging/result.h"
#include "imaging/rle.h"

namespace drawkit::imaging {

int decompressBitmap(std::uint32_t width, std::uint32_t height, std::uint8_t format,
                     std::uint8_t compression, std::span<const std::uint8_t> data,
                     std::span<std::uint8_t> out) {
    const auto bytes = bitmapBytes(width, height, format);
    if (!bytes || out.size() < *bytes) return DKERR_BADARG;
    switch (compression) {
        case DKBMC_RLE1:
            // A zero width would give the RLE decoder rows of no bytes.
            if (width == 0) return DKERR_BADARG;
            return rleDecode(data, static_cast<std::size_t>(rowBytes(width, format)), height,
                             out.first(*bytes));
        case DKBMC_LZW1: {
            std::size_t written = 0;
            return lzwDecode(data, out.first(*bytes), written);
        }
        default:
            return DKERR_BADARG;
    }
}

int decompressBitmapAlloc(std::uint32_t width, std::uint32_t height, std::uint8_t format,
                          std::uint8_t compression, std::span<const std::uint8_t> data, Block& out,
                          std::size_t& out_size) {
    out.reset();
    out_size = 0;
    const auto bytes = bitmapBytes(width, height, format);
    if (!bytes || width == 0) return DKERR_BADARG;
    // Tested before allocating, so that an unsupported compression costs no block.
    if (compression != DKBMC_RLE1 && compression != DKBMC_LZW1) return DKERR_BADARG;
    Block block = allocateBlock(*bytes);
    if (!block) return DKERR_NOMEMORY;
    const int result =
        decompressBitmap(width, height, format, compression, data, {block.get(), *bytes});
    if (result != kOk) return result;
    out = std::move(block);
    out_size = *bytes;
    return kOk;
}

}  // namespace drawkit::imaging
