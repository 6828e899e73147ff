#pragma once
// Colour arithmetic shared by the tone operations, the palette sort and the converters.
#include <cstdint>

namespace drawkit::imaging {

// Luminance 0..255; white gives 255.
constexpr unsigned luminance(unsigned r, unsigned g, unsigned b) {
    return (77 * r + 152 * g + 28 * b) >> 8;
}

// The colour reserved for transparent pixels, and the palette flag that marks reserved entries.
inline constexpr std::uint8_t kMarkerRed = 254;
inline constexpr std::uint8_t kMarkerGreen = 253;
inline constexpr std::uint8_t kMarkerBlue = 252;
inline constexpr std::uint8_t kReservedFlag = 128;

constexpr bool isMarker(unsigned r, unsigned g, unsigned b) {
    return r == kMarkerRed && g == kMarkerGreen && b == kMarkerBlue;
}

// Nearest integer, halves away from zero.
inline int roundNearest(double x) { return static_cast<int>(x < 0 ? x - 0.5 : x + 0.5); }

// Integer hue 0..359 of a colour whose channels are not all equal (the first of equal maxima
// wins: red, then green, then blue).
int integerHue(int r, int g, int b);

}  // namespace drawkit::imaging
