// GetGlyphOutlineA: a glyph's metrics and its native outline (TrueType contours of lines and
// quadratic B-splines) in 16.16 device units, y up, through the caller's matrix.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "font_object.h"
#include "platform/gdi/gdi.h"

using namespace platform::gdi;

namespace {

// The whole part is signed and the fraction only adds to it, so -0.5 is held as value -1 with
// fract 32768.
double fromFixed(FIXED f) { return f.value + f.fract / 65536.0; }

// Rounds to the nearest 1/65536 and clamps first, because converting an out-of-range double to an
// integer is undefined. The two halves are cut from the two's complement bits: -1.5 becomes
// 0xFFFE8000, so value -2 and fract 0x8000, which fromFixed reads back as -1.5.
FIXED toFixed(double v) {
    const double scaled = std::clamp(std::round(v * 65536.0), -2147483648.0, 2147483647.0);
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled));
    return FIXED{static_cast<WORD>(bits & 0xFFFF),
                 static_cast<SHORT>(static_cast<std::int16_t>(bits >> 16))};
}

struct Transform {
    double m11, m12, m21, m22;  // x' = m11 x + m21 y, y' = m12 x + m22 y
    POINTFX apply(double x, double y) const {
        return POINTFX{toFixed(m11 * x + m21 * y), toFixed(m12 * x + m22 * y)};
    }
};

void put(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// One contour: a header, then runs of lines and of quadratic splines whose last point is on the
// curve, ending back at the start.
void addContour(std::vector<std::uint8_t>& out, const platform::fonts::OutlineContour& c,
                const Transform& t, double xs, double ys) {
    using Tag = platform::fonts::OutlinePoint::Tag;
    const std::size_t n = c.size();
    auto point = [&](double x, double y) { return t.apply(x * xs, y * ys); };
    std::size_t first = 0;
    while (first < n && c[first].tag != Tag::On) ++first;
    double sx, sy;
    // With no on-curve point to start from, the midpoint of the first two controls serves, since a
    // quadratic outline passes through it.
    if (first == n) {
        sx = (c[0].x + c[1].x) / 2;
        sy = (c[0].y + c[1].y) / 2;
        first = 0;
    } else {
        sx = c[first].x;
        sy = c[first].y;
    }
    // Kept as an offset, not a pointer, because later appends may move the vector's storage. The
    // header goes out with a zero size that is filled in last.
    const std::size_t header_at = out.size();
    TTPOLYGONHEADER header{0, TT_POLYGON_TYPE, point(sx, sy)};
    put(out, &header, sizeof header);
    WORD run_type = 0;
    std::vector<POINTFX> run;
    auto flush = [&] {
        if (run.empty()) return;
        const WORD head[2] = {run_type, static_cast<WORD>(run.size())};
        put(out, head, sizeof head);
        put(out, run.data(), run.size() * sizeof(POINTFX));
        run.clear();
    };
    auto add = [&](WORD type, POINTFX p) {
        // A record holds points of one type and counts them in a WORD, so a change of type or
        // 65535 points closes it.
        if (type != run_type || run.size() >= 0xFFFF) flush();
        run_type = type;
        run.push_back(p);
    };
    std::vector<POINTFX> controls;
    // Ends the run at an on-curve point: a line, or a spline through the pending controls.
    auto reach = [&](POINTFX q) {
        if (controls.empty()) {
            add(TT_PRIM_LINE, q);
            return;
        }
        // Only the last point of a spline record is on the curve, so each spline gets a record of
        // its own. Joined to the next one, its end point would be read as a control.
        flush();
        for (const POINTFX& cp : controls) add(TT_PRIM_QSPLINE, cp);
        add(TT_PRIM_QSPLINE, q);
        flush();
        controls.clear();
    };
    for (std::size_t k = 1; k < n; ++k) {
        const auto& p = c[(first + k) % n];
        if (p.tag == Tag::On)
            reach(point(p.x, p.y));
        else
            controls.push_back(point(p.x, p.y));
    }
    // A start between two control points follows the first of them.
    if (c[first].tag != Tag::On) controls.push_back(point(c[first].x, c[first].y));
    // The closing piece is written out even when it is a straight line: a square of four on-curve
    // points gives three lines from the loop and the fourth here.
    reach(point(sx, sy));
    flush();
    // The size covers the header and its records. For that square it is 16 + 4 + 4 * 8 = 52 bytes.
    const auto cb = static_cast<DWORD>(out.size() - header_at);
    std::memcpy(out.data() + header_at, &cb, sizeof cb);
}

}  // namespace

DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       void* buffer, const MAT2* matrix) {
    // Held until return, since the DC and its realised font are used through plain pointers.
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !matrix) return GDI_ERROR;
    RealisedFont* font = realiseSelected(*dc);
    if (!font || (format != GGO_METRICS && format != GGO_NATIVE)) return GDI_ERROR;
    const std::uint32_t glyph = font->glyphOf(ch);
    const auto contours = font->font.outline(glyph);
    const auto box = font->font.glyphBox(glyph);
    if (!contours || !box) return GDI_ERROR;
    // The caller's matrix after the font's own turn by its escapement.
    const double radians = font->angle * 3.14159265358979323846 / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    const double a11 = fromFixed(matrix->eM11), a12 = fromFixed(matrix->eM12);
    const double a21 = fromFixed(matrix->eM21), a22 = fromFixed(matrix->eM22);
    // With an identity matrix and an escapement of 90 degrees, (x, y) goes to (-y, x), a
    // counterclockwise turn with y up.
    const Transform t{a11 * c - a12 * s, a11 * s + a12 * c, a21 * c - a22 * s, a21 * s + a22 * c};

    if (metrics) {
        // Control points count towards the bounds too. A curve stays within the hull of its
        // points, so the box may be larger than the ink but does not cut it.
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool any = false;
        for (const auto& contour : *contours)
            for (const auto& p : contour) {
                const double px = t.m11 * p.x * font->x_scale + t.m21 * p.y * font->y_scale;
                const double py = t.m12 * p.x * font->x_scale + t.m22 * p.y * font->y_scale;
                // The first point seeds the bounds; otherwise the origin would always be inside
                // them.
                if (!any) x0 = x1 = px, y0 = y1 = py;
                x0 = std::min(x0, px), x1 = std::max(x1, px);
                y0 = std::min(y0, py), y1 = std::max(y1, py);
                any = true;
            }
        GLYPHMETRICS gm{};
        // Edges are widened to whole pixels: 0.4 to 5.2 gives 6 - 0 = 6. A glyph with no points,
        // such as a space, reports a 1 by 1 box at the origin.
        gm.gmBlackBoxX = any ? static_cast<UINT>(std::ceil(x1) - std::floor(x0)) : 1;
        gm.gmBlackBoxY = any ? static_cast<UINT>(std::ceil(y1) - std::floor(y0)) : 1;
        gm.gmptGlyphOrigin = POINT{any ? static_cast<LONG>(std::floor(x0)) : 0,
                                   any ? static_cast<LONG>(std::ceil(y1)) : 0};
        // The advance is already in device pixels, so it goes through the matrix without x_scale.
        // At 90 degrees an advance of 10 becomes an increment of (0, 10).
        const double advance = font->width(ch);
        gm.gmCellIncX = static_cast<SHORT>(std::lround(t.m11 * advance));
        gm.gmCellIncY = static_cast<SHORT>(std::lround(t.m12 * advance));
        *metrics = gm;
    }
    if (format == GGO_METRICS) return 0;
    std::vector<std::uint8_t> bytes;
    for (const auto& contour : *contours)
        addContour(bytes, contour, t, font->x_scale, font->y_scale);
    // Without a buffer the call returns the size needed, so a caller can ask first and allocate
    // after.
    if (!buffer || size == 0) return static_cast<DWORD>(bytes.size());
    // A short buffer is left untouched, though the metrics have been filled by now.
    if (size < bytes.size()) return GDI_ERROR;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return static_cast<DWORD>(bytes.size());
}
