/*
 * Builds the fixed device palettes and turns an RGB colour into a device index in three ways: an
 * exact match, a near entry, or an ordered-dither choice for one matrix cell. The 256-colour
 * palette embeds a 5 x 9 x 5 colour cube, and the palette builder and the index functions must
 * place its cells by the same formula, because the functions compute cube indexes without
 * consulting the table. The level tables serve the 24-bit reduction, where a threshold decides
 * between a base level and the next step.
 */
#include "imaging/colour_sets.h"

#include <algorithm>

#include "imaging/colour.h"
#include "raster/dither_matrices.h"

namespace drawkit::imaging {
namespace {

// Indexes 0-9 and 246-255 hold the listed colours, 10-14 and 241-245 hold greys, and 15-240 hold
// the 225 cube cells with a gap at 127.
constexpr std::array<PaletteEntry, 256> buildFixedPalette() {
    std::array<PaletteEntry, 256> p{};
    constexpr PaletteEntry low[10] = {
        {43, 112, 168}, {51, 41, 15}, {51, 120, 184}, {57, 143, 207}, {71, 56, 23},
        {79, 150, 212}, {97, 69, 28}, {99, 156, 212}, {115, 79, 36},  {120, 163, 214}};
    constexpr PaletteEntry high[10] = {
        {135, 92, 41},   {140, 176, 219}, {156, 99, 43},  {158, 186, 227}, {176, 105, 43},
        {184, 199, 232}, {199, 112, 48},  {204, 135, 71}, {204, 214, 240}, {212, 143, 87}};
    constexpr std::uint8_t red_blue[5] = {0, 64, 128, 192, 255};
    constexpr std::uint8_t green[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    constexpr std::uint8_t greys_low[5] = {32, 48, 80, 96, 112};
    constexpr std::uint8_t greys_high[5] = {144, 160, 176, 208, 224};
    for (int i = 0; i < 10; ++i) {
        p[i] = low[i];
        p[246 + i] = high[i];
    }
    for (int i = 0; i < 5; ++i) {
        p[10 + i] = {greys_low[i], greys_low[i], greys_low[i]};
        p[241 + i] = {greys_high[i], greys_high[i], greys_high[i]};
    }
    for (int r = 0; r < 5; ++r)
        for (int g = 0; g < 9; ++g)
            for (int b = 0; b < 5; ++b) {
                const int cell = 45 * r + 5 * g + b;
                // Cell 111 lands on 126 and cell 112, which is (128, 128, 128), on 128, leaving
                // 127 free for the marker colour.
                const int index = 15 + cell < 127 ? 15 + cell : 16 + cell;
                p[index] = {red_blue[r], green[g], red_blue[b]};
            }
    p[127] = {254, 253, 252};
    return p;
}

// Level i (0..31) starts at value levelStart(i); the last level holds 255 alone.
constexpr int levelStart(int i) {
    if (i == 31) return 255;
    // The general formula would give 247 here.
    if (i == 30) return 246;
    return (82 * i + 14) / 10 - (i == 0 ? 1 : 0);
}

// With rest set, an entry is the value's position inside its level, scaled to 0..7; otherwise it
// is the level's output value. For example, 12 lies in level 1, which runs from 9 to 16, so its
// base is 8 and its rest (12 - 9) * 8 / 8 = 3.
constexpr std::array<std::uint8_t, 256> buildLevels(bool rest) {
    std::array<std::uint8_t, 256> t{};
    int level = 0;
    for (int v = 0; v < 256; ++v) {
        while (level < 31 && v >= levelStart(level + 1)) ++level;
        const int start = level == 0 ? 0 : levelStart(level);
        const int length = level == 31 ? 1 : levelStart(level + 1) - start;
        t[v] = static_cast<std::uint8_t>(rest ? (v - start) * 8 / length
                                              : (level == 31 ? 255 : 8 * level));
    }
    return t;
}

bool isCubeRedBlue(int v) { return v == 0 || v == 64 || v == 128 || v == 192 || v == 255; }

int cubeIndex(int r, int g, int b) {
    const int index = 15 + 45 * r + 5 * g + b;
    return index >= 127 ? index + 1 : index;
}

int distance(const PaletteEntry& p, int r, int g, int b) {
    return (p.r - r) * (p.r - r) + (p.g - g) * (p.g - g) + (p.b - b) * (p.b - b);
}

}  // namespace

const std::array<PaletteEntry, 16> kStdPalette16 = {{{0, 0, 0},
                                                     {128, 0, 0},
                                                     {0, 128, 0},
                                                     {128, 128, 0},
                                                     {0, 0, 128},
                                                     {128, 0, 128},
                                                     {0, 128, 128},
                                                     {192, 192, 192},
                                                     {128, 128, 128},
                                                     {255, 0, 0},
                                                     {0, 255, 0},
                                                     {255, 255, 0},
                                                     {0, 0, 255},
                                                     {255, 0, 255},
                                                     {0, 255, 255},
                                                     {255, 255, 255}}};
const std::array<PaletteEntry, 256> kFixedPalette256 = buildFixedPalette();
const std::array<std::uint8_t, 256> kLevel5Base = buildLevels(false);
const std::array<std::uint8_t, 256> kLevel5Rest = buildLevels(true);
// A permutation of 0..7, so a rest of n exceeds exactly n of the eight thresholds.
const std::array<std::uint8_t, 8> kRowThreshold8 = {0, 4, 2, 7, 5, 1, 6, 3};

std::optional<std::uint8_t> exactIndex(ColourSet set, int r, int g, int b) {
    switch (set) {
        case ColourSet::kMono:
            if (r == 0 && g == 0 && b == 0) return 0;
            if (r == 255 && g == 255 && b == 255) return 1;
            return std::nullopt;
        case ColourSet::k16: {
            if (r == 0 && g == 0 && b == 0) return 0;
            if (r == g && g == b && (r == 191 || r == 192)) return 7;
            const int c[3] = {r, g, b};
            bool dark = true, bright = true;
            int bits = 0;
            for (int k = 0; k < 3; ++k) {
                // A zero channel suits dark and bright entries alike, so it sets no bit and rules
                // out neither.
                if (c[k] == 0) continue;
                bits |= 1 << k;
                dark = dark && (c[k] == 127 || c[k] == 128);
                bright = bright && c[k] == 255;
            }
            // Bits 7 would name entry 7, the light grey, so the medium grey is sent to 8.
            if (dark) return static_cast<std::uint8_t>(bits == 7 ? 8 : bits);
            if (bright) return static_cast<std::uint8_t>(8 + bits);
            return std::nullopt;
        }
        case ColourSet::k256:
            if (isMarker(r, g, b)) return 127;
            // 16 and 240 are left out because the palette has no such greys.
            if (r == g && g == b && (r == 255 || (r % 16 == 0 && r != 16 && r != 240))) {
                return kGrayIndex16[r >> 4];
            }
            if (isCubeRedBlue(r) && isCubeRedBlue(b) && (g % 32 == 0 || g == 255)) {
                // 255 is no multiple of 32 or 64, so it is given the top level by hand: (64, 32,
                // 255) is cell 45 + 5 + 4 = 54, index 69.
                const int level_g = g == 255 ? 8 : g / 32;
                return static_cast<std::uint8_t>(
                    cubeIndex(r == 255 ? 4 : r / 64, level_g, b == 255 ? 4 : b / 64));
            }
            return std::nullopt;
    }
    return std::nullopt;
}

std::uint8_t nearestIndex(ColourSet set, int r, int g, int b) {
    switch (set) {
        case ColourSet::kMono:
            return luminance(r, g, b) > 127 ? 1 : 0;
        case ColourSet::k16: {
            // Picks among a dark, a bright and the light grey candidate by squared distance, ties
            // keeping the earlier one. (200, 200, 200) starts at 8 with distance 15552, moves to
            // 15 with 9075, and ends at 7 with 192.
            const int dark_bits = (r > 63 ? 1 : 0) | (g > 63 ? 2 : 0) | (b > 63 ? 4 : 0);
            if (dark_bits == 0) return 0;
            int best = dark_bits == 7 ? 8 : dark_bits;
            const int bright = 8 + ((r > 127 ? 1 : 0) | (g > 127 ? 2 : 0) | (b > 127 ? 4 : 0));
            if (distance(kStdPalette16[bright], r, g, b) < distance(kStdPalette16[best], r, g, b))
                best = bright;
            if (distance(kStdPalette16[7], r, g, b) < distance(kStdPalette16[best], r, g, b))
                best = 7;
            return static_cast<std::uint8_t>(best);
        }
        case ColourSet::k256:
            if (r == g && g == b) return kGrayIndex16[std::min(15, (r + 8) >> 4)];
            // Rounding cannot pass the top levels 4, 8 and 4, even for 255, so no clamp is needed.
            // (100, 50, 200) gives levels 2, 2, 3 and index 118.
            return static_cast<std::uint8_t>(
                cubeIndex((r + 32) >> 6, (g + 16) >> 5, (b + 32) >> 6));
    }
    return 0;
}

std::uint8_t orderedIndex(ColourSet set, int r, int g, int b, int row, int column) {
    switch (set) {
        case ColourSet::kMono:
            return ditherIndexMono(r, g, b, row, column);
        case ColourSet::k16:
            return ditherIndex16(r, g, b, row, column);
        case ColourSet::k256:
            return ditherIndex256(r, g, b, row, column);
    }
    return 0;
}

}  // namespace drawkit::imaging
