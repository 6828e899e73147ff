// Drawing entries of the Windows devices: solid spans and rectangles, the GDI primitives, the
// points entry and the clip, including clip paths sent to PostScript drivers as text.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/dispatch.h"
#include "core/result.h"
#include "raster/lines.h"
#include "windows/windev.h"

namespace drawkit::win {
namespace {

// Selects objects into the DC for a scope and puts the previous ones back.
class Selection {
public:
    explicit Selection(HDC hdc) : m_hdc(hdc) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() {
        // Restoring runs backwards so that the DC ends with what it held first. After brushes A
        // and B are selected in turn, the list is {original, A}: A goes back, then the original.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) SelectObject(m_hdc, *it);
    }
    void select(HGDIOBJ object) {
        // A null object is skipped and the DC keeps whatever is selected, so callers may pass a
        // brush or pen that was never made.
        if (!object) return;
        if (HGDIOBJ previous = SelectObject(m_hdc, object)) m_saved.push_back(previous);
    }

private:
    HDC m_hdc;
    std::vector<HGDIOBJ> m_saved;
};

// Reads the fill attribute whatever dev->current points to, and may return null, unlike
// currentBrush, which falls back to a stock brush.
HBRUSH fillBrush(DKWINDEV* dev) {
    const DKWINATTR& a = dev->fill;
    return a.brush ? a.brush : a.fore_brush;
}

std::vector<POINT> toPoints(const tagWTFMPOINT* points, DKULONG count) {
    std::vector<POINT> out(count);
    for (DKULONG i = 0; i < count; ++i) out[i] = {points[i].x, points[i].y};
    return out;
}

std::vector<INT> countsOf(const tagWDKREGION* region) {
    std::vector<INT> counts(region->polygon_count);
    for (DKULONG i = 0; i < region->polygon_count; ++i)
        counts[i] = static_cast<INT>(region->counts[i]);
    return counts;
}

// Takes the end of the last polygon as the total, so the polygons must lie one after another in
// ascending order: starts {0, 4} with counts {4, 3} give 4 + 3 = 7 points. PolyPolygon reads the
// points in the same consecutive way.
DKULONG pointTotal(const tagWDKREGION* region) {
    if (region->polygon_count == 0) return 0;
    DKULONG last = region->polygon_count - 1;
    return region->starts[last] + region->counts[last];
}

// One escape call of PostScript text: a 16-bit byte count, then the bytes. False when the
// driver refused it.
bool passThrough(HDC hdc, const char* text, std::size_t length) {
    char buffer[64];
    // Two bytes of the buffer hold the count, leaving 62 for text, and anything longer is cut. The
    // operators and numbers sent from this file are far shorter.
    if (length > sizeof(buffer) - 2) length = sizeof(buffer) - 2;
    // The count goes low byte first, the order of a 16-bit word on Windows.
    buffer[0] = static_cast<char>(length & 0xFF);
    buffer[1] = static_cast<char>((length >> 8) & 0xFF);
    std::memcpy(buffer + 2, text, length);
    return Escape(hdc, PASSTHROUGH, static_cast<int>(length + 2), buffer, nullptr) > 0;
}

bool passThrough(HDC hdc, const char* text) { return passThrough(hdc, text, std::strlen(text)); }

bool passThroughNumber(HDC hdc, std::int64_t value) {
    // The longest 64-bit value takes 20 characters; with the space and the terminator that makes
    // 22, so 24 is enough. The trailing space separates the number from the next PostScript token.
    char text[24];
    const int length = std::snprintf(text, sizeof(text), "%lld ", static_cast<long long>(value));
    return passThrough(hdc, text, static_cast<std::size_t>(length));
}

bool viewportOrigin(HDC hdc, POINT& origin) {
    origin = {0, 0};
    return GetViewportOrgEx(hdc, &origin) != 0;
}

// The clip region form: a region of the polygons in device units, selected with RGN_COPY. The
// polygons are in the DC's logical units, which the caller's mapping may scale unevenly.
int selectRegionClip(DKPS* ps, const tagWDKREGION* region) {
    HDC hdc = hdcOf(ps);
    // The fill rule bit in the state selects winding; without it overlapping areas alternate
    // between inside and outside.
    const int mode = (ps->state & DKS_FILLRULE) ? WINDING : ALTERNATE;
    std::vector<POINT> points = toPoints(region->points, pointTotal(region));
    if (!points.empty() && !LPtoDP(hdc, points.data(), static_cast<int>(points.size())))
        return DKERR_DEVICE;
    HRGN rgn = nullptr;
    if (region->polygon_count == 1) {
        rgn = CreatePolygonRgn(points.data(), static_cast<int>(points.size()), mode);
    } else {
        std::vector<INT> counts = countsOf(region);
        rgn = CreatePolyPolygonRgn(points.data(), counts.data(), static_cast<int>(counts.size()),
                                   mode);
    }
    // Selecting a clip region copies it, so this handle stays ours and is deleted on every way
    // out.
    const platform::gdi::UniqueObject<HRGN> owned(rgn);
    if (!owned) return DKERR_DEVICE;
    return ExtSelectClipRgn(hdc, rgn, RGN_COPY) == RGN_ERROR ? DKERR_DEVICE : 0;
}

}  // namespace

// Never returns null as long as the stock brush exists: pattern or other explicit brush first,
// then the foreground brush, then black. The shapes drawn with the null pen would otherwise take
// whatever brush the DC held.
HBRUSH currentBrush(DKWINDEV* dev) {
    const DKWINATTR& a = *dev->current;
    if (a.brush) return a.brush;
    return a.fore_brush ? a.fore_brush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

SpanObjects::SpanObjects(DKPS* ps)
    : m_hdc(hdcOf(ps)),
      m_pen(SelectObject(m_hdc, devOf(ps)->null_pen)),
      m_brush(SelectObject(m_hdc, currentBrush(devOf(ps)))) {}

// The objects found in the DC go back before the result of the span reaches the caller, so the
// device's own pen and brush do not stay selected and can be deleted later.
SpanObjects::~SpanObjects() {
    if (m_brush) SelectObject(m_hdc, m_brush);
    if (m_pen) SelectObject(m_hdc, m_pen);
}

// The end coordinates are inclusive. Rectangle leaves out its right and bottom edges, and the null
// pen costs one more pixel on each, hence + 2: x1 = 10, x2 = 14, y = 3 becomes (10, 3, 16, 5) and
// fills pixels 10 to 14 of row 3.
int solidSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) {
    const SpanObjects objects(ps);
    return gdiResult(Rectangle(objects.hdc(), x1, y, x2 + 2, y + 2));
}

// The same + 2 allowance as in solidSpan, turned upright: one column wide, with y1 and y2 both
// painted.
int solidVSpan(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x) {
    const SpanObjects objects(ps);
    return gdiResult(Rectangle(objects.hdc(), x, y1, x + 2, y2 + 2));
}

int solidRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    DKWINDEV* dev = devOf(ps);
    Selection sel(hdcOf(ps));
    sel.select(dev->null_pen);
    sel.select(currentBrush(dev));
    return gdiResult(Rectangle(hdcOf(ps), x1, y1, x2 + 2, y2 + 2));
}

int scaledSolidRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    DKWINDEV* dev = devOf(ps);
    if (ps->flags & DKF_RULE) {
        const int sx = dev->scale[0], sy = dev->scale[1];
        if (((x2 - x1 + 2) >> sx) < (2 << sx)) x2 = x1 + (2 << sx) - 2;
        if (((y2 - y1 + 2) >> sy) < (2 << sy)) y2 = y1 + (2 << sy) - 2;
    }
    return solidRect(ps, x1, y1, x2, y2);
}

// GDI's LineTo stops short of the end point, so the pixel at x2, y2 is not drawn. Both calls run,
// and either failure shows in the combined result.
int gdiLine(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    Selection sel(hdcOf(ps));
    sel.select(devOf(ps)->outline_pen);
    int result = gdiResult(MoveToEx(hdcOf(ps), x1, y1, nullptr));
    return result | gdiResult(LineTo(hdcOf(ps), x2, y2));
}

// The line is stepped in software and painted as filled shapes, which is why it takes the null pen
// and the current brush instead of the outline pen. The dash bit in the state picks the stepping
// routine.
int softwareLineWithSpans(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    DKWINDEV* dev = devOf(ps);
    Selection sel(hdcOf(ps));
    sel.select(dev->null_pen);
    sel.select(currentBrush(dev));
    return (ps->state & DKS_DASHED) ? dashedHairline(ps, x1, y1, x2, y2)
                                    : hairline(ps, x1, y1, x2, y2);
}

int gdiPolyline(DKPS* ps, const tagWTFMPOINT* points, DKULONG count) {
    Selection sel(hdcOf(ps));
    sel.select(devOf(ps)->outline_pen);
    std::vector<POINT> p = toPoints(points, count);
    return gdiResult(Polyline(hdcOf(ps), p.data(), static_cast<int>(p.size())));
}

// Draws the first polygon and ignores the others. An absent or empty region counts as success with
// nothing painted.
int firstPolygon(DKPS* ps, const tagWDKREGION* region) {
    if (!region || region->polygon_count == 0) return 0;
    DKWINDEV* dev = devOf(ps);
    Selection sel(hdcOf(ps));
    sel.select(dev->null_pen);
    sel.select(currentBrush(dev));
    std::vector<POINT> p = toPoints(region->points + region->starts[0], region->counts[0]);
    return gdiResult(Polygon(hdcOf(ps), p.data(), static_cast<int>(p.size())));
}

// All polygons go to GDI in one call, so holes and overlaps are settled together by the DC's fill
// mode; drawing them one by one would paint over the holes.
int polyPolygon(DKPS* ps, const tagWDKREGION* region) {
    if (!region || region->polygon_count == 0) return 0;
    DKWINDEV* dev = devOf(ps);
    Selection sel(hdcOf(ps));
    sel.select(dev->null_pen);
    sel.select(currentBrush(dev));
    std::vector<POINT> p = toPoints(region->points, pointTotal(region));
    std::vector<INT> counts = countsOf(region);
    return gdiResult(
        PolyPolygon(hdcOf(ps), p.data(), counts.data(), static_cast<int>(counts.size())));
}

// Fills with the fill brush and outlines with the outline pen in the same call, where firstPolygon
// and polyPolygon use the current brush and no outline.
int regionEntry(DKPS* ps, const tagWDKREGION* region) {
    if (!region || region->polygon_count == 0) return 0;
    DKWINDEV* dev = devOf(ps);
    Selection sel(hdcOf(ps));
    sel.select(fillBrush(dev));
    sel.select(dev->outline_pen);
    std::vector<POINT> p = toPoints(region->points, pointTotal(region));
    if (region->polygon_count == 1) {
        return gdiResult(Polygon(hdcOf(ps), p.data(), static_cast<int>(p.size())));
    }
    std::vector<INT> counts = countsOf(region);
    return gdiResult(
        PolyPolygon(hdcOf(ps), p.data(), counts.data(), static_cast<int>(counts.size())));
}

int rectangleEntry(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    DKWINDEV* dev = devOf(ps);
    Selection sel(hdcOf(ps));
    // Without the fill flag the stock null brush is needed, because Rectangle would otherwise fill
    // with the brush already in the DC.
    sel.select((flags & DKPRIM_FILL) ? fillBrush(dev) : GetStockObject(NULL_BRUSH));
    if (!(flags & DKPRIM_OUTLINE)) {
        sel.select(dev->null_pen);
        return gdiResult(Rectangle(hdcOf(ps), x1, y1, x2 + 2, y2 + 2));
    }
    sel.select(dev->outline_pen);
    // A real pen covers the edge pixels itself, so only the excluded right and bottom edge needs
    // allowing for. With x2 = 14 and a one-pixel pen, passing 15 puts the right side on pixel 14,
    // the same last column that the null pen reaches with 16.
    return gdiResult(Rectangle(hdcOf(ps), x1, y1, x2 + 1, y2 + 1));
}

int roundRectEntry(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2,
                   DKULONG rx, DKULONG ry) {
    // Radii below 3 in either direction are drawn with square corners.
    if (rx < 3 || ry < 3) return rectangleEntry(ps, flags, x1, y1, x2, y2);
    DKWINDEV* dev = devOf(ps);
    Selection sel(hdcOf(ps));
    sel.select((flags & DKPRIM_FILL) ? fillBrush(dev) : GetStockObject(NULL_BRUSH));
    // RoundRect takes the full width and height of the corner ellipse, so the radii are doubled.
    const int w = static_cast<int>(2 * rx), h = static_cast<int>(2 * ry);
    if (!(flags & DKPRIM_OUTLINE)) {
        sel.select(dev->null_pen);
        return gdiResult(RoundRect(hdcOf(ps), x1, y1, x2 + 2, y2 + 2, w, h));
    }
    sel.select(dev->outline_pen);
    return gdiResult(RoundRect(hdcOf(ps), x1, y1, x2 + 1, y2 + 1, w, h));
}

// Builds the curve as a GDI path and then paints it. PolyBezier expects a start point followed by
// three points for each segment, so count must be 3n + 1, such as 4 or 7.
int curveEntry(DKPS* ps, unsigned short flags, const tagWTFMPOINT* points, DKULONG count) {
    HDC hdc = hdcOf(ps);
    DKWINDEV* dev = devOf(ps);
    if (!BeginPath(hdc)) return DKERR_DEVICE;
    Selection sel(hdc);
    std::vector<POINT> p = toPoints(points, count);
    const bool fill = flags & DKPRIM_FILL, outline = flags & DKPRIM_OUTLINE;
    if (fill) sel.select(fillBrush(dev));
    // With neither flag set the curve is still stroked, so the pen is selected in that case too.
    if (outline || !fill) sel.select(dev->outline_pen);
    int result = gdiResult(PolyBezier(hdc, p.data(), count));
    // Each step runs only if the one before succeeded. A failed PolyBezier leaves the path open
    // here, and the closing pair at the end deals with it.
    if (result == 0) result = gdiResult(EndPath(hdc));
    if (result == 0) {
        // Fill and outline together need the combined call, because FillPath and StrokePath each
        // discard the path once they have used it.
        result = gdiResult(fill && outline ? StrokeAndFillPath(hdc)
                           : fill          ? FillPath(hdc)
                                           : StrokePath(hdc));
    }
    // No path may stay open on the caller's DC.
    BeginPath(hdc);
    EndPath(hdc);
    return result;
}

int pointsEntry(DKPS* ps, const tagWTFMPOINT* points, DKULONG count) {
    const DKCOLOUR& line = ps->line_slot->fore;
    // In palette mode the colour is named by its palette slot, unless it is dithered; then it has
    // no single slot and an RGB value is used.
    const bool index = devOf(ps)->palette_mode && line.device_mode != DKCOLOURMODE_DITHERED;
    const COLORREF colour = index ? PALETTEINDEX(line.device[0]) : colourRef(line);
    // The outcome of a single pixel is not checked, and the entry returns 0 whatever happens to
    // them.
    for (DKULONG i = 0; i < count; ++i) SetPixelV(hdcOf(ps), points[i].x, points[i].y, colour);
    return 0;
}

int clipEntry(DKPS* ps, const tagWDKREGION* region) {
    HDC hdc = hdcOf(ps);
    if (!hdc) return 0;
    if (!region || region->polygon_count == 0) {
        // A null region removes the clip altogether. An empty region is treated the same way here
        // and does not clip everything out.
        SelectClipRgn(hdc, nullptr);
        return 0;
    }
    return selectRegionClip(ps, region);
}

// Replaces the clip by one of three routes: PostScript text for drivers with the pass-through
// flag, a device-unit region when the viewport origin is moved, and a GDI path otherwise. A null
// region resets the clip.
int clipToPolygon(DKPS* ps, const tagWDKREGION* region) {
    HDC hdc = hdcOf(ps);
    DKWINDEV* dev = devOf(ps);
    if (dev->flags_b & kPassThrough) {
        // A refused escape is reported: the caller must not paint as if the clip were set.
        if (!region) return passThrough(hdc, "initclip\n") ? 0 : DKERR_FAILED;
        // The driver's PostScript is in device units: the points go through the DC's mapping,
        // which may scale them as well as move them.
        std::vector<POINT> device = toPoints(region->points, pointTotal(region));
        if (!device.empty() && !LPtoDP(hdc, device.data(), static_cast<int>(device.size())))
            return DKERR_DEVICE;
        // The results are gathered with &=, so the whole path is still sent after a refusal, and a
        // single refused escape makes the call fail.
        bool sent = passThrough(hdc, "newpath\n");
        for (DKULONG p = 0; p < region->polygon_count; ++p) {
            const POINT* pts = device.data() + region->starts[p];
            // The first point of each polygon starts a new subpath and the rest add lines: a
            // triangle gives one moveto and two lineto. No closepath is needed, since the clip
            // operators close open subpaths themselves.
            for (DKULONG i = 0; i < region->counts[p]; ++i) {
                sent &= passThroughNumber(hdc, pts[i].x);
                sent &= passThroughNumber(hdc, pts[i].y);
                sent &= passThrough(hdc, i == 0 ? "moveto\n" : "lineto\n");
            }
        }
        // A fill rule of 0 clips by even-odd, any other value by nonzero winding.
        sent &= passThrough(hdc, ps->fill_slot->fore.fill_rule == 0 ? "eoclip\n" : "clip\n");
        // PostScript keeps the current path after clipping, so it is cleared here to stop later
        // drawing from adding to it.
        sent &= passThrough(hdc, "newpath\n");
        return sent ? 0 : DKERR_FAILED;
    }
    if (!region) {
        SelectClipRgn(hdc, nullptr);
        return 0;
    }
    POINT origin;
    // If the origin cannot be read, control goes on to the path route below.
    if (viewportOrigin(hdc, origin) && (origin.x != 0 || origin.y != 0)) {
        return selectRegionClip(ps, region);
    }
    if (!BeginPath(hdc)) return DKERR_DEVICE;
    std::vector<POINT> p = toPoints(region->points, pointTotal(region));
    std::vector<INT> counts = countsOf(region);
    int result =
        gdiResult(PolyPolygon(hdc, p.data(), counts.data(), static_cast<int>(counts.size())));
    // EndPath runs even if PolyPolygon failed, so that the path bracket does not stay open on the
    // DC.
    result = combineResults(result, gdiResult(EndPath(hdc)));
    // SelectClipPath uses the polygon fill mode set in the DC, unlike the region route, which
    // passes its mode explicitly.
    if (result == 0) result = gdiResult(SelectClipPath(hdc, RGN_COPY));
    return result;
}

// GetClipRgn copies into an existing region, so an empty one is made first. It returns 1 only when
// a clip is set; no clip and an error both give null, which clipRestore turns into no clip at all.
platform::gdi::UniqueObject<HRGN> clipSave(DKPS* ps) {
    platform::gdi::UniqueObject<HRGN> saved(CreateRectRgn(0, 0, 0, 0));
    if (saved && GetClipRgn(hdcOf(ps), saved.get()) != 1) saved.reset();
    return saved;
}

int clipRestore(DKPS* ps, HRGN saved) {
    // The clip of a pass-through driver was set as text, so it is undone with initclip and the
    // saved region is not used.
    if (devOf(ps)->flags_b & kPassThrough) return clipToPolygon(ps, nullptr);
    // GDI copies the region, so the saved handle still belongs to the caller.
    SelectClipRgn(hdcOf(ps), saved);
    return 0;
}

}  // namespace drawkit::win
