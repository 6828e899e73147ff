#include "raster.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {

void Coverage::addAll(const Coverage& other) {
    m_spans.insert(m_spans.end(), other.m_spans.begin(), other.m_spans.end());
}

void Coverage::normalise() {
    std::sort(m_spans.begin(), m_spans.end(), [](const Span& a, const Span& b) {
        return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
    });
    std::vector<Span> merged;
    merged.reserve(m_spans.size());
    for (const Span& s : m_spans) {
        if (!merged.empty() && merged.back().y == s.y && s.x0 <= merged.back().x1) {
            merged.back().x1 = std::max(merged.back().x1, s.x1);
        } else {
            merged.push_back(s);
        }
    }
    m_spans = std::move(merged);
}

std::vector<pixman_box32_t> Coverage::boxes() const {
    std::vector<pixman_box32_t> out;
    out.reserve(m_spans.size());
    for (const Span& s : m_spans) out.push_back(pixman_box32_t{s.x0, s.y, s.x1, s.y + 1});
    return out;
}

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
            if (a.y == b.y) continue;
            edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
            ymin = std::min({ymin, a.y, b.y});
            ymax = std::max({ymax, a.y, b.y});
        }
    }
    if (edges.empty()) return;
    const int row0 = static_cast<int>(std::ceil(ymin - 0.5));
    const int row1 = static_cast<int>(std::ceil(ymax - 0.5));
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<Crossing> xs;
    for (int y = row0; y < row1; ++y) {
        const double yc = y + 0.5;
        xs.clear();
        for (const Edge& e : edges) {
            if (yc < e.y0 || yc >= e.y1) continue;
            const double t = (yc - e.y0) / (e.y1 - e.y0);
            xs.push_back(Crossing{e.x0 + t * (e.x1 - e.x0), e.dir});
        }
        std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int winding = 0;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            winding += xs[i].dir;
            const bool inside = fill_mode == 2 ? winding != 0 : (i % 2) == 0;
            if (!inside) continue;
            const int x0 = static_cast<int>(std::ceil(xs[i].x - 0.5));
            const int x1 = static_cast<int>(std::ceil(xs[i + 1].x - 0.5));
            out.add(y, x0, x1);
        }
    }
}

namespace {

void stamp(Coverage& out, int px, int py, int width) {
    if (width <= 1) {
        out.add(py, px, px + 1);
        return;
    }
    const double r = width / 2.0;
    const double cx = px + ((width & 1) ? 0.5 : 0.0);
    const double cy = py + ((width & 1) ? 0.5 : 0.0);
    const int reach = width / 2 + 1;
    for (int dy = -reach; dy <= reach; ++dy) {
        const int y = py + dy;
        const double ddy = y + 0.5 - cy;
        if (ddy * ddy > r * r) continue;
        const double half = std::sqrt(r * r - ddy * ddy);
        const int x0 = static_cast<int>(std::ceil(cx - half - 0.5));
        const int x1 = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
        out.add(y, x0, x1);
    }
}

}  // namespace

void strokeLine(Coverage& out, int x0, int y0, int x1, int y1, int width, bool include_last) {
    const bool last = include_last || width > 1;
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    for (;;) {
        const bool at_end = x == x1 && y == y1;
        if (at_end && !last) break;
        stamp(out, x, y, width);
        if (at_end) break;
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

namespace {
int roundHalfAway(double v) { return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }
}  // namespace

void strokePolyline(Coverage& out, const std::vector<PointF>& points, bool closed, int width) {
    const std::size_t n = points.size();
    if (n < 2) return;
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const PointF a = points[i], b = points[(i + 1) % n];
        strokeLine(out, roundHalfAway(a.x), roundHalfAway(a.y), roundHalfAway(b.x),
                   roundHalfAway(b.y), width, false);
    }
}

namespace {

// Span of the ellipse centred (cx, cy) with radii (a, b) on the row whose centre is yc.
bool ellipseRow(double cx, double cy, double a, double b, double yc, double& xa, double& xb) {
    if (a <= 0 || b <= 0) return false;
    const double t = (yc - cy) / b;
    if (t * t > 1.0) return false;
    const double h = a * std::sqrt(1.0 - t * t);
    xa = cx - h;
    xb = cx + h;
    return true;
}

void addCentred(Coverage& out, int y, double xa, double xb) {
    const int x0 = static_cast<int>(std::ceil(xa - 0.5));
    const int x1 = static_cast<int>(std::floor(xb - 0.5)) + 1;
    out.add(y, x0, x1);
}

}  // namespace

void fillEllipse(Coverage& out, int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double a = (right - left) / 2.0, b = (bottom - top) / 2.0;
    for (int y = top; y < bottom; ++y) {
        double xa, xb;
        if (ellipseRow(cx, cy, a, b, y + 0.5, xa, xb)) addCentred(out, y, xa, xb);
    }
}

void fillRoundRect(Coverage& out, int left, int top, int right, int bottom, int ew, int eh) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const double rx = std::min(std::abs(ew), right - left) / 2.0;
    const double ry = std::min(std::abs(eh), bottom - top) / 2.0;
    if (rx <= 0 || ry <= 0) {
        for (int y = top; y < bottom; ++y) out.add(y, left, right);
        return;
    }
    for (int y = top; y < bottom; ++y) {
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
        addCentred(out, y, left + rx + xa, right - rx + xb);
    }
}

Coverage subtract(const Coverage& outer, const Coverage& inner) {
    Coverage result;
    std::size_t j = 0;
    const auto& in = inner.spans();
    for (const Span& s : outer.spans()) {
        while (j < in.size() && in[j].y < s.y) ++j;
        int x = s.x0;
        for (std::size_t k = j; k < in.size() && in[k].y == s.y; ++k) {
            if (in[k].x1 <= x || in[k].x0 >= s.x1) continue;
            result.add(s.y, x, in[k].x0);
            x = std::max(x, in[k].x1);
        }
        result.add(s.y, x, s.x1);
    }
    return result;
}

void flattenBezier(std::vector<PointF>& out, PointF p0, PointF c1, PointF c2, PointF p3) {
    const double len = std::hypot(c1.x - p0.x, c1.y - p0.y) + std::hypot(c2.x - c1.x, c2.y - c1.y) +
                       std::hypot(p3.x - c2.x, p3.y - c2.y);
    const int steps = std::clamp(static_cast<int>(len / 2.0), 4, 512);
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps, u = 1.0 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back(PointF{a * p0.x + b * c1.x + c * c2.x + d * p3.x,
                             a * p0.y + b * c1.y + c * c2.y + d * p3.y});
    }
}

}  // namespace platform::gdi
