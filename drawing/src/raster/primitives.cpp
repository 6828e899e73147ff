/*
 * Draws polylines, points, rectangles and glyph bitmaps for a drawing object. Polyline, Points and
 * RectSqr take the object's lock and offer the call to a hook before running their operation. An
 * operation settles which groups are visible, moves the current position, converts the points to
 * device coordinates, realises the attributes and only then calls a device function or a software
 * fallback. Rectangles are passed as small point arrays to the polyline operation, which
 * recognises upright rectangles and short lines and sends them to simpler functions. The drawing
 * state in DKPS is shared by all these steps.
 */
#include "raster/primitives.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/dispatch.h"
#include "core/object.h"
#include "core/result.h"
#include "core/transform.h"
#include "drawkit/base.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "raster/clip.h"
#include "raster/device_points.h"
#include "raster/gradient.h"
#include "raster/polyline_compress.h"
#include "raster/region.h"
#include "raster/rounding.h"

namespace drawkit {

namespace {

// With either flag set, figures are recorded rather than painted, so polylineOp asks for the
// outline only and does not thin the points.
constexpr DKULONG kRecording = DKF_RGNOPEN | DKF_TEXTPATH;

unsigned short groupOf(unsigned short flags) {
    return static_cast<unsigned short>(flags & (DKPRIM_FILL | DKPRIM_OUTLINE));
}

bool closedOrFilled(unsigned short flags) { return (flags & (DKPRIM_FILL | DKPRIM_CLOSED)) != 0; }

// The rectangle that a short compressed figure is, if any.
bool rectangleOf(unsigned short flags, const tagWTFMPOINT* p, DKULONG n, tagWDKRECT& r,
                 bool& is_line) {
    is_line = false;
    const bool closed = closedOrFilled(flags);
    // One point is left when every point of a figure was equal: filled it is a one-pixel
    // rectangle, outlined it is left to the line function.
    if (n == 1) {
        if ((flags & DKPRIM_OUTLINE) != 0) {
            return false;
        }
        r = tagWDKRECT{p[0].x, p[0].y, p[0].x, p[0].y};
        return true;
    }
    // A line there and back has no area. A rectangle of zero width ends here too: (5,0), (5,9),
    // (5,9), (5,0), (5,0) compresses to three points and becomes 5,0 to 5,9. A slanted line is no
    // rectangle.
    if ((n == 2 && closed) || (n == 3 && p[2] == p[0])) {
        is_line = true;
        if (p[0].x == p[1].x) {
            r = tagWDKRECT{p[0].x, std::min(p[0].y, p[1].y), p[0].x, std::max(p[0].y, p[1].y)};
            return true;
        }
        if (p[0].y == p[1].y) {
            r = tagWDKRECT{std::min(p[0].x, p[1].x), p[0].y, std::max(p[0].x, p[1].x), p[0].y};
            return true;
        }
        return false;
    }
    if ((n == 4 && closed) || (n == 5 && p[4] == p[0])) {
        const bool vertical_first =
            p[0].x == p[1].x && p[0].y == p[3].y && p[2].x == p[3].x && p[2].y == p[1].y;
        const bool horizontal_first =
            p[0].y == p[1].y && p[0].x == p[3].x && p[1].x == p[2].x && p[2].y == p[3].y;
        if (!vertical_first && !horizontal_first) {
            return false;
        }
        r = tagWDKRECT{std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                       std::max(p[0].y, p[2].y)};
        return true;
    }
    return false;
}

int drawLineWithEndFlag(DKPS* ps, tagWTFMPOINT a, tagWTFMPOINT b) {
    const DKRECTPROC line = dispatchLine(ps);
    if (line == nullptr) {
        return DKERR_DEVICE;
    }
    // The flag lets arrowheads shrink to fit their segment and must hold for this call only, so it
    // is cleared whatever the result.
    if (ps->line != nullptr) {
        ps->line->line_end_flag = 1;
    }
    const int result = line(ps, a.x, a.y, b.x, b.y);
    if (ps->line != nullptr) {
        ps->line->line_end_flag = 0;
    }
    return result;
}

}  // namespace

// Above this many points a kept buffer is given back after its figure.
constexpr std::size_t kKeptPoints = 1 << 16;

// Nested use, while an outer figure still holds the buffer, finds busy set and must not touch its
// points; m_kept then stays null and the destructor gives nothing back.
BorrowedPoints::BorrowedPoints(KeptPoints& kept) : m_kept(kept.busy ? nullptr : &kept) {
    if (m_kept != nullptr) {
        m_kept->busy = true;
    }
}

BorrowedPoints::~BorrowedPoints() {
    if (m_kept == nullptr) {
        return;
    }
    m_kept->busy = false;
    if (m_kept->points.capacity() > kKeptPoints) {
        // Swapping with an empty vector frees the memory; clear() would keep the capacity.
        std::vector<tagWTFMPOINT>().swap(m_kept->points);
    }
}

void dashRestart(DKPS* ps) {
    if (ps->line != nullptr && ps->line->dash != nullptr) {
        // Begins the pattern at its own offset again, so that a figure does not inherit the phase
        // its predecessor stored in the record.
        ps->line->dash->phase = ps->line->dash->style_offset;
    }
}

bool penIsWide(const DKPS* ps) {
    return ps->line != nullptr &&
           (ps->line->device_pen_width >= 2 || ps->line->device_pen_height >= 2);
}

// Grows a box around the points by what the pen can paint outside them; thin pens add nothing. A
// shaped pen adds the bounds of its rotated outline, copied first because the record's own points
// must stay unrotated.
void addPenBox(DKPS* ps, tagWDKRECT& rect) {
    const DKLINE* line = ps->line;
    if (line == nullptr || !penIsWide(ps)) {
        return;
    }
    std::int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    if (line->pen_kind != DKPEN_PLAIN && line->device_pen != nullptr && line->pen_point_count > 0) {
        std::vector<tagWTFMPOINT> pen(line->device_pen, line->device_pen + line->pen_point_count);
        if (line->pen_angle != 0) {
            tfmPointsRotate(line->pen_angle, pen.data(), static_cast<DKULONG>(pen.size()));
        }
        min_x = min_y = 0x7FFF;
        max_x = max_y = -0x8000;
        for (const tagWTFMPOINT& p : pen) {
            min_x = std::min<std::int64_t>(min_x, p.x);
            min_y = std::min<std::int64_t>(min_y, p.y);
            max_x = std::max<std::int64_t>(max_x, p.x);
            max_y = std::max<std::int64_t>(max_y, p.y);
        }
    } else {
        // A plain pen is estimated from its width alone: with width 4 and hot_spot 0 the box grows
        // by 20 on each side for a mitred join and by 2 for others; with another hot_spot by 40
        // and 4.
        const std::int64_t w = line->device_pen_width;
        std::int64_t h = 0;
        if (line->join == DKJOIN_MITER) {
            h = line->hot_spot == 0 ? 5 * w : 10 * w;
        } else {
            h = line->hot_spot == 0 ? (w + 1) / 2 : w;
        }
        min_x = min_y = -h;
        max_x = max_y = h;
    }
    // Pen sizes are in pixels of the coarser size, so the finer axis needs more of them: an offset
    // of 4 at aspect 0.5 becomes 8.
    if ((ps->flags & DKF_ASPECT) != 0 && ps->aspect != 0) {
        const auto scale = [&](std::int64_t& v) {
            v = roundToCoordinate(static_cast<double>(v) / ps->aspect);
        };
        if ((ps->flags & DKF_ASPECT_Y) != 0) {
            scale(min_x);
            scale(max_x);
        } else {
            scale(min_y);
            scale(max_y);
        }
    }
    rect.xmin = saturate32(rect.xmin + min_x);
    rect.ymin = saturate32(rect.ymin + min_y);
    rect.xmax = saturate32(rect.xmax + max_x);
    rect.ymax = saturate32(rect.ymax + max_y);
}

// DKPRIM_INPLACE allows the points to be overwritten; without it a copy is made wherever they have
// to change. An empty or wholly invisible figure draws nothing and counts as success.
int polylineOp(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count) {
    if (count == 0) {
        return 0;
    }
    if (points == nullptr) {
        return DKERR_BADARG;
    }
    const bool recording = (ps->flags & kRecording) != 0;
    if (recording) {
        // A recorded path needs the outline even where the caller asked for a fill only, and
        // dropInvisible is skipped so that an invisible colour does not lose it.
        flags = static_cast<unsigned short>((flags & ~DKPRIM_FILL) | DKPRIM_OUTLINE);
    } else {
        flags = dropInvisible(ps, flags);
        if ((flags & (DKPRIM_FILL | DKPRIM_OUTLINE)) == 0) {
            return 0;
        }
    }
    // Taken before the conversion below, which may overwrite the points: the current position is
    // given in the caller's coordinates. A closed figure ends where it began.
    const tagWTFMPOINT anchor = closedOrFilled(flags) ? points[0] : points[count - 1];
    moveCurrent(ps, anchor.x, anchor.y);

    const bool device_coords = (ps->flags & DKF_DEVICECOORDS) != 0;
    const bool in_place = (flags & DKPRIM_INPLACE) != 0;
    thread_local KeptPoints kept;
    BorrowedPoints borrowed(kept);
    std::vector<tagWTFMPOINT>& copy = borrowed.points();
    tagWTFMPOINT* pts = points;
    DKULONG n = count;
    bool changeable = in_place;
    if (!in_place && (closedOrFilled(flags) || !device_coords)) {
        try {
            copy.assign(points, points + count);
            // Spare element for the closing point. Without it, pts[n] = pts[0] below would write
            // past the end when compression removed nothing.
            copy.push_back(tagWTFMPOINT{});
        } catch (const std::bad_alloc&) {
            return DKERR_NOMEMORY;
        }
        pts = copy.data();
        changeable = true;
        pointsToDevice(ps, pts, n, 1);
    } else if (in_place) {
        pointsToDevice(ps, pts, n, 1);
    }
    // An open figure already in device coordinates may be drawn straight from the caller's array,
    // which must not be thinned.
    if (!recording && changeable) {
        compressPolyline(pts, n);
    }
    tagWDKRECT rect{};
    bool is_line = false;
    if (!recording && n <= 5 && rectangleOf(flags, pts, n, rect, is_line)) {
        unsigned short rect_flags = flags;
        // At most two pixels wide or high, the outline covers the whole area: xmin 10 and xmax 11
        // leave no inner column. The fill is then dropped.
        if ((flags & DKPRIM_OUTLINE) != 0 &&
            (is_line || rect.xmin + 1 >= rect.xmax || rect.ymin + 1 >= rect.ymax)) {
            rect_flags = static_cast<unsigned short>(rect_flags & ~DKPRIM_FILL);
        }
        rect_flags = groupOf(rect_flags);
        if (rect_flags == 0) {
            return 0;
        }
        attrsRealise(ps, rect_flags, 0);
        const DKDEVRECTPROC device_rect = dispatchDeviceRect(ps, rect_flags);
        if (device_rect == nullptr) {
            return DKERR_DEVICE;
        }
        // The reference point is put back after the call, so that an anchor set for this rectangle
        // does not carry over to later fills.
        const DKLONG saved_x = ps->attrs->ref_x;
        const DKLONG saved_y = ps->attrs->ref_y;
        if ((rect_flags & DKPRIM_FILL) != 0) {
            fillAnchor(ps, rect);
        }
        const int result = device_rect(ps, rect_flags, rect.xmin, rect.ymin, rect.xmax, rect.ymax);
        ps->attrs->ref_x = saved_x;
        ps->attrs->ref_y = saved_y;
        return result;
    }
    // Compression may leave one or two points of a longer figure, and these go to the line
    // function, with a single point serving as both ends. A fill flag has no effect here.
    if (n < 3 && (flags & DKPRIM_OUTLINE) != 0) {
        attrsRealise(ps, DKGROUP_OUTLINE, 0);
        dashRestart(ps);
        return drawLineWithEndFlag(ps, pts[0], pts[n - 1]);
    }
    attrsRealise(ps, groupOf(flags), 0);
    if (closedOrFilled(flags) && !(pts[n - 1] == pts[0])) {
        if (pts == points) {
            // The caller's buffer has no room for the closing point.
            try {
                copy.assign(points, points + n);
            } catch (const std::bad_alloc&) {
                return DKERR_NOMEMORY;
            }
            pts = copy.data();
            copy.push_back(pts[0]);
            // The append may have moved the storage, so the pointer is fetched again.
            pts = copy.data();
        } else {
            pts[n] = pts[0];
        }
        ++n;
    }
    if ((flags & DKPRIM_FILL) != 0) {
        return fillPolygon(ps, groupOf(flags), pts, n);
    }
    const DKPOLYLINEPROC polyline = dispatchPolyline(ps);
    if (polyline == nullptr) {
        return DKERR_DEVICE;
    }
    if (ps->line != nullptr) {
        ps->line->line_end_flag = 1;
    }
    const int result = polyline(ps, pts, n);
    if (ps->line != nullptr) {
        ps->line->line_end_flag = 0;
    }
    return result;
}

int softwarePolylineSegments(DKPS* ps, const tagWTFMPOINT* points, DKULONG count) {
    if (count < 2) {
        return 0;
    }
    const DKRECTPROC line = dispatchLine(ps);
    if (line == nullptr) {
        return DKERR_DEVICE;
    }
    // Neighbouring segments share a vertex, and a line function that draws both ends, as hairline
    // does, puts it out twice. For mix 1 and 2 an extra one-pixel span at each segment's start
    // makes that three times for an inner vertex.
    const bool replot =
        ps->line_slot != nullptr && (ps->line_slot->fore.mix == 1 || ps->line_slot->fore.mix == 2);
    const DKSPANPROC span = replot ? dispatchSpan(ps, false) : nullptr;
    bool failed = false;
    for (DKULONG i = 0; i + 1 < count; ++i) {
        if (line(ps, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y) != 0) {
            failed = true;
        }
        if (replot && (span == nullptr || span(ps, points[i].x, points[i].x, points[i].y) != 0)) {
            failed = true;
        }
    }
    return failed ? DKERR_DEVICE : 0;
}

int softwarePoints(DKPS* ps, const tagWTFMPOINT* points, DKULONG count) {
    const DKSPANPROC span = dispatchSpan(ps, false);
    if (span == nullptr) {
        return count == 0 ? 0 : DKERR_DEVICE;
    }
    bool failed = false;
    for (DKULONG i = 0; i < count; ++i) {
        // The span function is called directly here, so each point has to be tested against the
        // clip first; a point outside is skipped and is no error.
        if (clipPointInside(ps, points[i].x, points[i].y) == 0) {
            continue;
        }
        if (span(ps, points[i].x, points[i].x, points[i].y) != 0) {
            failed = true;
        }
    }
    return failed ? DKERR_DEVICE : 0;
}

int pointsOp(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count) {
    if (count == 0) {
        return 0;
    }
    if (points == nullptr) {
        return DKERR_BADARG;
    }
    if ((ps->flags & kRecording) != 0) {
        // Only the last point reaches the path, stored as a two-point entry with equal ends; the
        // earlier ones are left out.
        const tagWTFMPOINT last = points[count - 1];
        moveCurrent(ps, last.x, last.y);
        tagWTFMPOINT pair[2] = {last, last};
        pointsToDevice(ps, pair, 2, 1);
        return recordPolylineEntry(ps, pair, 2);
    }
    flags = dropInvisible(ps, flags);
    // Points belong to the outline group, so a call with only the fill flag draws nothing.
    if ((flags & DKPRIM_OUTLINE) == 0) {
        return 0;
    }
    moveCurrent(ps, points[count - 1].x, points[count - 1].y);
    std::vector<tagWTFMPOINT> copy;
    tagWTFMPOINT* pts = devicePoints(ps, flags, points, count, copy);
    if (pts == nullptr) {
        return DKERR_NOMEMORY;
    }
    attrsRealise(ps, DKGROUP_OUTLINE, 0);
    return ps->dev.points != nullptr ? ps->dev.points(ps, pts, count)
                                     : softwarePoints(ps, pts, count);
}

int singlePointOp(DKPS* ps, unsigned short flags, tagWTFMPOINT point) {
    if ((flags & DKPRIM_OUTLINE) != 0) {
        return pointsOp(ps, static_cast<unsigned short>(DKPRIM_OUTLINE | DKPRIM_INPLACE), &point,
                        1);
    }
    // A fill becomes a rectangle with equal corners, which compression reduces to one point and
    // rectangleOf turns into one pixel.
    return rectSqrOp(ps, flags, point.x, point.y, point.x, point.y);
}

// Closed path that starts and ends in the middle of the left side, at (t + b + 1) / 2, so 0 and 9
// give 5. It runs to b first, or to t first when reversed, which turns the direction round. The
// sum is formed in 64 bits so that it cannot overflow.
void rectanglePath(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, bool reverse, tagWTFMPOINT out[6]) {
    const DKLONG l = std::min(x1, x2);
    const DKLONG r = std::max(x1, x2);
    const DKLONG t = std::min(y1, y2);
    const DKLONG b = std::max(y1, y2);
    const auto m = static_cast<DKLONG>((std::int64_t{t} + b + 1) / 2);
    const DKLONG ya = reverse ? t : b;
    const DKLONG yb = reverse ? b : t;
    out[0] = {l, m};
    out[1] = {l, ya};
    out[2] = {r, ya};
    out[3] = {r, yb};
    out[4] = {l, yb};
    out[5] = {l, m};
}

int rectSqrOp(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    if ((ps->flags & DKF_TEXTPATH) != 0) {
        tagWTFMPOINT path[6];
        rectanglePath(x1, y1, x2, y2, (ps->flags & DKF_ORIENTATION) != 0, path);
        return polylineOp(ps, static_cast<unsigned short>(DKPRIM_OUTLINE | DKPRIM_INPLACE), path,
                          6);
    }
    // The fifth point closes the figure, so polylineOp need not append one to this fixed array. If
    // the sides are still parallel to the axes after conversion, rectangleOf recovers the
    // rectangle.
    tagWTFMPOINT pts[5] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    return polylineOp(ps, static_cast<unsigned short>(flags | DKPRIM_INPLACE), pts, 5);
}

int softwareRectFill(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, bool fill) {
    RasterRect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // Copied before clipPrepare receives r, so that a gradient is laid over the full rectangle and
    // does not change with the clip.
    const RasterRect whole = r;
    ClipWalk walk;
    if (!clipPrepare(ps, r, walk)) {
        return 0;
    }
    // Only fills carry a gradient; rules and wide outlines are drawn with the line's spans.
    std::optional<GradientScope> gradient;
    if (fill) {
        gradient.emplace(ps, whole);
    }
    const DKSPANPROC span = dispatchSpan(ps, fill);
    if (span == nullptr) {
        return DKERR_DEVICE;
    }
    // A failed row is answered as DKERR_DEVICE once every row has been tried; a stop asked for
    // by the abort callback ends the fill at once.
    bool failed = false;
    // A 64-bit counter lets the loop end even when bottom is the largest 32-bit value.
    for (std::int64_t y = r.top; y <= r.bottom; ++y) {
        const int row = walk.span(ps, r.left, r.right, static_cast<DKLONG>(y), span);
        if (stopsOperation(row)) {
            return row;
        }
        if (row != 0) {
            failed = true;
        }
    }
    return failed ? DKERR_DEVICE : 0;
}

int softwareRectangle(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    const bool both = (flags & DKPRIM_FILL) != 0 && (flags & DKPRIM_OUTLINE) != 0;
    int fill_result = 0;
    if ((flags & DKPRIM_FILL) != 0) {
        // With both parts wanted, each group's attributes are realised right before its own
        // drawing; with only one, the caller must have realised them.
        if (both) {
            attrsRealise(ps, DKGROUP_FILL, 0);
        }
        const DKRECTPROC fill = dispatchRect(ps, true);
        fill_result = fill != nullptr ? fill(ps, x1, y1, x2, y2) : DKERR_DEVICE;
        if (stopsOperation(fill_result)) {
            return fill_result;
        }
    }
    if ((flags & DKPRIM_OUTLINE) != 0) {
        if (both) {
            attrsRealise(ps, DKGROUP_OUTLINE, 0);
        }
        const tagWTFMPOINT pts[5] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
        const DKPOLYLINEPROC polyline = dispatchPolyline(ps);
        const int outline_result = polyline != nullptr ? polyline(ps, pts, 5) : DKERR_DEVICE;
        if (outline_result != 0) {
            return outline_result;
        }
    }
    // The outline is drawn over the fill even if the fill failed without a stop. An outline error
    // is returned above in preference to the fill's.
    return fill_result;
}

}  // namespace drawkit

using namespace drawkit;

namespace {

// Runs op under the object's lock and only if the object is initialised. The mutex is recursive,
// so a hook that calls back into the same object on this thread does not block.
template <typename Op>
int publicCall(CDKBASE* self, DKULONG valid, std::recursive_mutex& lock, Op&& op) {
    (void)self;
    Guard guard(lock);
    if (valid != DKOK) {
        return DKERR_NOTINIT;
    }
    return op();
}

int rectSqrHooked(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    int result = 0;
    if (callHook<DKINFUNC_RECTSQR>(ps, result, flags, x1, y1, x2, y2)) return result;
    return rectSqrOp(ps, flags, x1, y1, x2, y2);
}

// A glyph as a pattern fill of its rectangle, through the pattern and rectangle operations, so
// that an object whose hooks replace them (a PostScript or PDF output) sees the glyph. The slot's
// own pattern is set aside meanwhile and comes back unchanged.
int charBltThroughHooks(DKPS* ps, const tagWDKRECT& rect, const unsigned char* bits, DKULONG width,
                        DKULONG height) {
    DKCOLOURSLOT* slot = ps->fill_slot;
    const auto index = static_cast<unsigned char>(slot - ps->attrs->colours);
    DKPATTERN* aside = slot->pattern;
    // Emptied first, so that the release below frees the glyph's pattern and not the one set
    // aside.
    slot->pattern = nullptr;
    int result = patternSet(ps, index, bits, width, height, 0, 0);
    if (result == 0) {
        result = rectSqrHooked(ps, DKPRIM_FILL, rect.xmin, rect.ymin, rect.xmax, rect.ymax);
        (void)patternSet(ps, index, nullptr, 0, 0, 0, 0);
    }
    patternFree(slot);
    slot->pattern = aside;
    // The realised brush may still be the glyph's; the mark is needed for the restored pattern to
    // be taken up again.
    markDirty(ps, index, kDirtyPattern);
    return result;
}

}  // namespace

int CDKBASE::Polyline(unsigned short flags, tagWTFMPOINT* points, DKULONG count) {
    return publicCall(this, m_valid, m_lock, [&] {
        int result = 0;
        if (callHook<DKINFUNC_POLYLINE>(m_ps, result, flags, points, count)) {
            return result;
        }
        return polylineOp(m_ps, flags, points, count);
    });
}

int CDKBASE::Points(unsigned short flags, tagWTFMPOINT* points, DKULONG count) {
    return publicCall(this, m_valid, m_lock, [&] {
        int result = 0;
        if (callHook<DKINFUNC_POINTS>(m_ps, result, flags, points, count)) {
            return result;
        }
        return pointsOp(m_ps, flags, points, count);
    });
}

int CDKBASE::RectSqr(unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    return publicCall(this, m_valid, m_lock, [&] {
        int result = 0;
        if (callHook<DKINFUNC_RECTSQR>(m_ps, result, flags, x1, y1, x2, y2)) {
            return result;
        }
        return rectSqrOp(m_ps, flags, x1, y1, x2, y2);
    });
}

// Measures without drawing: no hook is called and invisible groups are not dropped. The extent is
// zeroed first and stays so for an empty figure. An outlined figure is widened by the pen, one
// that is only filled is not.
int CDKBASE::PolylineToDeviceExtent(unsigned short flags, tagWTFMPOINT* points, DKULONG count,
                                    tagWDKRECT* extent) {
    return publicCall(this, m_valid, m_lock, [&] {
        if (extent == nullptr) {
            return DKERR_BADARG;
        }
        *extent = tagWDKRECT{0, 0, 0, 0};
        if (count == 0) {
            return 0;
        }
        if (points == nullptr) {
            return DKERR_BADARG;
        }
        std::vector<tagWTFMPOINT> copy;
        tagWTFMPOINT* pts = devicePoints(m_ps, flags, points, count, copy);
        if (pts == nullptr) {
            return DKERR_NOMEMORY;
        }
        RasterRect r{};
        pointsBounds(pts, count, r);
        *extent = tagWDKRECT{r.left, r.top, r.right, r.bottom};
        if ((flags & DKPRIM_OUTLINE) != 0) {
            addPenBox(m_ps, *extent);
        }
        return 0;
    });
}

// Hands the captured record over once: the object forgets it, so a second call finds nothing
// unless another was captured. With nothing captured the caller's pointer is not written, while an
// uninitialised object sets it to null.
void CDKBASE::PolylineQuery(tagWDKPOLYLINEINFO** record) {
    Guard guard(m_lock);
    if (record == nullptr) {
        return;
    }
    if (m_valid != DKOK) {
        *record = nullptr;
        return;
    }
    if ((m_ps->flags & DKF_CAPTURE) == 0 || m_ps->captured == nullptr) {
        return;
    }
    *record = m_ps->captured;
    m_ps->captured = nullptr;
}

int CDKBASE::CharBlt(const tagWDKRECT* rect, const unsigned char* bits) {
    return publicCall(this, m_valid, m_lock, [&] {
        if (rect == nullptr || bits == nullptr) {
            return DKERR_BADARG;
        }
        DKPS* ps = m_ps;
        const std::int64_t width = std::int64_t{rect->xmax} - rect->xmin + 1;
        const std::int64_t height = std::int64_t{rect->ymax} - rect->ymin + 1;
        if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) {
            return DKERR_BADARG;
        }
        DKCOLOURSLOT* slot = ps->fill_slot;
        // With only the rectangle hooked the glyph becomes one of the library's own patterns,
        // which hold whole bytes of pixels: a narrower glyph is painted here instead of lost.
        const bool pattern_hooked = hookFor(ps, DKINFUNC_PATTERNSET) != nullptr;
        const bool rectangle_hooked = hookFor(ps, DKINFUNC_RECTSQR) != nullptr;
        if (slot != nullptr && (pattern_hooked || (rectangle_hooked && width % 8 == 0))) {
            return charBltThroughHooks(ps, *rect, bits, static_cast<DKULONG>(width),
                                       static_cast<DKULONG>(height));
        }
        if (slot == nullptr || (slot->fore.transparent != 0 && slot->back.transparent != 0)) {
            return 0;
        }
        // The glyph works as a two-colour pattern: its set bits are painted with the slot's fill
        // as it stands (colour, gradient, texture), its clear bits with the background colour
        // unless that is transparent; row by row through the clip, the slot itself untouched.
        tagWTFMPOINT corner{rect->xmin, rect->ymin};
        // Only the corner is converted; width and height remain device pixels, one for each bit.
        pointsToDevice(ps, &corner, 1, 1);
        const std::int64_t stride = (width + 7) / 8;
        attrsRealise(ps, DKGROUP_FILL, 0);
        RasterRect bounds{corner.x, corner.y, saturate32(corner.x + width - 1),
                          saturate32(corner.y + height - 1)};
        const RasterRect glyph_box = bounds;
        ClipWalk walk;
        if (!clipPrepare(ps, bounds, walk)) {
            return 0;
        }
        const GradientScope gradient(ps, glyph_box);
        const DKSPANPROC span = slot->fore.transparent == 0 ? dispatchSpan(ps, true) : nullptr;
        DKSPANPROC back_span = nullptr;
        if (slot->back.transparent == 0) {
            const bool dithered =
                ps->dither_brushes != 0 && slot->back.device_mode == DKCOLOURMODE_DITHERED;
            back_span = dispatchSpanFor(ps, true, dithered ? DKS_FILLDITHER : 0);
        }
        if (span == nullptr && back_span == nullptr) {
            return DKERR_DEVICE;
        }
        bool failed = false;
        const auto paint = [&](std::int64_t from, std::int64_t to, std::int64_t y, bool set) {
            const std::int32_t x1 = saturate32(corner.x + from);
            const std::int32_t x2 = saturate32(corner.x + to);
            int e = 0;
            if (set && span != nullptr) {
                e = walk.span(ps, x1, x2, static_cast<DKLONG>(y), span);
            } else if (!set && back_span != nullptr) {
                // The background colour stands in as active_fore for this one call; the saved
                // pointer must return, or following runs of set bits would find the wrong colour
                // there.
                DKCOLOUR* saved = ps->active_fore;
                ps->active_fore = &slot->back;
                e = walk.span(ps, x1, x2, static_cast<DKLONG>(y), back_span);
                ps->active_fore = saved;
            }
            failed = failed || e != 0;
        };
        for (std::int64_t row = 0; row < height; ++row) {
            const std::int64_t y = std::int64_t{corner.y} + row;
            // Rows are counted from the unclipped corner, so a glyph cut off at the top still
            // takes the right bits.
            if (y < bounds.top || y > bounds.bottom) {
                continue;
            }
            const std::int64_t source_row = (ps->flags & DKF_FLIPY) != 0 ? height - 1 - row : row;
            const unsigned char* line = bits + source_row * stride;
            const auto bit = [line](std::int64_t x) {
                // The highest bit is the leftmost pixel: x = 9 tests 0x40 in the second byte.
                return (line[x >> 3] & (0x80 >> (x & 7))) != 0;
            };
            std::int64_t x = 0;
            while (x < width) {
                const bool set = bit(x);
                const std::int64_t from = x;
                // Equal bits are joined into one run: 0xF0 over 8 pixels paints 0-3 as set and 4-7
                // as clear.
                while (x < width && bit(x) == set) {
                    ++x;
                }
                paint(from, x - 1, y, set);
            }
        }
        return failed ? DKERR_DEVICE : 0;
    });
}

void dkPolylineCompress(tagWTFMPOINT* points, DKULONG* count) {
    if (points == nullptr || count == nullptr) {
        return;
    }
    compressPolyline(points, *count);
}

// Stores each point three times, so that the control points coincide with their anchors and the
// curve stays straight between them. On success the caller receives the buffer from dkWinMemAlloc;
// otherwise the outputs that were given are null and 0.
int dkPolylineToCurve(const tagWTFMPOINT* points, DKULONG count, tagWTFMPOINT** out,
                      DKULONG* out_count) {
    if (out == nullptr || out_count == nullptr) {
        return DKERR_BADARG;
    }
    *out = nullptr;
    *out_count = 0;
    if (count == 0) {
        return 0;
    }
    // The limit is the largest count whose buffer size fits in 32 bits: 178956969 * 24 + 16 =
    // 4294967272, while one more would give exactly 2^32 and wrap to 0.
    if (points == nullptr || count > 0x0AAAAAA9) {
        return DKERR_BADARG;
    }
    auto* buffer = static_cast<tagWTFMPOINT*>(dkWinMemAlloc(count * 24 + 16));
    if (buffer == nullptr) {
        return DKERR_NOMEMORY;
    }
    for (DKULONG i = 0; i < count; ++i) {
        buffer[3 * i] = buffer[3 * i + 1] = buffer[3 * i + 2] = points[i];
    }
    *out = buffer;
    *out_count = count * 3;
    return 0;
}
