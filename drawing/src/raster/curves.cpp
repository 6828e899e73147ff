/*
 * Turns arcs and quadratic B-splines into cubic Bezier paths, and reduces such paths to polylines
 * or bounding rectangles. Both builders write three points per node, so a segment runs from an
 * anchor through its outgoing control and the next node's incoming control to the next anchor.
 * bezierToPolyline and bezierExtent read that layout through one segment walk and one flattener,
 * and differ in the callback that receives each point. The closed bit in the flags tells them
 * whether to add the segment from the last node back to the first, so the flags bsplineToBezier
 * updates must travel with its points.
 */
#include "raster/curves.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "raster/polyline_compress.h"
#include "raster/rounding.h"

namespace drawkit {

namespace {

// Distance from a quarter circle's end to its control point, as a fraction of the radius: radius
// 1000 puts the controls 552 along the tangents.
constexpr double kArcConstant = 0.552141;
// In degrees. Decides both whether a sweep counts as a full quarter and whether a rotation counts
// as none.
constexpr double kAngleTolerance = 1e-6;

// The cosine and sine of an angle in degrees, found once for every point turned by it.
struct Turn {
    double c;
    double s;
};

Turn turnOf(double degrees) {
    const double radians = degrees * kDegreesToRadians;
    return Turn{std::cos(radians), std::sin(radians)};
}

RasterPoint rotated(RasterPoint p, const Turn& t) {
    return RasterPoint{roundToCoordinate(p.x * t.c - p.y * t.s),
                       roundToCoordinate(p.y * t.c + p.x * t.s)};
}

// Angle reduced into [0, 360).
double normaliseAngle(double a) {
    double r = std::fmod(a, 360.0);
    if (r < 0) {
        r += 360.0;
    }
    // A tiny negative angle plus 360 can round to exactly 360, which would fall outside the
    // half-open range.
    return r >= 360.0 ? 0.0 : r;
}

// Writes the n + 1 points of the arc (relative to the centre, before placement) from out[1] on.
void generateArc(const ArcParams& arc, double start, double end, int segments, RasterPoint* out) {
    // Points are laid on a circle of the larger radius; arcToBezier later shrinks the other axis
    // to make the ellipse.
    const std::int64_t r_big = std::max(arc.rx, arc.ry);
    const auto R = static_cast<double>(r_big);
    const std::int32_t k = roundToCoordinate(R * kArcConstant);
    const std::int32_t ri = saturate32(r_big);
    auto trunc_start = static_cast<std::int64_t>(start);
    // Pieces end at multiples of 90 degrees. An arc from 30 to 200 is cut into 30-90, 90-180 and
    // 180-200.
    double boundary = std::min<double>(static_cast<double>((trunc_start / 90 + 1) * 90), 360.0);
    int quadrant = static_cast<int>(trunc_start / 90) & 3;
    double a0 = start;
    RasterPoint* p = out + 1;
    for (int seg = 0; seg < segments; ++seg) {
        const bool last = end <= boundary;
        if (last) {
            boundary = end;
        }
        const double s = boundary - a0;
        // With one radius zero the arc is a line on an axis. Sine and cosine do not turn back
        // inside a quadrant, so joining the piece's two ends covers its whole reach. Controls
        // equal to their anchors keep it straight.
        if (arc.rx == 0 || arc.ry == 0) {
            RasterPoint from;
            RasterPoint to;
            if (arc.rx == 0) {
                from = RasterPoint{0, roundToCoordinate(arc.ry * std::sin(a0 * kDegreesToRadians))};
                to = RasterPoint{
                    0, roundToCoordinate(arc.ry * std::sin(boundary * kDegreesToRadians))};
            } else {
                from = RasterPoint{roundToCoordinate(arc.rx * std::cos(a0 * kDegreesToRadians)), 0};
                to = RasterPoint{roundToCoordinate(arc.rx * std::cos(boundary * kDegreesToRadians)),
                                 0};
            }
            p[0] = from;
            p[1] = from;
            p[2] = to;
            p[3] = to;
        } else if (std::fabs(s - 90.0) < kAngleTolerance) {
            // Whole quarters skip the trigonometry: the first-quadrant points are turned by
            // swapping coordinates and changing signs, so neighbouring quarters meet on exactly
            // the same axis point.
            const RasterPoint quarter[4] = {{ri, 0}, {ri, k}, {k, ri}, {0, ri}};
            for (int i = 0; i < 4; ++i) {
                const RasterPoint q = quarter[i];
                switch (quadrant) {
                    case 0:
                        p[i] = q;
                        break;
                    case 1:
                        p[i] = RasterPoint{-q.y, q.x};
                        break;
                    case 2:
                        p[i] = RasterPoint{-q.x, -q.y};
                        break;
                    default:
                        p[i] = RasterPoint{q.y, -q.x};
                        break;
                }
            }
        } else {
            const RasterPoint axis{ri, 0};
            const Turn from = turnOf(a0);
            p[0] = rotated(axis, from);
            p[3] = rotated(axis, turnOf(boundary));
            // Too short a sweep to show a bend, so the controls fall onto the ends and the piece
            // becomes a straight line.
            if (s < 0.015625) {
                p[1] = p[0];
                p[2] = p[3];
            } else {
                // Handle length grows linearly with the sweep and reaches kArcConstant at 90
                // degrees. Above 5 degrees the second handle is corrected: at 45, k1 is about
                // 0.276 and k2 about 0.256. The 5 degree limit also keeps the sine in the divisor
                // well away from zero.
                const double k1 = s * 0.0061349;
                double k2 = k1;
                const Turn sweep = turnOf(s);
                if (s > 5.0) {
                    const double t = (90.0 - s) / 90.0;
                    const double poly = kArcConstant - 0.208564 * t - 0.343577 * t * t;
                    k2 = k1 * poly / (kArcConstant * sweep.s);
                }
                // Both controls are worked out as if the piece began at angle 0, then turned by
                // its start angle. The second steps back from the end point along the tangent
                // there.
                const RasterPoint c1{ri, roundToCoordinate(R * k1)};
                const RasterPoint c2{roundToCoordinate(R * (sweep.c + k2 * sweep.s)),
                                     roundToCoordinate(R * (sweep.s - k2 * sweep.c))};
                p[1] = rotated(c1, from);
                p[2] = rotated(c2, from);
            }
        }
        // Advances three, not four: a piece's last anchor is also the next one's first and is
        // written again there.
        p += 3;
        a0 = boundary;
        quadrant = (quadrant + 1) & 3;
        boundary += 90.0;
    }
}

}  // namespace

RasterPoint ArcMatrix::apply(RasterPoint p) const {
    return RasterPoint{roundToCoordinate(a * p.x + c * p.y + tx),
                       roundToCoordinate(b * p.x + d * p.y + ty)};
}

// Generates the arc around the origin from out[1], reverses it if asked, places it, then adds the
// closing nodes and the two outer controls. Slot 0 stays free until the end because the first
// anchor is known only after reversal and placement.
int arcToBezier(const ArcParams& arc, bool keep_order, const ArcMatrix* matrix,
                std::vector<RasterPoint>& out) {
    out.clear();
    const RasterPoint centre{arc.cx, arc.cy};
    const RasterPoint placed_centre = matrix != nullptr ? matrix->apply(centre) : centre;
    // Yields two nodes at the centre, before the angles are examined, so non-finite angles are not
    // refused here.
    if (arc.rx == 0 && arc.ry == 0) {
        out.assign(6, placed_centre);
        return 0;
    }
    // Must come before the casts below: converting NaN to an integer is undefined.
    if (!std::isfinite(arc.start) || !std::isfinite(arc.end) || !std::isfinite(arc.rotation)) {
        return DKERR_BADARG;
    }
    // 0 leaves the arc open, 1 closes it through the centre as a pie, 2 closes it with a chord.
    int close_kind = (arc.flags & kPrimClosed) == 0 ? 0 : ((arc.kind & 1) == 0 ? 1 : 2);
    const double start = normaliseAngle(arc.start);
    double end = normaliseAngle(arc.end);
    // Makes the end lie after the start: 350 to 10 becomes 350 to 370. Equal angles, including 0
    // and 360, mean a full turn, which gets no closing lines.
    if (end <= start) {
        if (end == start) {
            close_kind = 0;
        }
        end += 360.0;
    }
    const auto trunc_end = static_cast<std::int64_t>(end);
    // Counts the quadrants touched: 30 to 200 gives 2 - 0, plus one for the part beyond 180. An
    // end exactly on a multiple of 90 adds none.
    int segments = static_cast<int>(trunc_end / 90 - static_cast<std::int64_t>(start) / 90);
    if (end != static_cast<double>(90 * (trunc_end / 90))) {
        ++segments;
    }
    if (segments < 1) {
        return 0;
    }
    const std::size_t n = 3 * static_cast<std::size_t>(segments);
    // Room for the largest case, the pie: n + 1 arc points, six closing points and the two outer
    // controls. The final resize trims the other cases.
    out.assign(n + 9, RasterPoint{0, 0});
    generateArc(arc, start, end, segments, out.data());
    if (!keep_order) {
        // Reversing the whole run also swaps each segment's controls, so the same curve is traced
        // backwards.
        std::reverse(out.begin() + 1, out.begin() + static_cast<std::ptrdiff_t>(n) + 2);
    }
    const bool plain = (arc.rx == arc.ry || arc.rx == 0 || arc.ry == 0) &&
                       std::fabs(arc.rotation) < kAngleTolerance && matrix == nullptr;
    if (plain) {
        for (std::size_t i = 1; i <= n + 1; ++i) {
            out[i] = RasterPoint{saturate32(std::int64_t{out[i].x} + arc.cx),
                                 saturate32(std::int64_t{out[i].y} + arc.cy)};
        }
    } else {
        ArcMatrix m;
        // Scales only the axis with the smaller radius: rx 50 and ry 100 give a = 0.5. The ratio
        // passes through single precision, so dropping the cast can move rounded coordinates.
        if (arc.rx != 0 && arc.ry != 0 && arc.rx != arc.ry) {
            if (arc.rx < arc.ry) {
                m.a = static_cast<float>(static_cast<double>(arc.rx) / arc.ry);
            } else {
                m.d = static_cast<float>(static_cast<double>(arc.ry) / arc.rx);
            }
        }
        if (std::fabs(arc.rotation) >= kAngleTolerance) {
            const double r = arc.rotation * kDegreesToRadians;
            const double cs = std::cos(r);
            const double sn = std::sin(r);
            m = ArcMatrix{m.a * cs - m.b * sn,
                          m.a * sn + m.b * cs,
                          m.c * cs - m.d * sn,
                          m.c * sn + m.d * cs,
                          0,
                          0};
        }
        // The centre is added after scaling and rotation, so the arc turns about its own centre.
        m.tx += arc.cx;
        m.ty += arc.cy;
        if (matrix != nullptr) {
            const ArcMatrix& g = *matrix;
            // Combined so that m acts first and the caller's matrix second; each point is then
            // rounded once in this step instead of twice.
            m = ArcMatrix{m.a * g.a + m.b * g.c,          m.a * g.b + m.b * g.d,
                          m.c * g.a + m.d * g.c,          m.c * g.b + m.d * g.d,
                          m.tx * g.a + m.ty * g.c + g.tx, m.tx * g.b + m.ty * g.d + g.ty};
        }
        for (std::size_t i = 1; i <= n + 1; ++i) {
            out[i] = m.apply(out[i]);
        }
    }
    const RasterPoint a0 = out[1];
    std::size_t count = n + 1;
    if (close_kind == 1) {
        // For one quarter, n = 3: slot 5 repeats the last anchor, 6 to 8 hold the centre, 9 and 10
        // the first anchor, and 11 is filled below, making four whole nodes. Repeated points keep
        // both spokes straight.
        out[n + 2] = out[n + 1];
        out[n + 3] = out[n + 4] = out[n + 5] = placed_centre;
        out[n + 6] = out[n + 7] = a0;
        count = n + 7;
    } else if (close_kind == 2) {
        out[n + 2] = out[n + 1];
        out[n + 3] = out[n + 4] = a0;
        count = n + 4;
    }
    out[0] = a0;
    out[count + 1] = out[count];
    count += 2;
    out.resize(count);
    return 0;
}

// Each inner control point shapes one quadratic piece, and the pieces join at the midpoints
// between neighbouring control points. Each quadratic is raised to a cubic by putting the controls
// two thirds of the way from its ends to its control point.
int bsplineToBezier(std::uint16_t& flags, const RasterPoint* points, std::uint32_t count,
                    std::vector<RasterPoint>& out) {
    out.clear();
    std::uint32_t n = count;
    bool closed = (flags & kPrimClosed) != 0;
    // A repeated first point marks a closed curve and is dropped, or it would count as an extra
    // control point.
    if (n >= 3 && points[n - 1] == points[0]) {
        --n;
        closed = true;
        flags |= kPrimClosed;
    }
    // Too few points for a curve: one gives a single node, two a straight line. A, B, A also lands
    // here after losing its last point, and the closed bit is cleared again.
    if (n < 3) {
        flags &= static_cast<std::uint16_t>(~kPrimClosed);
        if (n == 0) {
            return DKERR_BADARG;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            out.insert(out.end(), 3, points[i]);
        }
        return 0;
    }
    const auto half = [](RasterPoint a, RasterPoint b) {
        // Summed in 64 bits so that large coordinates cannot overflow; the division truncates
        // towards zero.
        return RasterPoint{static_cast<std::int32_t>((std::int64_t{a.x} + b.x) / 2),
                           static_cast<std::int32_t>((std::int64_t{a.y} + b.y) / 2)};
    };
    // (a + 2 p) / 3, rounded.
    const auto third = [](RasterPoint a, RasterPoint p) {
        return RasterPoint{roundToCoordinate((static_cast<double>(a.x) + 2.0 * p.x) / 3.0),
                           roundToCoordinate((static_cast<double>(a.y) + 2.0 * p.y) / 3.0)};
    };
    try {
        // This is the exact final size, so the push_back calls below do not allocate and cannot
        // throw.
        out.reserve(3 * static_cast<std::size_t>(closed ? n : n - 1));
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
    RasterPoint anchor = closed ? half(points[0], points[1]) : points[0];
    out.push_back(RasterPoint{});  // in-control of the first node, set below
    out.push_back(anchor);
    // Index of the control point whose piece is written after the loop. Four open points give m =
    // 2: the loop writes the piece around P1, the tail the one around P2.
    const std::uint32_t m = closed ? n - 1 : n - 2;
    for (std::uint32_t k = 1; k < m; ++k) {
        const RasterPoint mid = half(points[k], points[k + 1]);
        out.push_back(third(anchor, points[k]));
        out.push_back(third(mid, points[k]));
        out.push_back(mid);
        anchor = mid;
    }
    const RasterPoint last_control = points[m];
    if (!closed) {
        const RasterPoint last = points[n - 1];
        out.push_back(third(anchor, last_control));
        out.push_back(third(last, last_control));
        out.push_back(last);
        out.push_back(last);
        out[0] = points[0];
    } else {
        // m = n - 1: the last control point is P(n-1); the closing segment runs back to the first
        // anchor.
        const RasterPoint e = half(points[n - 1], points[0]);
        out.push_back(third(anchor, last_control));
        out.push_back(third(e, last_control));
        out.push_back(e);
        // This control and out[0] bend the piece around P0, from the last anchor to the first,
        // which is walked only as the closing segment.
        out.push_back(third(e, points[0]));
        out[0] = third(out[1], points[0]);
    }
    return 0;
}

bool continuesLine(const RasterPoint& a, const RasterPoint& b, const RasterPoint& c) {
    if (a.x != b.x) {
        if (c.x == a.x) {
            return false;
        }
        const std::int64_t abx = std::int64_t{b.x} - a.x;
        const std::int64_t aby = std::int64_t{b.y} - a.y;
        const std::int64_t acx = std::int64_t{c.x} - a.x;
        const std::int64_t acy = std::int64_t{c.y} - a.y;
        // Coordinate differences can need 33 bits, so their products may not fit in 64.
        if (static_cast<__int128>(abx) * acy != static_cast<__int128>(aby) * acx) {
            return false;
        }
        // C must lie at or beyond B. From (0,0) and (4,2), a C of (2,1) is on the line but turns
        // back, so B has to stay.
        return b.x > a.x ? acx >= abx : acx <= abx;
    }
    if (c.x != a.x) {
        return false;
    }
    return b.y >= a.y ? c.y >= b.y : c.y <= b.y;
}

namespace {

// Walks the cubic segments of a path: anchors k to k+1, and the closing one when asked.
template <typename Segment>
void forEachSegment(const RasterPoint* points, std::uint32_t count, bool closing,
                    Segment&& segment) {
    const std::uint32_t nodes = count / 3;
    for (std::uint32_t k = 0; k + 1 < nodes; ++k) {
        segment(points[3 * k + 1], points[3 * k + 2], points[3 * k + 3], points[3 * k + 4]);
    }
    if (closing) {
        segment(points[count - 2], points[count - 1], points[0], points[1]);
    }
}

}  // namespace

int bezierToPolyline(std::uint16_t flags, const RasterPoint* points, std::uint32_t count,
                     std::int32_t tolerance, std::vector<RasterPoint>& out) {
    out.clear();
    if (count == 3) {
        out.assign(2, points[1]);
        return 0;
    }
    if (count % 3 != 0 || count < 6) {
        return DKERR_BADARG;
    }
    try {
        // The flattener emits only points after a segment's start, so the first anchor is added
        // here.
        out.push_back(points[1]);
        const auto emit = [&](RasterPoint c) {
            const std::size_t kept = out.size();
            // Extending the last line drops needless middle points, and also repeats of its end
            // point.
            if (kept >= 2 && continuesLine(out[kept - 2], out[kept - 1], c)) {
                out[kept - 1] = c;
            } else {
                out.push_back(c);
            }
        };
        forEachSegment(points, count, (flags & kPrimClosed) != 0,
                       [&](RasterPoint p0, RasterPoint p1, RasterPoint p2, RasterPoint p3) {
                           flattenCubic(p0, p1, p2, p3, tolerance, emit);
                       });
    } catch (const std::bad_alloc&) {
        out.clear();
        return DKERR_NOMEMORY;
    }
    return 0;
}

int bezierExtent(std::uint16_t flags, const RasterPoint* points, std::uint32_t count,
                 std::int32_t tolerance, RasterRect& out) {
    if (count == 0 || count % 3 != 0) {
        return DKERR_BADARG;
    }
    out = RasterRect{points[1].x, points[1].y, points[1].x, points[1].y};
    if (count == 3) {
        return 0;
    }
    const auto grow = [&](RasterPoint p) {
        out.left = std::min(out.left, p.x);
        out.right = std::max(out.right, p.x);
        out.top = std::min(out.top, p.y);
        out.bottom = std::max(out.bottom, p.y);
    };
    // A filled path is measured with its closing segment even when the closed bit is unset, unlike
    // in bezierToPolyline.
    forEachSegment(points, count, (flags & (kPrimClosed | kPrimFill)) != 0,
                   [&](RasterPoint p0, RasterPoint p1, RasterPoint p2, RasterPoint p3) {
                       flattenCubic(p0, p1, p2, p3, tolerance, grow);
                   });
    return 0;
}

namespace detail {

RasterPoint fromFixed(const Fixed& f) {
    // Fixed values carry 8 fraction bits; adding 128 rounds to nearest, halves upwards: 384 (1.5)
    // gives 2 and -384 gives -1.
    return RasterPoint{saturate32((f.x + 128) >> 8), saturate32((f.y + 128) >> 8)};
}

}  // namespace detail

}  // namespace drawkit
