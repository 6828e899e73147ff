#pragma once
// Hatch brushes: lines one pixel wide on an 8 x 8 tile, in the brush's colour; between them the
// background colour when the background mode is opaque, else what lies below.
namespace platform::gdi {

inline constexpr int kHatchTile = 8;

// Whether the pixel (x, y) of the tile, 0 <= x, y < 8, lies on a line of the HS_ style.
bool hatchLineAt(int style, int x, int y);

}  // namespace platform::gdi
