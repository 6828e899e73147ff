#pragma once
// Scan conversion with GDI's conventions, in device pixels. A shape becomes a Coverage: a set of
// row spans [x0, x1), merged so that every pixel is painted once whatever the raster operation.
// Pixels are sampled at their centres, so a polygon with integer corners leaves out its right
// and bottom edges, as GDI fills do.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "region.h"

namespace platform::gdi {

struct PointF {
    double x;
    double y;
};

// A device coordinate computed in double, as an int: far-away points (a metafile's 3e9, a world
// transform's overflow) stay far away instead of wrapping, and NaN counts as 0.
inline int deviceInt(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2e9, 2e9));
}

// A coordinate rounded half away from zero, kept within ±1e9; NaN counts as 0.
inline int roundHalfAway(double v) {
    if (!(v == v)) return 0;
    v = std::clamp(v, -1e9, 1e9);
    return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

struct Span {
    int y;
    int x0;
    int x1;  // exclusive
};

// The area scan conversion works in: the target surface when there is one, else the range of
// coordinates regions are kept to. Rows and spans outside it are never produced, so figures with
// huge coordinates cost no more than the area they can touch.
struct Limits {
    int left = -kRegionLimit;
    int top = -kRegionLimit;
    int right = kRegionLimit;
    int bottom = kRegionLimit;
    static constexpr int kRegionLimit = 1 << 15;
};

// The part of the segment from `a` to `b` within `limits` widened by `margin`, as parameters
// along it (0 at `a`, 1 at `b`); false when it lies wholly outside.
bool segmentWithin(const Limits& limits, double margin, PointF a, PointF b, double& t0, double& t1);

class Coverage {
public:
    Coverage() = default;
    explicit Coverage(Limits limits) : m_limits(limits) {}
    const Limits& limits() const { return m_limits; }
    int firstRow(int top) const { return std::max(top, m_limits.top); }
    int endRow(int bottom) const { return std::min(bottom, m_limits.bottom); }
    void add(int y, int x0, int x1) {
        if (y < m_limits.top || y >= m_limits.bottom) return;
        x0 = std::max(x0, m_limits.left);
        x1 = std::min(x1, m_limits.right);
        if (x1 > x0) m_spans.push_back(Span{y, x0, x1});
    }
    void addAll(const Coverage& other);
    // Sorts and merges overlapping and touching spans.
    void normalise();
    const std::vector<Span>& spans() const { return m_spans; }
    bool empty() const { return m_spans.empty(); }
    std::vector<pixman_box32_t> boxes() const;  // one box a span, after normalise()

private:
    Limits m_limits;
    std::vector<Span> m_spans;
};

// Polygons (each implicitly closed) filled with ALTERNATE or WINDING.
void fillPolygons(Coverage& out, const std::vector<std::vector<PointF>>& polygons, int fill_mode);

// A line from p0 towards p1; the last pixel is left out for thin pens. A pen wider than one
// pixel is a round brush swept along the line, ends included.
void strokeLine(Coverage& out, int x0, int y0, int x1, int y1, int width, bool include_last);

// How a wide pen ends an open figure and joins its segments. A mitre longer than
// `miter_limit` times half the pen's width is bevelled instead.
struct StrokeStyle {
    enum class Cap { Round, Square, Flat };
    enum class Join { Round, Bevel, Miter };
    Cap cap = Cap::Round;
    Join join = Join::Round;
    double miter_limit = 10;
};

// The points of a polyline (or, closed, a polygon outline) stroked segment by segment. A pen
// wider than one pixel ends and joins its segments as `style` says; round ends and joins are
// strokeLine's.
void strokePolyline(Coverage& out, const std::vector<PointF>& points, bool closed, int width,
                    const StrokeStyle& style = {});

// The ellipse inscribed in [left, right) × [top, bottom).
void fillEllipse(Coverage& out, int left, int top, int right, int bottom);
// The rectangle [left, right) × [top, bottom) with corners rounded by ellipses of the given size.
void fillRoundRect(Coverage& out, int left, int top, int right, int bottom, int ew, int eh);

// outer minus inner, row by row.
Coverage subtract(const Coverage& outer, const Coverage& inner);

// Flattens a cubic Bézier from p0 with controls c1, c2 to p3, appending points after p0.
void flattenBezier(std::vector<PointF>& out, PointF p0, PointF c1, PointF c2, PointF p3);

}  // namespace platform::gdi
