#pragma once

#include "drawkit/context.h"

// Line ends with arrowheads on thin pens: the heads are placed at the ends and the body is
// drawn (or, in path-record mode, stored) by the plain line and polyline functions.
namespace drawkit {

// End types 10 to 24 are arrowheads; 1 and 2 are the caps of wide pens.
inline bool isArrowhead(int type) { return type >= 10 && type <= 24; }

int lineWithArrowheads(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
int polylineWithArrowheads(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);

} // namespace drawkit
