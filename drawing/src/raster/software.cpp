// Software defaults of the device dispatch lists: what the library draws itself when no device
// entry covers the attribute state.
#include "core/areas.h"
#include "core/dispatch.h"
#include "raster/gradient.h"
#include "raster/line_ends.h"
#include "raster/lines.h"
#include "raster/primitives.h"
#include "raster/region.h"
#include "raster/spans.h"
#include "raster/wide_lines.h"

namespace drawkit {

namespace {

// Tested before any other choice of a line function: with either flag set, lines and polylines go
// to the record entries whatever their width, ends or dashes.
constexpr DKULONG kRecording = DKF_RGNOPEN | DKF_TEXTPATH;

int softwareFillRectEntry(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    return softwareRectFill(ps, x1, y1, x2, y2, true);
}

int softwareOutlineRectEntry(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    return softwareRectFill(ps, x1, y1, x2, y2, false);
}

int softwareDeviceRectEntry(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                            DKLONG y2) {
    return softwareRectangle(ps, flags, x1, y1, x2, y2);
}

int thinPolylineEntry(DKPS* ps, const tagWTFMPOINT* points, DKULONG count) {
    return softwarePolylineSegments(ps, points, count);
}

// Span functions for the two colours of a pattern: the state searched again without the
// pattern, transparency and dither bits, once for each colour record.
void choosePatternSpans(DKPS* ps, bool fill) {
    // dispatchSpan is given no state of its own, so the search is steered by changing ps->state
    // and ps->active_fore; both must be put back before returning.
    const DKULONG saved_state = ps->state;
    DKCOLOUR* saved_active = ps->active_fore;
    // patternSpan calls the functions found here for its own runs. With the pattern bits left set,
    // the search could answer patternSpan again, which would then call itself without end.
    ps->state = saved_state & ~(DKS_FILLPAT8 | DKS_FILLPAT | DKS_FILLPATTRAN | DKS_LINEPAT8 |
                                DKS_LINEPAT | DKS_LINEPATTRAN);
    ps->pattern_fore_span = dispatchSpan(ps, fill);
    // The back colour gets a search of its own only with dither brushes in use; otherwise both
    // colours share one function, and patternSpan tells them apart by setting active_fore.
    if (ps->dither_brushes != 0 && ps->active_slot != nullptr) {
        ps->active_fore = &ps->active_slot->back;
        ps->pattern_back_span = dispatchSpan(ps, fill);
    } else {
        ps->pattern_back_span = ps->pattern_fore_span;
    }
    // patternSpan takes a null function for a device error, so a search without a result falls
    // back to plainSolidSpan.
    if (ps->pattern_fore_span == nullptr) {
        ps->pattern_fore_span = &plainSolidSpan;
    }
    if (ps->pattern_back_span == nullptr) {
        ps->pattern_back_span = &plainSolidSpan;
    }
    ps->active_fore = saved_active;
    ps->state = saved_state;
}

}  // namespace

// The first match wins: texture, gradient, pattern, dither. A state with both DKS_FILLPAT8 and
// DKS_FILLDITHER thus gives patternSpan. Null means that none of these applies.
DKSPANPROC softwareSpan(DKPS* ps, bool fill, DKULONG state) {
    if ((state & (fill ? DKS_FILLTEXTURE | DKS_FILLTEXTUREMASK
                       : DKS_LINETEXTURE | DKS_LINETEXTUREMASK)) != 0) {
        return &tileSpan;
    }
    if (fill && (state & DKS_FILLGRADIENT) != 0 && ps->fill_slot != nullptr &&
        ps->fill_slot->fore.gradient != nullptr) {
        return gradientBandSpan(ps);
    }
    if ((state & (fill ? DKS_FILLPAT8 | DKS_FILLPAT : DKS_LINEPAT8 | DKS_LINEPAT)) != 0) {
        choosePatternSpans(ps, fill);
        return &patternSpan;
    }
    if ((state & (fill ? DKS_FILLDITHER : DKS_LINEDITHER)) != 0) {
        return &brushSpan;
    }
    return nullptr;
}

DKRECTPROC softwareRect(DKPS*, bool fill, DKULONG) {
    return fill ? &softwareFillRectEntry : &softwareOutlineRectEntry;
}

DKREGIONPROC softwarePolygon(DKPS*, bool, DKULONG) { return &softwareRegionFill; }

DKREGIONPROC softwareRegion(DKPS*) { return &softwareRegionDraw; }

DKDEVRECTPROC softwareDeviceRect(DKPS*, unsigned short) { return &softwareDeviceRectEntry; }

// Width is tested before arrows and dashes, so a wide dashed line with arrows goes to wideLine;
// the dash bit decides only between the two hairlines.
DKRECTPROC softwareLine(DKPS* ps, DKULONG state) {
    if ((ps->flags & kRecording) != 0) {
        return &recordLineEntry;
    }
    // Shaped pens sweep their outline through the wide-line engine, like wide plain pens.
    const bool wide = (state & (DKS_WIDE | DKS_SHAPEDPEN)) != 0;
    if (wide) {
        return &wideLine;
    }
    if ((ps->flags & DKF_CAPTURE) != 0 || (state & DKS_ARROWS) != 0) {
        return &lineWithArrowheads;
    }
    return (state & DKS_DASHED) != 0 ? &dashedHairline : &hairline;
}

DKPOLYLINEPROC softwarePolyline(DKPS* ps, DKULONG state) {
    if ((ps->flags & kRecording) != 0) {
        return &recordPolylineEntry;
    }
    const bool wide = (state & (DKS_WIDE | DKS_SHAPEDPEN)) != 0;
    // DKF_CAPTURE takes this path even without DKS_ARROWS, but only for lines that are not wide.
    if (!wide && ((ps->flags & DKF_CAPTURE) != 0 || (state & DKS_ARROWS) != 0)) {
        return &polylineWithArrowheads;
    }
    // Happens when the function is chosen, not when it draws; the recording and arrowhead paths
    // have returned before this and leave the dashes alone.
    dashRestart(ps);
    if (wide) {
        return &widePolyline;
    }
    return &thinPolylineEntry;
}

}  // namespace drawkit
