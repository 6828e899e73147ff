/*
 * Converts and moves pixels in unpadded or strided rows: packing and unpacking indexes, setting
 * bit runs, masking by key colour, mirroring, turning and cropping. Packed formats put the
 * leftmost pixel in the highest bits of a byte, and all the shifts here follow from that. pixelAt
 * and putPixel hide the format for the masking and turning code, while cropping works on whole
 * bytes for speed and shifts only for 1-bit and 4-bit pixels. Several loops depend on their
 * direction, so that a conversion can run within one buffer.
 */
#include "imaging/rows.h"

#include <cstring>

#include "imaging/formats.h"
#include "imaging/result.h"

namespace drawkit::imaging {

// Takes one byte per pixel and keeps its low bits. With 4 bits, the pixels 3, 10, 5 become 3A 50.
// Going forwards, each output byte is written after its pixels have been read and never lies
// beyond them, so dst may equal src. Other bit counts leave dst untouched.
void packPixels(const std::uint8_t* src, std::size_t width, std::size_t rows, unsigned bits,
                std::uint8_t* dst) {
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return;
    const std::size_t out_row = packedRowBytes(width, bits);
    if (bits == 8) {
        if (src != dst) std::memmove(dst, src, width * rows);
        return;
    }
    const unsigned per_byte = 8 / bits;
    const unsigned low = (1u << bits) - 1;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* in = src + r * width;
        std::uint8_t* out = dst + r * out_row;
        std::size_t x = 0;
        for (std::size_t b = 0; b < out_row; ++b) {
            unsigned byte = 0;
            for (unsigned k = 0; k < per_byte; ++k, ++x) {
                // The shift also happens past the row's end, which moves the last pixels to the
                // top of the byte and fills the rest with zeros.
                byte <<= bits;
                if (x < width) byte |= in[x] & low;
            }
            out[b] = static_cast<std::uint8_t>(byte);
        }
    }
}

// Inverse of packPixels. It runs from the last pixel to the first because the unpacked rows are
// longer: with dst equal to src, a forward loop would overwrite packed bytes not yet read.
void unpackPixels(const std::uint8_t* src, std::size_t width, std::size_t rows, unsigned bits,
                  std::uint8_t* dst) {
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return;
    const std::size_t in_row = packedRowBytes(width, bits);
    if (bits == 8) {
        if (src != dst) std::memmove(dst, src, width * rows);
        return;
    }
    const unsigned per_byte = 8 / bits;
    const unsigned low = (1u << bits) - 1;
    for (std::size_t r = rows; r-- > 0;) {
        const std::uint8_t* in = src + r * in_row;
        std::uint8_t* out = dst + r * width;
        for (std::size_t x = width; x-- > 0;) {
            // For 2-bit pixels, x = 5 is the second pixel of byte 1, so the shift is 2 * (4 - 1 -
            // 1) = 4.
            const unsigned shift = bits * (per_byte - 1 - static_cast<unsigned>(x % per_byte));
            out[x] = static_cast<std::uint8_t>((in[x / per_byte] >> shift) & low);
        }
    }
}

// Expands two pixels at a time: kPair turns two bits into two 4-bit pixels of value 0 or 1, so
// bits 10 give 0x10. It runs backwards for the same reason as unpackPixels. With an odd width, the
// last low half takes its value from the padding bit of the source.
void unpack1to4(const std::uint8_t* src, std::size_t width, std::size_t rows, std::uint8_t* dst) {
    static constexpr std::uint8_t kPair[4] = {0x00, 0x01, 0x10, 0x11};
    const std::size_t in_row = (width + 7) / 8;
    const std::size_t out_row = (width + 1) / 2;
    for (std::size_t r = rows; r-- > 0;) {
        const std::uint8_t* in = src + r * in_row;
        std::uint8_t* out = dst + r * out_row;
        for (std::size_t b = out_row; b-- > 0;) {
            const unsigned shift = 6 - 2 * static_cast<unsigned>(b % 4);
            out[b] = kPair[(in[b / 4] >> shift) & 3];
        }
    }
}

// Sets count bits from pos on and clears none; a count below 1 does nothing. For pos 5 and count
// 14 it sets bits 5 to 7 singly, byte 1 whole, then bits 16 to 18. The row must reach the run's
// end, as there is no length to check.
void setBitRun(std::uint8_t* row, std::size_t pos, std::int64_t count) {
    if (count < 1) return;
    std::size_t end = pos + static_cast<std::size_t>(count);
    while (pos < end && pos % 8 != 0) {
        row[pos / 8] |= static_cast<std::uint8_t>(0x80 >> (pos % 8));
        ++pos;
    }
    // If eight or more bits remain, the loop above stopped at a byte border, so whole bytes can be
    // filled.
    if (end - pos >= 8) {
        std::memset(row + pos / 8, 0xFF, (end - pos) / 8);
        pos += (end - pos) / 8 * 8;
    }
    while (pos < end) {
        row[pos / 8] |= static_cast<std::uint8_t>(0x80 >> (pos % 8));
        ++pos;
    }
}

// Gives the index, grey level or, for 24-bit pixels, the three bytes with the first one lowest. x
// is not checked against the row.
std::uint32_t pixelAt(const std::uint8_t* row, std::size_t x, std::uint8_t format) {
    switch (format) {
        case DKBMF_PAL1:
            return (row[x / 8] >> (7 - x % 8)) & 1u;
        case DKBMF_PAL4:
            return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0Fu;
        case DKBMF_RGB24:
            return row[3 * x] | (row[3 * x + 1] << 8) |
                   (static_cast<std::uint32_t>(row[3 * x + 2]) << 16);
        default:
            return row[x];
    }
}

// Takes values as pixelAt returns them. Packed formats change only their own bits, so neighbours
// survive, as does any old content of padding bits. Value bits beyond the pixel's size are
// dropped.
void putPixel(std::uint8_t* row, std::size_t x, std::uint8_t format, std::uint32_t value) {
    switch (format) {
        case DKBMF_PAL1:
            if (value & 1u) {
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else {
                row[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
            }
            break;
        case DKBMF_PAL4:
            if (x % 2 == 0) {
                row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0x0F) | (value << 4));
            } else {
                row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0xF0) | (value & 0x0F));
            }
            break;
        case DKBMF_RGB24:
            row[3 * x] = static_cast<std::uint8_t>(value);
            row[3 * x + 1] = static_cast<std::uint8_t>(value >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(value >> 16);
            break;
        default:
            row[x] = static_cast<std::uint8_t>(value);
            break;
    }
}

// Clears the mask bit of each pixel equal to the key. A caller's mask keeps its other bits, so
// bits cleared earlier stay clear; a null mask is replaced by a new one of all ones that owned
// holds, and mask is then valid only as long as owned.
int maskFromKey(std::uint32_t width, std::int32_t stride, std::uint32_t rows, std::uint8_t format,
                std::span<const std::uint8_t> bits, std::uint32_t key, Block& owned,
                std::uint8_t*& mask) {
    if (!isKnownFormat(format)) return DKERR_FAILED;
    const std::uint64_t row_bytes = rowBytes(width, format);
    // Widened first, because the lowest 32-bit stride has no positive counterpart in 32 bits.
    const std::int64_t step = stride;
    const std::uint64_t magnitude =
        step < 0 ? static_cast<std::uint64_t>(-step) : static_cast<std::uint64_t>(step);
    if (rows > 1 && magnitude < row_bytes) return DKERR_BADARG;
    // The last row needs only its pixel bytes, not a full stride, so a buffer without trailing
    // padding passes.
    if (rows > 0 && magnitude * (rows - 1) + row_bytes > bits.size()) return DKERR_BADARG;
    const std::size_t mask_row = (width + 7) / 8;
    const auto mask_bytes = spanBytes(mask_row, rows);
    if (!mask_bytes) return DKERR_BADARG;
    if (!mask) {
        owned = allocateBlock(*mask_bytes);
        if (!owned) return DKERR_NOMEMORY;
        std::memset(owned.get(), 0xFF, *mask_bytes);
        mask = owned.get();
    }
    // The top byte is ignored: 0xFF000003 looks for index 3.
    const std::uint32_t want = key & 0x00FFFFFFu;
    // The span starts at the lowest address; with a negative stride the first row is the last
    // in memory.
    const std::uint8_t* first =
        step < 0 && rows > 0 ? bits.data() + magnitude * (rows - 1) : bits.data();
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint8_t* row = first + step * static_cast<std::int64_t>(y);
        std::uint8_t* out = mask + y * mask_row;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (pixelAt(row, x, format) == want)
                out[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
        }
        // Clears the padding bits even in a caller's mask. With width 10, 0xFF00 >> 2 ends in C0,
        // which keeps the two used bits.
        if (width % 8 != 0) out[mask_row - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
    }
    return kOk;
}

// A step above 0 keeps that direction, any other value reverses it. With turn, source columns
// become target rows, so the target is rows pixels wide and width rows high. x_step -1, y_step 1
// with turn sends the top left pixel to the top right, a clockwise quarter turn. Unless rows stay
// in place, src and dst must not share memory, as target rows are written before all source rows
// are read.
int mirrorTurn(int x_step, int y_step, bool turn, std::uint32_t width, std::uint32_t rows,
               std::uint8_t format, const RowView& src, const RowView& dst) {
    if (!isKnownFormat(format)) return DKERR_FAILED;
    const std::size_t row_bytes = static_cast<std::size_t>(rowBytes(width, format));
    if (!turn && x_step > 0) {
        // Rows are copied whole, in reverse order for y_step -1.
        for (std::uint32_t y = 0; y < rows; ++y) {
            const std::uint32_t to = y_step > 0 ? y : rows - 1 - y;
            std::memmove(dst.row(to), src.row(y), row_bytes);
        }
        return kOk;
    }
    // putPixel leaves the bits around a pixel alone, so without this the padding of the turned
    // rows would keep whatever the target held.
    if (turn && (format == DKBMF_PAL1 || format == DKBMF_PAL4)) {
        const std::size_t out_row = static_cast<std::size_t>(rowBytes(rows, format));
        for (std::uint32_t x = 0; x < width; ++x) std::memset(dst.row(x), 0, out_row);
    }
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint8_t* in = src.row(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t value = pixelAt(in, x, format);
            if (turn) {
                const std::uint32_t col = x_step > 0 ? y : rows - 1 - y;
                const std::uint32_t row = y_step > 0 ? x : width - 1 - x;
                putPixel(dst.row(row), col, format, value);
            } else {
                const std::uint32_t col = x_step > 0 ? x : width - 1 - x;
                const std::uint32_t row = y_step > 0 ? y : rows - 1 - y;
                putPixel(dst.row(row), col, format, value);
            }
        }
    }
    return kOk;
}

// Both bitmaps have unpadded rows. Everything is checked before the first write, so a refused call
// leaves out unchanged.
int cropBitmap(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bits,
               std::uint8_t format, std::uint32_t x, std::uint32_t y, std::uint32_t w,
               std::uint32_t h, std::span<std::uint8_t> out) {
    if (!isKnownFormat(format)) return DKERR_BADARG;
    // The sums are formed in 64 bits, since x + w could wrap in 32 and pass for a small value.
    if (static_cast<std::uint64_t>(x) + w > width || static_cast<std::uint64_t>(y) + h > height) {
        return DKERR_BADARG;
    }
    const auto in_bytes = bitmapBytes(width, height, format);
    const auto out_bytes = bitmapBytes(w, h, format);
    if (!in_bytes || !out_bytes || bits.size() < *in_bytes || out.size() < *out_bytes) {
        return DKERR_BADARG;
    }
    const std::size_t in_row = static_cast<std::size_t>(rowBytes(width, format));
    const std::size_t out_row = static_cast<std::size_t>(rowBytes(w, format));
    const std::uint8_t* in = bits.data() + static_cast<std::size_t>(y) * in_row;
    std::uint8_t* dst = out.data();
    // x must be 0 here, given the range check, and the wanted rows lie back to back, so one move
    // takes them all.
    if (w == width) {
        std::memmove(dst, in, out_row * h);
        return kOk;
    }
    if (format != DKBMF_PAL1 && format != DKBMF_PAL4) {
        const std::size_t offset = static_cast<std::size_t>(rowBytes(x, format));
        for (std::uint32_t r = 0; r < h; ++r)
            std::memmove(dst + r * out_row, in + r * in_row + offset, out_row);
        return kOk;
    }
    const unsigned bpp = format == DKBMF_PAL1 ? 1 : 4;
    // Splits the start into whole bytes and a remaining shift: x = 3 at 4 bits is bit 12, so byte
    // 1 and shift 4.
    const std::size_t bit_offset = static_cast<std::size_t>(x) * bpp;
    const std::size_t byte_offset = bit_offset / 8;
    const unsigned shift = static_cast<unsigned>(bit_offset % 8);
    const std::size_t tail_bits = (static_cast<std::size_t>(w) * bpp) % 8;
    // Keeps the used top bits of the last byte: with w = 3 at 1 bit, 0xFF00 >> 3 ends in E0.
    const auto tail_mask = static_cast<std::uint8_t>(tail_bits == 0 ? 0xFF : 0xFF00 >> tail_bits);
    for (std::uint32_t r = 0; r < h; ++r) {
        const std::uint8_t* s = in + r * in_row + byte_offset;
        const std::size_t available = in_row - byte_offset;  // bytes of this row from s on
        std::uint8_t* d = dst + r * out_row;
        for (std::size_t b = 0; b < out_row; ++b) {
            unsigned value = static_cast<unsigned>(s[b]) << shift;
            // Each output byte straddles two source bytes; with shift 5 it takes three bits from
            // the first and five from the next. The last one may need no further byte, and the
            // check against available keeps the read inside the row.
            if (shift != 0 && b + 1 < available) value |= s[b + 1] >> (8 - shift);
            d[b] = static_cast<std::uint8_t>(value);
        }
        // The shifted bytes can carry pixels from beyond the crop, which are cleared here.
        if (out_row > 0) d[out_row - 1] &= tail_mask;
    }
    return kOk;
}

}  // namespace drawkit::imaging
