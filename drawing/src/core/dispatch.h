#pragma once
// Primitive dispatch: for each kind, the first registered device function whose capability mask
// covers the relevant attribute state, else the software default.
#include <cstdint>
#include <optional>

#include "core/memrgb_spans.h"
#include "drawkit/context.h"

namespace drawkit {

DKSPANPROC dispatchSpan(DKPS* ps, bool fill);
// The span choice for a given relevant state (the pattern span searches again without its bits).
DKSPANPROC dispatchSpanFor(DKPS* ps, bool fill, DKULONG state);
DKSPANPROC dispatchVSpan(DKPS* ps);
// The whole-row form of a span the dispatch chose, set up for the figure about to be painted, or
// nothing when the span has none: it paints a row's (from, to) pairs just as the span would one
// pair after another, but finds the drawable area and the colour once a figure.
std::optional<MemRows> dispatchRowSpans(DKPS* ps, DKSPANPROC span);
DKRECTPROC dispatchRect(DKPS* ps, bool fill);
DKREGIONPROC dispatchPolygon(DKPS* ps, bool fill);
DKRECTPROC dispatchLine(DKPS* ps);
DKPOLYLINEPROC dispatchPolyline(DKPS* ps);
DKREGIONPROC dispatchRegion(DKPS* ps);
DKCURVEPROC dispatchCurve(DKPS* ps, unsigned short flags);
DKCURVEPROC dispatchBSpline(DKPS* ps, unsigned short flags);  // null: convert to curves
DKARCPROC dispatchArc(DKPS* ps, unsigned short flags);        // null: convert to curves
DKDEVRECTPROC dispatchDeviceRect(DKPS* ps, unsigned short flags);
DKRNDRECTPROC dispatchRoundRect(DKPS* ps, unsigned short flags);  // null: convert to curves

// The plain solid span: notes a changed device index, then the device's solid span.
[[nodiscard]] int plainSolidSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y);
// One one-pixel span per row through the span chosen for the outline.
[[nodiscard]] int vspanByRows(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x);
// Installs the software defaults of the fixed device functions.
void deviceDefaults(DKDEVFUNCS* dev);
// Adds an entry to a dispatch list (device table builders).
template <class Fn, int N>
void dispatchRegister(DKDISPATCHLIST<Fn, N>& list, Fn fn, DKULONG mask) {
    if (list.count >= N) return;
    list.entries[list.count].fn = fn;
    list.entries[list.count].mask = mask;
    ++list.count;
    list.union_mask |= mask;
}

}  // namespace drawkit
