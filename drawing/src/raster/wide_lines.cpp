#include "raster/wide_lines.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "core/dispatch.h"
#include "core/result.h"
#include "drawkit/geometry.h"
#include "imaging/arrowheads.h"
#include "raster/aspect.h"
#include "raster/clip.h"
#include "raster/clip_line.h"
#include "raster/curves.h"
#include "raster/line_ends.h"
#include "raster/lines.h"
#include "raster/region.h"
#include "raster/rounding.h"

namespace drawkit {

namespace {

constexpr std::uint8_t kVertical = 1;
constexpr std::uint8_t kHorizontal = 2;
constexpr std::uint8_t kClosedPending = 4;
constexpr std::uint8_t kFirst = 8;
constexpr std::uint8_t kLast = 16;
constexpr std::uint8_t kNoJoin = 0x20;

// Angles in degrees. Turns closer than this to straight or to a full turn back count as exact.
constexpr double kAngleEpsilon = 1e-6;
// A turn back sharper than this would fold the outline over itself: the figure so far is emitted.
constexpr int kFoldInterior = 28;
// From here on the sides are within 5 degrees of parallel; their intersection is unreliable, so
// the sides meet halfway between the corners.
constexpr int kNearlyStraightInterior = 175;
// The sharper the turn, the farther its join reaches along the segments: below each interior
// angle, a segment shorter than (2 * pen width) >> shift cannot hold the join, and the figure so
// far is emitted before it.
struct ShortSegmentLimit {
    int below_interior;
    int shift;
};
constexpr ShortSegmentLimit kShortSegmentLimits[] = {
    {53, 0}, {90, 1}, {125, 2}, {150, 3}, {165, 4}, {kNearlyStraightInterior, 5}};
// Below this interior angle a miter would reach more than ten pen widths (1 / sin(11.48 / 2) = 10)
// out of the corner: the join becomes a bevel.
constexpr double kMiterLimitInterior = 11.48;
// A round join sweeping less than 1/64 degree is a straight edge.
constexpr double kMinRoundSweep = 1.0 / 64;

using P = tagWTFMPOINT;

P add(P a, P b) {
    return P{saturate32(std::int64_t{a.x} + b.x), saturate32(std::int64_t{a.y} + b.y)};
}

// Interior angles below kNearlyStraightInterior only.
std::int64_t shortSegmentLimit(int interior, std::int64_t width) {
    for (const ShortSegmentLimit& limit : kShortSegmentLimits) {
        if (interior < limit.below_interior) return (2 * width) >> limit.shift;
    }
    return 0;
}

// The geometry of one segment of a wide line.
struct Segment {
    float slope = 0;
    double angle = 0;
    std::uint16_t width = 0;
    std::uint8_t flags = 0;
    P s{};
    P e{};
    P off1{};
    P off2{};
    // Corners: start side 2, end side 2, end side 1, start side 1.
    P ss2{}, es2{}, es1{}, ss1{};
};

void fillSegment(Segment& g, P s, P e, std::uint16_t w, std::uint8_t flags) {
    g = Segment{};
    g.s = s;
    g.e = e;
    g.width = w;
    g.flags = flags;
    const std::int64_t wp = std::int64_t{w} - 1;
    std::int64_t ex = 0;
    std::int64_t ey = 0;
    if (s.x == e.x) {
        g.flags |= kVertical;
        g.slope = s.y <= e.y ? 3.4e38f : -3.4e38f;
        g.angle = s.y <= e.y ? 90 : 270;
        ex = wp;
    } else if (s.y == e.y) {
        g.flags |= kHorizontal;
        g.angle = s.x > e.x ? 180 : 0;
        ey = wp;
    } else {
        dkLineSlope(s.x, s.y, e.x, e.y, &g.slope);
        const double t = std::atan(static_cast<double>(g.slope));
        double angle = t * 180.0 / kPi;
        if (s.x > e.x) {
            angle += 180;
        }
        if (angle <= -kAngleEpsilon) {
            angle += 360;
        }
        g.angle = angle;
        const double fx = std::fabs(std::sin(t)) * static_cast<double>(wp);
        const double fy = std::cos(t) * static_cast<double>(wp);
        ex = static_cast<std::int64_t>(fx + 0.5);
        ey = static_cast<std::int64_t>(fy + 0.5);
        if (ex < 2 || ey < 2) {
            if (fx >= fy) {
                ex = wp;
                ey = 0;
            } else {
                ex = 0;
                ey = wp;
            }
        }
    }
    std::int64_t o1x = -(ex - ex / 2), o1y = ey - ey / 2;
    std::int64_t o2x = ex / 2, o2y = -(ey / 2);
    const double a = g.angle;
    if (a > 90 && a <= 180) {
        o1y = -o1y;
        o2y = ey / 2;
    } else if (a > 180 && a <= 270) {
        o1x = -o1x;
        o1y = -o1y;
        o2y = ey / 2;
        o2x = -o2x;
    } else if (a > 270) {
        o1x = -o1x;
        o2x = -o2x;
    }
    g.off1 = P{saturate32(o1x), saturate32(o1y)};
    g.off2 = P{saturate32(o2x), saturate32(o2y)};
    g.ss2 = add(s, g.off2);
    g.es2 = add(e, g.off2);
    g.es1 = add(e, g.off1);
    g.ss1 = add(s, g.off1);
}

std::int64_t roughLength(const Segment& g) { return drawkit::roughLength(g.s, g.e); }

// Fills the outline polygons of one wide figure with the line's colour, through the clip. A
// figure can fall into many polygons (at sharp turns, at every dash); rather than scan each on its
// own, the polygons are gathered and filled together, each by the winding rule on its own, so
// every polygon still paints its own spans. Under exclusive-or and invert every paint counts, and
// where the pieces of a clip overlap, how many times a pixel is painted hangs on how the rows fall
// into bands, which filling together changes: those mixes fill each polygon at once.
class OutlineFiller final : public BandSink {
public:
    explicit OutlineFiller(DKPS* ps) : m_ps(ps) {}

    // Fills one polygon now.
    int fill(std::vector<P>& polygon) {
        RasterRect bounds{};
        RasterRect rows{};
        ClipWalk walk;
        if (!prepare(polygon, bounds, rows, walk)) {
            return 0;
        }
        return fillAlone(polygon, bounds, rows, walk);
    }

    // Gathers one polygon for the next flush().
    int add(std::vector<P>& polygon) {
        RasterRect bounds{};
        RasterRect rows{};
        ClipWalk walk;
        if (!prepare(polygon, bounds, rows, walk)) {
            return 0;
        }
        // A polygon without a slanted or upright edge fills the row of its bounds on its own.
        if (bounds.top == bounds.bottom || !repaintable()) {
            return fillAlone(polygon, bounds, rows, walk);
        }
        // Figures that need the clip walkers and figures that do not are filled apart.
        Batch& batch = m_batches[walk.straight ? 0 : 1];
        if (batch.counts.empty()) {
            batch.reserve();
            batch.bounds = bounds;
            batch.rows = rows;
        } else {
            batch.bounds = unite(batch.bounds, bounds);
            batch.rows = unite(batch.rows, rows);
        }
        batch.walk = walk;
        batch.starts.push_back(static_cast<std::uint32_t>(batch.points.size()));
        batch.counts.push_back(static_cast<std::uint32_t>(polygon.size()));
        batch.points.insert(batch.points.end(), polygon.begin(), polygon.end());
        return batch.points.size() >= kBatchPoints ? flush(batch) : 0;
    }

    // Fills what add() gathered.
    int flush() {
        int result = 0;
        for (Batch& batch : m_batches) {
            if (!stopsOperation(result)) {
                result = combineResults(result, flush(batch));
            }
        }
        return result;
    }

    int band(std::int32_t top, std::int32_t bottom, const std::int32_t* values,
             std::uint32_t count) override {
        return m_walker->band(top, bottom, values, count) != 0 ? DKERR_DEVICE : 0;
    }

private:
    // Past this many points a batch is filled before it takes more.
    static constexpr std::size_t kBatchPoints = 4096;
    static constexpr std::size_t kReservedPoints = 256;
    static constexpr std::size_t kReservedPieces = 16;

    struct Batch {
        std::vector<P> points;
        std::vector<std::uint32_t> starts;
        std::vector<std::uint32_t> counts;
        RasterRect bounds{};
        RasterRect rows{};
        ClipWalk walk;

        // Room for the pieces of a typical figure at once, rather than growing piece by piece.
        void reserve() {
            points.reserve(kReservedPoints);
            starts.reserve(kReservedPieces);
            counts.reserve(kReservedPieces);
        }
    };

    bool repaintable() const {
        const DKCOLOURSLOT* slot = m_ps->active_slot;
        return m_ps->active_fore != nullptr && m_ps->active_fore->mix == 0 &&
               (slot == nullptr || slot->fore.mix == 0);
    }

    static RasterRect unite(const RasterRect& a, const RasterRect& b) {
        return RasterRect{std::min(a.left, b.left), std::min(a.top, b.top),
                          std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
    }

    // Corrects the points back to the device, and finds the polygon's bounds, the rows worth
    // converting and the clip walkers; false when nothing of it can be visible.
    bool prepare(std::vector<P>& polygon, RasterRect& bounds, RasterRect& rows, ClipWalk& walk) {
        if (polygon.size() < 2) {
            return false;
        }
        const AspectCorrection aspect(m_ps);
        for (P& p : polygon) {
            p = aspect.out(p);
        }
        pointsBounds(polygon.data(), polygon.size(), bounds);
        rows = bounds;
        return clipPrepare(m_ps, rows, walk);
    }

    int fillAlone(const std::vector<P>& polygon, const RasterRect& bounds, const RasterRect& rows,
                  const ClipWalk& walk) {
        const std::uint32_t start = 0;
        const auto count = static_cast<std::uint32_t>(polygon.size());
        return convert(PolygonSet{polygon.data(), &start, &count, 1}, bounds, rows, walk,
                       FillRule::Winding);
    }

    int flush(Batch& batch) {
        if (batch.counts.empty()) {
            return 0;
        }
        // One polygon alone gives the same spans by the plain winding rule, which runs faster.
        const FillRule rule = batch.counts.size() == 1 ? FillRule::Winding : FillRule::EachPolygon;
        const int result =
            convert(PolygonSet{batch.points.data(), batch.starts.data(), batch.counts.data(),
                               static_cast<std::uint32_t>(batch.counts.size())},
                    batch.bounds, batch.rows, batch.walk, rule);
        batch.points.clear();
        batch.starts.clear();
        batch.counts.clear();
        return result;
    }

    int convert(const PolygonSet& set, const RasterRect& bounds, const RasterRect& rows,
                const ClipWalk& walk, FillRule rule) {
        m_walker.emplace(m_ps, walk, dispatchSpan(m_ps, false), dispatchRect(m_ps, false));
        return scanConvert(set, bounds, rule, *this, &rows);
    }

    DKPS* m_ps;
    Batch m_batches[2];
    // The walker of the figure being filled.
    std::optional<BandWalker> m_walker;
};

// The outline engine of one wide figure.
class WideOutline {
    // Room reserved up front, so that the buffers of a typical figure do not grow point by point:
    // the points of one side of an outline, and the Bezier path and points of a round join.
    static constexpr std::size_t kReservedSide = 64;
    static constexpr std::size_t kReservedArc = 24;

public:
    WideOutline(DKPS* ps, bool init_cap, bool term_cap) : m_ps(ps), m_filler(ps) {
        const DKLINE* line = ps->line;
        m_join = line != nullptr ? line->join : DKJOIN_NONE;
        m_init_end = init_cap && line != nullptr ? line->start_type : DKEND_FLAT;
        m_term_end = term_cap && line != nullptr ? line->end_type : DKEND_FLAT;
        m_prev.flags = kNoJoin;
        m_low.reserve(kReservedSide);
        m_high.reserve(kReservedSide);
        m_polygon.reserve(2 * kReservedSide);
        if (m_join == DKJOIN_ROUND) {
            m_arc_path.reserve(kReservedArc);
            m_arc_points.reserve(kReservedArc);
        }
        // Shaped pens sweep their outline along each segment; they have no joins and no caps.
        if (line != nullptr && line->pen_kind != DKPEN_PLAIN && line->device_pen != nullptr &&
            line->pen_point_count >= (line->pen_kind == DKPEN_SEGMENT ? 2u : 3u)) {
            m_pen_kind = line->pen_kind;
            m_pen.assign(line->device_pen, line->device_pen + line->pen_point_count);
            // The sweep walks the pen counter-clockwise; a transform that turns the y axis over
            // hands a kind-5 pen over the other way round.
            std::int64_t area = 0;
            for (std::size_t i = 0; i < m_pen.size(); ++i) {
                const P& a = m_pen[i];
                const P& b = m_pen[(i + 1) % m_pen.size()];
                area += std::int64_t{a.x} * b.y - std::int64_t{b.x} * a.y;
            }
            if (area < 0) {
                std::reverse(m_pen.begin(), m_pen.end());
            }
            m_init_end = DKEND_FLAT;
            m_term_end = DKEND_FLAT;
        }
    }

    int step(Segment& cur) {
        if (m_pen_kind != DKPEN_PLAIN) {
            cur.flags |= kNoJoin;
            m_prev.flags |= kNoJoin;
        }
        bool turn_flag = m_turn_other_way;
        double turn = 0;
        int interior = 0;
        const bool empty = m_low.empty() && m_high.empty();
        if (!((m_prev.flags & kNoJoin) != 0 && empty)) {
            const double back = m_prev.angle < 180 ? m_prev.angle + 180 : m_prev.angle - 180;
            turn = cur.angle - back;
            if (turn < 0) {
                turn += 360;
            }
            interior = static_cast<int>(turn);
            if (interior > 180) {
                interior = 360 - interior;
            }
            if (!empty) {
                bool emit_now = false;
                if (interior < kFoldInterior) {
                    emit_now = true;
                } else if (interior < kNearlyStraightInterior) {
                    const std::int64_t threshold = shortSegmentLimit(interior, cur.width);
                    emit_now = roughLength(cur) < threshold || roughLength(m_prev) < threshold;
                }
                if (emit_now) {
                    if (int e = emit(); e != 0) {
                        return e;
                    }
                }
            }
        }
        if ((m_prev.flags & kNoJoin) == 0) {
            if (std::fabs(turn) > kAngleEpsilon && std::fabs(turn - 180) > kAngleEpsilon) {
                turn_flag = turn >= 180;
            } else {
                m_prev.flags |= kNoJoin;
            }
        }
        m_turn_other_way = turn_flag;
        if ((m_prev.flags & kNoJoin) == 0) {
            if (int e = join(cur, turn, interior); e != 0) {
                return e;
            }
        } else if (m_low.empty() && m_high.empty() && m_pen_kind != DKPEN_PLAIN) {
            penSweep(cur);
        } else if (m_low.empty() && m_high.empty()) {
            m_low.push_back(cur.ss2);
            m_low.push_back(cur.es2);
            m_high.push_back(cur.ss1);
            m_high.push_back(cur.es1);
        } else {
            m_low.push_back(cur.es2);
            m_high.push_back(cur.es1);
        }
        if ((cur.flags & kFirst) != 0 && m_init_end != DKEND_FLAT) {
            initCap(cur);
        }
        if ((cur.flags & kLast) != 0 && m_term_end != DKEND_FLAT) {
            termCap(cur);
        }
        int result = 0;
        if ((cur.flags & kClosedPending) == 0 && (cur.flags & (kLast | kNoJoin)) != 0) {
            result = emit();
        }
        m_prev = cur;
        return result;
    }

    int emit() {
        if (m_low.empty() && m_high.empty()) {
            return 0;
        }
        m_polygon.assign(m_low.begin(), m_low.end());
        m_polygon.insert(m_polygon.end(), m_high.rbegin(), m_high.rend());
        m_polygon.push_back(m_polygon.front());
        m_low.clear();
        m_high.clear();
        return m_filler.add(m_polygon);
    }

    // Fills the polygons emitted so far, after the result of the steps that emitted them.
    int flush(int result) { return combineResults(result, m_filler.flush()); }

    Segment& previous() { return m_prev; }

private:
    // The pen placed at the segment's start and end and the hull between them: a two-point pen
    // gives a quadrilateral; a polygon pen runs from its vertex least far along the segment's
    // normal to the farthest one at the start, and on around back to it at the end.
    void penSweep(const Segment& g) {
        if (m_pen_kind == DKPEN_SEGMENT) {
            m_low = {add(m_pen[1], g.s), add(m_pen[0], g.s), add(m_pen[0], g.e),
                     add(m_pen[1], g.e)};
            return;
        }
        const std::int64_t nx = std::int64_t{g.e.y} - g.s.y;
        const std::int64_t ny = std::int64_t{g.s.x} - g.e.x;
        std::size_t lo = 0;
        std::size_t hi = 0;
        std::int64_t lo_value = 0;
        std::int64_t hi_value = 0;
        for (std::size_t i = 0; i < m_pen.size(); ++i) {
            const std::int64_t v = std::int64_t{m_pen[i].y} * ny + std::int64_t{m_pen[i].x} * nx;
            if (i == 0 || v < lo_value) {
                lo = i;
                lo_value = v;
            }
            if (i == 0 || v > hi_value) {
                hi = i;
                hi_value = v;
            }
        }
        const std::size_t n = m_pen.size();
        for (std::size_t i = lo;; i = (i + 1) % n) {
            m_low.push_back(add(m_pen[i], g.s));
            if (i == hi) {
                break;
            }
        }
        for (std::size_t i = hi;; i = (i + 1) % n) {
            m_low.push_back(add(m_pen[i], g.e));
            if (i == lo) {
                break;
            }
        }
    }

    P meeting(const Segment& cur, bool side1, int interior) const {
        const P prev_a = side1 ? m_prev.ss1 : m_prev.ss2;
        const P prev_b = side1 ? m_prev.es1 : m_prev.es2;
        const P cur_a = side1 ? cur.ss1 : cur.ss2;
        const P cur_b = side1 ? cur.es1 : cur.es2;
        if (interior >= kNearlyStraightInterior) {
            return P{saturate32((std::int64_t{prev_b.x} + cur_a.x + 1) >> 1),
                     saturate32((std::int64_t{prev_b.y} + cur_a.y + 1) >> 1)};
        }
        P out{};
        if (dkLineIntersect(prev_a, prev_b, cur_a, cur_b, &out) != 0) {
            return P{saturate32((std::int64_t{prev_b.x} + cur_a.x + 1) >> 1),
                     saturate32((std::int64_t{prev_b.y} + cur_a.y + 1) >> 1)};
        }
        return out;
    }

    int join(const Segment& cur, double turn, int interior) {
        if (m_low.empty() && m_high.empty()) {
            m_low.push_back(m_prev.es2);
            m_high.push_back(m_prev.es1);
        }
        // The inner side of the turn is the high side (side 1) while the turn goes the other way.
        const bool inner_is_high = m_turn_other_way;
        std::vector<P>& inner = inner_is_high ? m_high : m_low;
        std::vector<P>& outer = inner_is_high ? m_low : m_high;
        const P inner_end = inner_is_high ? cur.es1 : cur.es2;
        const P outer_start = inner_is_high ? cur.ss2 : cur.ss1;
        const P outer_end = inner_is_high ? cur.es2 : cur.es1;
        int kind = m_join;
        if (kind == DKJOIN_MITER) {
            const double angle = m_turn_other_way ? 360 - turn : turn;
            if (angle < kMiterLimitInterior) {
                kind = DKJOIN_BEVEL;
            }
        }
        if (kind == DKJOIN_MITER) {
            inner.back() = meeting(cur, inner_is_high, interior);
            inner.push_back(inner_end);
            outer.back() = meeting(cur, !inner_is_high, interior);
            outer.push_back(outer_end);
            return 0;
        }
        inner.back() = meeting(cur, inner_is_high, interior);
        inner.push_back(inner_end);
        if (kind == DKJOIN_NONE) {
            outer.push_back(cur.s);
            outer.push_back(outer_start);
            outer.push_back(outer_end);
            return 0;
        }
        if (kind == DKJOIN_ROUND) {
            roundJoin(cur.s, outer.back(), outer_start, turn, outer);
        } else if (!(outer.back() == outer_start)) {
            outer.push_back(outer_start);
        }
        outer.push_back(outer_end);
        return 0;
    }

    // Circular arc about the vertex from the outer side's last corner to the current start corner.
    void roundJoin(P vertex, P from, P to, double turn, std::vector<P>& side) {
        const double sweep = m_turn_other_way ? turn - 180 : 180 - turn;
        if (std::fabs(sweep) < kMinRoundSweep) {
            side.push_back(to);
            return;
        }
        const double r = std::hypot(static_cast<double>(from.x) - vertex.x,
                                    static_cast<double>(from.y) - vertex.y);
        double a1 = std::atan2(static_cast<double>(from.y) - vertex.y,
                               static_cast<double>(from.x) - vertex.x) *
                    180 / kPi;
        double a2 =
            std::atan2(static_cast<double>(to.y) - vertex.y, static_cast<double>(to.x) - vertex.x) *
            180 / kPi;
        double d = a2 - a1;
        while (d > 180) d -= 360;
        while (d < -180) d += 360;
        ArcParams arc;
        arc.cx = vertex.x;
        arc.cy = vertex.y;
        arc.rx = arc.ry = static_cast<std::uint32_t>(std::lround(r));
        const bool forward = d >= 0;
        arc.start = static_cast<float>(forward ? a1 : a2);
        arc.end = static_cast<float>(forward ? a2 : a1);
        std::vector<P>& path = m_arc_path;
        std::vector<P>& poly = m_arc_points;
        if (arc.rx == 0 || arcToBezier(arc, forward, nullptr, path) != 0 || path.empty() ||
            bezierToPolyline(0, path.data(), static_cast<std::uint32_t>(path.size()),
                             m_ps->tolerance, poly) != 0) {
            side.push_back(to);
            return;
        }
        for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
            side.push_back(poly[i]);
        }
        side.push_back(to);
    }

    void flattenCap(P a, P ca, P cb, P b, std::vector<P>& out) const {
        out.push_back(a);
        flattenCubic(a, ca, cb, b, m_ps->tolerance, [&](P p) { out.push_back(p); });
    }

    // Two thirds of the full width, turned to point outward along the line.
    P capHandle(const Segment& g, bool init) const {
        const double wx = static_cast<double>(g.off2.x) - g.off1.x;
        const double wy = static_cast<double>(g.off2.y) - g.off1.y;
        double dx = static_cast<double>(g.e.x) - g.s.x;
        double dy = static_cast<double>(g.e.y) - g.s.y;
        const double len = std::hypot(dx, dy);
        const double width = std::hypot(wx, wy);
        if (len == 0) {
            dx = std::cos(g.angle * kDegreesToRadians);
            dy = std::sin(g.angle * kDegreesToRadians);
        } else {
            dx /= len;
            dy /= len;
        }
        const double sign = init ? -1.0 : 1.0;
        return P{roundToCoordinate(sign * dx * width * 2.0 / 3.0),
                 roundToCoordinate(sign * dy * width * 2.0 / 3.0)};
    }

    void initCap(const Segment& g) {
        if (m_init_end == DKEND_SQUARE) {
            const P move{saturate32(-std::int64_t{g.off1.y}), g.off1.x};
            m_low.front() = add(m_low.front(), move);
            m_high.front() = add(m_high.front(), move);
        } else if (m_init_end == DKEND_ROUND) {
            const P h = capHandle(g, true);
            std::vector<P> cap;
            flattenCap(g.ss1, add(g.ss1, h), add(g.ss2, h), g.ss2, cap);
            // The cap replaces the start of the low side; the end corner of side 2 follows it.
            m_low.erase(m_low.begin());
            m_low.insert(m_low.begin(), cap.begin(), cap.end());
        }
    }

    void termCap(const Segment& g) {
        if (m_term_end == DKEND_SQUARE) {
            const P move{g.off1.y, saturate32(-std::int64_t{g.off1.x})};
            m_low.back() = add(m_low.back(), move);
            m_high.back() = add(m_high.back(), move);
        } else if (m_term_end == DKEND_ROUND) {
            const P h = capHandle(g, false);
            std::vector<P> cap;
            flattenCap(g.es2, add(g.es2, h), add(g.es1, h), g.es1, cap);
            m_low.insert(m_low.end(), cap.begin() + 1, cap.end());
        }
    }

    DKPS* m_ps;
    OutlineFiller m_filler;
    std::vector<P> m_low;
    std::vector<P> m_high;
    // Working storage kept from figure to figure of one line: the outline being emitted and the
    // Bezier path and points of a round join.
    std::vector<P> m_polygon;
    std::vector<P> m_arc_path;
    std::vector<P> m_arc_points;
    Segment m_prev;
    std::uint8_t m_join = DKJOIN_NONE;
    std::uint8_t m_init_end = DKEND_FLAT;
    std::uint8_t m_term_end = DKEND_FLAT;
    std::uint8_t m_pen_kind = DKPEN_PLAIN;
    std::vector<P> m_pen;
    bool m_turn_other_way = false;
};

// Walks a segment's centre line with the dash iterator; every dash becomes a wide segment of its
// own, with caps only at the figure's own ends.
int dashedStep(DKPS* ps, WideOutline& outline, P s, P e, std::uint16_t width, std::uint8_t flags) {
    DKDASH* dash = ps->line != nullptr ? ps->line->dash : nullptr;
    const LineWalk walk = LineWalk::of(s, e);
    DashIterator dashes;
    if (dash == nullptr || !dashes.start(*dash, walk, 0, dashScale(ps, walk.y_major, true))) {
        Segment g;
        fillSegment(g, s, e, width, flags);
        return outline.step(g);
    }
    // Only the part near the device is walked; the pattern still moves over the rest.
    std::int64_t k0 = 0;
    std::int64_t k1 = walk.major;
    if (!(ps->max.x < ps->min.x || ps->max.y < ps->min.y)) {
        const std::int64_t margin = std::int64_t{width} + 2;
        const ClipWindow near{std::int64_t{ps->min.x} - margin, std::int64_t{ps->min.y} - margin,
                              std::int64_t{ps->max.x} + margin, std::int64_t{ps->max.y} + margin};
        P a{};
        P b{};
        if (clipSegmentToWindow(near, s, e, a, b) == 0) {
            dashes.skip(static_cast<std::uint64_t>(walk.major) + 1);
            dash->phase = dashes.phaseForRecord();
            return 0;
        }
        k0 = std::max<std::int64_t>(0, std::min(walk.stepOf(a), walk.stepOf(b)) - 1);
        k1 = std::min<std::int64_t>(walk.major, std::max(walk.stepOf(a), walk.stepOf(b)) + 1);
        dashes.skip(static_cast<std::uint64_t>(k0));
    }
    const auto point_at = [&](std::int64_t k) {
        const std::int64_t n = walk.minorAt(k);
        const std::int64_t major = std::int64_t{walk.y_major ? s.y : s.x} + walk.step_major * k;
        const std::int64_t minor = std::int64_t{walk.y_major ? s.x : s.y} + walk.step_minor * n;
        return walk.y_major ? P{saturate32(minor), saturate32(major)}
                            : P{saturate32(major), saturate32(minor)};
    };
    int result = 0;
    std::int64_t run_start = -1;
    const auto flush = [&](std::int64_t last) {
        std::uint8_t f = kNoJoin;
        if (run_start == 0) {
            f |= flags & kFirst;
        }
        if (last == walk.major) {
            f |= flags & kLast;
        }
        outline.previous().flags |= kNoJoin;
        Segment g;
        fillSegment(g, point_at(run_start), point_at(last), width, f);
        result = combineResults(result, outline.step(g));
        run_start = -1;
    };
    for (std::int64_t k = k0; k <= k1 && result == 0; ++k) {
        if (dashes.on()) {
            if (run_start < 0) {
                run_start = k;
            }
        } else if (run_start >= 0) {
            flush(k - 1);
        }
        dashes.advance();
    }
    if (run_start >= 0 && result == 0) {
        flush(k1);
    }
    dashes.skip(static_cast<std::uint64_t>(walk.major - k1));
    dash->phase = dashes.phaseForRecord();
    return result;
}

struct StateGuard {
    DKPS* ps;
    DKULONG saved;
    explicit StateGuard(DKPS* p) : ps(p), saved(p->state) {
        p->state = (saved & ~DKS_FILLGRADIENT) | DKS_FILLRULE;
    }
    ~StateGuard() { ps->state = saved; }
};

std::uint16_t penWidth(const DKPS* ps) {
    return ps->line != nullptr ? std::max<std::uint16_t>(ps->line->device_pen_width, 1) : 1;
}

bool dashed(const DKPS* ps) {
    return (ps->state & DKS_DASHED) != 0 && ps->line != nullptr && ps->line->dash != nullptr;
}

}  // namespace

int fillLinePolygon(DKPS* ps, std::vector<tagWTFMPOINT>& polygon) {
    OutlineFiller filler(ps);
    return filler.fill(polygon);
}

namespace {

// Arrowheads at the ends of the current line slot.
void keepFirst(int& result, int e) {
    if (result == 0) {
        result = e;
    }
}

// The body of a wide line between two corrected points: stored in path-record mode, else drawn.
int wideBody(DKPS* ps, P s, P e) {
    if ((ps->flags & DKF_CAPTURE) != 0) {
        const AspectCorrection aspect(ps);
        ps->captured->line_points[0] = aspect.out(s);
        ps->captured->line_points[1] = aspect.out(e);
        return 0;
    }
    WideOutline outline(ps, true, true);
    const std::uint16_t w = penWidth(ps);
    if (dashed(ps)) {
        return outline.flush(dashedStep(ps, outline, s, e, w, kFirst | kLast));
    }
    Segment g;
    fillSegment(g, s, e, w, kFirst | kLast);
    return outline.flush(outline.step(g));
}

}  // namespace

int wideLine(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    StateGuard state(ps);
    const LineHeads heads(ps, true);
    if ((ps->flags & DKF_CAPTURE) != 0) {
        if (int e = imaging::pathRecordSetUp(ps, 2, heads.init, heads.term); e != 0) {
            return e;
        }
    }
    const AspectCorrection aspect(ps);
    P s = aspect.in(P{x1, y1});
    P e = aspect.in(P{x2, y2});
    if (!heads.any()) {
        return wideBody(ps, s, e);
    }
    // Heads shrink to fit the line while the line-end flag is up; the body is shortened so that
    // it does not poke through them, and left out when the heads meet.
    const std::int64_t n = roughLength(s, e);
    std::int64_t available = -1;
    if (heads.fit) {
        available = heads.init && heads.term ? n / 2 : n;
    }
    const float angle = dkPointsToAngle(s.x, s.y, e.x, e.y, 1, 1);
    const imaging::ArrowSize init = heads.init
                                        ? imaging::arrowSize(heads.size, available, heads.init_type)
                                        : imaging::ArrowSize{0, 0};
    const imaging::ArrowSize term = heads.term
                                        ? imaging::arrowSize(heads.size, available, heads.term_type)
                                        : imaging::ArrowSize{0, 0};
    const P tip = e;
    int result = 0;
    if (heads.init) {
        keepFirst(result, imaging::arrowhead(ps, heads.init_type, angle + 180, s.x, s.y, init,
                                             heads.size, imaging::kInitEnd));
    }
    const std::int64_t init_cut = heads.init ? init.a - 1 : 0;
    const std::int64_t term_cut = heads.term ? term.a - 1 : 0;
    if (n > init_cut + term_cut) {
        imaging::moveAlong(static_cast<double>(init_cut), angle, s);
        imaging::moveAlong(static_cast<double>(term_cut), angle + 180, e);
        keepFirst(result, wideBody(ps, s, e));
    }
    if (heads.term) {
        keepFirst(result, imaging::arrowhead(ps, heads.term_type, angle, tip.x, tip.y, term,
                                             heads.size, imaging::kTermEnd));
    }
    return result;
}

int widePolyline(DKPS* ps, const tagWTFMPOINT* points, DKULONG count) {
    if (count < 2) {
        return 0;
    }
    if (count == 2) {
        return wideLine(ps, points[0].x, points[0].y, points[1].x, points[1].y);
    }
    StateGuard state(ps);
    const AspectCorrection aspect(ps);
    std::vector<P> pts;
    try {
        pts.reserve(count);
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
    for (DKULONG i = 0; i < count; ++i) {
        pts.push_back(aspect.in(points[i]));
    }
    const bool closed = count >= 4 && pts.front() == pts.back();
    const LineHeads heads(ps, !closed);
    PolylineHeads sized;
    if (heads.any()) {
        sized = sizePolylineHeads(heads, pts);
        if (sized.collapsed) {
            const P a = aspect.out(pts[0]);
            const P b = aspect.out(pts[1]);
            return wideLine(ps, a.x, a.y, b.x, b.y);
        }
    }
    const imaging::ArrowSize init = sized.init;
    const imaging::ArrowSize term = sized.term;
    const std::int64_t init_cut = sized.init_cut;
    const std::int64_t term_cut = sized.term_cut;
    const std::size_t last = pts.size() - 1;
    // The angles place the heads and cut the body back under them; without heads neither is used.
    const float init_angle =
        heads.init ? dkPointsToAngle(pts[1].x, pts[1].y, pts[0].x, pts[0].y, 1, 1) : 0.0f;
    const float term_angle = heads.term ? dkPointsToAngle(pts[last - 1].x, pts[last - 1].y,
                                                          pts[last].x, pts[last].y, 1, 1)
                                        : 0.0f;
    const bool capture = (ps->flags & DKF_CAPTURE) != 0;
    if (capture) {
        if (int e = imaging::pathRecordSetUp(ps, static_cast<DKULONG>(pts.size()), heads.init,
                                             heads.term);
            e != 0) {
            return e;
        }
    }
    int result = 0;
    if (heads.init) {
        keepFirst(result, imaging::arrowhead(ps, heads.init_type, init_angle, pts[0].x, pts[0].y,
                                             init, heads.size, imaging::kInitEnd));
    }
    if (heads.term) {
        keepFirst(result, imaging::arrowhead(ps, heads.term_type, term_angle, pts[last].x,
                                             pts[last].y, term, heads.size, imaging::kTermEnd));
    }
    imaging::moveAlong(static_cast<double>(init_cut), init_angle + 180, pts[0]);
    imaging::moveAlong(static_cast<double>(term_cut), term_angle + 180, pts[last]);
    if (capture) {
        for (std::size_t i = 0; i < pts.size(); ++i) {
            ps->captured->line_points[i] = aspect.out(pts[i]);
        }
        return result;
    }
    const bool use_dashes = dashed(ps);
    WideOutline outline(ps, !closed, !closed);
    const std::uint16_t w = penWidth(ps);
    int body = 0;
    for (std::size_t i = 1; i <= last && body == 0; ++i) {
        std::uint8_t flags = 0;
        if (i == 1) {
            flags |= kFirst;
            if (closed) {
                flags |= kClosedPending;
            }
        }
        if (i == last) {
            flags |= kLast;
        }
        if (use_dashes) {
            body = dashedStep(ps, outline, pts[i - 1], pts[i], w, flags);
            continue;
        }
        Segment g;
        fillSegment(g, pts[i - 1], pts[i], w, flags);
        if ((flags & kClosedPending) != 0) {
            outline.previous() = g;  // joined to the closing segment at the end
            outline.previous().flags = static_cast<std::uint8_t>(g.flags & ~kNoJoin);
            continue;
        }
        body = outline.step(g);
    }
    if (closed && body == 0 && !use_dashes) {
        Segment g;
        fillSegment(g, pts[0], pts[1], w, kNoJoin);
        body = outline.step(g);
    }
    if (body == 0) {
        body = outline.emit();
    }
    keepFirst(result, outline.flush(body));
    return result;
}

int wideDashedRule(DKPS* ps, tagWTFMPOINT s, tagWTFMPOINT e, std::uint16_t width) {
    StateGuard state(ps);
    WideOutline outline(ps, false, false);
    // The outline is corrected back when it is filled, so the rule enters the corrected space.
    const AspectCorrection aspect(ps);
    return outline.flush(
        dashedStep(ps, outline, aspect.in(s), aspect.in(e), width, kFirst | kLast));
}

}  // namespace drawkit
