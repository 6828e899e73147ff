// Rounded rectangles, LineTo and LineRect.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/attributes.h"
#include "core/dispatch.h"
#include "core/object.h"
#include "core/transform.h"
#include "drawkit/base.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "raster/lines.h"
#include "raster/primitives.h"
#include "raster/region.h"
#include "raster/rounding.h"
#include "raster/wide_lines.h"

namespace drawkit {

namespace {

// With either flag set, a figure goes into a recording instead of onto the device. Visibility
// checks are then skipped, so that even an invisible pen still adds to the path, and LineRect
// refuses to run.
constexpr DKULONG kRecording = DKF_RGNOPEN | DKF_TEXTPATH;

// Bezier path of a rounded rectangle: nine nodes from the middle of the left edge, or the
// six-point rectangle path when a radius is 0.
int roundRectPath(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKULONG rx, DKULONG ry, bool reverse,
                  std::vector<tagWTFMPOINT>& out) {
    // The result holds three entries for each node: incoming control, node, outgoing control. That
    // makes 27 entries for the rounded form and 18 for the plain rectangle.
    out.clear();
    if (rx == 0 || ry == 0) {
        tagWTFMPOINT path[6];
        rectanglePath(x1, y1, x2, y2, reverse, path);
        for (const tagWTFMPOINT& p : path) {
            // Tripling a point puts both of its controls on the node itself, which makes the
            // segments between nodes straight.
            out.insert(out.end(), 3, p);
        }
        return 0;
    }
    // Length of the control arms as a fraction of the radius: a radius of 100 gives about 55.
    // Equal radii share one value.
    const std::int64_t kx = roundToCoordinate(static_cast<double>(rx) * 0.552141);
    const std::int64_t ky = rx == ry ? kx : roundToCoordinate(static_cast<double>(ry) * 0.552141);
    // All sums are made in 64 bits, since r - ax or t + b can leave the 32-bit range; p()
    // saturates the final coordinates. The halving truncates towards zero, so edges at -3 and 0
    // have their middle at -1.
    const std::int64_t l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2),
                       b = std::max(y1, y2);
    const std::int64_t m = (t + b) / 2;
    const std::int64_t ax = rx, ay = ry;
    const auto p = [](std::int64_t x, std::int64_t y) {
        return tagWTFMPOINT{saturate32(x), saturate32(y)};
    };
    const tagWTFMPOINT nodes[27] = {
        p(l, m),           p(l, m),           p(l, m),           p(l, b - ay),
        p(l, b - ay),      p(l, b - ay + ky), p(l + ax - kx, b), p(l + ax, b),
        p(l + ax, b),      p(r - ax, b),      p(r - ax, b),      p(r - ax + kx, b),
        p(r, b - ay + ky), p(r, b - ay),      p(r, b - ay),      p(r, t + ay),
        p(r, t + ay),      p(r, t + ay - ky), p(r - ax + kx, t), p(r - ax, t),
        p(r - ax, t),      p(l + ax, t),      p(l + ax, t),      p(l + ax - kx, t),
        p(l, t + ay - ky), p(l, t + ay),      p(l, t + ay),
    };
    out.assign(std::begin(nodes), std::end(nodes));
    // Reversing the flat array also exchanges the two controls of each node, so the path stays
    // well formed. It then starts at the upper end of the left edge and finishes at its middle.
    if (reverse) {
        std::reverse(out.begin(), out.end());
    }
    return 0;
}

// Takes one of two routes: a device function that draws the rounded rectangle itself, or a Bezier
// path handed to curveOp. A zero radius leaves for rectSqrOp before either is considered.
int rectRndOp(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2,
              DKULONG rx, DKULONG ry) {
    if (rx == 0 || ry == 0) {
        return rectSqrOp(ps, flags, x1, y1, x2, y2);
    }
    if ((ps->flags & kRecording) == 0) {
        flags = dropInvisible(ps, flags);
        if ((flags & (DKPRIM_FILL | DKPRIM_OUTLINE)) == 0) {
            return 0;
        }
    }
    const DKRNDRECTPROC device = dispatchRoundRect(ps, flags);
    // A device function receives only two corners and two radii, so it is used only when the axis
    // code is not negative. Any other transform takes the Bezier route below.
    const int axes = tfmAxisCode(&ps->tfm->composite);
    if (device != nullptr && axes >= 0) {
        moveCurrent(ps, x1, y1);
        tagWTFMPOINT corners[2] = {{x1, y1}, {x2, y2}};
        pointsToDevice(ps, corners, 2, 1);
        DKLONG drx = 0, dry = 0, unused = 0;
        // Each call yields two device values and only one is kept: the first for rx, the second
        // for ry.
        scalarToDevice(ps, static_cast<DKLONG>(rx), &drx, &unused);
        scalarToDevice(ps, static_cast<DKLONG>(ry), &unused, &dry);
        // Bit 4 of the axis code makes the device radii trade places: 20 by 5 is passed on as 5 by
        // 20.
        if ((axes & 4) != 0) {
            std::swap(drx, dry);
        }
        attrsRealise(ps, static_cast<unsigned short>(flags & (DKPRIM_FILL | DKPRIM_OUTLINE)), 0);
        // The transform can turn the corners round or make a radius negative, hence the sorting
        // and the absolute values.
        return device(ps, flags, std::min(corners[0].x, corners[1].x),
                      std::min(corners[0].y, corners[1].y), std::max(corners[0].x, corners[1].x),
                      std::max(corners[0].y, corners[1].y), static_cast<DKULONG>(std::abs(drx)),
                      static_cast<DKULONG>(std::abs(dry)));
    }
    std::vector<tagWTFMPOINT> path;
    roundRectPath(x1, y1, x2, y2, rx, ry, (ps->flags & DKF_ORIENTATION) != 0, path);
    const auto count = static_cast<DKULONG>(path.size());
    // Adds two spare entries behind the path. The count is taken first, so curveOp is told of 27
    // points although the buffer has 29.
    path.resize(path.size() + 2);
    return curveOp(ps, static_cast<unsigned short>(flags | 0x4001), path.data(), count);
}

int lineToOp(DKPS* ps, DKLONG x, DKLONG y) {
    const bool recording = (ps->flags & kRecording) != 0;
    if (!recording && slotInvisible(ps->line_slot)) {
        return 0;
    }
    // The old device position must be read before moveCurrent overwrites it, as it is the start of
    // the line.
    const tagWTFMPOINT from = ps->current_device;
    moveCurrent(ps, x, y);
    const tagWTFMPOINT to = ps->current_device;
    const DKRECTPROC line = dispatchLine(ps);
    if (line == nullptr) {
        return DKERR_DEVICE;
    }
    if (recording) {
        return line(ps, from.x, from.y, to.x, to.y);
    }
    attrsRealise(ps, DKGROUP_OUTLINE, 0);
    // The flag is raised for this one call only and is lowered again whatever the device function
    // returns.
    if (ps->line != nullptr) {
        ps->line->line_end_flag = 1;
    }
    const int result = line(ps, from.x, from.y, to.x, to.y);
    if (ps->line != nullptr) {
        ps->line->line_end_flag = 0;
    }
    return result;
}

// Draws the box between two corners as a rule. A solid pen fills the box; a dashed one runs a line
// along it, vertically when orientation is not 0.
int lineRectOp(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int orientation) {
    if ((ps->flags & kRecording) != 0) {
        return DKERR_BADSTATE;
    }
    tagWTFMPOINT corners[3] = {
        {x1, y1}, {x2, y2}, orientation == 0 ? tagWTFMPOINT{x2, y1} : tagWTFMPOINT{x1, y2}};
    pointsToDevice(ps, corners, 3, 1);
    // Both words are changed for the length of the call and put back at the single exit, so no
    // return may be added in between.
    const DKULONG saved_state = ps->state;
    const DKULONG saved_flags = ps->flags;
    ps->state &= ~DKS_FILLGRADIENT;
    ps->flags |= DKF_RULE;
    moveCurrent(ps, x2, y2);
    attrsRealise(ps, DKGROUP_OUTLINE, 0);
    int result = 0;
    DKDASH* dash = ps->line != nullptr ? ps->line->dash : nullptr;
    const tagWTFMPOINT a = corners[0];
    const tagWTFMPOINT b = corners[1];
    if (dash == nullptr) {
        const DKRECTPROC fill = dispatchRect(ps, false);
        result = fill != nullptr ? fill(ps, std::min(a.x, b.x), std::min(a.y, b.y),
                                        std::max(a.x, b.x), std::max(a.y, b.y))
                                 : DKERR_DEVICE;
    } else {
        // Each rule starts its dashes afresh at the style offset instead of continuing the
        // previous line's pattern.
        dash->phase = dash->style_offset;
        const bool vertical = orientation != 0;
        const bool only_line = vertical ? a.x == b.x : a.y == b.y;
        if (only_line) {
            // The third corner shares one coordinate with the first, so it marks the far end of
            // the rule on the first corner's side.
            const tagWTFMPOINT r = corners[2];
            result = vertical ? dashedHairline(ps, a.x, a.y, a.x, r.y)
                              : dashedHairline(ps, a.x, a.y, r.x, a.y);
        } else {
            // A wide dashed segment along the middle of the rule's thickness.
            const std::int64_t thickness = vertical ? std::llabs(std::int64_t{b.x} - a.x)
                                                    : std::llabs(std::int64_t{b.y} - a.y);
            // Both edges belong to the rule: device rows 10 and 14 differ by 4, which gives width
            // 5 around middle row 12. The width is capped because it is carried in 16 bits.
            const std::uint16_t width =
                static_cast<std::uint16_t>(std::min<std::int64_t>(thickness + 1, 0xFFFF));
            tagWTFMPOINT s{};
            tagWTFMPOINT e{};
            if (vertical) {
                const DKLONG mid = saturate32((std::int64_t{a.x} + b.x) / 2);
                s = {mid, a.y};
                e = {mid, b.y};
            } else {
                const DKLONG mid = saturate32((std::int64_t{a.y} + b.y) / 2);
                s = {a.x, mid};
                e = {b.x, mid};
            }
            result = wideDashedRule(ps, s, e, width);
        }
    }
    ps->flags = saved_flags;
    ps->state = saved_state;
    return result;
}

}  // namespace

}  // namespace drawkit

using namespace drawkit;

// The hook is asked under the lock and before any drawing; if it takes the call, its result
// replaces that of rectRndOp. LineTo and LineRect keep the same order.
int CDKBASE::RectRnd(unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKULONG rx,
                     DKULONG ry) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_RECTRND>(m_ps, result, flags, x1, y1, x2, y2, rx, ry)) {
        return result;
    }
    return rectRndOp(m_ps, flags, x1, y1, x2, y2, rx, ry);
}

int CDKBASE::RectRndToDeviceExtent(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKULONG rx,
                                   DKULONG ry, tagWDKRECT* extent) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    if (extent == nullptr) {
        return DKERR_BADARG;
    }
    std::vector<tagWTFMPOINT> path;
    roundRectPath(x1, y1, x2, y2, rx, ry, (m_ps->flags & DKF_ORIENTATION) != 0, path);
    // Flag 0x0001 means the points are not copied first; the path is local and is not read again
    // afterwards.
    return curveDeviceExtent(m_ps, 0xC001, path.data(), static_cast<DKULONG>(path.size()), extent);
}

int CDKBASE::LineTo(DKLONG x, DKLONG y) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_LINETO>(m_ps, result, x, y)) {
        return result;
    }
    return lineToOp(m_ps, x, y);
}

// The hook comes before the recording check in lineRectOp, so it sees the call even while a
// recording is open.
int CDKBASE::LineRect(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int orientation) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_LINERECT>(m_ps, result, x1, y1, x2, y2, orientation)) {
        return result;
    }
    return lineRectOp(m_ps, x1, y1, x2, y2, orientation);
}

// Needs no context and applies no transform. On success the caller owns the block; if memory runs
// out, the outputs stay null and 0.
int dkRectRndToCurve(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKULONG rx, DKULONG ry,
                     int reverse, tagWTFMPOINT** out, DKULONG* count) {
    if (out == nullptr || count == nullptr) {
        return DKERR_BADARG;
    }
    *out = nullptr;
    *count = 0;
    std::vector<tagWTFMPOINT> path;
    roundRectPath(x1, y1, x2, y2, rx, ry, reverse != 0, path);
    // Rounded: 232 bytes hold the 27 points; the plain rectangle path is as dkPolylineToCurve makes
    // it.
    const DKULONG bytes = rx == 0 || ry == 0 ? 6 * 24 + 16 : 232;
    auto* buffer = static_cast<tagWTFMPOINT*>(dkWinMemAlloc(bytes));
    if (buffer == nullptr) {
        return DKERR_NOMEMORY;
    }
    // At 8 bytes a point, 27 points take 216 of 232 bytes and 18 points take 144 of 160, so either
    // block ends with 16 spare bytes.
    std::memcpy(buffer, path.data(), path.size() * sizeof(tagWTFMPOINT));
    *out = buffer;
    *count = static_cast<DKULONG>(path.size());
    return 0;
}
