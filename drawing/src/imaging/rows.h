#pragma once
// Row tools of the bitmap pipeline: pixel packing, the 1-bit to 4-bit expansion, mask bits,
// masks from a transparent key, mirroring and quarter turns, and cropping.
//
// Packed rows hold pixel 0 in the most significant bits; a mask is a 1-bit bitmap of rows of
// (width + 7) / 8 bytes whose set bits mark drawn pixels.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/block.h"

namespace drawkit::imaging {

// Bytes of one packed row of `width` pixels of `bits` bits.
constexpr std::size_t packedRowBytes(std::size_t width, unsigned bits) {
    return (static_cast<std::uint64_t>(bits) * width + 7) / 8;
}

// Pixels of one byte each (rows `width` bytes apart) into packed rows of `bits` (1, 2, 4, 8)
// bits, taking the low bits of each byte. `dst` may be `src`. Other bit counts do nothing.
void packPixels(const std::uint8_t* src, std::size_t width, std::size_t rows, unsigned bits,
                std::uint8_t* dst);
// The reverse; works from the last byte backwards so that `dst` may be `src` when it is large
// enough for the unpacked rows.
void unpackPixels(const std::uint8_t* src, std::size_t width, std::size_t rows, unsigned bits,
                  std::uint8_t* dst);
// 1-bit rows to 4-bit rows whose pixels are 0 or 1; backwards, so `dst` may overlap `src`.
void unpack1to4(const std::uint8_t* src, std::size_t width, std::size_t rows, std::uint8_t* dst);

// Sets bits pos .. pos + count - 1 of a 1-bit row (bit 0 is the high bit of byte 0).
void setBitRun(std::uint8_t* row, std::size_t pos, std::int64_t count);

// The value of pixel x of a row of `format` (index, grey, or red | green << 8 | blue << 16).
std::uint32_t pixelAt(const std::uint8_t* row, std::size_t x, std::uint8_t format);
// Sets pixel x of a row of `format` to `value` (as pixelAt reads it), leaving its neighbours.
void putPixel(std::uint8_t* row, std::size_t x, std::uint8_t format, std::uint32_t value);

// Clears the mask bit of every pixel equal to `key` (0xFF000000 plus an index or grey level, or
// plus red | green << 8 | blue << 16) and the bits after each row's last pixel. A null `mask`
// gets a new block (in `owned`) of all drawn pixels. A negative `stride` means bottom-up rows:
// `bits` spans them from the lowest address, where the last row lies. DKERR_FAILED for another
// format, DKERR_NOMEMORY, DKERR_BADARG when `bits` does not cover the rows.
[[nodiscard]] int maskFromKey(std::uint32_t width, std::int32_t stride, std::uint32_t rows,
                              std::uint8_t format, std::span<const std::uint8_t> bits,
                              std::uint32_t key, Block& owned, std::uint8_t*& mask);

// A bitmap laid out in memory: rows `stride` bytes apart (the stride may be negative, its
// steps go through int32_t), `first` the first row.
struct RowView {
    std::uint8_t* first;
    std::int32_t stride;
    std::uint8_t* row(std::size_t y) const {
        return first + static_cast<std::ptrdiff_t>(stride) * static_cast<std::ptrdiff_t>(y);
    }
};

// Writes the source as it lies on the device: without a turn pixel (x, y) goes to column x or
// width - 1 - x (x_step -1) of row y or rows - 1 - y (y_step -1); with a turn to column y or
// rows - 1 - y of row x or width - 1 - x. The target is rows × width when turned. DKERR_FAILED
// for another format.
[[nodiscard]] int mirrorTurn(int x_step, int y_step, bool turn, std::uint32_t width,
                             std::uint32_t rows, std::uint8_t format, const RowView& src,
                             const RowView& dst);

// Copies the w × h rectangle at (x, y) of an unpadded bitmap into unpadded rows at `out` (which
// may be `bits`); pixels of 1- and 4-bit rows are shifted to the high bits and the bits after
// the last pixel are 0. DKERR_BADARG for a rectangle outside the source, another format, or
// buffers too small.
[[nodiscard]] int cropBitmap(std::uint32_t width, std::uint32_t height,
                             std::span<const std::uint8_t> bits, std::uint8_t format,
                             std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                             std::span<std::uint8_t> out);

}  // namespace drawkit::imaging
