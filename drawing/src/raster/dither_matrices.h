#pragma once

#include <cstdint>

// Ordered-dither tables shared by the dither brushes and the bitmap converters. Row is device
// y mod 8, column device x mod 8, so that neighbouring figures and bitmap bands continue the
// pattern.
namespace drawkit {

extern const std::uint8_t kDitherMatrix64[8][8];  // 256-colour palette devices
extern const std::uint8_t
    kDitherMatrix128[8][8];  // 16-colour devices: every entry of the 64 matrix doubled
extern const std::uint8_t
    kDitherMatrixGray[8][8];  // black-and-white devices, compared with the luminance
extern const std::uint8_t
    kGrayIndex16[16];  // palette index of grey level k of the 256-colour palette

// Luminance of an 8-bit colour: white gives 255.
constexpr int lumaOf(int r, int g, int b) { return (77 * r + 152 * g + 28 * b) >> 8; }

// Ordered-dither index of one colour at matrix cell (row, column), by colour set.
std::uint8_t ditherIndexMono(int r, int g, int b, int row, int column);
std::uint8_t ditherIndex16(int r, int g, int b, int row, int column);
std::uint8_t ditherIndex256(int r, int g, int b, int row, int column);

}  // namespace drawkit
