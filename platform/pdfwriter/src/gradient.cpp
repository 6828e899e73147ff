// Gradient fills, laid out on the page (device space) as the drawing library lays them out on
// its devices: over the extents of the filled area as it lies on the page.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "writer.h"

namespace platform::pdfwriter {

namespace {

struct Rgb {
    double r, g, b;
};

Rgb rgbOf(COLORREF c) { return {GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0}; }

// A centre parameter as a fraction of the extent: 0xFFFF reaches the far edge.
double fractionOf(INT parameter) {
    const INT p = std::clamp<INT>(parameter, 0, 0xFFFF);
    return p == 0xFFFF ? 1.0 : p / 65536.0;
}

struct Extents {
    double x1, y1, x2, y2;
};

// Colours spread evenly over [from, to] of a pattern's offsets, in the order given.
void addStops(cairo_pattern_t* pattern, const std::vector<Rgb>& colours, double from, double to) {
    const std::size_t last = colours.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        const double at = from + (to - from) * static_cast<double>(i) / static_cast<double>(last);
        cairo_pattern_add_color_stop_rgb(pattern, at, colours[i].r, colours[i].g, colours[i].b);
    }
}

cairo_pattern_t* linear(const Extents& e, double cx, double cy, int angle,
                        const std::vector<Rgb>& colours) {
    const double a = angle * std::numbers::pi / 180.0;
    // The normal of the line through the centre, on the page (y down): angle 0 runs downwards.
    const double nx = std::sin(a), ny = std::cos(a);
    double low = 0, high = 0;
    for (const double x : {e.x1, e.x2})
        for (const double y : {e.y1, e.y2}) {
            const double t = (x - cx) * nx + (y - cy) * ny;
            low = std::min(low, t);
            high = std::max(high, t);
        }
    if (high - low <= 0) return nullptr;
    cairo_pattern_t* p =
        cairo_pattern_create_linear(cx + nx * low, cy + ny * low, cx + nx * high, cy + ny * high);
    const double centre = -low / (high - low);
    if (low < 0) {
        std::vector<Rgb> reversed(colours.rbegin(), colours.rend());
        addStops(p, reversed, 0, centre);
    }
    if (high > 0) addStops(p, colours, centre, 1);
    return p;
}

cairo_pattern_t* radial(const Extents& e, double cx, double cy, const std::vector<Rgb>& colours) {
    double radius = 0;
    for (const double x : {e.x1, e.x2})
        for (const double y : {e.y1, e.y2}) radius = std::max(radius, std::hypot(x - cx, y - cy));
    if (radius <= 0) return nullptr;
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    addStops(p, colours, 0, 1);
    return p;
}

// Four patches a ring: each side of the extents joined to the centre, ring by ring.
cairo_pattern_t* rectangular(const Extents& e, double cx, double cy,
                             const std::vector<Rgb>& colours) {
    const double corners[4][2] = {{e.x1, e.y1}, {e.x2, e.y1}, {e.x2, e.y2}, {e.x1, e.y2}};
    cairo_pattern_t* p = cairo_pattern_create_mesh();
    const std::size_t rings = colours.size() - 1;
    for (std::size_t ring = 0; ring < rings; ++ring) {
        const double inner = static_cast<double>(ring) / static_cast<double>(rings);
        const double outer = static_cast<double>(ring + 1) / static_cast<double>(rings);
        for (int side = 0; side < 4; ++side) {
            const double* a = corners[side];
            const double* b = corners[(side + 1) % 4];
            auto at = [&](const double* corner, double t, int axis) {
                const double c = axis == 0 ? cx : cy;
                return c + (corner[axis] - c) * t;
            };
            cairo_mesh_pattern_begin_patch(p);
            cairo_mesh_pattern_move_to(p, at(a, inner, 0), at(a, inner, 1));
            cairo_mesh_pattern_line_to(p, at(b, inner, 0), at(b, inner, 1));
            cairo_mesh_pattern_line_to(p, at(b, outer, 0), at(b, outer, 1));
            cairo_mesh_pattern_line_to(p, at(a, outer, 0), at(a, outer, 1));
            const Rgb& in = colours[ring];
            const Rgb& out = colours[ring + 1];
            cairo_mesh_pattern_set_corner_color_rgb(p, 0, in.r, in.g, in.b);
            cairo_mesh_pattern_set_corner_color_rgb(p, 1, in.r, in.g, in.b);
            cairo_mesh_pattern_set_corner_color_rgb(p, 2, out.r, out.g, out.b);
            cairo_mesh_pattern_set_corner_color_rgb(p, 3, out.r, out.g, out.b);
            cairo_mesh_pattern_end_patch(p);
        }
    }
    return p;
}

}  // namespace

HRESULT PdfWriter::fillGradient(const PdfGradient* gradient) {
    if (!gradient) return E_POINTER;
    if (gradient->count == 0 || !gradient->colours) return E_INVALIDARG;
    if (gradient->kind != kGradientLinear && gradient->kind != kGradientRadial &&
        gradient->kind != kGradientRectangular)
        return E_INVALIDARG;
    cairo_t* cr = drawing();
    if (!cr) return E_UNEXPECTED;
    std::vector<Rgb> colours;
    for (WORD i = 0; i < gradient->count; ++i) colours.push_back(rgbOf(gradient->colours[i]));

    // The path is kept in device space, so with the identity matrix its extents and the
    // pattern are those on the page.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    Extents e{};
    cairo_fill_extents(cr, &e.x1, &e.y1, &e.x2, &e.y2);
    const double cx = e.x1 + (e.x2 - e.x1) * fractionOf(gradient->first);
    const double cy = e.y1 + (e.y2 - e.y1) * fractionOf(gradient->second);
    cairo_pattern_t* pattern = nullptr;
    if (colours.size() > 1 && e.x2 > e.x1 && e.y2 > e.y1) {
        if (gradient->kind == kGradientLinear)
            pattern = linear(e, cx, cy, gradient->angle, colours);
        else if (gradient->kind == kGradientRadial)
            pattern = radial(e, cx, cy, colours);
        else
            pattern = rectangular(e, cx, cy, colours);
    }
    if (pattern) {
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
    } else {
        // One colour, or nothing to spread it over.
        cairo_set_source_rgb(cr, colours[0].r, colours[0].g, colours[0].b);
    }
    cairo_fill_preserve(cr);
    cairo_restore(cr);
    return result();
}

}  // namespace platform::pdfwriter
