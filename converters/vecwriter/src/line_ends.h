#pragma once
// The line end shapes that markers and arrow heads are drawn with.
#include <cstddef>
#include <vector>

#include "fixmath/matrix.h"

namespace vecwriter {

// One shape: one or two closed outlines on a square of 100.0 centred on the origin (coordinates
// from -50.0 to 50.0), pointing along +x. A marker is placed with the square's centre on its
// position and the square's half side as its size; an arrow head is turned along its line and
// placed with the middle of the square's right edge, its tip, on the line's end.
struct LineEndShape {
    std::vector<std::vector<fixmath::FixPoint>> outlines;
};

// Table positions. Arrow heads take the position of their line end kind (3 to 10), markers that
// of their kind for 6 to 9; the bars make the markers of kinds 2 and 3.
inline constexpr std::size_t kLineEndSquare = 0;      // the default marker
inline constexpr std::size_t kLineEndBarAcross = 1;   // along x
inline constexpr std::size_t kLineEndBarUpright = 2;  // along y
inline constexpr std::size_t kLineEndArrow = 3;
inline constexpr std::size_t kLineEndDot = 4;
inline constexpr std::size_t kLineEndBarbed = 5;
inline constexpr std::size_t kLineEndDiamond = 6;
inline constexpr std::size_t kLineEndWide = 7;
inline constexpr std::size_t kLineEndCross = 8;  // two outlines
inline constexpr std::size_t kLineEndStar = 9;
inline constexpr std::size_t kLineEndNarrow = 10;
inline constexpr std::size_t kLineEndShapes = 11;

// The eleven shapes; a state builds them once, on first use.
std::vector<LineEndShape> SRV2BuildLineEnds();

}  // namespace vecwriter
