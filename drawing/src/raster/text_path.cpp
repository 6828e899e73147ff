/*
 * Records figures as polylines and then walks along them, so that characters can be placed one
 * after another with a position and an angle. TextPathOpen redirects drawing into a fresh region
 * held by the context, and TextPathClose turns that region into the path and sets the walk to its
 * start. TextPathChar and TextPathLength work only after a successful close. The walk is kept in
 * the DKTEXTPATH record between calls, so characters placed in rising order do not start over from
 * the first segment.
 */
#include "raster/text_path.h"

#include <cmath>

#include "core/areas.h"
#include "core/object.h"
#include "core/transform.h"
#include "drawkit/base.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "raster/region.h"
#include "raster/rounding.h"

namespace drawkit {

namespace {

constexpr DKLONG kRecordingTolerance = 0x20000;

// Puts the context back as it was before TextPathOpen and drops the unfinished region. The whole
// flags word is overwritten, so flag changes made while recording are lost. The record itself
// stays with the caller.
void undoRecording(DKPS* ps, DKTEXTPATH* tp) {
    if (tp->pushed_transform != 0) {
        (void)tfmPop(ps);
        tp->pushed_transform = 0;
    }
    ps->flags = tp->saved_flags;
    ps->tolerance = tp->saved_tolerance;
    regionDelete(ps->region);
    ps->region = nullptr;
    tp->recording = 0;
}

// One less than the measured length, because the start pixel already belongs to the segment
// before. Lengths of 11 and 6 in one polygon count as 11 + 5 = 16.
std::int64_t segmentLength(tagWTFMPOINT a, tagWTFMPOINT b) {
    return std::int64_t{dkLineLength(a.x, a.y, b.x, b.y)} - 1;
}

// Moves to the next segment of non-equal points from (polygon, point); false past the end.
bool findSegment(DKTEXTPATH* tp, DKULONG polygon, DKULONG point) {
    const tagWDKREGION* path = tp->path;
    for (; polygon < path->polygon_count; ++polygon, point = 0) {
        const tagWTFMPOINT* pts = path->points + path->starts[polygon];
        const DKULONG count = path->counts[polygon];
        // Written as point + 1 < count so that an empty or one-point polygon is passed over
        // without unsigned underflow.
        for (; point + 1 < count; ++point) {
            // Equal neighbours give no direction, so they never become the current segment.
            if (pts[point] == pts[point + 1]) {
                continue;
            }
            tp->polygon_index = polygon;
            tp->point_index = point;
            tp->segment_start = pts[point];
            tp->segment_end = pts[point + 1];
            tp->current = pts[point];
            tp->angle = dkPointsToAngle(pts[point].x, pts[point].y, pts[point + 1].x,
                                        pts[point + 1].y, 1, 1);
            // The first segment of a polygon also counts its first pixel.
            bool first = true;
            // Leading duplicate points do not matter: the segment is still the polygon's first if
            // no earlier pair differs.
            for (DKULONG k = 0; k < point; ++k) {
                if (!(pts[k] == pts[k + 1])) {
                    first = false;
                    break;
                }
            }
            tp->segment_length = segmentLength(pts[point], pts[point + 1]) + (first ? 1 : 0);
            return true;
        }
    }
    return false;
}

// An index past the polygon's last segment is fine, since findSegment then goes on to the next
// polygon at point 0.
bool nextSegment(DKTEXTPATH* tp) { return findSegment(tp, tp->polygon_index, tp->point_index + 1); }

void rewind(DKTEXTPATH* tp) {
    findSegment(tp, 0, 0);
    tp->walked = 0;
    tp->remaining = tp->segment_length;
}

bool walkable(const DKPS* ps) {
    return ps->text_path != nullptr && ps->text_path->recording == 0 &&
           ps->text_path->path != nullptr;
}

}  // namespace

void textPathDeleteOp(DKPS* ps) {
    DKTEXTPATH* tp = ps->text_path;
    if (tp == nullptr) {
        return;
    }
    // Must come before the record is freed, as the saved flags and tolerance live in it.
    if (tp->recording != 0) {
        undoRecording(ps, tp);
    }
    regionDelete(tp->path);
    dkWinMemFree(tp);
    ps->text_path = nullptr;
}

// Releases memory only. Unlike textPathDeleteOp, it leaves a pushed transform and the recording
// flags and tolerance in place.
void textPathFree(DKPS* ps) {
    DKTEXTPATH* tp = ps->text_path;
    if (tp == nullptr) {
        return;
    }
    if (tp->recording != 0) {
        regionDelete(ps->region);
        ps->region = nullptr;
    }
    regionDelete(tp->path);
    dkWinMemFree(tp);
    ps->text_path = nullptr;
}

}  // namespace drawkit

using namespace drawkit;

int CDKBASE::TextPathOpen(CTFMMATRIX* matrix) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_TEXTPATHOPEN>(m_ps, result, matrix)) {
        return result;
    }
    DKPS* ps = m_ps;
    DKTEXTPATH* tp = ps->text_path;
    // Region and text path recording share ps->region, so an open region is discarded. Its flag is
    // cleared before the flags are saved below, or closing the path would bring it back.
    if ((ps->flags & DKF_RGNOPEN) != 0) {
        regionDelete(ps->region);
        ps->region = nullptr;
        ps->flags &= ~DKF_RGNOPEN;
    }
    // Reopening while recording first restores the original state; otherwise the recording flags
    // and tolerance would be saved as if they were the caller's.
    if (tp != nullptr && tp->recording != 0) {
        undoRecording(ps, tp);
    } else if (tp != nullptr) {
        regionDelete(tp->path);
        tp->path = nullptr;
    } else {
        tp = static_cast<DKTEXTPATH*>(dkWinMemAlloc(sizeof(DKTEXTPATH)));
        if (tp == nullptr) {
            return DKERR_NOMEMORY;
        }
        ps->text_path = tp;
    }
    // By now the earlier path is gone, so a failure here leaves the context without a text path.
    tagWDKREGION* region = regionCreate(16, 64);
    if (region == nullptr) {
        dkWinMemFree(tp);
        ps->text_path = nullptr;
        return DKERR_NOMEMORY;
    }
    *tp = DKTEXTPATH{};
    tp->saved_flags = ps->flags;
    tp->saved_tolerance = ps->tolerance;
    ps->region = region;
    ps->flags |= DKF_DEVICECOORDS | DKF_TEXTPATH;
    if (matrix != nullptr && (matrix->flags & TFM_IDENTITY) == 0) {
        // Figures are recorded in the coordinates of the given matrix alone.
        if (int e = tfmPush(ps); e != 0) {
            ps->flags = tp->saved_flags;
            regionDelete(region);
            ps->region = nullptr;
            dkWinMemFree(tp);
            ps->text_path = nullptr;
            return e;
        }
        CTFMMATRIX identity{};
        identity.flags = TFM_IDENTITY | TFM_NOTRANSLATE | TFM_VALID;
        identity.a = 1;
        identity.d = 1;
        ps->tfm->page = identity;
        ps->tfm->extent_to_device = identity;
        ps->tfm->world = *matrix;
        // Identity page and extent matrices under a valid world matrix: nothing to fail.
        (void)tfmRecompute(ps);
        tp->pushed_transform = 1;
        ps->flags &= ~DKF_DEVICECOORDS;
    }
    tp->recording = 1;
    // Changed only after the last step that can fail, which is why the failure path of tfmPush
    // restores just the flags.
    ps->tolerance = kRecordingTolerance;
    return 0;
}

int CDKBASE::TextPathClose() {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_TEXTPATHCLOSE>(m_ps, result)) {
        return result;
    }
    DKPS* ps = m_ps;
    DKTEXTPATH* tp = ps->text_path;
    if (tp == nullptr || tp->recording == 0 || (ps->flags & DKF_TEXTPATH) == 0) {
        return DKERR_BADSTATE;
    }
    if (tp->pushed_transform != 0) {
        (void)tfmPop(ps);
        tp->pushed_transform = 0;
    }
    ps->tolerance = tp->saved_tolerance;
    // Runs while the recording flags are still set; the caller's flags return afterwards.
    tagWDKREGION* path = regionEndRecording(ps, false);
    ps->flags = tp->saved_flags;
    tp->recording = 0;
    if (path == nullptr) {
        dkWinMemFree(tp);
        ps->text_path = nullptr;
        return DKERR_BADSTATE;
    }
    tp->path = path;
    // The record's walk fields are still zero here; this selects the first segment for
    // TextPathChar.
    rewind(tp);
    return 0;
}

// Places a character by its centre: the segment under position + width / 2 gives the angle, and
// the point returned lies half a width back along that segment's line. On failure the outputs are
// zeroed. With stop_at_end set, running off the path returns the width, which is never 0 here.
int CDKBASE::TextPathChar(unsigned short width, DKULONG position, DKLONG offset, int stop_at_end,
                          tagWTFMPOINT* point, float* angle) {
    Guard guard(m_lock);
    const auto fail = [&](int code) {
        if (point != nullptr) {
            *point = tagWTFMPOINT{0, 0};
        }
        if (angle != nullptr) {
            *angle = 0;
        }
        return code;
    };
    if (m_valid != DKOK) {
        return fail(DKERR_NOTINIT);
    }
    if (width == 0 || !walkable(m_ps)) {
        return fail(DKERR_BADARG);
    }
    DKTEXTPATH* tp = m_ps->text_path;
    // The walk only moves forward, and it rests at the centre of the last character, so an earlier
    // position starts again from the beginning.
    if (static_cast<std::int64_t>(position) < tp->walked) {
        rewind(tp);
    }
    const std::int64_t half = width / 2;
    // Distance still to go from the current point. After width 10 at position 0, walked is 5;
    // position 10 then gives t = 10 + 5 - 5 = 10.
    std::int64_t t = static_cast<std::int64_t>(position) + half - tp->walked;
    while (tp->remaining < t) {
        const DKTEXTPATH saved = *tp;
        if (!nextSegment(tp)) {
            *tp = saved;
            if (stop_at_end != 0) {
                fail(0);
                return width;
            }
            break;  // placed on the extension of the last segment
        }
        tp->walked += saved.remaining;
        t -= saved.remaining;
        tp->remaining = tp->segment_length;
    }
    tp->walked += t;
    // Distance of the centre from the segment's start. With 103 to go and 100 left in a segment,
    // the next one is entered with t = 3 and d = 3; at width 10 the point lands at -2, just before
    // that segment's start.
    const std::int64_t d = tp->segment_length - tp->remaining + t;
    const tagWTFMPOINT s = tp->segment_start;
    const tagWTFMPOINT e = tp->segment_end;
    const double length = static_cast<double>(tp->segment_length);
    // A distance below 0 or beyond the length extrapolates along the same line.
    const auto along = [&](std::int64_t dist) {
        return tagWTFMPOINT{roundToCoordinate(s.x + (static_cast<double>(e.x) - s.x) *
                                                        static_cast<double>(dist) / length),
                            roundToCoordinate(s.y + (static_cast<double>(e.y) - s.y) *
                                                        static_cast<double>(dist) / length)};
    };
    tagWTFMPOINT placed{};
    if (offset == 0) {
        placed = along(d - half);
    } else {
        // Built as if the segment ran along the x axis, then turned by its angle, so the offset
        // stays perpendicular to the path.
        tagWTFMPOINT v{saturate32(d - half), offset};
        tfmPointsRotate(tp->angle, &v, 1);
        placed =
            tagWTFMPOINT{saturate32(std::int64_t{s.x} + v.x), saturate32(std::int64_t{s.y} + v.y)};
    }
    tp->current = along(d);
    // Goes negative when the character sits on the extension of the last segment, which keeps d
    // right for the next call.
    tp->remaining -= t;
    if (point != nullptr) {
        *point = placed;
    }
    if (angle != nullptr) {
        *angle = tp->angle;
    }
    return 0;
}

// Measures from the current point, not the path's start, so the result shrinks as characters are
// placed.
DKULONG CDKBASE::TextPathLength() {
    Guard guard(m_lock);
    if (m_valid != DKOK || !walkable(m_ps)) {
        return 0;
    }
    // Works on a copy, so measuring does not move the walk.
    DKTEXTPATH probe = *m_ps->text_path;
    std::uint64_t total =
        dkLineLength(probe.current.x, probe.current.y, probe.segment_end.x, probe.segment_end.y);
    DKULONG polygon = probe.polygon_index;
    while (nextSegment(&probe)) {
        total += static_cast<std::uint64_t>(segmentLength(probe.segment_start, probe.segment_end));
        // A new polygon also counts its first pixel, matching findSegment.
        if (probe.polygon_index != polygon) {
            total += 1;
            polygon = probe.polygon_index;
        }
    }
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DKULONG>(total);
}

void CDKBASE::TextPathDelete() {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return;
    }
    textPathDeleteOp(m_ps);
}
