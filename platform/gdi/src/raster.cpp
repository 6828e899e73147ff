/*
 * Turns polygons, lines, polylines, ellipses and rounded rectangles into a Coverage, a list of
 * one-row spans [x0, x1). Filled shapes take the pixels whose centres, at half coordinates, lie
 * inside; thin lines are stepped pixel by pixel instead. strokePolyline hands thin and all-round
 * pens to strokeLine and builds other pens from bands, discs and join wedges, most of which go
 * through fillPolygons. The shapes only append spans, which may overlap or come out of order, so
 * normalise has to run before code that needs them sorted, such as subtract. Curves are first made
 * into points by flattenBezier.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {

// Appends without sorting or merging, so the list may hold overlapping spans until normalise runs.
void Coverage::addAll(const Coverage& other) {
    m_spans.insert(m_spans.end(), other.m_spans.begin(), other.m_spans.end());
}

// Leaves the spans sorted by row and then by left edge, with no two on a row overlapping or
// touching.
void Coverage::normalise() {
    std::sort(m_spans.begin(), m_spans.end(),
              [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    std::vector<Span> merged;
    merged.reserve(m_spans.size());
    for (const Span& s : m_spans) {
        // Spans are half-open, so touching ones join as well: [2, 5) and [5, 9) on one row become
        // [2, 9).
        if (!merged.empty() && merged.back().y == s.y && s.x0 <= merged.back().x1) {
            // The maximum matters when a span lies within the one before: [0, 10) followed by [3,
            // 5) must still end at 10.
            merged.back().x1 = std::max(merged.back().x1, s.x1);
        } else {
            merged.push_back(s);
        }
    }
    m_spans = std::move(merged);
}

// Gives one box, a single row high, for each span, in the order of the spans; rows are not joined
// into taller boxes.
std::vector<pixman_box32_t> Coverage::boxes() const {
    std::vector<pixman_box32_t> out;
    out.reserve(m_spans.size());
    for (const Span& s : m_spans) out.push_back(pixman_box32_t{s.x0, s.y, s.x1, s.y + 1});
    return out;
}

// Scan conversion over all the polygons together, so that one inside another can cut a hole. Each
// polygon is closed by an edge from its last point to its first. Mode 2 fills where the winding
// number is not zero, any other value fills by the even-odd rule.
void fillPolygons(Coverage& out, const std::vector<std::vector<PointF>>& polygons, int fill_mode) {
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double ymin = 1e300, ymax = -1e300;
    for (const auto& poly : polygons) {
        const std::size_t n = poly.size();
        if (n < 2) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const PointF a = poly[i];
            const PointF b = poly[(i + 1) % n];
            // A horizontal edge crosses no row's centre line, and its zero height would be a
            // divisor below.
            if (a.y == b.y) continue;
            // Edges are stored running downwards; dir remembers the original direction for the
            // winding count.
            edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
            ymin = std::min({ymin, a.y, b.y});
            ymax = std::max({ymax, a.y, b.y});
        }
    }
    if (edges.empty()) return;
    // The first row is the one whose centre is at or below ymin, and the end row is excluded: from
    // 2.5 to 5.5 gives rows 2, 3 and 4.
    const int row0 = out.firstRow(deviceInt(std::ceil(ymin - 0.5)));
    const int row1 = out.endRow(deviceInt(std::ceil(ymax - 0.5)));
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<Crossing> xs;
    // These pointers into edges stay valid because edges is neither sorted nor grown after this
    // point.
    std::vector<const Edge*> active;
    std::size_t next = 0;
    for (int y = row0; y < row1; ++y) {
        const double yc = y + 0.5;
        while (next < edges.size() && edges[next].y0 <= yc) active.push_back(&edges[next++]);
        // An edge counts from its top up to but not including its bottom, so a vertex shared by
        // two edges that go on downwards gives one crossing, not two.
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](const Edge* e) { return e->y1 <= yc; }),
                     active.end());
        xs.clear();
        for (const Edge* e : active) {
            const double t = (yc - e->y0) / (e->y1 - e->y0);
            xs.push_back(Crossing{e->x0 + t * (e->x1 - e->x0), e->dir});
        }
        std::sort(xs.begin(), xs.end(),
                  [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int winding = 0;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            winding += xs[i].dir;
            const bool inside = fill_mode == 2 ? winding != 0 : (i % 2) == 0;
            if (!inside) continue;
            // Takes the centres from the left crossing up to but not including the right one: 1.2
            // to 4.5 gives pixels 1, 2 and 3. Shapes that share an edge thus neither overlap nor
            // leave a gap along it.
            out.add(y, deviceInt(std::ceil(xs[i].x - 0.5)),
                    deviceInt(std::ceil(xs[i + 1].x - 0.5)));
        }
    }
}

// Liang-Barsky: each side of the widened limits narrows the segment's parameter range.
bool segmentWithin(const Limits& limits, double margin, PointF a, PointF b, double& t0,
                   double& t1) {
    t0 = 0;
    t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    // The point at t is inside a side when t * p <= q. A negative p means the segment enters
    // across that side and raises t0, a positive one means it leaves and lowers t1.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - (limits.left - margin), limits.right + margin - a.x,
                         a.y - (limits.top - margin), limits.bottom + margin - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: the whole segment is either inside it or outside it, and dividing
        // by p is not possible.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    return t0 <= t1;
}

namespace {

// Cuts the line to the limits widened by the pen, keeping its direction; false when nothing of
// it is inside. Lines that lie inside are left exactly as they are.
bool clipToLimits(const Limits& l, double margin, int& x0, int& y0, int& x1, int& y1, bool& last) {
    const double left = l.left - margin, right = l.right + margin;
    const double top = l.top - margin, bottom = l.bottom + margin;
    auto inside = [&](int x, int y) { return x >= left && x <= right && y >= top && y <= bottom; };
    if (inside(x0, y0) && inside(x1, y1)) return true;
    double t0 = 0, t1 = 1;
    // The differences are taken in double because two int coordinates can lie further apart than
    // an int holds.
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    if (!segmentWithin(l, margin, {static_cast<double>(x0), static_cast<double>(y0)},
                       {static_cast<double>(x1), static_cast<double>(y1)}, t0, t1))
        return false;
    // Both new ends are computed before either is stored, since the second is also measured from
    // the old x0 and y0.
    const int nx0 = static_cast<int>(std::lround(x0 + t0 * dx)),
              ny0 = static_cast<int>(std::lround(y0 + t0 * dy));
    const int nx1 = static_cast<int>(std::lround(x0 + t1 * dx)),
              ny1 = static_cast<int>(std::lround(y0 + t1 * dy));
    if (t1 < 1) last = true;  // the true end lies outside; the cut end is an ordinary pixel
    x0 = nx0;
    y0 = ny0;
    x1 = nx1;
    y1 = ny1;
    return true;
}

// The disc of radius r centred on c.
void addDisc(Coverage& out, PointF c, double r) {
    const int first = out.firstRow(static_cast<int>(std::floor(c.y - r)));
    const int end = out.endRow(static_cast<int>(std::ceil(c.y + r)) + 1);
    for (int y = first; y < end; ++y) {
        const double dy = y + 0.5 - c.y;
        // The row range is rounded outwards, so rows beyond the disc are dropped here before the
        // square root would get a negative value.
        if (dy * dy > r * r) continue;
        const double h = std::sqrt(r * r - dy * dy);
        // Centres on the rim count at both sides: centre 5.5 with radius 1.5 takes pixels 4, 5 and
        // 6 on row 5.
        out.add(y, static_cast<int>(std::ceil(c.x - h - 0.5)),
                static_cast<int>(std::floor(c.x + h - 0.5)) + 1);
    }
}

// The points must differ, or the length is zero; strokePolyline removes repeated neighbours before
// it calls this.
PointF unitAlong(PointF a, PointF b) {
    const double len = std::hypot(b.x - a.x, b.y - a.y);
    return PointF{(b.x - a.x) / len, (b.y - a.y) / len};
}

// The wedge that joins two segments meeting at v, heading d0 in and d1 out, on the outside of
// the turn; the segments' own bands cover the inside.
void addJoin(Coverage& out, PointF v, PointF d0, PointF d1, double r, const StrokeStyle& style) {
    const double cross = d0.x * d1.y - d0.y * d1.x, dot = d0.x * d1.x + d0.y * d1.y;
    if (style.join == StrokeStyle::Join::Round) {
        addDisc(out, v, r);
        return;
    }
    if (std::abs(cross) < 1e-12) return;  // straight on, or turned back on itself
    // With y down, a positive cross product is a clockwise turn, whose outer side is the left of
    // the heading. Going right and then down puts p0 above v and p1 to its right.
    const double s = cross > 0 ? -r : r;
    const PointF p0{v.x - d0.y * s, v.y + d0.x * s}, p1{v.x - d1.y * s, v.y + d1.x * s};
    // The mitre's tip lies 1 / sin(angle / 2) half-widths from v, on the bisector.
    const double ratio = 1.0 / std::sqrt((1.0 + dot) / 2.0);
    // A right angle has a ratio of about 1.41. Beyond the limit the mitre falls back to the plain
    // triangle below, which the remaining join style uses too.
    if (style.join == StrokeStyle::Join::Miter && ratio <= style.miter_limit) {
        const PointF mid{(p0.x + p1.x) / 2 - v.x, (p0.y + p1.y) / 2 - v.y};
        const double mid_len = std::hypot(mid.x, mid.y);
        const PointF tip{v.x + mid.x / mid_len * r * ratio, v.y + mid.y / mid_len * r * ratio};
        fillPolygons(out, {{v, p0, tip, p1}}, 2);
        return;
    }
    fillPolygons(out, {{v, p0, p1}}, 2);
}

}  // namespace

// Ends are pixel coordinates. include_last only matters for widths up to 1; a wider pen always
// ends in a full disc, and a wide line of no length is just that disc.
void strokeLine(Coverage& out, int x0, int y0, int x1, int y1, int width, bool include_last) {
    if (width > 1) {
        // A wide pen: the band of the pen's width along the line, with round ends.
        bool unused = true;
        // The margin in double: a pen as wide as the int range widens the limits beyond it.
        if (!clipToLimits(out.limits(), width + 2.0, x0, y0, x1, y1, unused)) return;
        const double cx0 = x0 + 0.5, cy0 = y0 + 0.5, cx1 = x1 + 0.5, cy1 = y1 + 0.5;
        const double len = std::hypot(cx1 - cx0, cy1 - cy0);
        const double r = width / 2.0;
        if (len > 0) {
            const double nx = -(cy1 - cy0) / len * r, ny = (cx1 - cx0) / len * r;
            fillPolygons(out,
                         {{PointF{cx0 + nx, cy0 + ny}, PointF{cx1 + nx, cy1 + ny},
                           PointF{cx1 - nx, cy1 - ny}, PointF{cx0 - nx, cy0 - ny}}},
                         2);
        }
        for (const PointF c : {PointF{cx0, cy0}, PointF{cx1, cy1}}) addDisc(out, c, r);
        return;
    }
    bool last = include_last;
    if (!clipToLimits(out.limits(), 2, x0, y0, x1, y1, last)) return;
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Bresenham's error term, with dy held negative. From (0, 0) to (3, 1) it starts at 2 and the
    // loop visits (0, 0), (1, 0), (2, 1) and (3, 1), the last one only if asked for.
    int err = dx + dy;
    int x = x0, y = y0;
    for (;;) {
        const bool at_end = x == x1 && y == y1;
        if (at_end && !last) break;
        out.add(y, x, x + 1);
        if (at_end) break;
        // Both tests use this one value, taken before err changes, so a single pass can step in x
        // and y for a diagonal move.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Fewer than two points draw nothing. A closed figure gets an extra segment from the last point
// back to the first, and joins in place of ends.
void strokePolyline(Coverage& out, const std::vector<PointF>& points, bool closed, int width,
                    const StrokeStyle& style) {
    const std::size_t n = points.size();
    if (n < 2) return;
    if (width <= 1 ||
        (style.cap == StrokeStyle::Cap::Round && style.join == StrokeStyle::Join::Round)) {
        const std::size_t segments = closed ? n : n - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            const PointF a = points[i], b = points[(i + 1) % n];
            // Leaving out each segment's last pixel keeps a thin line from painting shared corners
            // twice; an open thin line therefore stops short of its final point.
            strokeLine(out, roundHalfAway(a.x), roundHalfAway(a.y), roundHalfAway(b.x),
                       roundHalfAway(b.y), width, false);
        }
        return;
    }
    // Pixel centres, as strokeLine takes them, without repeated points.
    std::vector<PointF> c;
    for (const PointF p : points) {
        const PointF q{roundHalfAway(p.x) + 0.5, roundHalfAway(p.y) + 0.5};
        if (c.empty() || q.x != c.back().x || q.y != c.back().y) c.push_back(q);
    }
    // A closing point equal to the first would give a segment of no length. The size test keeps a
    // figure of one point from being emptied, as c[0] is read below.
    if (closed && c.size() > 2 && c.front().x == c.back().x && c.front().y == c.back().y)
        c.pop_back();
    const double r = width / 2.0;
    if (c.size() < 2) {
        // A figure of one point: a round end draws the pen's disc, a square one its square.
        if (style.cap == StrokeStyle::Cap::Round) addDisc(out, c[0], r);
        if (style.cap == StrokeStyle::Cap::Square)
            fillPolygons(out,
                         {{PointF{c[0].x - r, c[0].y - r}, PointF{c[0].x + r, c[0].y - r},
                           PointF{c[0].x + r, c[0].y + r}, PointF{c[0].x - r, c[0].y + r}}},
                         2);
        return;
    }
    const std::size_t m = c.size(), segments = closed ? m : m - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const PointF a = c[i], b = c[(i + 1) % m], d = unitAlong(a, b);
        // A square end reaches half the pen's width past the end point; a flat one stops at it.
        const double before = !closed && i == 0 && style.cap == StrokeStyle::Cap::Square ? r : 0;
        const double after =
            !closed && i + 1 == segments && style.cap == StrokeStyle::Cap::Square ? r : 0;
        const PointF s{a.x - d.x * before, a.y - d.y * before},
            e{b.x + d.x * after, b.y + d.y * after};
        const double nx = -d.y * r, ny = d.x * r;
        fillPolygons(out,
                     {{PointF{s.x + nx, s.y + ny}, PointF{e.x + nx, e.y + ny},
                       PointF{e.x - nx, e.y - ny}, PointF{s.x - nx, s.y - ny}}},
                     2);
        if (!closed && style.cap == StrokeStyle::Cap::Round) {
            if (i == 0) addDisc(out, a, r);
            if (i + 1 == segments) addDisc(out, b, r);
        }
    }
    // An open line has joins only at its inner points: four points make three segments and joins
    // at 1 and 2. A closed one has a join at every point.
    const std::size_t first = closed ? 0 : 1, end = closed ? m : m - 1;
    for (std::size_t j = first; j < end; ++j) {
        // Adding m before taking 1 away keeps the unsigned index from wrapping when j is 0.
        const PointF prev = c[(j + m - 1) % m], v = c[j], next = c[(j + 1) % m];
        addJoin(out, v, unitAlong(prev, v), unitAlong(v, next), r, style);
    }
}

namespace {

// Span of the ellipse centred (cx, cy) with radii (a, b) on the row whose centre is yc.
bool ellipseRow(double cx, double cy, double a, double b, double yc, double& xa, double& xb) {
    // A flat ellipse covers nothing, and b is a divisor below. On false, xa and xb are left unset,
    // so callers must test the result first.
    if (a <= 0 || b <= 0) return false;
    const double t = (yc - cy) / b;
    if (t * t > 1.0) return false;
    const double h = a * std::sqrt(1.0 - t * t);
    xa = cx - h;
    xb = cx + h;
    return true;
}

// Adds the pixels whose centres lie from xa to xb, both included. The clamp comes before the casts
// so that the values fit an int.
void addCentred(Coverage& out, int y, double xa, double xb) {
    const double x0 = std::clamp(std::ceil(xa - 0.5), -2e9, 2e9);
    const double x1 = std::clamp(std::floor(xb - 0.5) + 1, -2e9, 2e9);
    out.add(y, static_cast<int>(x0), static_cast<int>(x1));
}

}  // namespace

// The corners may come in either order; right and bottom are excluded. A box from 0 to 4 both ways
// gives pixels 1 and 2 on row 0 and pixels 0 to 3 on row 1.
void fillEllipse(Coverage& out, int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double a = (right - left) / 2.0, b = (bottom - top) / 2.0;
    for (int y = out.firstRow(top); y < out.endRow(bottom); ++y) {
        double xa, xb;
        if (ellipseRow(cx, cy, a, b, y + 0.5, xa, xb)) addCentred(out, y, xa, xb);
    }
}

void fillRoundRect(Coverage& out, int left, int top, int right, int bottom, int ew, int eh) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // ew and eh are the full width and height of the corner ellipse, with their signs ignored, and
    // are cut to the box so that opposite corners cannot overlap.
    const double rx = std::min(std::abs(ew), right - left) / 2.0;
    const double ry = std::min(std::abs(eh), bottom - top) / 2.0;
    if (rx <= 0 || ry <= 0) {
        for (int y = out.firstRow(top); y < out.endRow(bottom); ++y) out.add(y, left, right);
        return;
    }
    for (int y = out.firstRow(top); y < out.endRow(bottom); ++y) {
        const double yc = y + 0.5;
        double cy;
        if (yc < top + ry) {
            cy = top + ry;
        } else if (yc > bottom - ry) {
            cy = bottom - ry;
        } else {
            out.add(y, left, right);
            continue;
        }
        double xa, xb;
        if (!ellipseRow(0.0, cy, rx, ry, yc, xa, xb)) continue;
        // The row is found around x 0, then its left half is moved to the left corners' centre and
        // its right half to the right corners'. For a box 20 wide with 8 by 8 corners, row 0 takes
        // pixels 2 to 17.
        addCentred(out, y, left + rx + xa, right - rx + xb);
    }
}

// Both coverages must be normalised: j only moves forward, and each row's inner spans are read
// from left to right. The result takes the limits of outer.
Coverage subtract(const Coverage& outer, const Coverage& inner) {
    Coverage result(outer.limits());
    std::size_t j = 0;
    const auto& in = inner.spans();
    for (const Span& s : outer.spans()) {
        while (j < in.size() && in[j].y < s.y) ++j;
        int x = s.x0;
        // The scan starts again from j for each outer span, as several on one row may meet the
        // same inner spans. Taking [2, 4) and [6, 8) from [0, 10) leaves [0, 2), [4, 6) and [8,
        // 10).
        for (std::size_t k = j; k < in.size() && in[k].y == s.y; ++k) {
            if (in[k].x1 <= x || in[k].x0 >= s.x1) continue;
            result.add(s.y, x, in[k].x0);
            x = std::max(x, in[k].x1);
        }
        result.add(s.y, x, s.x1);
    }
    return result;
}

// Appends points along the curve but not p0, which the caller must already have in the list; this
// lets curves be chained without repeated points. The final point is exactly p3.
void flattenBezier(std::vector<PointF>& out, PointF p0, PointF c1, PointF c2, PointF p3) {
    const double len = std::hypot(c1.x - p0.x, c1.y - p0.y) + std::hypot(c2.x - c1.x, c2.y - c1.y) +
                       std::hypot(p3.x - c2.x, p3.y - c2.y);
    // One step for each two pixels of the control polygon, which is never shorter than the curve:
    // a length of 60 gives 30 steps, 5 gives the minimum of 4 and 3000 the maximum of 512.
    const int steps = std::clamp(static_cast<int>(len / 2.0), 4, 512);
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps, u = 1.0 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back(PointF{a * p0.x + b * c1.x + c * c2.x + d * p3.x,
                             a * p0.y + b * c1.y + c * c2.y + d * p3.y});
    }
}

}  // namespace platform::gdi
