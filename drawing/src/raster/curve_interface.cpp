// Curve, B-spline and arc operations and the exported curve conversions.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/dispatch.h"
#include "core/object.h"
#include "core/transform.h"
#include "drawkit/base.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "raster/curves.h"
#include "raster/device_points.h"
#include "raster/primitives.h"
#include "raster/region.h"

namespace drawkit {

namespace {

// While either flag is set, the operations below skip the visibility test, and curveOp drops the
// fill flag.
constexpr DKULONG kRecording = DKF_RGNOPEN | DKF_TEXTPATH;

// A fill needs a closed outline, so both flags lead to the same closing step and the same choice
// of current position.
bool closedOrFilled(unsigned short flags) { return (flags & (DKPRIM_FILL | DKPRIM_CLOSED)) != 0; }

ArcMatrix arcMatrixOf(const CTFMMATRIX& m) {
    ArcMatrix a;
    // The default ArcMatrix stands for the identity, so the coefficients are not read when the
    // flag is set. In the same way the default translation stays in place under TFM_NOTRANSLATE.
    if ((m.flags & TFM_IDENTITY) != 0) {
        return a;
    }
    a.a = m.a;
    a.b = m.b;
    a.c = m.c;
    a.d = m.d;
    if ((m.flags & TFM_NOTRANSLATE) == 0) {
        a.tx = m.tx;
        a.ty = m.ty;
    }
    return a;
}

ArcParams arcParams(unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry, float start,
                    float end, float rotation, unsigned short kind) {
    ArcParams p;
    p.cx = cx;
    p.cy = cy;
    p.rx = rx;
    p.ry = ry;
    p.start = start;
    p.end = end;
    p.rotation = rotation;
    p.kind = kind;
    p.flags = flags;
    return p;
}

// Hands a vector of points to the caller in a library block.
int handOut(const std::vector<tagWTFMPOINT>& points, tagWTFMPOINT** out, DKULONG* count) {
    // An empty list is a success that leaves the outputs alone. The callers set them to null and
    // zero beforehand, so that is what their own caller receives.
    if (points.empty()) {
        return 0;
    }
    // The allocation size is cast to DKULONG below; a larger byte count would be cut short and the
    // copy would run past the block.
    if (points.size() * sizeof(tagWTFMPOINT) > 0xFFFFFFFFu) {
        return DKERR_TOOLARGE;
    }
    auto* buffer = static_cast<tagWTFMPOINT*>(
        dkWinMemAllocNoZ(static_cast<DKULONG>(points.size() * sizeof(tagWTFMPOINT))));
    if (buffer == nullptr) {
        return DKERR_NOMEMORY;
    }
    std::memcpy(buffer, points.data(), points.size() * sizeof(tagWTFMPOINT));
    *out = buffer;
    *count = static_cast<DKULONG>(points.size());
    return 0;
}

}  // namespace

// Measures the curve in device coordinates with the context's tolerance. The extent is written
// only once bezierExtent has succeeded, and it is widened by the pen only when the outline is
// drawn.
int curveDeviceExtent(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count,
                      tagWDKRECT* extent) {
    std::vector<tagWTFMPOINT> copy;
    tagWTFMPOINT* pts = devicePoints(ps, flags, points, count, copy);
    if (pts == nullptr) {
        return DKERR_NOMEMORY;
    }
    RasterRect r{};
    const int result = bezierExtent(flags, pts, count, ps->tolerance, r);
    if (result != 0) {
        return result;
    }
    *extent = tagWDKRECT{r.left, r.top, r.right, r.bottom};
    if ((flags & DKPRIM_OUTLINE) != 0) {
        addPenBox(ps, *extent);
    }
    return 0;
}

// Points come in nodes of three: in-control, anchor, out-control. Curves without any bend are
// passed to polylineOp, single nodes are handled as points, and the rest is transformed, closed if
// needed and given to the curve routine of the device.
int curveOp(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count) {
    if (count == 0) {
        return 0;
    }
    if (points == nullptr || count % 3 != 0) {
        return DKERR_BADARG;
    }
    bool straight = true;
    for (DKULONG i = 0; i < count && straight; i += 3) {
        // When both controls of a node lie on its anchor, they add no bend. The loop stops at the
        // first node where this fails, and the whole path is then treated as curved.
        straight = points[i] == points[i + 1] && points[i + 1] == points[i + 2];
    }
    if (straight) {
        std::vector<tagWTFMPOINT> anchors;
        try {
            anchors.reserve(count / 3 + 1);
            for (DKULONG i = 1; i < count; i += 3) {
                anchors.push_back(points[i]);
            }
            // One spare element follows the anchors and is left out of the count passed on. It is
            // added last, so a failed allocation ends in an empty vector.
            anchors.push_back(tagWTFMPOINT{});
        } catch (const std::bad_alloc&) {
            // Running out of memory here is not an error: the empty vector sends the path on to
            // the general curve code below.
            anchors.clear();
        }
        if (!anchors.empty()) {
            return polylineOp(ps, static_cast<unsigned short>(flags | DKPRIM_INPLACE),
                              anchors.data(), static_cast<DKULONG>(anchors.size() - 1));
        }
    }
    if ((ps->flags & kRecording) == 0) {
        // A figure with neither fill nor outline left ends here successfully, before the current
        // position is moved.
        flags = dropInvisible(ps, flags);
        if ((flags & (DKPRIM_FILL | DKPRIM_OUTLINE)) == 0) {
            return 0;
        }
        if (count == 3) {
            return singlePointOp(ps, flags, points[1]);
        }
    } else {
        if (count == 3) {
            // A lone node has no segment, so its anchor is recorded twice as a line of zero
            // length. moveCurrent must come before pointsToDevice, which overwrites the pair with
            // device coordinates.
            tagWTFMPOINT pair[2] = {points[1], points[1]};
            moveCurrent(ps, pair[0].x, pair[0].y);
            pointsToDevice(ps, pair, 2, 1);
            return recordPolylineEntry(ps, pair, 2);
        }
        // With the fill flag gone, only DKPRIM_CLOSED decides below whether a recorded path is
        // closed.
        flags = static_cast<unsigned short>(flags & ~DKPRIM_FILL);
    }
    const bool closed = closedOrFilled(flags);
    // A closed figure leaves the current position at its first anchor, an open one at its last:
    // for 12 points that is points[1] or points[10].
    const tagWTFMPOINT anchor = closed ? points[1] : points[count - 2];
    moveCurrent(ps, anchor.x, anchor.y);
    thread_local KeptPoints kept;
    BorrowedPoints borrowed(kept);
    std::vector<tagWTFMPOINT>& copy = borrowed.points();
    // The last argument asks for room for two more points, which the closing step may write behind
    // the count. pts can point into the borrowed vector, so borrowed has to live until the curve
    // call returns.
    tagWTFMPOINT* pts = devicePoints(ps, flags, points, count, copy, 2);
    if (pts == nullptr) {
        return DKERR_NOMEMORY;
    }
    // The device receives the path from first anchor to last anchor, without the outer controls.
    // Four nodes are 12 points and give 10, one anchor plus three points for each of the three
    // segments.
    DKULONG number = count - 2;
    if (closed && !(pts[count - 2] == pts[1])) {
        // Here pts is still the caller's own array, which may end at count, so the closing points
        // go into a copy.
        if (pts == points) {
            try {
                copy.assign(points, points + count);
                copy.resize(count + 2);
            } catch (const std::bad_alloc&) {
                return DKERR_NOMEMORY;
            }
            pts = copy.data();
        }
        // The closing segment runs from the last anchor to the first, using the last out-control
        // and the first in-control. For 12 points the number becomes 13, which is four segments.
        pts[count] = pts[0];
        pts[count + 1] = pts[1];
        number = count + 1;
    }
    attrsRealise(ps, static_cast<unsigned short>(flags & (DKPRIM_FILL | DKPRIM_OUTLINE)), 0);
    const DKCURVEPROC curve = dispatchCurve(ps, flags);
    if (curve == nullptr) {
        return DKERR_DEVICE;
    }
    return curve(ps, flags, pts + 1, number);
}

// The software curve entry: points start at the first anchor; the in-control before it belongs
// to the path too.
int softwareCurveEntry(DKPS* ps, unsigned short flags, const tagWTFMPOINT* points, DKULONG count) {
    thread_local KeptPoints kept;
    BorrowedPoints borrowed(kept);
    std::vector<tagWTFMPOINT>& polyline = borrowed.points();
    // points - 1 steps back to the in-control of the first node, so the caller must pass a pointer
    // into a larger array, as curveOp does with pts + 1. No closing flag is needed, because
    // curveOp has already appended the closing segment.
    const int result = bezierToPolyline(0, points - 1, count + 2, ps->tolerance, polyline);
    if (result != 0) {
        return result;
    }
    const auto n = static_cast<DKULONG>(polyline.size());
    if ((flags & DKPRIM_FILL) != 0) {
        // The polygon call takes fill and outline together, so the branches below serve only
        // curves without a fill.
        return fillPolygon(ps, static_cast<unsigned short>(flags & (DKPRIM_FILL | DKPRIM_OUTLINE)),
                           polyline.data(), n);
    }
    if (n == 0) {
        return 0;
    }
    // Flattening can leave very few points, and each count has its own route: one is set as a
    // point, two are drawn as a line after a dash restart, and more go out as a polyline.
    if (n == 1) {
        return ps->dev.points != nullptr ? ps->dev.points(ps, polyline.data(), 1)
                                         : softwarePoints(ps, polyline.data(), 1);
    }
    if (n == 2) {
        dashRestart(ps);
        const DKRECTPROC line = dispatchLine(ps);
        return line != nullptr
                   ? line(ps, polyline[0].x, polyline[0].y, polyline[1].x, polyline[1].y)
                   : DKERR_DEVICE;
    }
    const DKPOLYLINEPROC draw = dispatchPolyline(ps);
    return draw != nullptr ? draw(ps, polyline.data(), n) : DKERR_DEVICE;
}

// A single point is handled as in curveOp. Otherwise a device with its own B-spline routine gets
// the transformed control points, and without one the spline is converted to Bezier nodes and
// continues as a curve.
int bsplineOp(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count) {
    if (count == 0) {
        return 0;
    }
    if (points == nullptr) {
        return DKERR_BADARG;
    }
    const bool recording = (ps->flags & kRecording) != 0;
    if (!recording) {
        flags = dropInvisible(ps, flags);
        if ((flags & (DKPRIM_FILL | DKPRIM_OUTLINE)) == 0) {
            return 0;
        }
    }
    if (count == 1) {
        if (recording) {
            tagWTFMPOINT pair[2] = {points[0], points[0]};
            moveCurrent(ps, pair[0].x, pair[0].y);
            pointsToDevice(ps, pair, 2, 1);
            return recordPolylineEntry(ps, pair, 2);
        }
        return singlePointOp(ps, flags, points[0]);
    }
    const DKCURVEPROC device = dispatchBSpline(ps, flags);
    if (device != nullptr) {
        std::vector<tagWTFMPOINT> copy;
        try {
            // The points are transformed in place, so this works on a copy and leaves the caller's
            // array unchanged.
            copy.assign(points, points + count);
        } catch (const std::bad_alloc&) {
            return DKERR_NOMEMORY;
        }
        pointsToDevice(ps, copy.data(), count, 1);
        // The ends are compared after the transformation, so two different points that fall on the
        // same device position already count as closed.
        if (closedOrFilled(flags) && !(copy.back() == copy.front())) {
            copy.push_back(copy.front());
        }
        attrsRealise(ps, static_cast<unsigned short>(flags & (DKPRIM_FILL | DKPRIM_OUTLINE)), 0);
        return device(ps, flags, copy.data(), static_cast<DKULONG>(copy.size()));
    }
    std::vector<tagWTFMPOINT> path;
    const int result = bsplineToBezier(flags, points, count, path);
    if (result != 0) {
        return result;
    }
    // The Bezier path is drawn by the Curve operation, its hook included: a device that draws
    // curves itself (PDF and PostScript output) gets the spline as curves too.
    const auto nodes = static_cast<DKULONG>(path.size());
    const auto curve_flags = static_cast<unsigned short>(flags | DKPRIM_INPLACE);
    int hooked = 0;
    // curveOp does not consult the hook itself; CDKBASE::Curve does that before calling it. The
    // same step is therefore repeated here, and a hook that takes the call supplies the result.
    if (callHook<DKINFUNC_CURVE>(ps, hooked, curve_flags, path.data(), nodes)) {
        return hooked;
    }
    // nodes was taken before this, so the two extra points are not part of the curve. The resize
    // may move the storage, which is why path.data() is read again below.
    path.resize(path.size() + 2);
    return curveOp(ps, curve_flags, path.data(), nodes);
}

// Draws through the arc routine of the device when the transformation and the angles allow it, and
// otherwise converts the arc to Bezier nodes for curveOp. Two zero radii draw nothing, while a
// single zero radius is still processed.
int arcOp(DKPS* ps, unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry, float start,
          float end, float rotation, unsigned short kind) {
    if (rx == 0 && ry == 0) {
        return 0;
    }
    if ((ps->flags & kRecording) == 0) {
        flags = dropInvisible(ps, flags);
        if ((flags & (DKPRIM_FILL | DKPRIM_OUTLINE)) == 0) {
            return 0;
        }
    }
    moveCurrent(ps, cx, cy);
    const DKARCPROC device = dispatchArc(ps, flags);
    const int axes = tfmAxisCode(&ps->tfm->composite);
    // A negative axis code rules out the device routine, as do infinite or NaN angles; these cases
    // fall through to the Bezier conversion.
    if (device != nullptr && axes >= 0 && std::isfinite(start) && std::isfinite(end) &&
        std::isfinite(rotation)) {
        DKLONG drx = 0, dry = 0, unused = 0;
        scalarToDevice(ps, static_cast<DKLONG>(rx), &drx, &unused);
        scalarToDevice(ps, static_cast<DKLONG>(ry), &unused, &dry);
        // The scaled radii can come back negative, and they are cast to an unsigned type for the
        // device call.
        drx = std::abs(drx);
        dry = std::abs(dry);
        // The bits of the axis code are applied in a fixed order, exchange before mirrors. With
        // code 6, an arc from 0 to 90 first becomes 90 to 180 and then 0 to 90 again; mirroring
        // first would give 180 to 270.
        if ((axes & 4) != 0) {
            start += 90;
            end += 90;
            rotation += 90;
            std::swap(drx, dry);
        }
        // Mirroring reverses the direction of the sweep, so start and end trade places as well: 30
        // to 90 becomes 90 to 150.
        if ((axes & 2) != 0) {
            const float s = start;
            start = 180 - end;
            end = 180 - s;
            rotation = 180 - rotation;
        }
        // The other mirror reflects angles about zero, again trading the ends: 30 to 90 becomes
        // 270 to 330.
        if ((axes & 1) != 0) {
            const float s = start;
            start = 360 - end;
            end = 360 - s;
            rotation = 360 - rotation;
        }
        attrsRealise(ps, static_cast<unsigned short>(flags & (DKPRIM_FILL | DKPRIM_OUTLINE)), 0);
        // The device gets 0 for an open arc, 1 for a closed one with an even kind and 2 for a
        // closed one with an odd kind; only the lowest bit of kind matters.
        const unsigned short close_kind =
            (flags & DKPRIM_CLOSED) == 0 ? 0 : ((kind & 1) == 0 ? 1 : 2);
        tagWTFMPOINT centre{cx, cy};
        pointsToDevice(ps, &centre, 1, 1);
        return device(ps, flags, centre.x, centre.y, static_cast<DKULONG>(drx),
                      static_cast<DKULONG>(dry), start, end, rotation, close_kind);
    }
    std::vector<tagWTFMPOINT> path;
    // No matrix is passed, so the path stays in the coordinates of the call and curveOp transforms
    // it later. Passing the composite here as well would apply it twice.
    const int result = arcToBezier(arcParams(flags, cx, cy, rx, ry, start, end, rotation, kind),
                                   (ps->flags & DKF_ORIENTATION) != 0, nullptr, path);
    if (result != 0 || path.empty()) {
        return result;
    }
    const auto count = static_cast<DKULONG>(path.size());
    path.resize(path.size() + 2);
    // Unlike bsplineOp, this goes straight to curveOp without offering the path to the Curve hook.
    return curveOp(ps, static_cast<unsigned short>(flags | DKPRIM_INPLACE), path.data(), count);
}

// Both arguments are ignored: one entry serves every flag combination, since softwareCurveEntry
// tests the fill flag itself.
DKCURVEPROC softwareCurve(DKPS*, unsigned short) { return &softwareCurveEntry; }

}  // namespace drawkit

using namespace drawkit;

// The lock is held across the hook and the drawing. When callHook returns true, its result is
// final and curveOp is not run.
int CDKBASE::Curve(unsigned short flags, tagWTFMPOINT* points, DKULONG count) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_CURVE>(m_ps, result, flags, points, count)) {
        return result;
    }
    return curveOp(m_ps, flags, points, count);
}

int CDKBASE::BSpline(unsigned short flags, tagWTFMPOINT* points, DKULONG count) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_BSPLINE>(m_ps, result, flags, points, count)) {
        return result;
    }
    return bsplineOp(m_ps, flags, points, count);
}

// Follows the same order as Curve. The hook sees the arc with its original angles and radii,
// before arcOp adapts them to the axes.
int CDKBASE::Arc(unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry, float start,
                 float end, float rotation, unsigned short kind) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_ARC>(m_ps, result, flags, cx, cy, rx, ry, start, end, rotation, kind)) {
        return result;
    }
    return arcOp(m_ps, flags, cx, cy, rx, ry, start, end, rotation, kind);
}

int CDKBASE::CurveToDeviceExtent(unsigned short flags, tagWTFMPOINT* points, DKULONG count,
                                 tagWDKRECT* extent) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    if (extent == nullptr || points == nullptr) {
        return DKERR_BADARG;
    }
    return curveDeviceExtent(m_ps, flags, points, count, extent);
}

// Converts the arc to Bezier nodes and measures those. An arc that yields no path returns success
// and leaves the extent untouched, so callers should initialise it.
int CDKBASE::ArcToDeviceExtent(unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry,
                               float start, float end, float rotation, unsigned short kind,
                               tagWDKRECT* extent) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    if (extent == nullptr) {
        return DKERR_BADARG;
    }
    std::vector<tagWTFMPOINT> path;
    const int result = arcToBezier(arcParams(flags, cx, cy, rx, ry, start, end, rotation, kind),
                                   true, nullptr, path);
    if (result != 0 || path.empty()) {
        return result;
    }
    // Keeps just bits 0 and 15 of the caller's flags and adds DKPRIM_INPLACE. The conversion above
    // has already received the full flags.
    const auto reduced = static_cast<unsigned short>((flags & ~0x7FFE) | DKPRIM_INPLACE);
    return curveDeviceExtent(m_ps, reduced, path.data(), static_cast<DKULONG>(path.size()), extent);
}

int CDKBASE::ArcToDevicePolyline(unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry,
                                 float start, float end, float rotation, unsigned short kind,
                                 tagWTFMPOINT** points, DKULONG* count) {
    Guard guard(m_lock);
    if (points == nullptr || count == nullptr) {
        return DKERR_BADARG;
    }
    *points = nullptr;
    *count = 0;
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    const ArcMatrix composite = arcMatrixOf(m_ps->tfm->composite);
    const bool device = (m_ps->flags & DKF_DEVICECOORDS) != 0;
    std::vector<tagWTFMPOINT> path;
    int result =
        arcToBezier(arcParams(flags, cx, cy, rx, ry, start, end, rotation, kind),
                    (m_ps->flags & DKF_ORIENTATION) != 0, device ? nullptr : &composite, path);
    if (result != 0 || path.empty()) {
        return result;
    }
    std::vector<tagWTFMPOINT> polyline;
    result = bezierToPolyline(DKPRIM_INPLACE, path.data(), static_cast<DKULONG>(path.size()),
                              m_ps->tolerance, polyline);
    if (result != 0) {
        return result;
    }
    return handOut(polyline, points, count);
}

int dkArcToCurve(unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry, float start,
                 float end, float rotation, unsigned short kind, int keep_order,
                 const CTFMMATRIX* matrix, tagWTFMPOINT** out, DKULONG* count) {
    if (out == nullptr || count == nullptr) {
        return DKERR_BADARG;
    }
    *out = nullptr;
    *count = 0;
    ArcMatrix m;
    if (matrix != nullptr) {
        m = arcMatrixOf(*matrix);
    }
    std::vector<tagWTFMPOINT> path;
    // Without a matrix the nodes stay in the coordinates of the input; m is then left unused.
    const int result = arcToBezier(arcParams(flags, cx, cy, rx, ry, start, end, rotation, kind),
                                   keep_order != 0, matrix != nullptr ? &m : nullptr, path);
    return result != 0 ? result : handOut(path, out, count);
}

int dkArcByPointsToCurve(unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry,
                         DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, float rotation,
                         unsigned short kind, int keep_order, const CTFMMATRIX* matrix,
                         tagWTFMPOINT** out, DKULONG* count) {
    // The two points serve only to give the start and end angles, measured about the centre with
    // both radii taken into account.
    return dkArcToCurve(flags, cx, cy, rx, ry, dkPointsToAngle(cx, cy, x1, y1, rx, ry),
                        dkPointsToAngle(cx, cy, x2, y2, rx, ry), rotation, kind, keep_order, matrix,
                        out, count);
}

// Works without a context: the tolerance comes from the caller and no pen width is added. The
// rectangle is written only when a path exists and its extent was found.
int dkArcExtent(unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry, float start,
                float end, float rotation, unsigned short kind, DKLONG tolerance,
                tagWDKRECT* rect) {
    if (rect == nullptr) {
        return DKERR_BADARG;
    }
    std::vector<tagWTFMPOINT> path;
    int result = arcToBezier(arcParams(flags, cx, cy, rx, ry, start, end, rotation, kind), true,
                             nullptr, path);
    if (result != 0 || path.empty()) {
        return result;
    }
    RasterRect r{};
    result = bezierExtent(static_cast<unsigned short>((flags & ~0x7FFE) | DKPRIM_INPLACE),
                          path.data(), static_cast<DKULONG>(path.size()), tolerance, r);
    if (result == 0) {
        *rect = tagWDKRECT{r.left, r.top, r.right, r.bottom};
    }
    return result;
}

int dkArcByPointsExtent(unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry,
                        DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, float rotation,
                        unsigned short kind, DKLONG tolerance, tagWDKRECT* rect) {
    return dkArcExtent(flags, cx, cy, rx, ry, dkPointsToAngle(cx, cy, x1, y1, rx, ry),
                       dkPointsToAngle(cx, cy, x2, y2, rx, ry), rotation, kind, tolerance, rect);
}

int dkBSplineToCurve(unsigned short* flags, const tagWTFMPOINT* points, DKULONG count,
                     tagWTFMPOINT** out, DKULONG* out_count) {
    if (flags == nullptr || out == nullptr || out_count == nullptr) {
        return DKERR_BADARG;
    }
    *out = nullptr;
    *out_count = 0;
    // A null array is accepted together with a count of zero; the conversion then decides the
    // result.
    if (points == nullptr && count != 0) {
        return DKERR_BADARG;
    }
    std::vector<tagWTFMPOINT> path;
    const int result = bsplineToBezier(*flags, points, count, path);
    return result != 0 ? result : handOut(path, out, out_count);
}

int dkBSplineExtent(unsigned short flags, const tagWTFMPOINT* points, DKULONG count,
                    DKLONG tolerance, tagWDKRECT* rect) {
    if (rect == nullptr || (points == nullptr && count != 0)) {
        return DKERR_BADARG;
    }
    std::vector<tagWTFMPOINT> path;
    int result = bsplineToBezier(flags, points, count, path);
    if (result != 0) {
        return result;
    }
    RasterRect r{};
    // The conversion has already been given the closing and fill flags, so they are removed before
    // the resulting path is measured.
    result = bezierExtent(static_cast<unsigned short>(flags & ~(DKPRIM_CLOSED | DKPRIM_FILL)),
                          path.data(), static_cast<DKULONG>(path.size()), tolerance, r);
    if (result == 0) {
        *rect = tagWDKRECT{r.left, r.top, r.right, r.bottom};
    }
    return result;
}

int dkCurveToPolyline(unsigned short flags, const tagWTFMPOINT* points, DKULONG count,
                      DKLONG tolerance, tagWTFMPOINT** out, DKULONG* out_count) {
    if (out == nullptr || out_count == nullptr) {
        return DKERR_BADARG;
    }
    *out = nullptr;
    *out_count = 0;
    // A null array is refused here even when the count is zero, unlike in dkBSplineToCurve.
    if (points == nullptr) {
        return DKERR_BADARG;
    }
    std::vector<tagWTFMPOINT> polyline;
    const int result = bezierToPolyline(flags, points, count, tolerance, polyline);
    return result != 0 ? result : handOut(polyline, out, out_count);
}

int dkCurveExtent(unsigned short flags, const tagWTFMPOINT* points, DKULONG count, DKLONG tolerance,
                  tagWDKRECT* rect) {
    if (rect == nullptr || points == nullptr) {
        return DKERR_BADARG;
    }
    RasterRect r{};
    const int result = bezierExtent(flags, points, count, tolerance, r);
    // On failure the caller's rectangle keeps its previous contents.
    if (result == 0) {
        *rect = tagWDKRECT{r.left, r.top, r.right, r.bottom};
    }
    return result;
}
