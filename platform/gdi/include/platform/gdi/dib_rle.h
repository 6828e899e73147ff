#pragma once
// The rows of a DIB compressed with BI_RLE8 or BI_RLE4, expanded for every reader of them: GDI's
// metafile player and the metafile importer. Header-only, as dib_header.h, so that readers which
// do not link the drawing layer expand them the same way.
//
// The stream is pairs of bytes. A count n > 0 and a value: n pixels of the value (RLE4: of its
// high and low nibble in turn). A 0 and then 0: the row ends; 1: the bitmap ends; 2: the next
// two bytes move the position right and up; n >= 3: the n pixels of the bytes that follow (RLE4:
// n nibbles, high first), padded to a whole 16-bit word. Rows count from the bottom, as stored.
// Every run and move is bounded: pixels right of the row or above the last row are dropped,
// and the stream stops at the last row. Pixels that no run reaches are left alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/base/byte_io.h"

namespace platform::gdi {

// Calls put(x, y, index) for each pixel of the stream inside `width` × `height`, y counted from
// the bottom row. False when a literal run or a move breaks off at the stream's end; a stream
// that ends between two pairs, or at its end mark, has given all its pixels.
template <typename Put>
bool expandDibRle(std::span<const std::uint8_t> stream, int bit_count, std::uint32_t width,
                  std::uint32_t height, Put&& put) {
    platform::ByteReader in(stream);
    std::uint32_t x = 0, y = 0;
    // Pixel i of a run from the byte that holds it: RLE8 a byte each, RLE4 a nibble each.
    const auto index = [bit_count](std::uint8_t byte, int i) -> std::uint8_t {
        if (bit_count == 8) return byte;
        return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
    };
    while (in.remaining() >= 2 && y < height) {
        const std::uint8_t count = in.u8(), value = in.u8();
        if (count > 0) {
            for (int i = 0; i < count && x < width; ++i) put(x++, y, index(value, i));
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            const auto move = in.bytes(2);
            if (move.size() != 2) return false;
            x = std::min<std::uint32_t>(x + move[0], width);
            y += move[1];
        } else {
            const std::size_t bytes = bit_count == 8 ? value : (value + 1u) / 2;
            const auto run = in.bytes(bytes);
            if (run.size() != bytes) return false;
            for (int i = 0; i < value && x < width; ++i)
                put(x++, y, index(run[static_cast<std::size_t>(bit_count == 8 ? i : i / 2)], i));
            if (bytes % 2 != 0 && !in.skip(1)) return false;
        }
    }
    return true;
}

}  // namespace platform::gdi
