#pragma once
// The pixels a pen lays along a figure. A cosmetic pen (one pixel wide) with a dash style lays
// dashes and gaps, the pattern running on from one segment of a figure to the next; the gaps
// take the background colour when the background mode is opaque. A wider pen with a user style
// lays its dashes, each ended with the pen's caps, and leaves its gaps; wider pens with other
// styles lay one solid stroke, with the pen's caps and joins.
#include <vector>

#include "raster.h"
#include "state.h"

namespace platform::gdi {

struct PenStroke {
    Coverage dashes;
    Coverage gaps;
};

// Adds the stroke of one figure (a polyline, or a polygon outline when closed) to `out`.
void addPenStroke(const Dc& dc, PenStroke& out, const std::vector<PointF>& points, bool closed);
// An empty stroke for the DC's surface.
PenStroke emptyPenStroke(const Dc& dc);
// Paints the dashes with the pen and the gaps (where no dash lies) with the background colour.
void paintPenStroke(Dc& dc, PenStroke& stroke);

}  // namespace platform::gdi
