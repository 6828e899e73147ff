// GradientFill and AlphaBlend.
#include "platform/gdi/blend.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "paint.h"
#include "region.h"
#include "state.h"

using namespace platform::gdi;

namespace {

// Paints colour gradients and alpha blends straight into a DC's surface, under the registry lock
// and within the clip. GradientFill resolves the vertices of each mesh element and passes them to
// fillRect, which writes whole runs of pixels, or to fillTriangle, which tests pixels one by one.
// AlphaBlend leaves unscaled 32-bit work to pixman and otherwise samples, scales and mixes pixel
// by pixel through readPixel and writePixel. Between these steps a colour travels as four values
// of 0 to 255 held in wide integers, so that sums can pass 255 before they are clamped.
struct Rgba {
    std::uint32_t r, g, b, a;
};

// The surface bounds are tested before the clip, since a clip region may reach beyond the surface.
// A DC without a clip lets every pixel on the surface through.
bool visible(const Dc& dc, const Surface& s, int x, int y) {
    if (x < 0 || y < 0 || x >= s.width() || y >= s.height()) return false;
    return !dc.state.clip || dc.state.clip->contains(x, y);
}

// 32-bit pixels are read and written whole here: their fourth byte is the alpha that blending
// keeps, which the raster operations leave at 0.
Rgba readPixel(const Dc& dc, const Surface& s, int x, int y) {
    if (s.bitsPerPixel() == 32) {
        const std::uint8_t* p = s.row(y) + 4 * static_cast<std::size_t>(x);
        // The bytes lie in memory as blue, green, red, alpha, so they are picked in reverse order.
        return {p[2], p[1], p[0], p[3]};
    }
    // Shallower pixels store no alpha and therefore count as fully opaque.
    const COLORREF c = dc.physicalToColour(s.get(x, y));
    return {GetRValue(c), GetGValue(c), GetBValue(c), 0xFF};
}

void writePixel(const Dc& dc, Surface& s, int x, int y, const Rgba& p) {
    if (s.bitsPerPixel() == 32) {
        std::uint8_t* out = s.row(y) + 4 * static_cast<std::size_t>(x);
        out[0] = static_cast<std::uint8_t>(p.b);
        out[1] = static_cast<std::uint8_t>(p.g);
        out[2] = static_cast<std::uint8_t>(p.r);
        out[3] = static_cast<std::uint8_t>(p.a);
        return;
    }
    // At other depths alpha is dropped and the colour is turned into the pixel value the DC uses
    // for it.
    s.set(x, y,
          dc.physical(RGB(static_cast<BYTE>(p.r), static_cast<BYTE>(p.g), static_cast<BYTE>(p.b))));
}

// A gradient channel (16 bits) to its byte: the high byte, as the 16-bit colours mean it.
std::uint32_t channelByte(double value16) {
    // Clamping comes before the cast because rounding in the interpolation can leave a value
    // slightly outside the range, and converting a negative double to unsigned is undefined.
    // 0xFF00 gives 255 and 0x8000 gives 128.
    return static_cast<std::uint32_t>(std::clamp(value16, 0.0, 65535.0)) >> 8;
}

// Position t runs from 0 at a to 1 at b. Subtracting as doubles lets a channel fall as well as
// rise: from 0 to 0xFF00 at t = 0.5 gives 32640, which is byte 127.
Rgba mix(const TRIVERTEX& a, const TRIVERTEX& b, double t) {
    const auto at = [&](COLOR16 from, COLOR16 to) {
        return channelByte(from + (static_cast<double>(to) - from) * t);
    };
    return {at(a.Red, b.Red), at(a.Green, b.Green), at(a.Blue, b.Blue), at(a.Alpha, b.Alpha)};
}

// The pixel value a gradient colour takes on the surface.
std::uint32_t valueOf(const Dc& dc, const Surface& s, const Rgba& p) {
    // On a little-endian machine this packing lands in memory as blue, green, red, alpha, the
    // layout writePixel produces, which is what lets putSpan copy the values as raw bytes.
    if (s.bitsPerPixel() == 32) return (p.a << 24) | (p.r << 16) | (p.g << 8) | p.b;
    return dc.physical(RGB(static_cast<BYTE>(p.r), static_cast<BYTE>(p.g), static_cast<BYTE>(p.b)));
}

// Whole pixel values written over [a, b) of row y: 32-bit pixels keep the gradient's alpha.
void putSpan(Surface& s, int y, int a, int b, const std::uint32_t* values) {
    if (s.bitsPerPixel() == 32) {
        std::memcpy(s.row(y) + 4 * static_cast<std::size_t>(a), values,
                    4 * static_cast<std::size_t>(b - a));
        return;
    }
    // The array starts at pixel a, not at column 0, so the index is taken relative to a.
    for (int x = a; x < b; ++x) s.set(x, y, values[x - a]);
}

void fillRect(const Dc& dc, Surface& s, TRIVERTEX first, TRIVERTEX second, bool horizontal) {
    // The vertices arrive by value, so their logical positions can be overwritten with device ones
    // while the colours stay attached.
    const POINT p1 = dc.toDevice(first.x, first.y), p2 = dc.toDevice(second.x, second.y);
    first.x = p1.x;
    first.y = p1.y;
    second.x = p2.x;
    second.y = p2.y;
    // The colours follow their corners: a rectangle given right to left runs the other way.
    if ((horizontal ? second.x < first.x : second.y < first.y)) std::swap(first, second);
    // Only the painted area is cut to the surface. The gradient below still measures from the
    // uncut start and span, so a rectangle partly off the surface shows the correct part of its
    // colours.
    const int left = std::max(0, static_cast<int>(std::min(first.x, second.x)));
    const int right = std::min(s.width(), static_cast<int>(std::max(first.x, second.x)));
    const int top = std::max(0, static_cast<int>(std::min(first.y, second.y)));
    const int bottom = std::min(s.height(), static_cast<int>(std::max(first.y, second.y)));
    const double start = horizontal ? first.x : first.y;
    const double span = horizontal ? second.x - first.x : second.y - first.y;
    // An empty span has to stop here, because colourAt divides by it.
    if (span <= 0 || left >= right || top >= bottom) return;
    // The colour changes along one axis only: one row of values serves every row, or one value
    // a whole row.
    const auto colourAt = [&](int along) {
        // Colour is sampled at the pixel's centre. Over 4 pixels starting at 0, t is 0.125, 0.375,
        // 0.625 and 0.875, so red going from 0 to 0xFF00 yields 31, 95, 159 and 223.
        return valueOf(dc, s, mix(first, second, (along + 0.5 - start) / span));
    };
    std::vector<std::uint32_t> values(static_cast<std::size_t>(right - left));
    if (horizontal)
        for (int x = left; x < right; ++x) values[static_cast<std::size_t>(x - left)] = colourAt(x);
    const ClipView clip(dc);
    for (int y = top; y < bottom; ++y) {
        // In a vertical gradient the whole row shares one colour, so the buffer is refilled for
        // each row; a horizontal one reuses the values computed before the loop.
        if (!horizontal) std::fill(values.begin(), values.end(), colourAt(y));
        // Clipping may split a row into several runs, and offsetting by a - left keeps each run on
        // the colours of its own columns.
        clip.each(y, left, right, [&](int a, int b) { putSpan(s, y, a, b, &values[a - left]); });
    }
}

void fillTriangle(const Dc& dc, Surface& s, const std::array<TRIVERTEX, 3>& corners) {
    std::array<PointF, 3> p{};
    for (int i = 0; i < 3; ++i) p[i] = dc.toDeviceF(corners[i].x, corners[i].y);
    // This is twice the triangle's area, with a sign that depends on the order of the corners.
    const double area =
        (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    // Corners on one line enclose nothing, and the weights below would divide by zero.
    if (area == 0) return;
    const auto [min_x, max_x] = std::minmax({p[0].x, p[1].x, p[2].x});
    const auto [min_y, max_y] = std::minmax({p[0].y, p[1].y, p[2].y});
    // The bounding box is rounded outwards and then cut to the surface, so no partly covered pixel
    // is left out before the exact test.
    const int left = std::max(0, deviceInt(std::floor(min_x)));
    const int right = std::min(s.width(), deviceInt(std::ceil(max_x)));
    const int top = std::max(0, deviceInt(std::floor(min_y)));
    const int bottom = std::min(s.height(), deviceInt(std::ceil(max_y)));
    // Gives twice the signed area of the triangle formed by a, b and the point, so its sign tells
    // on which side of the edge the point lies.
    const auto edge = [](PointF a, PointF b, double x, double y) {
        return (b.x - a.x) * (y - a.y) - (x - a.x) * (b.y - a.y);
    };
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Each weight is the share of the area opposite its corner; dividing by the signed
            // area makes them positive inside for either corner order, and they add up to 1. For
            // corners (0,0), (4,0) and (0,4) the area value is 16, and pixel (0,0), sampled at
            // (0.5,0.5), gets 12/16, 2/16 and 2/16.
            const double w0 = edge(p[1], p[2], cx, cy) / area;
            const double w1 = edge(p[2], p[0], cx, cy) / area;
            const double w2 = edge(p[0], p[1], cx, cy) / area;
            // A weight of exactly 0 counts as inside, so a pixel centre on an edge shared by two
            // triangles is painted by both and the later one stays.
            if (w0 < 0 || w1 < 0 || w2 < 0 || !visible(dc, s, x, y)) continue;
            // The pointer to member lets one lambda interpolate whichever channel it is given,
            // with the same three weights.
            const auto at = [&](COLOR16 TRIVERTEX::*channel) {
                return channelByte(w0 * (corners[0].*channel) + w1 * (corners[1].*channel) +
                                   w2 * (corners[2].*channel));
            };
            writePixel(dc, s, x, y,
                       {at(&TRIVERTEX::Red), at(&TRIVERTEX::Green), at(&TRIVERTEX::Blue),
                        at(&TRIVERTEX::Alpha)});
        }
    }
}

// An unstretched blend of 32-bit pixels: pixman's OVER of the source (its alpha, or opaque)
// through the constant alpha, within the clip.
void overWithPixman(Dc& dc, Surface& d, Surface& s, POINT d0, POINT s0, int w, int h,
                    bool per_pixel, std::uint32_t constant) {
    pixman_image_t* target = pixmanImage(d, PIXMAN_a8r8g8b8);
    // The x8 format makes pixman ignore the fourth byte and treat the source as opaque, which is
    // needed when the caller did not ask for per-pixel alpha.
    pixman_image_t* source = pixmanImage(s, per_pixel ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8);
    pixman_image_t* mask = nullptr;
    if (constant != 255) {
        // pixman takes 16-bit channels, and the factor 257 maps 0 to 255 exactly onto 0 to 65535:
        // 128 becomes 32896. At 255 the mask would change nothing, so none is made.
        const pixman_color_t alpha{0, 0, 0, static_cast<std::uint16_t>(constant * 257)};
        mask = pixman_image_create_solid_fill(&alpha);
    }
    // Compositing runs only when each needed image exists. A missing mask is an error only if the
    // constant called for one.
    if (target && source && (mask || constant == 255)) {
        if (dc.state.clip) pixman_image_set_clip_region32(target, dc.state.clip->raw());
        pixman_image_composite32(PIXMAN_OP_OVER, source, mask, target, s0.x, s0.y, 0, 0, d0.x, d0.y,
                                 w, h);
    }
    // The references taken here are dropped on both paths, including when just some of the images
    // could be created.
    for (pixman_image_t* image : {target, source, mask})
        if (image) pixman_image_unref(image);
}

}  // namespace

BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG vertex_count, const void* mesh,
                  ULONG mesh_count, ULONG mode) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    // Null arrays are accepted only with a count of 0, and a mode above the triangle one is
    // refused, so the loop needs to tell just rectangles from triangles.
    if (!dc || (vertex_count > 0 && !vertices) || (mesh_count > 0 && !mesh) ||
        mode > GRADIENT_FILL_TRIANGLE)
        return FALSE;
    note(*dc, "GradientFill", static_cast<int>(vertex_count), static_cast<int>(mesh_count),
         static_cast<int>(mode));
    Surface* s = dc->surface();
    if (!s || dc->recorder) return FALSE;  // metafiles do not keep gradients
    // Mesh indices come from the caller, so each one is checked against the vertex count before it
    // is used.
    const auto vertex = [&](ULONG index, TRIVERTEX* out) {
        if (index >= vertex_count) return false;
        *out = vertices[index];
        return true;
    };
    for (ULONG i = 0; i < mesh_count; ++i) {
        if (mode == GRADIENT_FILL_TRIANGLE) {
            const auto& t = static_cast<const GRADIENT_TRIANGLE*>(mesh)[i];
            std::array<TRIVERTEX, 3> corners{};
            // A bad index ends the call with FALSE, but elements painted earlier in the loop
            // remain on the surface.
            if (!vertex(t.Vertex1, &corners[0]) || !vertex(t.Vertex2, &corners[1]) ||
                !vertex(t.Vertex3, &corners[2]))
                return FALSE;
            fillTriangle(*dc, *s, corners);
        } else {
            const auto& r = static_cast<const GRADIENT_RECT*>(mesh)[i];
            TRIVERTEX first{}, second{};
            if (!vertex(r.UpperLeft, &first) || !vertex(r.LowerRight, &second)) return FALSE;
            // The mode fixes the axis: the horizontal one changes colour along x, the other
            // rectangle mode along y.
            fillRect(*dc, *s, first, second, mode == GRADIENT_FILL_RECT_H);
        }
    }
    return TRUE;
}

BOOL AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy,
                int swidth, int sheight, BLENDFUNCTION blend) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(destination);
    Dc* src = findDc(source);
    if (!dc || !src || blend.BlendOp != AC_SRC_OVER) return FALSE;
    note(*dc, "AlphaBlend", x, y, width, height, sx, sy, swidth, sheight,
         static_cast<int>(blend.SourceConstantAlpha), static_cast<int>(blend.AlphaFormat));
    Surface* d = dc->surface();
    Surface* s = src->surface();
    if (!d || !s || dc->recorder) return FALSE;
    const bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    // Per-pixel alpha lives in the fourth byte, which only 32-bit sources have.
    if (per_pixel && s->bitsPerPixel() != 32) return FALSE;
    // Both corners are mapped and the sizes taken from their difference, so each DC's scaling
    // counts. The sums are 64-bit because x + width can exceed an int.
    const POINT d0 = dc->toDevice(x, y),
                d1 = dc->toDevice(std::int64_t{x} + width, std::int64_t{y} + height);
    const POINT s0 = src->toDevice(sx, sy),
                s1 = src->toDevice(std::int64_t{sx} + swidth, std::int64_t{sy} + sheight);
    const int dw = d1.x - d0.x, dh = d1.y - d0.y, sw = s1.x - s0.x, sh = s1.y - s0.y;
    // Mirrored rectangles are refused, and the source must lie wholly on its surface, since the
    // loop below reads pixels without a bounds check. Empty rectangles succeed without drawing,
    // which also keeps the divisions by dw and dh valid.
    if (dw < 0 || dh < 0 || sw < 0 || sh < 0) return FALSE;
    if (s0.x < 0 || s0.y < 0 || s1.x > s->width() || s1.y > s->height()) return FALSE;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return TRUE;
    const std::uint32_t constant = blend.SourceConstantAlpha;
    // Sizes are compared in device units, so a call with equal logical sizes still takes the slow
    // path when the DCs scale differently.
    if (d->bitsPerPixel() == 32 && s->bitsPerPixel() == 32 && dw == sw && dh == sh) {
        overWithPixman(*dc, *d, *s, d0, s0, dw, dh, per_pixel, constant);
        return TRUE;
    }
    const ClipView clip(*dc);
    for (int j = 0; j < dh; ++j) {
        const int ty = d0.y + j;
        // Picks the source row under the centre of the destination row. With 2 source rows over 4
        // destination rows, j = 0 to 3 gives 0, 0, 1, 1; the result stays below sh because 2j + 1
        // is less than 2dh.
        const int from_y =
            s0.y + static_cast<int>((2 * std::int64_t{j} + 1) * sh / (2 * std::int64_t{dh}));
        clip.each(ty, d0.x, d0.x + dw, [&](int a, int b) {
            for (int tx = a; tx < b; ++tx) {
                const int i = tx - d0.x;
                const int from_x = s0.x + static_cast<int>((2 * std::int64_t{i} + 1) * sw /
                                                           (2 * std::int64_t{dw}));
                Rgba in = readPixel(*src, *s, from_x, from_y);
                if (!per_pixel) in.a = 0xFF;
                // The source scaled by the constant alpha, then laid over what is there.
                in = {mul255(in.r, constant), mul255(in.g, constant), mul255(in.b, constant),
                      mul255(in.a, constant)};
                const Rgba under = readPixel(*dc, *d, tx, ty);
                // The remaining share of the background follows from the alpha after constant
                // scaling. An opaque source value of 200 at constant 128 contributes about 100,
                // and a background of 100 keeps about 50, giving some 150.
                const std::uint32_t keep = 255 - in.a;
                const auto over = [&](std::uint32_t top, std::uint32_t below) {
                    // Source colours are added as already multiplied by their alpha. A channel
                    // larger than its alpha can push the sum past 255, hence the cap, without
                    // which the byte would wrap in writePixel.
                    return std::min<std::uint32_t>(255, top + mul255(below, keep));
                };
                writePixel(*dc, *d, tx, ty,
                           {over(in.r, under.r), over(in.g, under.g), over(in.b, under.b),
                            over(in.a, under.a)});
            }
        });
    }
    return TRUE;
}
