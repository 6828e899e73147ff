// Regions and the clip of a DC (always in device pixels).
#include "clip.h"

#include <algorithm>

#include "draw.h"
#include "emf_records.h"
#include "metafile.h"
#include "paint.h"
#include "platform/gdi/gdi.h"

namespace platform::gdi {

// Builds region objects and keeps each DC's clip, an optional region held in device pixels. Entry
// points take the registry lock, turn handles into objects and then work on the region data held
// inside them. Clip changes meet in selectClip, except OffsetClipRgn, which moves the stored clip
// itself. When a DC has a recorder, the clip-changing calls pass it their arguments as the caller
// gave them, before any mapping to device pixels. Region painting turns boxes into coverage and
// hands that to the shared paint code.
RegionData regionFromPolygons(const std::vector<std::vector<PointF>>& polygons, int mode) {
    Coverage c;
    fillPolygons(c, polygons, mode);
    c.normalise();
    RegionData r;
    r.setBoxes(c.boxes());
    return r;
}

// Combines `region` (or none) into the DC's clip; answers the clip's complexity or RGN_ERROR.
int selectClip(Dc& dc, const RegionData* region, int mode) {
    DcState& st = dc.state;
    if (!region) {
        // With no region there is nothing to combine, so a null one has a meaning only for
        // RGN_COPY, where it removes the clip.
        if (mode != RGN_COPY) return RGN_ERROR;
        st.clip.reset();
        return SIMPLEREGION;
    }
    if (mode == RGN_COPY) {
        st.clip = *region;
    } else {
        const Surface* s = dc.surface();
        // Without a clip the whole surface is in force (the reference device's for metafiles).
        RegionData current = st.clip ? *st.clip
                                     : RegionData(0, 0, s ? s->width() : dc.profile.horz_res,
                                                  s ? s->height() : dc.profile.vert_res);
        // The result is built apart from the stored clip, so a combine that fails leaves the DC's
        // clip as it was.
        RegionData out;
        if (!out.combine(current, *region, mode)) return RGN_ERROR;
        st.clip = out;
    }
    return st.clip->complexity();
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

// Registers the data as a new region object and answers its handle. Callers hold the registry
// lock.
HRGN addRegion(RegionData data) {
    auto r = std::make_shared<RegionObject>();
    r->data = std::move(data);
    return handleOf<HRGN>(addObject(r));
}

// Answers null for an unknown handle and for a handle of another kind, so callers need a single
// test.
std::shared_ptr<RegionObject> region(HRGN h) { return findAs<RegionObject>(h, Kind::Region); }

// Splits one packed point array into polygons. With counts {3, 4} the first takes points 0 to 2
// and the second points 3 to 6. The counts must already be known not to be negative, because they
// move the read pointer.
std::vector<std::vector<PointF>> polygonsOf(const POINT* points, const INT* counts, int polygons) {
    std::vector<std::vector<PointF>> all;
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        std::vector<PointF> poly;
        for (int k = 0; k < counts[i]; ++k)
            poly.push_back(PointF{static_cast<double>(p[k].x), static_cast<double>(p[k].y)});
        all.push_back(std::move(poly));
        p += counts[i];
    }
    return all;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    Lock lock(registry().mutex);
    return addRegion(RegionData(left, top, right, bottom));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
    if (!points || count < 2) return nullptr;
    // A single polygon is a list of one, so the address of `count` serves as the counts array. The
    // fill mode is checked by the callee.
    return CreatePolyPolygonRgn(points, &count, 1, mode);
}

HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int mode) {
    if (!points || !counts || polygons < 1 || (mode != ALTERNATE && mode != WINDING))
        return nullptr;
    // This comes before any point is read: a negative count would move polygonsOf's pointer
    // backwards for the polygons after it.
    for (int i = 0; i < polygons; ++i)
        if (counts[i] < 0) return nullptr;
    Lock lock(registry().mutex);
    return addRegion(regionFromPolygons(polygonsOf(points, counts, polygons), mode));
}

BOOL SetRectRgn(HRGN h, int left, int top, int right, int bottom) {
    Lock lock(registry().mutex);
    auto r = region(h);
    if (!r) return FALSE;
    // The object is changed in place, so the handle stays valid and now names the new rectangle.
    r->data.setRect(left, top, right, bottom);
    return TRUE;
}

int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode) {
    Lock lock(registry().mutex);
    auto d = region(destination), a = region(first);
    // RGN_COPY needs only the first region. Using it for both operands lets callers pass a null or
    // stale second handle in that mode.
    auto b = mode == RGN_COPY ? a : region(second);
    if (!d || !a || !b) return RGN_ERROR;
    if (!d->data.combine(a->data, b->data, mode)) return RGN_ERROR;
    return d->data.complexity();
}

int OffsetRgn(HRGN h, int dx, int dy) {
    Lock lock(registry().mutex);
    auto r = region(h);
    if (!r) return RGN_ERROR;
    r->data.offset(dx, dy);
    return r->data.complexity();
}

int GetRgnBox(HRGN h, RECT* box) {
    Lock lock(registry().mutex);
    auto r = region(h);
    if (!r || !box) return RGN_ERROR;
    *box = r->data.box();
    return r->data.complexity();
}

BOOL PtInRegion(HRGN h, int x, int y) {
    Lock lock(registry().mutex);
    auto r = region(h);
    return r && r->data.contains(x, y) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN first, HRGN second) {
    Lock lock(registry().mutex);
    auto a = region(first), b = region(second);
    // RGN_ERROR is 0, so a bad handle looks the same to the caller as two regions that differ.
    if (!a || !b) return RGN_ERROR;
    return a->data.equals(b->data) ? TRUE : FALSE;
}

namespace {

// Shared by FillRgn and PaintRgn, which hold the lock and have noted the call. The region is
// copied, moved to device pixels, cut to the surface and painted as row spans.
BOOL paintRegion(HDC hdc, HRGN h, const Brush* brush, int rop2) {
    Dc* dc = findDc(hdc);
    auto r = region(h);
    if (!dc || !r) return FALSE;
    auto ink = brushInk(*dc, brush);
    // No ink means the brush paints nothing, which counts as success.
    if (!ink) return TRUE;
    // The region's coordinates are logical; follow the translation of the mapping.
    const POINT o = dc->toDevice(0, 0);
    RegionData moved = r->data;
    moved.offset(o.x, o.y);
    // Cutting to the surface first keeps the row loop below short however large the region is.
    // Without a surface the rectangle is empty and no rows are added.
    moved.intersectRect(0, 0, dc->surface() ? dc->surface()->width() : 0,
                        dc->surface() ? dc->surface()->height() : 0);
    Coverage c(surfaceLimits(*dc));
    for (const auto& b : moved.boxes())
        for (int y = b.y1; y < b.y2; ++y) c.add(y, b.x1, b.x2);
    c.normalise();
    paintCoverage(*dc, c, *ink, rop2);
    return TRUE;
}

}  // namespace

BOOL FillRgn(HDC hdc, HRGN h, HBRUSH brush) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    auto b = findAs<Brush>(brush, Kind::Brush);
    if (!dc || !b) return FALSE;
    note(*dc, "FillRgn", h, brush);
    return paintRegion(hdc, h, b.get(), R2_COPYPEN);
}

BOOL PaintRgn(HDC hdc, HRGN h) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "PaintRgn", h);
    return paintRegion(hdc, h, dc->state.brush.get(), dc->state.rop2);
}

int SelectClipRgn(HDC hdc, HRGN h) { return ExtSelectClipRgn(hdc, h, RGN_COPY); }

int ExtSelectClipRgn(HDC hdc, HRGN h, int mode) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    // The range test relies on the RGN_ modes being consecutive, from RGN_AND to RGN_COPY.
    if (!dc || mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
    note(*dc, "ExtSelectClipRgn", h, mode);
    std::shared_ptr<RegionObject> r;
    if (h) {
        // A null handle is a valid request to drop the clip, but a handle that names no region is
        // an error and leaves the clip alone.
        r = region(h);
        if (!r) return RGN_ERROR;
    }
    if (dc->recorder) dc->recorder->clipRegion(r ? &r->data : nullptr, mode);
    return selectClip(*dc, r ? &r->data : nullptr, mode);
}

int GetClipRgn(HDC hdc, HRGN h) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    auto r = region(h);
    if (!dc || !r) return -1;
    // Three answers are possible: -1 for a bad handle, 0 for no clip, with the caller's region
    // untouched, and 1 when the clip was copied into it.
    if (!dc->state.clip) return 0;
    r->data = *dc->state.clip;
    return 1;
}

int GetClipBox(HDC hdc, RECT* box) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !box) return RGN_ERROR;
    const Surface* s = dc->surface();
    RegionData area(0, 0, s ? s->width() : dc->profile.horz_res,
                    s ? s->height() : dc->profile.vert_res);
    // A clip may reach beyond the surface, so it is intersected with the surface's area before its
    // box is taken.
    if (dc->state.clip) area.combine(area, *dc->state.clip, RGN_AND);
    const RECT d = area.box();
    POINT corners[2] = {POINT{d.left, d.top}, POINT{d.right, d.bottom}};
    // Where the mapping flips an axis, as MM_LOMETRIC does with y, the device top maps to the
    // larger logical value. The minimum and maximum below put the corners back in order.
    for (auto& c : corners) c = dc->toLogical(c.x, c.y);
    *box = RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    return area.complexity();
}

namespace {

int clipRect(HDC hdc, const char* name, int left, int top, int right, int bottom, int mode) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return RGN_ERROR;
    note(*dc, name, left, top, right, bottom);
    // The recorder gets the logical corners, and only the live clip below uses device ones. Any
    // mode but RGN_AND is recorded as an exclusion, so callers pass just RGN_AND or RGN_DIFF.
    if (dc->recorder)
        dc->recorder->values(mode == RGN_AND ? EMR_INTERSECTCLIPRECT : EMR_EXCLUDECLIPRECT,
                             {left, top, right, bottom});
    const POINT a = dc->toDevice(left, top), b = dc->toDevice(right, bottom);
    const RegionData r(a.x, a.y, b.x, b.y);
    return selectClip(*dc, &r, mode);
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return clipRect(hdc, "IntersectClipRect", left, top, right, bottom, RGN_AND);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    return clipRect(hdc, "ExcludeClipRect", left, top, right, bottom, RGN_DIFF);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return RGN_ERROR;
    note(*dc, "OffsetClipRgn", dx, dy);
    if (dc->recorder) dc->recorder->values(EMR_OFFSETCLIPRGN, {dx, dy});
    // With no clip the whole surface is in force and there is nothing to move.
    if (!dc->state.clip) return SIMPLEREGION;
    const int ddx = dc->deviceWidth(dx);
    // Subtracting the mapped zero point takes the window and viewport origins out, leaving only
    // the scaled distance.
    const int ddy = std::abs(dc->toDevice(0, dy).y - dc->toDevice(0, 0).y);
    dc->state.clip->offset(dx < 0 ? -ddx : ddx, dy < 0 ? -ddy : ddy);
    return dc->state.clip->complexity();
}
