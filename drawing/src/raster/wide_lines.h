#pragma once

#include "drawkit/context.h"

// Wide lines: the outline of a wide pen along a line or polyline, with joins and caps, filled
// through the polygon filler with the line's colour.
namespace drawkit {

int wideLine(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
int widePolyline(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);

} // namespace drawkit

namespace drawkit {

// A dashed rule of LineRect: a wide dashed segment of the given width along its centre line.
int wideDashedRule(DKPS* ps, tagWTFMPOINT s, tagWTFMPOINT e, std::uint16_t width);

} // namespace drawkit
