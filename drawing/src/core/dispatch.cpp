// Primitive dispatch, the default fixed device functions and the current point.
#include "core/dispatch.h"

#include <algorithm>

#include "core/areas.h"
#include "core/memrgb_spans.h"
#include "core/object.h"
#include "core/transform.h"
#include "drawkit/memory.h"

namespace drawkit {
namespace {

// Decides which function draws each primitive. The dispatch functions reduce the context's
// attribute state to the bits that matter for that primitive, and pick() returns the first
// registered device function able to handle them all. Otherwise a software function is used, or
// null is returned for B-splines, arcs and round rectangles. While any of these flags is set,
// lines, polylines, regions and figures bypass the device lists. The file also supplies default
// device functions and MoveTo.
constexpr DKULONG kRecording = DKF_CAPTURE | DKF_RGNOPEN | DKF_TEXTPATH;
constexpr DKULONG kBitmapFill = DKF_BITMAPFILL | DKF_BITMAPFILL48;

// Groups of attribute state bits; each kind of primitive matches only the groups that change how
// it is drawn, so a device entry is not passed over for state that cannot affect it.
constexpr DKULONG kFillPaint = DKS_FILLDITHER | DKS_FILLPAT8 | DKS_FILLPAT | DKS_FILLPATTRAN |
                               DKS_FILLTEXTURE | DKS_FILLTEXTUREMASK | DKS_FILLGRADIENT;
constexpr DKULONG kLinePaint = DKS_LINEDITHER | DKS_LINEPAT8 | DKS_LINEPAT | DKS_LINEPATTRAN |
                               DKS_LINETEXTURE | DKS_LINETEXTUREMASK;
constexpr DKULONG kFillShape = DKS_FILLRULE | DKS_REGIONFILL;
// No attribute sets this bit, but the line kinds have always matched it: a device mask that
// leaves it out still covers every state, and one that names it keeps matching.
constexpr DKULONG kPenSpare = 0x00020000;
constexpr DKULONG kPenShape = DKS_DASHED | DKS_WIDE | kPenSpare | DKS_ARROWS | DKS_SQUARECAP |
                              DKS_ROUNDCAP | DKS_HOTSPOT | DKS_SHAPEDPEN;
constexpr DKULONG kPenJoins = DKS_JOINMITER | DKS_JOINBEVEL | DKS_JOINROUND | DKS_JOINNONE;

// The relevant state of the figure kinds (curves, arcs, splines) for fill, outline and both.
constexpr DKULONG kFigureFill = DKS_CLIPREGION | kFillPaint | kFillShape;
constexpr DKULONG kFigureOutline = DKS_CLIPREGION | kLinePaint | kPenShape | kPenJoins;
constexpr DKULONG kFigureBoth = kFigureFill | kFigureOutline;
// Rectangles have no fill rule: the fill side leaves the shape bits out.
constexpr DKULONG kRectFill = DKS_CLIPREGION | kFillPaint;
constexpr DKULONG kRectBoth = kRectFill | kFigureOutline;
// Pins the numeric groups, so that changing a state bit stops the build instead of silently
// altering which device masks match.
static_assert(kFillPaint == 0x7F && kLinePaint == 0x7E00 && kFigureBoth == 0x8F7FFFFF &&
              kRectBoth == 0x8F7FFE7F);

// Registration order decides between several entries that fit. The union test only rejects early:
// masks 1 and 2 have the union 3, yet neither covers state 3, so each entry still has to be
// tested. State 0 matches the first entry.
template <class Fn, int N>
Fn pick(const DKDISPATCHLIST<Fn, N>& list, DKULONG state) {
    if (list.count == 0 || (list.union_mask & state) != state) return nullptr;
    for (int i = 0; i < list.count && i < N; ++i) {
        if ((list.entries[i].mask & state) == state) return list.entries[i].fn;
    }
    return nullptr;
}

// Relevant state of the figure kinds 7 to 11 for the drawing flags.
DKULONG figureState(const DKPS* ps, unsigned short flags, DKULONG fill, DKULONG outline,
                    DKULONG both) {
    bool f = flags & DKPRIM_FILL, o = flags & DKPRIM_OUTLINE;
    // With neither flag set the outline mask applies.
    DKULONG mask = f && o ? both : f ? fill : outline;
    return ps->state & mask;
}

bool recording(const DKPS* ps, unsigned short flags) {
    DKULONG busy = kRecording;
    // A bitmap fill keeps a filled figure from the device functions but does not affect one that
    // is only outlined.
    if (flags & DKPRIM_FILL) busy |= kBitmapFill;
    return ps->flags & busy;
}

bool dithered(const DKCOLOUR& colour) { return colour.device_mode == DKCOLOURMODE_DITHERED; }

int noSelect(DKPS*, unsigned short, int) { return 0; }

void closeDeviceData(DKPS* ps) {
    dkWinMemFree(ps->device_data);
    // Cleared so that a later close does not hand the freed address to dkWinMemFree again.
    ps->device_data = nullptr;
}

int noGetBitmap(DKPS*, const tagWDKRECT*, int, std::uint8_t*, std::uint8_t**, std::uint16_t*,
                void**) {
    return DKERR_DEPTH;
}

void freeDeviceBitmap(DKPS*, tagWDKBITMAP* bitmap) { dkWinMemFree(bitmap); }

// Draws each point as a span one pixel long with the outline's span function. Points outside the
// inclusive clip extent are skipped, and a failed span does not stop the rest; it only makes the
// final result DKERR_DEVICE.
int pointsAsSpans(DKPS* ps, const tagWTFMPOINT* points, DKULONG count) {
    DKSPANPROC span = dispatchSpan(ps, false);
    const tagWDKRECT& clip = ps->tfm->clip_extent;
    int result = 0;
    for (DKULONG i = 0; i < count; ++i) {
        const tagWTFMPOINT& p = points[i];
        if (p.x < clip.xmin || p.x > clip.xmax || p.y < clip.ymin || p.y > clip.ymax) continue;
        if (span(ps, p.x, p.x, p.y) != 0) result = DKERR_DEVICE;
    }
    return result;
}

}  // namespace

int plainSolidSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) {
    // On devices with dither brushes the colour index is compared with the one last used, and bit
    // 0 of span_changed is set when they differ, before the device function runs. Without a solid
    // span function the result is DKERR_DEPTH.
    if (ps->dither_brushes && ps->active_fore && ps->active_fore->device[0] != ps->span_index) {
        ps->span_index = ps->active_fore->device[0];
        ps->span_changed |= 1;
    }
    return ps->dev.solid_span ? ps->dev.solid_span(ps, x1, x2, y) : DKERR_DEPTH;
}

DKSPANPROC dispatchSpan(DKPS* ps, bool fill) {
    DKULONG state = ps->state & (fill ? kFillPaint : kLinePaint);
    const DKCOLOURSLOT* slot = fill ? ps->fill_slot : ps->line_slot;
    // Dithering is read from the colour itself rather than from the state bits, so it is added
    // here before matching; a device entry must then name the dither bit to be chosen.
    if (ps->dither_brushes && slot && dithered(slot->fore)) {
        state |= fill ? DKS_FILLDITHER : DKS_LINEDITHER;
    }
    return dispatchSpanFor(ps, fill, state);
}

// Tries the device list, then the software spans for this state, and ends with the plain span, so
// the result is never null.
DKSPANPROC dispatchSpanFor(DKPS* ps, bool fill, DKULONG state) {
    if (DKSPANPROC fn = pick(ps->dev.spans, state)) return fn;
    if (DKSPANPROC fn = softwareSpan(ps, fill, state)) return fn;
    return plainSolidSpan;
}

int vspanByRows(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x) {
    DKSPANPROC span = dispatchSpan(ps, false);
    // Rows outside the device draw nothing: only the rows within its extent are walked.
    const tagWDKRECT& device = ps->tfm->device_extent;
    // The ends may come in either order. If the column misses the device extent, top exceeds
    // bottom and nothing is drawn.
    DKLONG top = std::max(std::min(y1, y2), device.ymin);
    DKLONG bottom = std::min(std::max(y1, y2), device.ymax);
    int result = 0;
    for (DKLONG y = top; y <= bottom; ++y) {
        if (span(ps, x, x, y) != 0) result = DKERR_DEVICE;
        // Leaves before the increment, which would overflow if bottom were the largest DKLONG.
        if (y == bottom) break;
    }
    return result;
}

std::optional<MemRows> dispatchRowSpans(DKPS* ps, DKSPANPROC span) {
    // The pattern is built from the active colour: without one, spans go to the device one by one.
    if (span != memSpan || ps->active_fore == nullptr) return std::nullopt;
    return MemRows(ps);
}

// Matches on line paint only, and the fallback draws row by row with the span chosen for the
// outline.
DKSPANPROC dispatchVSpan(DKPS* ps) {
    if (DKSPANPROC fn = pick(ps->dev.vspans, ps->state & kLinePaint)) return fn;
    return vspanByRows;
}

DKRECTPROC dispatchRect(DKPS* ps, bool fill) {
    DKULONG state = ps->state & (fill ? kRectFill : DKS_CLIPREGION | kLinePaint);
    if (DKRECTPROC fn = pick(ps->dev.rects, state)) return fn;
    return softwareRect(ps, fill, state);
}

DKREGIONPROC dispatchPolygon(DKPS* ps, bool fill) {
    // The fill rule is matched even when the polygon is painted with line attributes, so a device
    // entry must cover it in both cases.
    DKULONG state = ps->state & (fill ? kFigureFill : DKS_CLIPREGION | kLinePaint | DKS_FILLRULE);
    if (DKREGIONPROC fn = pick(ps->dev.polygons, state)) return fn;
    return softwarePolygon(ps, fill, state);
}

DKRECTPROC dispatchLine(DKPS* ps) {
    // Join bits are left out because a single line has no corners; dispatchPolyline includes them
    // through kFigureOutline.
    DKULONG state = ps->state & (DKS_CLIPREGION | kLinePaint | kPenShape);
    if (!(ps->flags & kRecording)) {
        if (DKRECTPROC fn = pick(ps->dev.lines, state)) return fn;
    }
    return softwareLine(ps, state);
}

DKPOLYLINEPROC dispatchPolyline(DKPS* ps) {
    DKULONG state = ps->state & kFigureOutline;
    if (!(ps->flags & kRecording)) {
        if (DKPOLYLINEPROC fn = pick(ps->dev.polylines, state)) return fn;
    }
    return softwarePolyline(ps, state);
}

DKREGIONPROC dispatchRegion(DKPS* ps) {
    if (!(ps->flags & kRecording)) {
        // Matches against fill and outline state together, since no drawing flags are passed to
        // narrow it: a device entry must cover every bit set in either group.
        if (DKREGIONPROC fn = pick(ps->dev.regions, ps->state & kFigureBoth)) return fn;
    }
    return softwareRegion(ps);
}

DKCURVEPROC dispatchCurve(DKPS* ps, unsigned short flags) {
    if (!recording(ps, flags)) {
        DKULONG state = figureState(ps, flags, kFigureFill, kFigureOutline, kFigureBoth);
        if (DKCURVEPROC fn = pick(ps->dev.curves, state)) return fn;
    }
    return softwareCurve(ps, flags);
}

// Returns null both while recording and when no entry fits, so the caller must test the result
// before calling it.
DKCURVEPROC dispatchBSpline(DKPS* ps, unsigned short flags) {
    if (recording(ps, flags)) return nullptr;
    return pick(ps->dev.bsplines, figureState(ps, flags, kFigureFill, kFigureOutline, kFigureBoth));
}

DKARCPROC dispatchArc(DKPS* ps, unsigned short flags) {
    if (recording(ps, flags)) return nullptr;
    return pick(ps->dev.arcs, figureState(ps, flags, kFigureFill, kFigureOutline, kFigureBoth));
}

DKDEVRECTPROC dispatchDeviceRect(DKPS* ps, unsigned short flags) {
    if (!recording(ps, flags)) {
        // Rectangles use masks without the fill shape bits, so a device entry that lacks them can
        // still be chosen.
        DKULONG state = figureState(ps, flags, kRectFill, kFigureOutline, kRectBoth);
        if (DKDEVRECTPROC fn = pick(ps->dev.device_rects, state)) return fn;
    }
    return softwareDeviceRect(ps, flags);
}

DKRNDRECTPROC dispatchRoundRect(DKPS* ps, unsigned short flags) {
    if (recording(ps, flags)) return nullptr;
    return pick(ps->dev.round_rects, figureState(ps, flags, kRectFill, kFigureOutline, kRectBoth));
}

// Overwrites these pointers without looking at them, so a device's own versions must be assigned
// after this call. It does not touch solid_span, which plainSolidSpan tests for null.
void deviceDefaults(DKDEVFUNCS* dev) {
    dev->select = noSelect;
    dev->close = closeDeviceData;
    dev->get_bitmap = noGetBitmap;
    dev->row_layout = defaultRowLayout;
    dev->make_bitmap = defaultMakeBitmap;
    dev->free_bitmap = freeDeviceBitmap;
    dev->points = pointsAsSpans;
    dev->clip = softwareClip;
}

}  // namespace drawkit

int CDKBASE::MoveTo(DKLONG x, DKLONG y) {
    drawkit::Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int hooked;
    // When the hook takes the call, its result is returned at once and the current point is not
    // updated here.
    if (drawkit::callHook<DKINFUNC_MOVETO>(m_ps, hooked, x, y)) return hooked;
    m_ps->current = {x, y};
    // The point is kept twice: `current` as given by the caller, and this copy, which the next
    // call converts to device coordinates in place.
    m_ps->current_device = {x, y};
    drawkit::pointsToDevice(m_ps, &m_ps->current_device, 1, 1);
    return 0;
}
