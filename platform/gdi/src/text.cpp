// Text output: alignment, justification and character spacing, extents, and the drawing of
// glyphs (aliased, or antialiased where the device smooths text) along the escapement with the
// font's underline and strike-out.
#include "platform/base/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "draw.h"
#include "emf_records.h"
#include "font_object.h"
#include "glyph_path.h"
#include "metafile.h"
#include "page_drawing.h"
#include "paint.h"
#include "platform/base/gcc_warnings.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "postscript.h"
#include "smooth_text.h"

using namespace platform::gdi;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A solid ink of a colour the caller gave: outputs that write colours rather than pixels (the
// PostScript printer, whose page is of one bit a pixel) take the colour itself.
Ink solid(const Dc& dc, COLORREF colour) {
    Ink ink;
    ink.value = dc.physical(colour);
    ink.colour = colour;
    return ink;
}

// The advances of a run in device pixels: the caller's, or the font's widths with the DC's
// character extra and justification.
std::vector<double> advancesOf(Dc& dc, RealisedFont& font, const std::vector<std::uint32_t>& codes,
                               const std::vector<int>& bytes_used, const INT* dx) {
    std::vector<double> out(codes.size());
    const double xs = xScaleOf(dc);
    if (dx) {
        std::size_t byte = 0;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            double sum = 0;
            for (int b = 0; b < bytes_used[i]; ++b) sum += dx[byte++];
            out[i] = sum * xs;
        }
        return out;
    }
    const DcState& st = dc.state;
    const double extra = st.char_extra * xs;
    int breaks_seen = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        out[i] = font.width(codes[i]) + extra;
        if (st.break_count > 0 && (codes[i] & ~kUnicodeCode) == font.tm.tmBreakChar) {
            // The first (extra mod breaks) breaks take one pixel more.
            const int share = st.break_extra / st.break_count;
            const int rest = st.break_extra % st.break_count;
            out[i] += share + (breaks_seen < (rest < 0 ? -rest : rest) ? (rest < 0 ? -1 : 1) : 0);
            ++breaks_seen;
        }
    }
    return out;
}

struct Frame {
    PointF origin;  // the baseline start, device pixels
    PointF along;   // unit vector of the baseline
    PointF up;      // unit vector towards the glyphs' tops
    PointF at(double a, double u) const {
        return PointF{origin.x + along.x * a + up.x * u, origin.y + along.y * a + up.y * u};
    }
};

// A quadrilateral between baseline distances a0..a1 and heights u0..u1 of the frame.
std::vector<PointF> band(const Frame& f, double a0, double a1, double u0, double u1) {
    return {f.at(a0, u0), f.at(a1, u0), f.at(a1, u1), f.at(a0, u1)};
}

// The part of the device glyphs may draw on: the limits, within the clip's box.
Limits glyphLimits(const Dc& dc, Limits limits) {
    if (dc.state.clip) {
        const RECT box = dc.state.clip->box();
        limits.left = std::max<int>(limits.left, box.left);
        limits.top = std::max<int>(limits.top, box.top);
        limits.right = std::min<int>(limits.right, box.right);
        limits.bottom = std::min<int>(limits.bottom, box.bottom);
    }
    return limits;
}

// `limits` about the origin of a glyph at device pixel (x, y).
platform::fonts::PixelWindow windowAbout(const Limits& limits, int x, int y) {
    const auto about = [](int v, int origin) {
        using Limit = std::numeric_limits<std::int32_t>;
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(std::int64_t{v} - origin, Limit::min(), Limit::max()));
    };
    return {about(limits.left, x), about(limits.top, y), about(limits.right, x),
            about(limits.bottom, y)};
}

void addImage(Coverage& out, const GlyphImage& image, int x, int y) {
    for (const GlyphRun& r : image.runs) out.add(y + r.y, x + r.x0, x + r.x1);
}

// Solid ink copied onto the surface; 24-bit surfaces, the printers' usual, are written directly.
void paintSolid(Dc& dc, const Coverage& coverage, COLORREF colour) {
    Surface* surface = dc.surface();
    if (!surface) return;
    if (surface->bitsPerPixel() != 24) {
        paintCoverage(dc, coverage, solid(dc, colour), R2_COPYPEN);
        return;
    }
    const std::uint32_t value = dc.physical(colour);
    const ClipView clip(dc);
    const auto b0 = static_cast<std::uint8_t>(value), b1 = static_cast<std::uint8_t>(value >> 8),
               b2 = static_cast<std::uint8_t>(value >> 16);
    for (const Span& s : coverage.spans()) {
        std::uint8_t* row = surface->row(s.y);
        clip.each(s.y, s.x0, s.x1, [&](int a, int b) {
            for (std::uint8_t* p = row + 3 * a; p < row + 3 * b; p += 3) {
                p[0] = b0;
                p[1] = b1;
                p[2] = b2;
            }
        });
    }
}

// A glyph's outline along the frame, in device pixels, as its pieces reach the sink.
template <typename Sink>
void walkGlyph(RealisedFont& font, std::uint32_t glyph, const Frame& frame, double pen,
               Sink& sink) {
    const auto contours = font.font.outline(glyph);
    if (!contours) return;
    const auto map = [&](double x, double y) {
        return frame.at(pen + x * font.x_scale, y * font.y_scale);
    };
    for (const platform::fonts::OutlineContour& c : *contours) walkContour(c, map, sink);
}

// Outline pieces flattened into polygons.
struct Flattener {
    std::vector<std::vector<PointF>> polygons;
    void move(PointF p) { polygons.push_back({p}); }
    void line(PointF p) { polygons.back().push_back(p); }
    void quad(PointF c, PointF to) {
        const PointF from = polygons.back().back();
        for (int s = 1; s <= 8; ++s) {
            const double t = s / 8.0, u = 1 - t;
            polygons.back().push_back(PointF{u * u * from.x + 2 * u * t * c.x + t * t * to.x,
                                             u * u * from.y + 2 * u * t * c.y + t * t * to.y});
        }
    }
    void cubic(PointF c1, PointF c2, PointF to) {
        std::vector<PointF> flat;
        flattenBezier(flat, polygons.back().back(), c1, c2, to);
        polygons.back().insert(polygons.back().end(), flat.begin(), flat.end());
    }
};

// A glyph too large to rasterise as an image: its outline filled along the frame.
void addOutline(Coverage& out, RealisedFont& font, std::uint32_t glyph, const Frame& frame,
                double pen) {
    Flattener flat;
    walkGlyph(font, glyph, frame, pen, flat);
    fillPolygons(out, flat.polygons, WINDING);
}

std::string quoted(const char* text, int count) {
    std::string out = "\"";
    if (text && count > 0) out.append(text, static_cast<std::size_t>(count));
    return out + "\"";
}

// Text as the A calls give it (bytes of the font's code page) or as the W calls do (UTF-16).
struct TextInput {
    const char* bytes = nullptr;
    const char16_t* units = nullptr;
    int count = 0;
};

std::vector<std::uint32_t> codesOf(const RealisedFont& font, const TextInput& text,
                                   std::vector<int>* used) {
    return text.units ? decodeUnits(text.units, text.count, used)
                      : decodeText(font, text.bytes, text.count, used);
}

// The run as a metafile keeps it: UTF-16 units with each character's advance (logical units) on
// its first unit, and the text cell's box in device pixels.
void recordText(Dc& dc, RealisedFont& font, int x, int y, UINT options, const RECT* rect,
                const TextInput& text, const std::vector<std::uint32_t>& codes,
                const std::vector<int>& used, const std::vector<double>& advances,
                const Frame& frame, double total) {
    std::u16string units;
    std::vector<std::int32_t> dx;
    const double xs = xScaleOf(dc);
    double pen = 0;
    std::int64_t placed = 0;
    int unit_at = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (text.units) {
            units.append(text.units + unit_at, static_cast<std::size_t>(used[i]));
            unit_at += used[i];
        } else {
            const char32_t ch = font.unicodeOf(codes[i]);
            if (ch == 0) {
                units += u'?';
            } else if (ch >= 0x10000) {
                units += static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10));
                units += static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
            } else {
                units += static_cast<char16_t>(ch);
            }
        }
        pen += advances[i];
        const std::int64_t next = std::llround(pen / xs);
        dx.push_back(static_cast<std::int32_t>(next - placed));
        dx.resize(units.size(), 0);
        placed = next;
    }
    const auto corners = band(frame, 0, total, -font.tm.tmDescent, font.tm.tmAscent);
    RECTL bounds{0, 0, -1, -1};
    if (!units.empty()) {
        double left = corners[0].x, top = corners[0].y, right = left, bottom = top;
        for (const PointF& p : corners) {
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
        bounds = RECTL{static_cast<LONG>(std::floor(left)), static_cast<LONG>(std::floor(top)),
                       static_cast<LONG>(std::ceil(right)) - 1,
                       static_cast<LONG>(std::ceil(bottom)) - 1};
    }
    dc.recorder->text(x, y, options, rect, units, dx, bounds);
}

// The vector form of a run: its background as the pixels get it, and its glyphs as the face's
// own. Turned, stretched, underlined, struck-out or clipped runs stay pixels.
void captureText(PageCapture& capture, const Dc& dc, RealisedFont& font, UINT options,
                 const std::optional<RECT>& box, const Frame& frame,
                 const std::vector<std::uint32_t>& codes, const std::vector<double>& advances,
                 double total) {
    const DcState& st = dc.state;
    const double units_per_em = font.font.info().units_per_em;
    if (font.angle != 0 || std::abs(font.x_scale - font.y_scale) > 1e-9 * font.y_scale ||
        font.tm.tmUnderlined || font.tm.tmStruckOut || (box && (options & ETO_CLIPPED)) ||
        font.font.file().empty() || units_per_em <= 0) {
        capture.cannot();
        return;
    }
    const COLORREF background = capture.colour(st.background);
    if (box && (options & ETO_OPAQUE))
        capture.fill({rectFigure(box->left, box->top, box->right, box->bottom)}, false, background);
    else if (st.bk_mode == OPAQUE && total > 0)
        capture.fill(
            {pointsFigure(band(frame, 0, total, -font.tm.tmDescent, font.tm.tmAscent), true)},
            false, background);
    PageGlyphs run;
    run.font_file = font.font.file();
    run.face_index = font.font.faceIndex();
    run.em_pixels = font.y_scale * units_per_em;
    run.colour = capture.colour(st.text);
    double pen = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        run.glyphs.push_back(font.glyphOf(codes[i]));
        const PointF at = frame.at(pen, 0);
        run.origins.push_back(PagePoint{at.x, at.y});
        pen += advances[i];
    }
    if (!run.glyphs.empty()) capture.glyphs(std::move(run));
}

bool drawText(Dc& dc, int x, int y, UINT options, const RECT* rect, const TextInput& text,
              const INT* dx) {
    DcState& st = dc.state;
    RealisedFont* font = realiseSelected(dc);
    if (!font) return false;
    std::vector<int> bytes_used;
    const auto codes = codesOf(*font, text, &bytes_used);
    const auto advances = advancesOf(dc, *font, codes, bytes_used, dx);
    double total = 0;
    for (double a : advances) total += a;

    const bool update_cp = (st.text_align & TA_UPDATECP) != 0;
    const PointF reference =
        update_cp ? dc.toDeviceF(st.position.x, st.position.y) : dc.toDeviceF(x, y);
    const double radians = font->angle * kPi / 180.0;
    Frame frame;
    frame.along = PointF{std::cos(radians), -std::sin(radians)};
    frame.up = PointF{-std::sin(radians), -std::cos(radians)};
    double start = 0;
    const UINT horizontal = st.text_align & TA_CENTER;
    if (horizontal == TA_CENTER)
        start = -total / 2;
    else if (horizontal == TA_RIGHT)
        start = -total;
    double lift = 0;  // from the reference point to the baseline, along `up`
    const UINT vertical = st.text_align & TA_BASELINE;
    if (vertical == TA_TOP)
        lift = -font->tm.tmAscent;
    else if (vertical == TA_BOTTOM)
        lift = font->tm.tmDescent;
    frame.origin = PointF{reference.x + frame.along.x * start + frame.up.x * lift,
                          reference.y + frame.along.y * start + frame.up.y * lift};
    if (update_cp) {
        const double moved = horizontal == TA_LEFT ? total : horizontal == TA_RIGHT ? -total : 0;
        const POINT next = dc.toLogical(std::llround(reference.x + frame.along.x * moved),
                                        std::llround(reference.y + frame.along.y * moved));
        st.position = next;
    }
    if (dc.recorder) {
        recordText(dc, *font, x, y, options, rect, text, codes, bytes_used, advances, frame, total);
        return true;
    }
    if (!dc.surface()) return true;

    Limits limits = surfaceLimits(dc);
    std::optional<RECT> box;
    if (rect) {
        const POINT a = dc.toDevice(rect->left, rect->top),
                    b = dc.toDevice(rect->right, rect->bottom);
        const RECT whole{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                         std::max(a.y, b.y)};
        // Only the part on the device is painted, clipped to, or handed to the page's vector
        // form: a rectangle of millions of rows costs no more than the device's.
        RECT on{std::max<LONG>(whole.left, limits.left), std::max<LONG>(whole.top, limits.top),
                std::min<LONG>(whole.right, limits.right),
                std::min<LONG>(whole.bottom, limits.bottom)};
        on.right = std::max(on.right, on.left);
        on.bottom = std::max(on.bottom, on.top);
        box = on;
    }
    PageCapture capture(dc);
    if (capture) captureText(capture, dc, *font, options, box, frame, codes, advances, total);
    if (box && (options & ETO_OPAQUE)) {
        Coverage fill(limits);
        for (int row = box->top; row < box->bottom; ++row) fill.add(row, box->left, box->right);
        paintCoverage(dc, fill, solid(dc, st.background), R2_COPYPEN);
    }
    if (box && (options & ETO_CLIPPED)) {
        limits.left = std::max(limits.left, static_cast<int>(box->left));
        limits.top = std::max(limits.top, static_cast<int>(box->top));
        limits.right = std::min(limits.right, static_cast<int>(box->right));
        limits.bottom = std::min(limits.bottom, static_cast<int>(box->bottom));
        if (limits.right <= limits.left || limits.bottom <= limits.top) return true;
    }
    const double ascent = font->tm.tmAscent, descent = font->tm.tmDescent;
    if (st.bk_mode == OPAQUE && !(box && (options & ETO_OPAQUE)) && total > 0) {
        Coverage cell(limits);
        fillPolygons(cell, {band(frame, 0, total, -descent, ascent)}, ALTERNATE);
        paintCoverage(dc, cell, solid(dc, st.background), R2_COPYPEN);
    }

    // The PostScript printer gets the glyphs' own outlines, filled in the caller's colour.
    // Lines are a path of their own: filled with the glyphs, their windings could cancel.
    std::optional<PostScriptPath> outlines, lines;
    if (dc.postscript) {
        outlines.emplace();
        lines.emplace();
    }
    Coverage ink(limits);
    const bool smooth = smoothText(dc);
    std::optional<SmoothInk> smooth_ink;
    if (smooth) smooth_ink.emplace(dc, limits, st.text);
    // Glyphs are drawn only where they meet the device: those of thousands of pixels an em
    // mostly lie off it.
    const Limits visible = glyphLimits(dc, limits);
    double pen = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::uint32_t glyph = font->glyphOf(codes[i]);
        const PointF at = frame.at(pen, 0);
        const int x_at = static_cast<int>(std::lround(at.x)),
                  y_at = static_cast<int>(std::lround(at.y));
        if (outlines) {
            PostScriptPath outline;
            walkGlyph(*font, glyph, frame, pen, outline);
            if (outline.meets(visible)) outlines->add(outline);
        } else if (auto image = font->image(glyph, smooth, windowAbout(visible, x_at, y_at));
                   !image->rendered) {
            addOutline(ink, *font, glyph, frame, pen);
        } else if (smooth_ink) {
            smooth_ink->add(*image, x_at, y_at);
        } else {
            addImage(ink, *image, x_at, y_at);
        }
        pen += advances[i];
    }
    const platform::fonts::FaceInfo& info = font->font.info();
    auto line = [&](double top, double thickness) {
        const double t = std::max(1.0, std::round(thickness));
        const double u = std::round(top);
        if (lines)
            lines->polygon(band(frame, 0, total, u - t, u));
        else
            fillPolygons(ink, {band(frame, 0, total, u - t, u)}, ALTERNATE);
    };
    if (font->tm.tmUnderlined && total > 0)
        line(info.underline_position * font->y_scale, info.underline_thickness * font->y_scale);
    if (font->tm.tmStruckOut && total > 0) {
        const double size =
            info.strikeout_size > 0 ? info.strikeout_size : info.underline_thickness;
        const double top =
            info.strikeout_size > 0 ? info.strikeout_position : info.x_height / 2.0 + size / 2;
        line(top * font->y_scale, size * font->y_scale);
    }
    if (outlines) {
        dc.postscript->fill(dc, limits, *outlines, rgbOf(dc, st.text));
        dc.postscript->fill(dc, limits, *lines, rgbOf(dc, st.text));
    } else if (smooth_ink) {
        smooth_ink->addSolid(ink);
        smooth_ink->finish();
    } else {
        paintSolid(dc, ink, st.text);
    }
    return true;
}

void noteText(Dc& dc, const char* name, int x, int y, const std::string& middle, const char* text,
              int count, const INT* dx, int dx_count) {
    if (!dc.journal_on) return;
    std::string line = std::string(name) + "(" + std::to_string(x) + "," + std::to_string(y) + ",";
    line += middle + quoted(text, count);
    if (dx) {
        line += ",[";
        // Appended piece by piece: GCC 12 takes a concatenation here for overlapping copies.
        for (int i = 0; i < dx_count; ++i) {
            if (i) line += ',';
            line += std::to_string(dx[i]);
        }
        line += "]";
    }
    dc.journal.push_back(line + ")");
}

// Width and height of a run in logical units, with the extents after each character.
bool measure(Dc& dc, const TextInput& text, SIZE* size, std::vector<int>* extents,
             std::vector<int>* bytes_used) {
    RealisedFont* font = realiseSelected(dc);
    if (!font) return false;
    std::vector<int> used;
    const auto codes = codesOf(*font, text, &used);
    const auto advances = advancesOf(dc, *font, codes, used, nullptr);
    const double xs = xScaleOf(dc), ys = yScaleOf(dc);
    double total = 0;
    for (double a : advances) {
        total += a;
        if (extents) extents->push_back(static_cast<int>(std::lround(total / xs)));
    }
    if (bytes_used) *bytes_used = std::move(used);
    if (size)
        *size = SIZE{static_cast<LONG>(std::lround(total / xs)),
                     static_cast<LONG>(std::lround(font->tm.tmHeight / ys))};
    return true;
}

// How many units (bytes of the A calls, UTF-16 units of the W calls) fit in max_extent, and the
// extent after each: the units of one character share its extent.
BOOL extentsOf(HDC hdc, const TextInput& text, int max_extent, INT* fit, INT* extents, SIZE* size) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || text.count < 0 || (text.count > 0 && !text.bytes && !text.units)) return FALSE;
    std::vector<int> after, used;
    SIZE whole{};
    if (!measure(*dc, text, &whole, &after, &used)) return FALSE;
    std::vector<int> per_unit;
    for (std::size_t i = 0; i < after.size(); ++i)
        for (int b = 0; b < used[i]; ++b) per_unit.push_back(after[i]);
    if (fit) {
        int n = 0;
        while (n < static_cast<int>(per_unit.size()) && per_unit[n] <= max_extent) ++n;
        *fit = n;
    }
    if (extents) std::copy(per_unit.begin(), per_unit.end(), extents);
    if (size) *size = whole;
    return TRUE;
}

}  // namespace

UINT SetTextAlign(HDC hdc, UINT align) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return GDI_ERROR;
    note(*dc, "SetTextAlign", align);
    if (dc->recorder) dc->recorder->values(EMR_SETTEXTALIGN, {static_cast<std::int32_t>(align)});
    const UINT old = dc->state.text_align;
    dc->state.text_align = align & TA_MASK;
    return old;
}

UINT GetTextAlign(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    return dc ? dc->state.text_align : GDI_ERROR;
}

int SetTextCharacterExtra(HDC hdc, int extra) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return static_cast<int>(0x80000000u);
    note(*dc, "SetTextCharacterExtra", extra);
    const int old = dc->state.char_extra;
    dc->state.char_extra = extra;
    return old;
}

int GetTextCharacterExtra(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    return dc ? dc->state.char_extra : static_cast<int>(0x80000000u);
}

BOOL SetTextJustification(HDC hdc, int extra, int breaks) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "SetTextJustification", extra, breaks);
    if (breaks <= 0 || extra == 0) {
        dc->state.break_extra = 0;
        dc->state.break_count = 0;
        return TRUE;
    }
    dc->state.break_extra = dc->deviceWidth(extra) * (extra < 0 ? -1 : 1);
    dc->state.break_count = breaks;
    return TRUE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text,
                 UINT count, const INT* dx) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || count > 0x7FFFFFFFu || (count > 0 && !text)) return FALSE;
    std::string middle = std::to_string(options) + ",";
    // GCC 12 sees an overlap in this string copy that cannot happen (its bug 105329).
    PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
    if (rect)
        middle += "[" + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                  std::to_string(rect->right) + "," + std::to_string(rect->bottom) + "],";
    PLATFORM_GCC_IGNORE_END
    noteText(*dc, "ExtTextOutA", x, y, middle, text, static_cast<int>(count), dx,
             static_cast<int>(count));
    return drawText(*dc, x, y, options, rect, TextInput{text, nullptr, static_cast<int>(count)}, dx)
               ? TRUE
               : FALSE;
}

BOOL TextOutA(HDC hdc, int x, int y, const char* text, int count) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || count < 0 || (count > 0 && !text)) return FALSE;
    noteText(*dc, "TextOutA", x, y, "", text, count, nullptr, 0);
    return drawText(*dc, x, y, 0, nullptr, TextInput{text, nullptr, count}, nullptr) ? TRUE : FALSE;
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
    return measure(*dc, TextInput{text, nullptr, count}, size, nullptr, nullptr) ? TRUE : FALSE;
}

BOOL GetTextExtentExPointA(HDC hdc, const char* text, int count, int max_extent, INT* fit,
                           INT* extents, SIZE* size) {
    return extentsOf(hdc, TextInput{text, nullptr, count}, max_extent, fit, extents, size);
}

// The W forms: UTF-16 text drawn by code point whatever the font's code page; `dx` and the
// extents count UTF-16 units, as the W calls do.

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, const WCHAR* text,
                 UINT count, const INT* dx) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || count > 0x7FFFFFFFu || (count > 0 && !text)) return FALSE;
    if (dc->journal_on) {
        std::string middle = std::to_string(options) + ",";
        // GCC 12 sees an overlap in this string copy that cannot happen (its bug 105329).
        PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
        if (rect)
            middle += "[" + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                      std::to_string(rect->right) + "," + std::to_string(rect->bottom) + "],";
        PLATFORM_GCC_IGNORE_END
        const std::string utf8 = platform::utf16ToUtf8(std::u16string_view(text, count));
        noteText(*dc, "ExtTextOutW", x, y, middle, utf8.data(), static_cast<int>(utf8.size()), dx,
                 static_cast<int>(count));
    }
    return drawText(*dc, x, y, options, rect, TextInput{nullptr, text, static_cast<int>(count)}, dx)
               ? TRUE
               : FALSE;
}

BOOL TextOutW(HDC hdc, int x, int y, const WCHAR* text, int count) {
    if (count < 0) return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL GetTextExtentPoint32W(HDC hdc, const WCHAR* text, int count, SIZE* size) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
    return measure(*dc, TextInput{nullptr, text, count}, size, nullptr, nullptr) ? TRUE : FALSE;
}

BOOL GetTextExtentExPointW(HDC hdc, const WCHAR* text, int count, int max_extent, INT* fit,
                           INT* extents, SIZE* size) {
    return extentsOf(hdc, TextInput{nullptr, text, count}, max_extent, fit, extents, size);
}
