// Pixel packing, the 1-to-4 expansion, mask tools, mirroring and turning, and cropping.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imaging/formats.h"
#include "imaging/result.h"
#include "imaging/rows.h"

namespace drawkit::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The default covers the 8-bit formats, palette and grey alike, so an unknown format would also
// count as 8 bits.
unsigned bitsOf(std::uint8_t format) {
    switch (format) {
        case DKBMF_PAL1:
            return 1;
        case DKBMF_PAL4:
            return 4;
        case DKBMF_RGB24:
            return 24;
        default:
            return 8;
    }
}

// A bitmap of random pixels with the bits after each row's last pixel 0.
Bytes randomBitmap(std::uint32_t width, std::uint32_t rows, std::uint8_t format,
                   std::mt19937& rng) {
    const std::size_t row = rowBytes(width, format);
    // The vector starts zeroed. The 1-bit and 4-bit branches below OR pixels into it, and the bits
    // past the last pixel stay 0 because nothing is written there.
    Bytes b(row * rows);
    const unsigned bits = bitsOf(format);
    for (std::uint32_t y = 0; y < rows; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t v = rng() & (bits >= 24 ? 0xFFFFFFu : (1u << bits) - 1);
            // The leftmost pixel goes into the highest bits: pixel 0 of a 1-bit row is 0x80, and
            // an even 4-bit pixel takes the high nibble. A 24-bit pixel is stored with its low
            // byte first.
            if (bits == 1)
                b[y * row + x / 8] |= static_cast<std::uint8_t>((v & 1) << (7 - x % 8));
            else if (bits == 4)
                b[y * row + x / 2] |= static_cast<std::uint8_t>(x % 2 ? v : v << 4);
            else if (bits == 8)
                b[y * row + x] = static_cast<std::uint8_t>(v);
            else
                for (int k = 0; k < 3; ++k)
                    b[y * row + 3 * x + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }
    return b;
}

TEST(Pack, GoldenValues) {
    const Bytes pixels{1, 0, 1, 0, 1, 0, 1, 0, 1};
    Bytes packed(2);
    packPixels(pixels.data(), 9, 1, 1, packed.data());
    // The nine pixels read 10101010 and 1, giving 0xAA and then 0x80 with seven unused bits at 0.
    EXPECT_EQ(packed, (Bytes{0xAA, 0x80}));

    const Bytes one{0xC0};
    Bytes four(1);
    unpack1to4(one.data(), 2, 1, four.data());
    // Two set pixels become two nibbles of value 1: the palette index is carried over and not
    // stretched to 15.
    EXPECT_EQ(four, (Bytes{0x11}));
}

TEST(Pack, RoundTripsInPlace) {
    std::mt19937 rng(3);
    for (unsigned bits : {1u, 2u, 4u, 8u}) {
        for (std::size_t width : {1u, 7u, 8u, 9u, 31u}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            const std::size_t rows = 5;
            Bytes pixels(width * rows);
            for (auto& p : pixels) p = static_cast<std::uint8_t>(rng() & ((1u << bits) - 1));
            Bytes buffer = pixels;
            // Source and target are the same buffer. Packed rows are no longer than the
            // one-byte-per-pixel rows, so the result fits at the front.
            packPixels(buffer.data(), width, rows, bits, buffer.data());
            for (std::size_t r = 0; r < rows; ++r) {
                const std::size_t row = packedRowBytes(width, bits);
                const unsigned used = static_cast<unsigned>((bits * width) % 8);
                if (used != 0) {
                    // The unused low bits of a row's last byte must be 0. Seven 2-bit pixels use
                    // 14 bits, so used is 6 and the mask is 3.
                    EXPECT_EQ(buffer[r * row + row - 1] & ((1u << (8 - used)) - 1), 0u);
                }
            }
            // Unpacking in place makes the data grow, so it works only if packed bytes are read
            // before the wider output reaches them.
            unpackPixels(buffer.data(), width, rows, bits, buffer.data());
            EXPECT_EQ(buffer, pixels);
        }
    }
    // 1-to-4 expansion in place, against unpacking.
    Bytes bits1 = randomBitmap(13, 3, DKBMF_PAL1, rng);
    // Thirteen 4-bit pixels need 7 bytes a row against 2 at 1 bit. The buffer has the expanded
    // size, and the 6 packed bytes sit at its front.
    Bytes expanded(7 * 3);
    std::copy(bits1.begin(), bits1.end(), expanded.begin());
    unpack1to4(expanded.data(), 13, 3, expanded.data());
    Bytes pixels(13 * 3);
    unpackPixels(bits1.data(), 13, 3, 1, pixels.data());
    // The expected values come from unpackPixels on the untouched source, so the nibbles are
    // checked by a separate path.
    for (std::size_t y = 0; y < 3; ++y)
        for (std::size_t x = 0; x < 13; ++x)
            EXPECT_EQ(pixelAt(expanded.data() + y * 7, x, DKBMF_PAL4), pixels[y * 13 + x]);
}

TEST(Mask, BitRunsAndRuns) {
    std::mt19937 rng(8);
    for (int round = 0; round < 200; ++round) {
        Bytes row(8), naive(8);
        const std::size_t pos = rng() % 64;
        // The count runs from -1 to 63 - pos, so the run stays inside the 64-bit row. Counts of -1
        // and 0 must set nothing. The cast comes before the subtraction to keep -1 signed.
        const std::int64_t count = static_cast<std::int64_t>(rng() % (65 - pos)) - 1;
        setBitRun(row.data(), pos, count);
        for (std::int64_t i = 0; i < count; ++i)
            naive[(pos + i) / 8] |= static_cast<std::uint8_t>(0x80 >> ((pos + i) % 8));
        EXPECT_EQ(row, naive) << pos << " " << count;
    }
}

TEST(Mask, FromKeyOnBottomUpRows) {
    // Three 24-bit rows stored bottom-up: memory holds row 2, row 1, row 0.
    const std::uint32_t key = 0xFF000000u | 0x30 << 16 | 0x20 << 8 | 0x10;
    // The key's low byte, 0x10, matches the first byte of a stored pixel.
    Bytes memory{
        1,    1,    1,    0x10, 0x20, 0x30,  // row 2
        0x10, 0x20, 0x30, 2,    2,    2,     // row 1
        0x10, 0x20, 0x30, 0x10, 0x20, 0x30,  // row 0
    };
    Block owned;
    std::uint8_t* mask = nullptr;
    // The stride of -6 marks the rows as bottom-up, although the span still begins at the lowest
    // address.
    ASSERT_EQ(maskFromKey(2, -6, 3, DKBMF_RGB24, memory, key, owned, mask), kOk);
    // The mask comes out top row first, with a 1 where a pixel differs from the key. Row 0 is all
    // key, 0x00; row 1 differs in its second pixel, 0x40; row 2 in its first, 0x80.
    EXPECT_EQ(Bytes(mask, mask + 3), (Bytes{0x00, 0x40, 0x80}));
    // A span that does not cover the rows is refused.
    mask = nullptr;
    // Three rows of six bytes need 18, so 17 is one byte short.
    EXPECT_EQ(maskFromKey(2, -6, 3, DKBMF_RGB24, {memory.data(), 17}, key, owned, mask),
              DKERR_BADARG);
    // An unsupported format yields DKERR_FAILED here, whereas cropBitmap answers DKERR_BADARG for
    // the same format value.
    EXPECT_EQ(maskFromKey(2, 6, 3, 2, memory, key, owned, mask), DKERR_FAILED);
}

TEST(MirrorTurn, MatchesThePixelMapping) {
    std::mt19937 rng(21);
    for (std::uint8_t format : {DKBMF_PAL1, DKBMF_PAL4, DKBMF_PAL8, DKBMF_RGB24, DKBMF_GRAY8}) {
        for (int turn = 0; turn < 2; ++turn) {
            for (int xs : {1, -1}) {
                for (int ys : {1, -1}) {
                    const std::uint32_t w = 1 + rng() % 19, h = 1 + rng() % 11;
                    SCOPED_TRACE(testing::Message()
                                 << "format " << int(format) << " turn " << turn << " steps " << xs
                                 << "," << ys << " " << w << "x" << h);
                    const Bytes src = randomBitmap(w, h, format, rng);
                    // A turn swaps the sides, so the target's row size must be worked out from the
                    // source height.
                    const std::uint32_t ow = turn ? h : w, oh = turn ? w : h;
                    const std::size_t in_row = rowBytes(w, format), out_row = rowBytes(ow, format);
                    // A bottom-up target, to walk a negative stride.
                    Bytes dst(out_row * oh, 0xAB);
                    // RowView holds a non-const pointer, so the cast is needed even though this
                    // view is the source.
                    const RowView in{const_cast<std::uint8_t*>(src.data()),
                                     static_cast<std::int32_t>(in_row)};
                    // The view starts at the last row in memory and steps backwards, so its row 0
                    // is the highest-addressed one.
                    const RowView out{dst.data() + out_row * (oh - 1),
                                      -static_cast<std::int32_t>(out_row)};
                    ASSERT_EQ(mirrorTurn(xs, ys, turn != 0, w, h, format, in, out), kOk);
                    for (std::uint32_t y = 0; y < h; ++y) {
                        for (std::uint32_t x = 0; x < w; ++x) {
                            std::uint32_t col, row;
                            // With a turn the source row picks the output column and the source
                            // column the output row; a negative step mirrors the output axis it
                            // belongs to. For a 3x2 source with steps -1,1 the top left pixel
                            // lands at column 1, row 0, which is a quarter turn clockwise.
                            if (turn) {
                                col = xs > 0 ? y : h - 1 - y;
                                row = ys > 0 ? x : w - 1 - x;
                            } else {
                                col = xs > 0 ? x : w - 1 - x;
                                row = ys > 0 ? y : h - 1 - y;
                            }
                            ASSERT_EQ(pixelAt(out.row(row), col, format),
                                      pixelAt(in.row(y), x, format));
                        }
                    }
                }
            }
        }
    }
}

TEST(Crop, CopiesTheRectangle) {
    // 1-bit row at x = 3, w = 10: the first output bit is source pixel 3.
    const Bytes row{0x10, 0xFF, 0x00};  // pixel 3 set
    Bytes out(2);
    ASSERT_EQ(cropBitmap(24, 1, row, DKBMF_PAL1, 3, 0, 10, 1, out), kOk);
    // Pixels 3 to 12 read 10000111 11, which packs to 0x87 and 0xC0 with the six unused bits at 0.
    EXPECT_EQ(out, (Bytes{0x87, 0xC0}));

    std::mt19937 rng(4);
    for (std::uint8_t format : {DKBMF_PAL1, DKBMF_PAL4, DKBMF_PAL8, DKBMF_RGB24}) {
        for (int round = 0; round < 20; ++round) {
            const std::uint32_t w = 1 + rng() % 40, h = 1 + rng() % 6;
            const std::uint32_t x = rng() % w, y = rng() % h;
            // The size is drawn from what is left beyond x and y, so the rectangle is at least 1x1
            // and lies inside the bitmap.
            const std::uint32_t cw = 1 + rng() % (w - x), ch = 1 + rng() % (h - y);
            const Bytes src = randomBitmap(w, h, format, rng);
            Bytes dst(rowBytes(cw, format) * ch);
            ASSERT_EQ(cropBitmap(w, h, src, format, x, y, cw, ch, dst), kOk);
            Bytes in_place = src;
            ASSERT_EQ(cropBitmap(w, h, in_place, format, x, y, cw, ch, in_place), kOk);
            // An in-place crop leaves its result packed at the front of the larger buffer, so the
            // comparison covers dst's length and ignores the bytes after it.
            EXPECT_TRUE(std::equal(dst.begin(), dst.end(), in_place.begin()));
            const std::size_t in_row = rowBytes(w, format), out_row = rowBytes(cw, format);
            for (std::uint32_t r = 0; r < ch; ++r)
                for (std::uint32_t c = 0; c < cw; ++c)
                    ASSERT_EQ(pixelAt(dst.data() + r * out_row, c, format),
                              pixelAt(src.data() + (y + r) * in_row, x + c, format));
        }
    }
    // Column 20 plus width 5 reaches 25, one past the 24 pixels of the row.
    EXPECT_EQ(cropBitmap(24, 1, row, DKBMF_PAL1, 20, 0, 5, 1, out), DKERR_BADARG);
    EXPECT_EQ(cropBitmap(24, 1, row, 2, 0, 0, 5, 1, out), DKERR_BADARG);
}

}  // namespace
}  // namespace drawkit::imaging
