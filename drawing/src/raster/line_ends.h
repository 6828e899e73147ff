#pragma once

#include <cstdint>
#include <vector>

#include "drawkit/context.h"
#include "imaging/arrowheads.h"

// Line ends with arrowheads on thin pens: the heads are placed at the ends and the body is
// drawn (or, in path-record mode, stored) by the plain line and polyline functions.
namespace drawkit {

// End types 10 to 24 are arrowheads; 1 and 2 are the caps of wide pens.
inline bool isArrowhead(int type) { return type >= DKEND_ARROW_FIRST && type <= DKEND_ARROW_LAST; }

// The arrowhead settings of the line record; no heads where they are not allowed (closed figures).
struct LineHeads {
    int init_type = 0;
    int term_type = 0;
    bool init = false;
    bool term = false;
    float size = 0;
    bool fit = false;  // heads shrink to fit their end segments (line-end flag)

    LineHeads(const DKPS* ps, bool allowed);
    bool any() const { return init || term; }
};

// Length of a segment as heads are sized against it: the longer side plus half the shorter.
std::int64_t roughLength(tagWTFMPOINT a, tagWTFMPOINT b);

// Both heads of a polyline and how far each cuts back into the body (0 for a missing head).
struct PolylineHeads {
    imaging::ArrowSize init{0, 0};
    imaging::ArrowSize term{0, 0};
    std::int64_t init_cut = 0;
    std::int64_t term_cut = 0;
    bool collapsed = false;  // the heads covered every inner point: only the two ends are left
};

// Sizes the heads of `points` (at least two). Fitting heads size against their own end segments
// and never cut back beyond them; full-size heads remove the points they cover from `points`.
PolylineHeads sizePolylineHeads(const LineHeads& heads, std::vector<tagWTFMPOINT>& points);

[[nodiscard]] int lineWithArrowheads(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int polylineWithArrowheads(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);

}  // namespace drawkit
