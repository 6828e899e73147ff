/*
 * Draws lines and polylines that carry arrowheads at their ends. The end settings are read from
 * the current line, the heads are sized, against the end segments if fitting is on, and drawn
 * first. The body follows, pulled back under closed heads. Geometry is worked out in
 * aspect-corrected coordinates and converted back just before the body is drawn. In capture mode
 * the body's points are stored in the path record instead, which must be set up before the heads
 * are made.
 */
#include "raster/line_ends.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/dispatch.h"
#include "drawkit/matrix.h"
#include "imaging/arrowheads.h"
#include "raster/aspect.h"
#include "raster/raster_types.h"
#include "raster/rounding.h"

namespace drawkit {

namespace {

using P = tagWTFMPOINT;

// The closed shapes hide the end of the line under them, so a thin body stops where they begin;
// the open and filled arrows let it run to the tip.
bool closedShape(int type) {
    return type == 13 || type == 14 || (type >= 18 && type <= 21) || type == 24;
}

// Lets both heads be attempted: a later error replaces an earlier one, but a later success does
// not erase it.
void keepLast(int& result, int e) {
    if (e != 0) {
        result = e;
    }
}

// Moves p toward q by `length` along the exact direction of the line.
P shortenToward(P p, P q, std::int64_t length) {
    const double dx = static_cast<double>(q.x) - p.x;
    const double dy = static_cast<double>(q.y) - p.y;
    const double d = std::hypot(dx, dy);
    // Coinciding points give no direction and would divide by zero, so p stays where it is.
    if (length <= 0 || d == 0) {
        return p;
    }
    // From (0,0) toward (30,40) with length 10, the distance is 50 and the result is (6,8).
    return P{
        saturate32(std::int64_t{p.x} + roundToCoordinate(static_cast<double>(length) * dx / d)),
        saturate32(std::int64_t{p.y} + roundToCoordinate(static_cast<double>(length) * dy / d))};
}

// Draws the body with the arrowhead bit cleared, so that the plain thin functions take it.
template <typename Draw>
int withoutArrowBit(DKPS* ps, Draw&& draw) {
    const DKULONG saved = ps->state;
    // The bit has to be cleared before draw runs, because draw picks its function from ps. The
    // whole state word is put back afterwards, so a change that draw makes to it does not last.
    ps->state &= ~DKS_ARROWS;
    const int result = draw();
    ps->state = saved;
    return result;
}

}  // namespace

LineHeads::LineHeads(const DKPS* ps, bool allowed) {
    const DKLINE* line = ps->line;
    // Leaving early keeps the members at their initial values. Polylines pass allowed as false
    // when they are closed.
    if (!allowed || line == nullptr) {
        return;
    }
    init_type = line->start_type;
    term_type = line->end_type;
    init = isArrowhead(init_type);
    term = isArrowhead(term_type);
    size = line->arrow_size;
    fit = line->line_end_flag != 0;
}

// Estimates the length without a square root: offsets of 30 and 40 give 40 + 15 = 55, where the
// exact length is 50. Widening to 64 bits first keeps the differences from overflowing.
std::int64_t roughLength(tagWTFMPOINT a, tagWTFMPOINT b) {
    const std::int64_t dx = std::llabs(std::int64_t{a.x} - b.x);
    const std::int64_t dy = std::llabs(std::int64_t{a.y} - b.y);
    return std::max(dx, dy) + std::min(dx, dy) / 2;
}

// Needs at least two points. With fit set, the heads are sized by the end segments and the points
// stay as they are; otherwise the heads do not depend on the segments, and the polyline is trimmed
// to make room.
PolylineHeads sizePolylineHeads(const LineHeads& heads, std::vector<tagWTFMPOINT>& points) {
    PolylineHeads out;
    if (heads.fit) {
        const std::int64_t first = roughLength(points[0], points[1]);
        const std::int64_t last = roughLength(points[points.size() - 2], points.back());
        out.init = imaging::arrowSize(heads.size, first, heads.init_type);
        out.term = imaging::arrowSize(heads.size, last, heads.term_type);
        // The cut stays within the end segment: a size of 20 on a segment of 12 gives min(19, 12)
        // = 12.
        out.init_cut = std::min<std::int64_t>(out.init.a - 1, first);
        out.term_cut = std::min<std::int64_t>(out.term.a - 1, last);
    } else {
        out.init = imaging::arrowSize(heads.size, -1, heads.init_type);
        out.term = imaging::arrowSize(heads.size, -1, heads.term_type);
        out.init_cut = out.init.a - 1;
        out.term_cut = out.term.a - 1;
        imaging::trimPolyline(heads.init ? out.init.b : 0, heads.term ? out.term.b : 0, heads.init,
                              heads.term, points);
        // Also true for a polyline that had only two points to begin with, so that it too is drawn
        // as a single line.
        out.collapsed = points.size() == 2;
    }
    // Both sizes are computed whether or not an end has a head, so the cut of a headless end is
    // reset here.
    if (!heads.init) out.init_cut = 0;
    if (!heads.term) out.term_cut = 0;
    return out;
}

int lineWithArrowheads(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    const LineHeads ends(ps, true);
    const bool capture = (ps->flags & DKF_CAPTURE) != 0;
    if (capture) {
        if (int e = imaging::pathRecordSetUp(ps, 2, ends.init, ends.term); e != 0) {
            return e;
        }
    }
    const AspectCorrection aspect(ps);
    const P s = aspect.in(P{x1, y1});
    const P e = aspect.in(P{x2, y2});
    std::int64_t available = -1;
    if (ends.fit) {
        const std::int64_t n = roughLength(s, e);
        // Two heads share the line: a length of 100 allows 50 for each, while a single head may
        // use all 100.
        available = ends.init && ends.term ? n / 2 : n;
    }
    const float angle = dkPointsToAngle(s.x, s.y, e.x, e.y, 1, 1);
    int heads = 0;
    P body_s = s;
    P body_e = e;
    if (ends.init) {
        const imaging::ArrowSize size = imaging::arrowSize(ends.size, available, ends.init_type);
        // The angle runs from start to end, so the start head is turned by 180 degrees to point
        // away from the body.
        keepLast(heads, imaging::arrowhead(ps, ends.init_type, angle + 180, s.x, s.y, size,
                                           ends.size, imaging::kInitEnd));
        if (closedShape(ends.init_type)) {
            body_s = shortenToward(s, e, size.a - 1);
        }
    }
    if (ends.term) {
        const imaging::ArrowSize size = imaging::arrowSize(ends.size, available, ends.term_type);
        keepLast(heads, imaging::arrowhead(ps, ends.term_type, angle, e.x, e.y, size, ends.size,
                                           imaging::kTermEnd));
        if (closedShape(ends.term_type)) {
            // Aims at the start after its own shortening, which lies on the same line.
            body_e = shortenToward(e, body_s, size.a - 1);
        }
    }
    const P a = aspect.out(body_s);
    const P b = aspect.out(body_e);
    if (capture) {
        ps->captured->line_points[0] = a;
        ps->captured->line_points[1] = b;
        return heads;
    }
    return withoutArrowBit(ps, [&] {
        const DKRECTPROC line = dispatchLine(ps);
        return line != nullptr ? line(ps, a.x, a.y, b.x, b.y) : DKERR_DEVICE;
    });
}

int polylineWithArrowheads(DKPS* ps, const tagWTFMPOINT* points, DKULONG count) {
    if (count < 2) {
        return 0;
    }
    // Equal first and last points mean a closed figure, which has no ends to carry heads.
    const LineHeads ends(ps, !(points[0] == points[count - 1]));
    const AspectCorrection aspect(ps);
    std::vector<P> pts;
    try {
        // Reserving here confines the allocation failure to this block; the push_back calls below
        // stay within the capacity.
        pts.reserve(count);
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
    for (DKULONG i = 0; i < count; ++i) {
        pts.push_back(aspect.in(points[i]));
    }
    PolylineHeads sized;
    if (ends.any()) {
        sized = sizePolylineHeads(ends, pts);
        if (sized.collapsed) {
            // The heads cover every inner point: one line from end to end.
            const P a = aspect.out(pts[0]);
            const P b = aspect.out(pts[1]);
            // The arrowhead bit stays set for this call, unlike the body further down, since no
            // heads have been drawn yet.
            const DKRECTPROC line = dispatchLine(ps);
            return line != nullptr ? line(ps, a.x, a.y, b.x, b.y) : DKERR_DEVICE;
        }
    }
    const imaging::ArrowSize init = sized.init;
    const imaging::ArrowSize term = sized.term;
    const std::int64_t init_cut = sized.init_cut;
    const std::int64_t term_cut = sized.term_cut;
    const bool capture = (ps->flags & DKF_CAPTURE) != 0;
    if (capture) {
        // Uses the size of pts, not count, because trimming may have removed points.
        if (int e = imaging::pathRecordSetUp(ps, static_cast<DKULONG>(pts.size()), ends.init,
                                             ends.term);
            e != 0) {
            return e;
        }
    }
    const std::size_t last = pts.size() - 1;
    int heads = 0;
    if (ends.init) {
        // Measured from the second point to the first, so it already points outward and needs no
        // half turn, unlike the start head of a single line. Moving the end point inward takes
        // angle + 180.
        const float angle = dkPointsToAngle(pts[1].x, pts[1].y, pts[0].x, pts[0].y, 1, 1);
        keepLast(heads, imaging::arrowhead(ps, ends.init_type, angle, pts[0].x, pts[0].y, init,
                                           ends.size, imaging::kInitEnd));
        if (closedShape(ends.init_type)) {
            imaging::moveAlong(static_cast<double>(init_cut), angle + 180, pts[0]);
        }
    }
    if (ends.term) {
        const float angle =
            dkPointsToAngle(pts[last - 1].x, pts[last - 1].y, pts[last].x, pts[last].y, 1, 1);
        keepLast(heads, imaging::arrowhead(ps, ends.term_type, angle, pts[last].x, pts[last].y,
                                           term, ends.size, imaging::kTermEnd));
        if (closedShape(ends.term_type)) {
            imaging::moveAlong(static_cast<double>(term_cut), angle + 180, pts[last]);
        }
    }
    // Converted only after the cuts, which are measured in corrected coordinates.
    for (P& p : pts) {
        p = aspect.out(p);
    }
    if (capture) {
        std::copy(pts.begin(), pts.end(), ps->captured->line_points);
        return heads;
    }
    const int body = withoutArrowBit(ps, [&] {
        const DKPOLYLINEPROC polyline = dispatchPolyline(ps);
        return polyline != nullptr ? polyline(ps, pts.data(), static_cast<DKULONG>(pts.size()))
                                   : DKERR_DEVICE;
    });
    // An error from the body takes precedence over one from the heads.
    return body != 0 ? body : heads;
}

}  // namespace drawkit
