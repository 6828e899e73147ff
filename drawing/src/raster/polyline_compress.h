#pragma once

#include <cstdint>

#include "raster/raster_types.h"

namespace drawkit {

// True when B can be dropped from A-B-C: the three are collinear and C does not turn back.
bool isRemovableMiddle(const RasterPoint& a, const RasterPoint& b, const RasterPoint& c);

// Removes repeated points and points that only continue a straight run, in place. Spikes that
// reverse direction on the same line are kept.
void compressPolyline(RasterPoint* points, std::uint32_t& count);

}  // namespace drawkit
