// Colour quantisation: exact palettes, the transparent entry, sampling, mapping and quality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/quantize.h"
#include "imaging/result.h"

namespace drawkit::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A quantised image copied out of the library's buffers: one index byte per pixel and four bytes
// per palette entry. count tells how many entries are in use, not how many are stored.
struct Quantized {
    Bytes indexes;
    Bytes palette;
    unsigned count = 0;
};

// Runs the whole quantisation and returns copies. An out_stride of 0 stands for rows of w bytes.
// Since w * h bytes are copied from the start of the buffer, any other stride must have the
// absolute value w. It uses EXPECT because googletest's ASSERT macros cannot be used in a function
// that returns a value.
Quantized quantize(const Bytes& rgb, std::uint32_t w, std::uint32_t h, unsigned colours,
                   bool dither, const std::uint8_t* transparent = nullptr,
                   unsigned char trans_index = 0, DKLONG out_stride = 0) {
    unsigned char* out = nullptr;
    unsigned char* palette = nullptr;
    // Goes in as the largest number of colours wanted and comes back as the number chosen.
    unsigned short count = static_cast<unsigned short>(colours);
    EXPECT_EQ(dkBitmapQuantize(dither, 0, w, h, 3 * w, const_cast<std::uint8_t*>(rgb.data()),
                               const_cast<std::uint8_t*>(transparent), trans_index, 0, 0, 0, 0,
                               out_stride == 0 ? static_cast<DKLONG>(w) : out_stride, &out,
                               &palette, &count),
              0);
    // The palette buffer is read as 256 entries of 4 bytes, 1024 in all, however few are in use.
    // The copies must be made before the two buffers are freed.
    Quantized q{Bytes(out, out + std::size_t{w} * h), Bytes(palette, palette + 1024), count};
    dkWinMemFree(out);
    dkWinMemFree(palette);
    return q;
}

TEST(Quantize, FewColoursStayExact) {
    // The first and third colour differ by one in blue and would share a cell if channels were cut
    // to five or six bits, as 30 >> 3 and 31 >> 3 are both 3. An exact palette has to keep them
    // apart. Read as little-endian numbers the entries are 1971210, 25800 and 2036746, which puts
    // the second colour first.
    const Bytes colours[3] = {{10, 20, 30}, {200, 100, 0}, {10, 20, 31}};
    Bytes rgb;
    for (int i = 0; i < 64; ++i)
        rgb.insert(rgb.end(), colours[i % 3].begin(), colours[i % 3].end());
    unsigned char* palette = nullptr;
    unsigned short count = 16;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int reduced = -1;
    ASSERT_EQ(dkBitmapQuantizeCreatePalette(8, 8, 24, rgb.data(), nullptr, 0, 0, 0, 0, 0, &palette,
                                            &count, &reduced),
              0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(reduced, 0);
    // The exact-colour list in the order of the entries read as little-endian numbers.
    EXPECT_EQ(Bytes(palette, palette + 12), (Bytes{200, 100, 0, 0, 10, 20, 30, 0, 10, 20, 31, 0}));
    dkWinMemFree(palette);

    // Dithering is on, yet it must change nothing: with an exact palette entry for each pixel
    // there is no error to spread.
    const Quantized q = quantize(rgb, 8, 8, 16, true);
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint8_t* entry = &q.palette[4 * q.indexes[i]];
        ASSERT_EQ(Bytes(entry, entry + 3), colours[i % 3]) << i;
    }
}

// Noise with far more than eight colours forces a reduction. Of the 8 entries asked for, 7 are
// chosen from the image and the key takes index 7, right behind them.
TEST(Quantize, TransparentEntryFollowsTheChosenColours) {
    std::mt19937 rng(2);
    Bytes rgb(40 * 40 * 3);
    for (auto& b : rgb) b = static_cast<std::uint8_t>(rng());
    const std::uint8_t key[3] = {1, 2, 3};
    // Puts the key colour into the first pixel. The final loop needs it to occur nowhere else, and
    // the fixed seed keeps that outcome the same on every run.
    std::copy(key, key + 3, rgb.begin());
    unsigned char* palette = nullptr;
    unsigned short count = 8;
    int reduced = 0;
    ASSERT_EQ(dkBitmapQuantizeCreatePalette(40, 40, 120, rgb.data(), const_cast<std::uint8_t*>(key),
                                            7, 0, 0, 0, 0, &palette, &count, &reduced),
              0);
    EXPECT_EQ(reduced, 1);
    ASSERT_EQ(count, 8);
    // Entry 7 starts at byte 28. Its fourth byte is 0xFF, while the seven ordinary entries carry 0
    // there.
    EXPECT_EQ(Bytes(palette + 28, palette + 32), (Bytes{1, 2, 3, 0xFF}));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(palette[4 * i + 3], 0);
    dkWinMemFree(palette);
    // Mapping writes the transparent index for key pixels.
    const Quantized q = quantize(rgb, 40, 40, 8, true, key, 7);
    EXPECT_EQ(q.indexes[0], 7);
    for (std::size_t i = 1; i < q.indexes.size(); ++i) ASSERT_LT(q.indexes[i], 7);
}

TEST(Quantize, SamplesEverySecondPixelOfALargeImage) {
    // 200 × 100: even pixels one colour, odd pixels another; only the even ones are counted.
    Bytes rgb;
    for (int i = 0; i < 200 * 100; ++i) {
        const std::uint8_t v = i % 2 == 0 ? 40 : 220;
        rgb.insert(rgb.end(), {v, v, v});
    }
    unsigned char* palette = nullptr;
    unsigned short count = 0;
    int reduced = 0;
    ASSERT_EQ(dkBitmapQuantizeCreatePalette(200, 100, 600, rgb.data(), nullptr, 0, 0, 0, 0, 0,
                                            &palette, &count, &reduced),
              0);
    // Had the odd pixels been counted too, 220 would be a second colour and the count would be 2.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(palette[0], 40);
    dkWinMemFree(palette);
}

// The three rows have red values 0, 80 and 160, which fit into four colours exactly, so red alone
// tells which source row ended up where.
TEST(Quantize, NegativeStrideWritesTheFirstRowLast) {
    Bytes rgb;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            rgb.push_back(static_cast<std::uint8_t>(80 * y));
            rgb.push_back(0);
            rgb.push_back(0);
        }
    // With rows of two pixels and a stride of -2, indexes[4] starts the last row in memory and
    // indexes[0] the first.
    const Quantized q = quantize(rgb, 2, 3, 4, false, nullptr, 0, -2);
    EXPECT_EQ(q.palette[4 * q.indexes[4]], 0);  // first source row in the last output row
    EXPECT_EQ(q.palette[4 * q.indexes[0]], 160);
}

// Squared distance with red differences doubled and green ones tripled before squaring, so they
// weigh 4, 9 and 1. A difference of one in each channel gives 14.
std::int64_t weighted(const std::uint8_t* p, int r, int g, int b) {
    const int dr = 2 * (p[0] - r), dg = 3 * (p[1] - g), db = p[2] - b;
    return std::int64_t{dr} * dr + std::int64_t{dg} * dg + std::int64_t{db} * db;
}

// Peak signal-to-noise ratio in decibels over all three channels; higher is better. A mean squared
// error of 65.025 gives 10 * log10(1000) = 30. An exact match divides by zero and comes out as
// infinity.
double psnr(const Bytes& rgb, const Quantized& q) {
    double sum = 0;
    for (std::size_t i = 0; i < q.indexes.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double(rgb[3 * i + c]) - q.palette[4 * q.indexes[i] + c];
            sum += d * d;
        }
    return 10 * std::log10(255.0 * 255.0 / (sum / (3.0 * q.indexes.size())));
}

TEST(Quantize, PropertiesAndQualityOfAPhotoLikeImage) {
    // Smooth colour fields with noise.
    const std::uint32_t w = 96, h = 64;
    std::mt19937 rng(9);
    Bytes rgb(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[3 * (std::size_t{y} * w + x)];
            // Adds noise from -4 to 4 to the gradient. At x = 95 the gradient is 252, and 252 + 4
            // = 256 would wrap to 0 in a byte without the clamp. The sum is unsigned, and
            // clamp<int> turns it back into a signed number so that -4 becomes 0.
            p[0] = static_cast<std::uint8_t>(
                std::clamp<int>(x * 255 / w + int(rng() % 9) - 4, 0, 255));
            p[1] = static_cast<std::uint8_t>(
                std::clamp<int>(y * 255 / h + int(rng() % 9) - 4, 0, 255));
            p[2] = static_cast<std::uint8_t>(
                std::clamp<int>(128 + 100 * std::sin(x * 0.1 + y * 0.07), 0, 255));
        }
    const Quantized plain = quantize(rgb, w, h, 64, false);
    EXPECT_EQ(plain.count, 64u);
    std::set<std::uint8_t> used(plain.indexes.begin(), plain.indexes.end());
    for (std::uint8_t i : used) EXPECT_LT(i, 64);
    // Undithered: a pixel takes the palette colour that owns its cell, else the colour nearest
    // to the cell's centre by the weighted distance.
    for (std::size_t i = 0; i < plain.indexes.size(); ++i) {
        const std::uint8_t* p = &rgb[3 * i];
        // Centre of the pixel's cell, with 5 bits for red and blue and 6 for green. The pixel
        // (100, 50, 200) lies in cell (12, 12, 25), whose centre is (100, 50, 204).
        const int cr = (p[0] >> 3) * 8 + 4, cg = (p[1] >> 2) * 4 + 2, cb = (p[2] >> 3) * 8 + 4;
        bool owned = false;
        std::int64_t best = INT64_MAX;
        for (unsigned k = 0; k < plain.count; ++k) {
            const std::uint8_t* e = &plain.palette[4 * k];
            owned = owned || ((e[0] >> 3) == (p[0] >> 3) && (e[1] >> 2) == (p[1] >> 2) &&
                              (e[2] >> 3) == (p[2] >> 3));
            best = std::min(best, weighted(e, cr, cg, cb));
        }
        const std::uint8_t* got = &plain.palette[4 * plain.indexes[i]];
        if (owned) {
            // Packs the three cell numbers into one for a single comparison. Green stays below 64
            // and blue below 32, so the decimal fields cannot run into each other: cell (12, 12,
            // 25) becomes 121225.
            ASSERT_EQ((got[0] >> 3) * 10000 + (got[1] >> 2) * 100 + (got[2] >> 3),
                      (p[0] >> 3) * 10000 + (p[1] >> 2) * 100 + (p[2] >> 3));
        } else {
            // Compares distances rather than indexes, because two palette colours may be equally
            // near and either is then right.
            ASSERT_EQ(weighted(got, cr, cg, cb), best) << "pixel " << i;
        }
    }
    // Against a simple reference, a uniform 4 × 4 × 4 cube with nearest mapping.
    Quantized cube;
    cube.palette.resize(1024);
    // Each channel takes the levels 0, 85, 170 and 255. Entry 27 is (85, 170, 255).
    for (int i = 0; i < 64; ++i) {
        cube.palette[4 * i] = static_cast<std::uint8_t>(85 * (i / 16));
        cube.palette[4 * i + 1] = static_cast<std::uint8_t>(85 * (i / 4 % 4));
        cube.palette[4 * i + 2] = static_cast<std::uint8_t>(85 * (i % 4));
    }
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        // Rounds to the nearest level: 42 gives 84 / 85 = 0, 43 gives 85 / 85 = 1, and 255 gives
        // 3.
        const int r = (rgb[3 * i] + 42) / 85, g = (rgb[3 * i + 1] + 42) / 85,
                  b = (rgb[3 * i + 2] + 42) / 85;
        cube.indexes.push_back(static_cast<std::uint8_t>(16 * r + 4 * g + b));
    }
    EXPECT_GT(psnr(rgb, plain), psnr(rgb, cube) + 3.0);
    const Quantized dithered = quantize(rgb, w, h, 64, true);
    // Dithering trades error in single pixels for a better average, so it only has to beat the
    // cube, without the margin of 3 dB.
    EXPECT_GT(psnr(rgb, dithered), psnr(rgb, cube));
}

TEST(Quantize, BadArguments) {
    Bytes rgb(12);
    unsigned char* palette = nullptr;
    // An index is one byte, so a palette cannot have more than 256 entries and 300 must be
    // refused.
    unsigned short count = 300;
    int reduced = 0;
    EXPECT_EQ(dkBitmapQuantizeCreatePalette(2, 2, 6, rgb.data(), nullptr, 0, 0, 0, 0, 0, &palette,
                                            &count, &reduced),
              DKERR_BADARG);
    // Back to a valid count, so that the zero width is the only thing wrong in the next call.
    count = 4;
    EXPECT_EQ(dkBitmapQuantizeCreatePalette(0, 2, 6, rgb.data(), nullptr, 0, 0, 0, 0, 0, &palette,
                                            &count, &reduced),
              DKERR_BADARG);
    unsigned char* out = nullptr;
    // Unlike the palette call, this one treats an empty image as a success that produces no output
    // buffer.
    EXPECT_EQ(dkBitmapQuantize(0, 0, 0, 2, 6, rgb.data(), nullptr, 0, 0, 0, 0, 0, 2, &out, &palette,
                               &count),
              0);
    EXPECT_EQ(out, nullptr);
    // The internal entry refuses bits that do not cover the rows.
    QuantizePalette chosen;
    // Four rows of 12 bytes need 48, but the span holds 12.
    EXPECT_EQ(quantizeCreatePalette(QuantizeImage{4, 4, 12, {rgb.data(), rgb.size()}, false},
                                    QuantizeOptions{}, chosen),
              DKERR_BADARG);
}

}  // namespace
}  // namespace drawkit::imaging
