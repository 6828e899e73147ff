// The enhanced-metafile player's figures: lines, polygons, boxes, arcs and regions, through the
// picture's world transform.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "emf_player.h"

namespace platform::gdi::emf_play {

void Player::poly(DWORD type, const std::vector<POINT>& points) {
    if (points.empty()) return;
    const auto p = mapped(points);
    const auto n = static_cast<int>(p.size());
    switch (type) {
        case EMR_POLYGON:
        case EMR_POLYGON16:
            Polygon(m_hdc, p.data(), n);
            break;
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
            Polyline(m_hdc, p.data(), n);
            break;
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
            PolyBezier(m_hdc, p.data(), static_cast<DWORD>(n));
            break;
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16:
            PolyBezierTo(m_hdc, p.data(), static_cast<DWORD>(n));
            break;
        default:  // the line-to records
            PolylineTo(m_hdc, p.data(), static_cast<DWORD>(n));
            break;
    }
}

// The poly-polygon and poly-polyline records, of 32-bit (`wide`) or 16-bit points: bounds, the
// number of figures, the number of points, each figure's count, then the points.
bool Player::polyPoly(const Record& r, bool wide) {
    const std::uint32_t figures = r.u32(24), total = r.u32(28);
    if (r.bad() || figures > (1u << 16) || !r.bytes(32, 4 * figures)) return false;
    std::vector<INT> counts;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < figures; ++i) {
        counts.push_back(static_cast<INT>(r.u32(32 + 4 * i)));
        sum += static_cast<std::uint32_t>(counts.back());
    }
    if (sum != total) return false;
    const std::uint32_t first = 32 + 4 * figures;
    const auto raw = wide ? r.points(first / 4 - 2, total) : points16(r, first, total);
    if (r.bad() || raw.size() != total) return false;
    const auto p = mapped(raw);
    const DWORD type = r.type();
    if (type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16) {
        PolyPolygon(m_hdc, p.data(), counts.data(), static_cast<int>(figures));
        return true;
    }
    std::size_t at = 0;
    for (const INT count : counts) {
        Polyline(m_hdc, p.data() + at, count);
        at += static_cast<std::size_t>(count);
    }
    return true;
}

// An outline of world coordinates, closed (filled with the brush) or open, as one figure: on its
// own, or into the picture's path when one is open.
void Player::figure(const std::vector<PointF>& outline, bool closed) {
    const auto p = mapped(outline);
    if (p.size() < 2) return;
    if (closed)
        Polygon(m_hdc, p.data(), static_cast<int>(p.size()));
    else
        Polyline(m_hdc, p.data(), static_cast<int>(p.size()));
}

// Rectangles, ellipses and rounded rectangles: their boxes through an upright world transform,
// outlines through a turned one.
bool Player::box(const Record& r) {
    const BoxF b{double(r.arg(0)), double(r.arg(1)), double(r.arg(2)), double(r.arg(3))};
    const DWORD type = r.type();
    const int cw = type == EMR_ROUNDRECT ? r.arg(4) : 0, ch = type == EMR_ROUNDRECT ? r.arg(5) : 0;
    if (r.bad()) return false;
    if (!world().turned()) {
        const POINT a = at(b.left, b.top), z = at(b.right, b.bottom);
        if (type == EMR_RECTANGLE) return Rectangle(m_hdc, a.x, a.y, z.x, z.y) != 0;
        if (type == EMR_ELLIPSE) return Ellipse(m_hdc, a.x, a.y, z.x, z.y) != 0;
        const auto corner = [](double v, double k) {
            return static_cast<int>(std::clamp(std::round(std::fabs(v * k)), 0.0, double(1 << 30)));
        };
        return RoundRect(m_hdc, a.x, a.y, z.x, z.y, corner(cw, world().m11),
                         corner(ch, world().m22)) != 0;
    }
    if (type == EMR_RECTANGLE)
        figure({{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}}, true);
    else if (type == EMR_ELLIPSE)
        figure(arcOutline(b, {b.right, (b.top + b.bottom) / 2}, {b.right, (b.top + b.bottom) / 2},
                          false),
               true);
    else
        figure(roundedOutline(b, cw, ch), true);
    return true;
}

bool Player::arc(const Record& r) {
    const BoxF b{double(r.arg(0)), double(r.arg(1)), double(r.arg(2)), double(r.arg(3))};
    const PointF from{double(r.arg(4)), double(r.arg(5))}, to{double(r.arg(6)), double(r.arg(7))};
    if (r.bad()) return false;
    const DWORD type = r.type();
    if (!world().turned()) {
        auto* call = type == EMR_ARC ? Arc : type == EMR_CHORD ? Chord : Pie;
        const POINT a = at(b.left, b.top), z = at(b.right, b.bottom);
        POINT s = at(from.x, from.y), e = at(to.x, to.y);
        // The DC's arcs run counter-clockwise; a mirror turns the sense, as a clockwise arc
        // runs the other way: the same arc runs counter-clockwise from the end to the start.
        if ((world().determinant() < 0) != m_fit.clockwise()) std::swap(s, e);
        return call(m_hdc, a.x, a.y, z.x, z.y, s.x, s.y, e.x, e.y) != 0;
    }
    std::vector<PointF> outline = arcOutline(b, from, to, m_fit.clockwise());
    if (type == EMR_PIE) outline.push_back({(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    figure(outline, type != EMR_ARC);
    return true;
}

// EMR_ARCTO: a line from the current position to the arc's start, the arc, and the current
// position at its end.
bool Player::arcTo(const Record& r) {
    const BoxF b{double(r.arg(0)), double(r.arg(1)), double(r.arg(2)), double(r.arg(3))};
    const PointF from{double(r.arg(4)), double(r.arg(5))}, to{double(r.arg(6)), double(r.arg(7))};
    if (r.bad()) return false;
    const auto p = mapped(arcOutline(b, from, to, m_fit.clockwise()));
    PolylineTo(m_hdc, p.data(), static_cast<DWORD>(p.size()));
    return true;
}

// EMR_ANGLEARC: a centre, a radius, and a start and sweep in degrees (counter-clockwise where
// positive, whatever the arc direction), drawn as ArcTo draws.
bool Player::angleArc(const Record& r) {
    const double x = r.arg(0), y = r.arg(1), radius = r.u32(16);
    const double start = floatAt(r, 20), sweep = floatAt(r, 24);
    if (r.bad() || !std::isfinite(start) || !std::isfinite(sweep) || radius > (1u << 30))
        return false;
    // A sweep past a whole turn only goes round again.
    const double turns = std::clamp(sweep, -360.0, 360.0);
    const int steps = std::max(2, static_cast<int>(std::ceil(std::fabs(turns) / 360 * 192)));
    std::vector<PointF> points;
    for (int i = 0; i <= steps; ++i) {
        const double a = (start + turns * i / steps) * M_PI / 180;
        points.push_back({x + radius * std::cos(a), y - radius * std::sin(a)});
    }
    const auto p = mapped(points);
    PolylineTo(m_hdc, p.data(), static_cast<DWORD>(p.size()));
    return true;
}

// EMR_POLYDRAW and EMR_POLYDRAW16: bounds, a count, the points, then a type byte for each:
// move to, line to, or the first of three bezier points, each of which may close its figure.
bool Player::polyDraw(const Record& r, bool wide) {
    constexpr std::uint8_t kClose = 1, kLineTo = 2, kBezierTo = 4, kMoveTo = 6;
    const std::uint32_t n = r.u32(24);
    const auto raw = wide ? r.points(5, n) : points16(r, 28, n);
    const std::uint8_t* types =
        r.bad() || raw.size() != n ? nullptr : r.bytes(28 + (wide ? 8 : 4) * n, n);
    if (!types) return false;
    const auto p = mapped(raw);
    POINT start{};
    GetCurrentPositionEx(m_hdc, &start);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t kind = types[i] & ~kClose;
        if (kind == kMoveTo) {
            MoveToEx(m_hdc, p[i].x, p[i].y, nullptr);
            start = p[i];
        } else if (kind == kLineTo) {
            LineTo(m_hdc, p[i].x, p[i].y);
        } else if (kind == kBezierTo && i + 2 < n) {
            PolyBezierTo(m_hdc, p.data() + i, 3);
            i += 2;
        } else {
            return false;
        }
        if ((types[i] & kClose) == 0) continue;
        if (m_in_path)
            CloseFigure(m_hdc);
        else
            LineTo(m_hdc, start.x, start.y);
    }
    return true;
}

// Clip rectangles are in the picture's coordinates: a turned one clips to its outline, through a
// path when none of the picture's own is open.
bool Player::clipRect(const Record& r) {
    const double left = r.arg(0), top = r.arg(1), right = r.arg(2), bottom = r.arg(3);
    if (r.bad()) return false;
    const bool exclude = r.type() == EMR_EXCLUDECLIPRECT;
    if (!world().turned()) {
        const POINT a = at(left, top), z = at(right, bottom);
        const int l = std::min(a.x, z.x), t = std::min(a.y, z.y), rr = std::max(a.x, z.x),
                  b = std::max(a.y, z.y);
        return (exclude ? ExcludeClipRect : IntersectClipRect)(m_hdc, l, t, rr, b) != RGN_ERROR;
    }
    if (m_in_path) {
        m_left_out.part(r.type(), "a turned clip rectangle inside an open path is left out");
        return true;
    }
    const auto p =
        mapped(std::vector<PointF>{{left, top}, {right, top}, {right, bottom}, {left, bottom}});
    BeginPath(m_hdc);
    Polygon(m_hdc, p.data(), 4);
    EndPath(m_hdc);
    SelectClipPath(m_hdc, exclude ? RGN_DIFF : RGN_AND);
    return true;
}

bool Player::clipRegion(const Record& r) {
    const std::uint32_t cb = static_cast<std::uint32_t>(r.arg(0));
    const int mode = r.arg(1);
    if (cb == 0) return ExtSelectClipRgn(m_hdc, nullptr, mode) != RGN_ERROR;
    const std::uint32_t count = r.u32(16 + 8);
    if (r.bad() || !r.bytes(16 + static_cast<std::uint32_t>(kRgnDataHeader), count * 16) ||
        count > (1u << 24))
        return false;
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 16 + kRgnDataHeader + 16 * i;
        const RECT d = m_fit.deviceBox(r.i32(at), r.i32(at + 4), r.i32(at + 8), r.i32(at + 12));
        HRGN box = CreateRectRgn(d.left, d.top, d.right, d.bottom);
        CombineRgn(region, region, box, RGN_OR);
        DeleteObject(box);
    }
    ExtSelectClipRgn(m_hdc, region, mode);
    DeleteObject(region);
    return true;
}

// EMR_FILLRGN (bounds, region size, brush index, region) and EMR_PAINTRGN (bounds, region size,
// region): the region's rectangles in the picture's coordinates, each through the world
// transform, filled with the record's brush or the selected one.
bool Player::paintRegion(const Record& r) {
    const bool fill = r.type() == EMR_FILLRGN;
    const std::uint32_t data = fill ? 32 : 28;
    const std::uint32_t count = r.u32(data + 8);
    HGDIOBJ brush = fill ? object(r.u32(28)) : GetCurrentObject(m_hdc, OBJ_BRUSH);
    if (r.bad() || count > (1u << 20) ||
        !r.bytes(data + static_cast<std::uint32_t>(kRgnDataHeader), count * 16) || !brush)
        return false;
    std::vector<POINT> corners;
    std::vector<INT> counts;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = data + kRgnDataHeader + 16 * i;
        const double l = r.i32(at), t = r.i32(at + 4), rr = r.i32(at + 8), b = r.i32(at + 12);
        for (const POINT& p : mapped(std::vector<PointF>{{l, t}, {rr, t}, {rr, b}, {l, b}}))
            corners.push_back(p);
        counts.push_back(4);
    }
    if (count == 0) return true;
    HRGN region =
        CreatePolyPolygonRgn(corners.data(), counts.data(), static_cast<int>(count), WINDING);
    if (!region) return false;
    FillRgn(m_hdc, region, static_cast<HBRUSH>(brush));
    DeleteObject(region);
    return true;
}

}  // namespace platform::gdi::emf_play
