#pragma once
// The device colour sets that bitmaps are converted to: the fixed 256-colour and standard
// 16-colour palettes, their exact-colour tests and nearest-colour rules, and the level tables of
// the 24-bit ordered reduction.
#include <array>
#include <cstdint>
#include <optional>

namespace drawkit::imaging {

// Depth classes of a device.
inline constexpr std::uint8_t kDepthTrue = 0;
inline constexpr std::uint8_t kDepthFixed256 = 1;
inline constexpr std::uint8_t kDepthStd16 = 3;
inline constexpr std::uint8_t kDepthMono = 4;

struct PaletteEntry {
    std::uint8_t r, g, b;
};

extern const std::array<PaletteEntry, 16> kStdPalette16;
extern const std::array<PaletteEntry, 256> kFixedPalette256;
// Level (a multiple of 8 up to 240, or 255) and remainder 0..7 of each 8-bit value.
extern const std::array<std::uint8_t, 256> kLevel5Base;
extern const std::array<std::uint8_t, 256> kLevel5Rest;
extern const std::array<std::uint8_t, 8> kRowThreshold8;

enum class ColourSet { kMono, k16, k256 };

// The device index a colour stands for exactly in the set, if any.
std::optional<std::uint8_t> exactIndex(ColourSet set, int r, int g, int b);
// The nearest device colour, without dithering.
std::uint8_t nearestIndex(ColourSet set, int r, int g, int b);
// The ordered-dither index at matrix cell (row, column).
std::uint8_t orderedIndex(ColourSet set, int r, int g, int b, int row, int column);

}  // namespace drawkit::imaging
