// Pixel format conversion: device colour sets, converter choice, dither anchoring and diffusion
// across bands.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/colour_sets.h"
#include "imaging/convert.h"
#include "imaging/formats.h"
#include "imaging/result.h"

namespace drawkit::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ColourSets, TablesAndRules) {
    EXPECT_EQ(kFixedPalette256[15].r, 0);
    EXPECT_EQ(kFixedPalette256[240].g, 255);
    EXPECT_EQ(kFixedPalette256[127].b, 252);
    // The cube starts at entry 15, so cell 112 would land on 127. From there on indices are one
    // higher, which puts the last cell, 224, at 15 + 224 + 1 = 240, the white entry.
    EXPECT_EQ(kFixedPalette256[128].r, 128);  // cube cell 112 skips the marker entry
    const struct {
        int v, base, rest;
    } levels[] = {{0, 0, 0},   {1, 0, 0},   {8, 0, 7},     {9, 8, 0},     {42, 40, 0},
                  {49, 40, 7}, {83, 80, 0}, {246, 240, 0}, {254, 240, 7}, {255, 255, 0}};
    // The base is the level a value starts from and the rest is its progress towards the next one.
    // 8 still belongs to level 0 with rest 7, while 9 opens level 8 with rest 0.
    for (const auto& l : levels) {
        EXPECT_EQ(kLevel5Base[l.v], l.base) << l.v;
        EXPECT_EQ(kLevel5Rest[l.v], l.rest) << l.v;
    }
    // Base and rest together must not fall as the value rises, or a brighter input could dither
    // darker. The rest is compared within one base because it starts again from 0 at the next.
    for (int v = 1; v < 256; ++v) {
        ASSERT_GE(kLevel5Base[v], kLevel5Base[v - 1]);
        if (kLevel5Base[v] == kLevel5Base[v - 1]) {
            ASSERT_GE(kLevel5Rest[v], kLevel5Rest[v - 1]);
        }
    }
    // Exact matches tolerate small deviations: 127 passes for 128, and 191 for the light grey.
    // Mixing a half and a full channel, as in 128, 255, 0, has no entry among the 16.
    EXPECT_EQ(exactIndex(ColourSet::k16, 128, 0, 127), 5);
    EXPECT_EQ(exactIndex(ColourSet::k16, 255, 255, 0), 11);
    EXPECT_EQ(exactIndex(ColourSet::k16, 191, 191, 191), 7);
    EXPECT_EQ(exactIndex(ColourSet::k16, 128, 255, 0), std::nullopt);
    EXPECT_EQ(exactIndex(ColourSet::k256, 254, 253, 252), 127);
    EXPECT_EQ(exactIndex(ColourSet::k256, 32, 32, 32), 10);
    EXPECT_EQ(exactIndex(ColourSet::k256, 16, 16, 16), std::nullopt);
    // Red counts in steps of 45, green in steps of 5. Here red is at level 4, green at 7 and blue
    // at 0, and the final 1 accounts for the skipped marker entry.
    EXPECT_EQ(exactIndex(ColourSet::k256, 255, 224, 0), 15 + 45 * 4 + 5 * 7 + 1);
    EXPECT_EQ(nearestIndex(ColourSet::k16, 200, 10, 10), 9);
    EXPECT_EQ(nearestIndex(ColourSet::k16, 100, 10, 10), 1);
    EXPECT_EQ(nearestIndex(ColourSet::k16, 200, 200, 200), 7);
    EXPECT_EQ(nearestIndex(ColourSet::k256, 255, 255, 255), 240);
    EXPECT_EQ(nearestIndex(ColourSet::kMono, 128, 128, 128), 1);
}

ConvertSettings settingsFor(std::uint8_t target, std::uint8_t depth, std::uint8_t mode,
                            const Bytes* palette = nullptr) {
    ConvertSettings s;
    s.target_format = target;
    s.depth_class = depth;
    s.mode = mode;
    // The settings keep a bare pointer into the palette, so the vector must outlive them.
    s.palette = palette ? palette->data() : nullptr;
    return s;
}

// Converts tightly packed rows and returns the output rows as one vector. x and y give the
// position on the device, and d carries diffusion errors between calls.
Bytes convert(const ConvertSettings& s, std::uint8_t format, std::uint32_t w, std::uint32_t h,
              const Bytes& bits, std::int32_t x = 0, std::int32_t y = 0,
              DiffusionState* d = nullptr) {
    ConvertedBitmap out;
    const std::uint32_t stride = static_cast<std::uint32_t>(rowBytes(w, format));
    EXPECT_EQ(convertBitmap(s, {format, w, h, stride, x, y, bits}, d, out), kOk);
    // EXPECT does not leave the function, so a failed conversion still gets here and must not be
    // read.
    if (!out.bits) return {};
    return Bytes(out.bits.get(), out.bits.get() + std::size_t{out.stride} * h);
}

TEST(Convert, ConverterChoice) {
    const Bytes rgb(3 * 4, 100);
    ConvertedBitmap out;
    const ConvertSource src{DKBMF_RGB24, 4, 1, 12, 0, 0, rgb};
    // Diffusion without a state is refused for this pairing and the next two, whereas one-bit
    // output on a mono device accepts it.
    EXPECT_EQ(convertBitmap(settingsFor(DKBMF_PAL1, kDepthStd16, DKENH_DIFFUSE), src, nullptr, out),
              DKERR_NOTINIT);
    EXPECT_EQ(convertBitmap(settingsFor(DKBMF_GRAY8, kDepthMono, DKENH_DIFFUSE), src, nullptr, out),
              DKERR_NOTINIT);
    EXPECT_EQ(convertBitmap(settingsFor(DKBMF_PAL8, kDepthTrue, DKENH_DIFFUSE), src, nullptr, out),
              DKERR_NOTINIT);
    EXPECT_EQ(convertBitmap(settingsFor(DKBMF_PAL1, kDepthMono, DKENH_DIFFUSE), src, nullptr, out),
              kOk);
    EXPECT_EQ(convertBitmap(settingsFor(2, kDepthMono, DKENH_ORDERED), src, nullptr, out),
              DKERR_BADARG);
    // Bits that do not cover the rows.
    const ConvertSource short_src{DKBMF_RGB24, 4, 2, 12, 0, 0, rgb};
    // Two rows of 12 bytes need 24, but the source holds 12.
    EXPECT_EQ(
        convertBitmap(settingsFor(DKBMF_PAL1, kDepthMono, DKENH_ORDERED), short_src, nullptr, out),
        DKERR_BADARG);
}

TEST(Convert, ExactPaletteEntriesAreNotDithered) {
    Bytes palette(1024, 0);
    // Palette entries are 4 bytes wide, so entry 1 starts at byte 4 and entry 2 at byte 8.
    palette[4] = palette[5] = palette[6] = 255;   // entry 1 white
    palette[8] = palette[9] = palette[10] = 250;  // entry 2 almost white
    const Bytes white(8 * 8, 1), near(8 * 8, 2);
    const Bytes solid = convert(settingsFor(DKBMF_PAL1, kDepthMono, DKENH_ORDERED, &palette),
                                DKBMF_PAL8, 8, 8, white);
    EXPECT_EQ(solid, Bytes(8, 0xFF));
    // 250 is not an exact device colour, so the pattern has to turn off at least one of the 64
    // pixels that pure white leaves set.
    const Bytes dithered = convert(settingsFor(DKBMF_PAL1, kDepthMono, DKENH_ORDERED, &palette),
                                   DKBMF_PAL8, 8, 8, near);
    EXPECT_NE(dithered, Bytes(8, 0xFF));
}

TEST(Convert, OrderedPatternFollowsDevicePixels) {
    std::mt19937 rng(6);
    Bytes rgb(16 * 8 * 3);
    for (auto& b : rgb) b = static_cast<std::uint8_t>(rng());
    for (std::uint8_t depth : {kDepthFixed256, kDepthStd16, kDepthMono}) {
        const ConvertSettings s = settingsFor(DKBMF_PAL8, depth, DKENH_ORDERED);
        // The whole picture sits at device position (0, 5). The halves keep that y, and the right
        // one is placed at x 8, so their pixels fall on the same device pixels as before.
        const Bytes whole = convert(s, DKBMF_RGB24, 16, 8, rgb, 0, 5);
        Bytes left, right;
        for (int y = 0; y < 8; ++y) {
            // A row is 48 bytes, 24 for the 8 pixels of either half.
            left.insert(left.end(), rgb.begin() + y * 48, rgb.begin() + y * 48 + 24);
            right.insert(right.end(), rgb.begin() + y * 48 + 24, rgb.begin() + y * 48 + 48);
        }
        const Bytes a = convert(s, DKBMF_RGB24, 8, 8, left, 0, 5);
        const Bytes b = convert(s, DKBMF_RGB24, 8, 8, right, 8, 5);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(whole[y * 16 + x], x < 8 ? a[y * 8 + x] : b[y * 8 + x - 8])
                    << y << "," << x;
    }
}

TEST(Convert, DiffusionRunsOnAcrossBands) {
    std::mt19937 rng(12);
    // An odd width leaves spare bits at the end of the 4-bit and 1-bit rows, and the comparison
    // covers them too.
    const std::uint32_t w = 23, h = 10;
    Bytes rgb(w * h * 3);
    for (auto& b : rgb) b = static_cast<std::uint8_t>(rng());
    for (auto [target, depth] : {std::pair{DKBMF_PAL8, kDepthFixed256},
                                 {DKBMF_PAL4, kDepthStd16},
                                 {DKBMF_PAL1, kDepthMono}}) {
        ConvertSettings s = settingsFor(target, depth, DKENH_DIFFUSE);
        s.dither_bytes[0] = s.dither_bytes[1] = 30;
        // The one-shot pass and the banded pass need separate states, since a conversion leaves
        // its errors behind. The state is sized by the row width, which must be the same in both
        // bands.
        DiffusionState one(w), two(w);
        const Bytes whole = convert(s, DKBMF_RGB24, w, h, rgb, 0, 0, &one);
        const Bytes top =
            convert(s, DKBMF_RGB24, w, 4, Bytes(rgb.begin(), rgb.begin() + w * 4 * 3), 0, 0, &two);
        // The same state is passed again, so the errors left by row 3 flow into row 4. With a
        // fresh one the bottom band would start without them and could differ from the whole.
        const Bytes bottom =
            convert(s, DKBMF_RGB24, w, 6, Bytes(rgb.begin() + w * 4 * 3, rgb.end()), 0, 4, &two);
        Bytes joined = top;
        joined.insert(joined.end(), bottom.begin(), bottom.end());
        EXPECT_EQ(joined, whole);
    }
}

TEST(Convert, CubeQuantiserGreysAndBottomUpRows) {
    const Bytes greys{255, 255, 255, 0, 0, 0};
    // No diffusion state is passed here, and this pairing works without one. White and black must
    // come out as the pure entries 240 and 15.
    const Bytes out =
        convert(settingsFor(DKBMF_PAL8, kDepthFixed256, DKENH_DIFFUSE), DKBMF_RGB24, 2, 1, greys);
    EXPECT_EQ(out, (Bytes{240, 15}));

    // Rows bottom first, padded, blue first.
    ConvertSettings s = settingsFor(DKBMF_RGB24, kDepthTrue, DKENH_NEAREST);
    s.bottom_up = s.pad_rows = s.bgr = true;
    ConvertedBitmap converted;
    const Bytes two_rows{1, 2, 3, 4, 5, 6};
    ASSERT_EQ(convertBitmap(s, {DKBMF_RGB24, 1, 2, 3, 0, 0, two_rows}, nullptr, converted), kOk);
    EXPECT_EQ(converted.stride, 4u);
    EXPECT_EQ(converted.flags, DKBM_PADDED | DKBM_BGR | DKBM_BOTTOMUP);
    // The last source row comes first with its bytes swapped, 4 5 6 becoming 6 5 4, then one
    // padding byte, then 3 2 1. The padding after the second row is left out of the comparison.
    EXPECT_EQ(Bytes(converted.bits.get(), converted.bits.get() + 7), (Bytes{6, 5, 4, 0, 3, 2, 1}));
}

TEST(Convert, DitherRgbToOneBit) {
    Bytes rgb(9 * 2 * 3, 255);
    unsigned char* out = nullptr;
    ASSERT_EQ(dkBitmapDitherRgb8ToIndex1(9, 2, 27, rgb.data(), &out), 0);
    EXPECT_EQ(dkWinMemSize(out), 4u);
    // The ninth pixel takes the top bit of a second byte and the seven spare bits stay 0. Rows are
    // not padded further, hence 4 bytes for two rows.
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xFF, 0x80, 0xFF, 0x80}));
    dkWinMemFree(out);
    EXPECT_EQ(dkBitmapDitherRgb8ToIndex1(9, 0, 27, rgb.data(), &out), 0);
}

TEST(Convert, AbortIsPolledEveryEightRows) {
    const Bytes rgb(3 * 20, 90);
    int calls = 0;
    ConvertSettings s = settingsFor(DKBMF_GRAY8, kDepthTrue, DKENH_NEAREST);
    // Twenty rows leave time for a second poll, which asks to stop. The count staying at 2 shows
    // that no poll follows, and the output must be left empty.
    s.abort = [&calls] { return ++calls == 2; };
    ConvertedBitmap out;
    EXPECT_EQ(convertBitmap(s, {DKBMF_RGB24, 1, 20, 3, 0, 0, rgb}, nullptr, out), DKERR_ABORTED);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(out.bits);
}

}  // namespace
}  // namespace drawkit::imaging
