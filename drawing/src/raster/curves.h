#pragma once

#include <cstdint>
#include <vector>

#include "raster/raster_types.h"

// Curve geometry: elliptical arcs and quadratic B-splines as cubic Bezier paths, and the integer
// flattener that turns Bezier paths into polylines. A path is a list of nodes of three points
// (incoming control, anchor, outgoing control).
namespace drawkit {

inline constexpr std::uint16_t kPrimOutline = 0x8000;
inline constexpr std::uint16_t kPrimFill = 0x2000;
inline constexpr std::uint16_t kPrimClosed = 0x4000;
inline constexpr std::uint16_t kPrimInPlace = 0x0001;

// Affine map x' = a x + c y + tx, y' = b x + d y + ty, as the arc placement builds it.
struct ArcMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    RasterPoint apply(RasterPoint p) const;
};

struct ArcParams {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    std::uint32_t rx = 0;
    std::uint32_t ry = 0;
    float start = 0;
    float end = 0;
    float rotation = 0;
    std::uint16_t kind = 0;   // bit 0: chord instead of pie
    std::uint16_t flags = 0;  // closed bit 0x4000
};

// Bezier path of an arc, pie or chord. keep_order false runs from the end angle back to the start.
// Non-finite angles are refused with DKERR_BADARG. An empty result with 0 means nothing to draw.
[[nodiscard]] int arcToBezier(const ArcParams& arc, bool keep_order, const ArcMatrix* matrix,
                              std::vector<RasterPoint>& out);

// Quadratic uniform B-spline through its control points as a Bezier path; may set or clear the
// closed bit of flags.
[[nodiscard]] int bsplineToBezier(std::uint16_t& flags, const RasterPoint* points,
                                  std::uint32_t count, std::vector<RasterPoint>& out);

// Flattens one cubic segment; calls emit for every point after the first (pixel coordinates).
// tolerance is 16.16 fixed point.
template <typename Emit>
void flattenCubic(RasterPoint p0, RasterPoint p1, RasterPoint p2, RasterPoint p3,
                  std::int32_t tolerance, Emit&& emit);

// Polyline of a Bezier path (count a multiple of 3, at least 6; exactly 3 gives two equal points).
[[nodiscard]] int bezierToPolyline(std::uint16_t flags, const RasterPoint* points,
                                   std::uint32_t count, std::int32_t tolerance,
                                   std::vector<RasterPoint>& out);

// Extent of the flattened path.
[[nodiscard]] int bezierExtent(std::uint16_t flags, const RasterPoint* points, std::uint32_t count,
                               std::int32_t tolerance, RasterRect& out);

// True when C may replace B at the end of a flattened polyline A-B.
bool continuesLine(const RasterPoint& a, const RasterPoint& b, const RasterPoint& c);

// ---------------------------------------------------------------------------------------------
namespace detail {

struct Fixed {
    std::int64_t x;
    std::int64_t y;
};

struct Cubic {
    Fixed p[4];
};

inline Fixed mid(const Fixed& a, const Fixed& b) {
    return Fixed{(a.x + b.x) >> 1, (a.y + b.y) >> 1};
}

inline void split(const Cubic& c, Cubic& left, Cubic& right) {
    const Fixed p01 = mid(c.p[0], c.p[1]);
    const Fixed p12 = mid(c.p[1], c.p[2]);
    const Fixed p23 = mid(c.p[2], c.p[3]);
    const Fixed p012 = mid(p01, p12);
    const Fixed p123 = mid(p12, p23);
    const Fixed m = mid(p012, p123);
    left = Cubic{{c.p[0], p01, p012, m}};
    right = Cubic{{m, p123, p23, c.p[3]}};
}

RasterPoint fromFixed(const Fixed& f);

constexpr int kMaxDepth = 9;

// Halves the segment until each piece's middle lies within the tolerance of its chord's middle, or
// the pieces are kMaxDepth halvings deep, and emits the end of every piece in order. The right
// halves wait on a stack of their own rather than in nested calls.
template <typename Emit>
void flattenRecursive(Cubic seg, int depth, std::int64_t tolerance, Emit& emit) {
    Cubic waiting[kMaxDepth];
    int waiting_depth[kMaxDepth];
    int count = 0;
    for (;;) {
        while (depth < kMaxDepth) {
            Cubic left;
            Cubic right;
            split(seg, left, right);
            const Fixed m = left.p[3];
            const std::int64_t ex = m.x - ((seg.p[0].x + seg.p[3].x) >> 1);
            const std::int64_t ey = m.y - ((seg.p[0].y + seg.p[3].y) >> 1);
            if ((ex < 0 ? -ex : ex) + (ey < 0 ? -ey : ey) < tolerance) {
                break;
            }
            ++depth;
            waiting[count] = right;
            waiting_depth[count] = depth;
            ++count;
            seg = left;
        }
        emit(fromFixed(seg.p[3]));
        if (count == 0) {
            return;
        }
        --count;
        seg = waiting[count];
        depth = waiting_depth[count];
    }
}

}  // namespace detail

template <typename Emit>
void flattenCubic(RasterPoint p0, RasterPoint p1, RasterPoint p2, RasterPoint p3,
                  std::int32_t tolerance, Emit&& emit) {
    if (p1 == p0 && p2 == p3) {
        emit(p3);
        return;
    }
    const auto fixed = [](RasterPoint p) {
        return detail::Fixed{std::int64_t{p.x} * 256, std::int64_t{p.y} * 256};
    };
    const detail::Cubic whole{{fixed(p0), fixed(p1), fixed(p2), fixed(p3)}};
    detail::Cubic left;
    detail::Cubic right;
    detail::split(whole, left, right);
    const std::int64_t t = tolerance >> 8;
    detail::flattenRecursive(left, 0, t, emit);
    detail::flattenRecursive(right, 0, t, emit);
}

}  // namespace drawkit
