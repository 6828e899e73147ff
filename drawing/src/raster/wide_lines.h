#pragma once

#include <cstdint>
#include <vector>

#include "drawkit/context.h"

// Wide lines: the outline of a wide pen along a line or polyline, with joins and caps, filled
// through the polygon filler with the line's colour.
namespace drawkit {

// Wide plain pens and shaped pens (kinds 1 to 5) both draw here; arrowheads are placed at the
// ends and, in path-record mode, the geometry goes to the context's record instead.
[[nodiscard]] int wideLine(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int widePolyline(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);

// Fills one polygon built in the corrected pen space with the line's colour (winding rule,
// through the clip); the points are corrected back in place first.
[[nodiscard]] int fillLinePolygon(DKPS* ps, std::vector<tagWTFMPOINT>& polygon);

// A dashed rule of LineRect: a wide dashed segment of the given width along its centre line.
[[nodiscard]] int wideDashedRule(DKPS* ps, tagWTFMPOINT s, tagWTFMPOINT e, std::uint16_t width);

}  // namespace drawkit
