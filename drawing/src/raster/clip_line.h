#pragma once

#include <cstdint>

#include "raster/raster_types.h"

namespace drawkit {

// Clip window of a segment clipper: inclusive bounds.
struct ClipWindow {
    std::int64_t xl;
    std::int64_t yl;
    std::int64_t xr;
    std::int64_t yh;
};

// Nicholl-Lee-Nicholl clipping of the segment p1-p2 against the window, in exact integer
// arithmetic. 1: both ends inside (outputs = inputs); -1: the outputs hold the segment moved onto
// the window; 0: invisible, outputs untouched.
[[nodiscard]] int clipSegmentToWindow(const ClipWindow& window, RasterPoint p1, RasterPoint p2,
                                      RasterPoint& out1, RasterPoint& out2);

}  // namespace drawkit
