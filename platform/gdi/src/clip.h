#pragma once
#include <vector>

#include "raster.h"
#include "state.h"

namespace platform::gdi {

// A region covering the pixels a fill of the polygons would paint.
RegionData regionFromPolygons(const std::vector<std::vector<PointF>>& polygons, int mode);
// Combines `region` (null: remove the clip, with RGN_COPY only) into the DC's clip.
int selectClip(Dc& dc, const RegionData* region, int mode);

}  // namespace platform::gdi
