/*
 * Builds, copies and draws regions, which are lists of polygons whose points lie end to end in one
 * block while the counts and starts sit behind the header in another. While recording,
 * recordPolylineEntry reserves a polygon entry and regionRecord then extends the last figure or
 * begins a new one; regionEndRecording detaches the result from the context. For drawing,
 * regionDispatch drops invisible parts, realises the attributes and picks device functions, and
 * softwareRegionFill scan-converts within the clip. Recording clears the stored bounds, and later
 * users recompute them when needed.
 */
#include "raster/region.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/dispatch.h"
#include "core/result.h"
#include "core/transform.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "raster/clip.h"
#include "raster/gradient.h"
#include "raster/polyline_compress.h"

namespace drawkit {

namespace {

constexpr DKULONG kMaxPolygonCapacity = 0x1FFFFFF2;
// At 8 bytes a point this comes to 0xFFFFFFB8 bytes, so the sizes worked out in ensurePoints still
// fit the allocator's 32-bit argument.
constexpr std::uint64_t kMaxRegionPoints = 0x1FFFFFF7;

std::size_t headerBytes(DKULONG polygon_capacity) {
    return sizeof(tagWDKREGION) + 2 * std::size_t{polygon_capacity} * sizeof(DKULONG);
}

// Both arrays live in the header's own block, and starts lies polygon_capacity entries after
// counts. The pointers must therefore be set again whenever the block moves or the capacity
// changes.
void bindArrays(tagWDKREGION* region) {
    auto* base = reinterpret_cast<unsigned char*>(region) + sizeof(tagWDKREGION);
    region->counts = reinterpret_cast<DKULONG*>(base);
    region->starts = region->counts + region->polygon_capacity;
}

// Grows the polygon arrays; the block may move, so the region pointer is updated.
int growPolygons(tagWDKREGION*& region, DKULONG by) {
    // The sum and the byte size are checked in wide arithmetic before being cut to 32 bits for the
    // allocator.
    const DKULONG old_capacity = region->polygon_capacity;
    const std::uint64_t wanted = std::uint64_t{old_capacity} + by;
    if (wanted > 0xFFFFFFFFu || headerBytes(static_cast<DKULONG>(wanted)) > 0xFFFFFFFFu) {
        return DKERR_TOOLARGE;
    }
    void* block = region;
    if (dkWinMemReAlloc(&block, static_cast<DKULONG>(headerBytes(static_cast<DKULONG>(wanted)))) !=
        0) {
        return DKERR_NOMEMORY;
    }
    region = static_cast<tagWDKREGION*>(block);
    region->polygon_capacity = static_cast<DKULONG>(wanted);
    auto* base = reinterpret_cast<unsigned char*>(region) + sizeof(tagWDKREGION);
    auto* counts = reinterpret_cast<DKULONG*>(base);
    // The starts array has to move up to its new offset: growing from 4 to 20 entries shifts it
    // from entry 4 to entry 20. The ranges can overlap when the growth is small, hence memmove.
    // The base is computed from the new block because region->counts still holds the old address
    // until bindArrays runs.
    std::memmove(counts + wanted, counts + old_capacity,
                 std::size_t{old_capacity} * sizeof(DKULONG));
    bindArrays(region);
    return 0;
}

// The needed figure is the total number of points, not the number to add. The point block may
// move, so pointers into it must be taken again after a successful call.
int ensurePoints(tagWDKREGION* region, std::uint64_t needed) {
    if (needed <= region->point_capacity) {
        return 0;
    }
    if (needed > kMaxRegionPoints) {
        return DKERR_NOMEMORY;
    }
    // Asks for 64 extra points so that a run of short polylines does not reallocate each time; if
    // that much is refused, the exact size is tried.
    const std::uint64_t generous = std::min<std::uint64_t>(needed + 64, kMaxRegionPoints);
    void* block = region->points;
    if (block == nullptr) {
        block = dkWinMemAlloc(static_cast<DKULONG>(generous * sizeof(tagWTFMPOINT)));
        if (block == nullptr) {
            block = dkWinMemAlloc(static_cast<DKULONG>(needed * sizeof(tagWTFMPOINT)));
        }
        if (block == nullptr) {
            return DKERR_NOMEMORY;
        }
        // Reading the size back from the block gives the right capacity whichever of the two
        // requests succeeded.
        region->point_capacity = static_cast<DKULONG>(dkWinMemSize(block) / sizeof(tagWTFMPOINT));
    } else if (dkWinMemReAlloc(&block, static_cast<DKULONG>(generous * sizeof(tagWTFMPOINT))) ==
               0) {
        region->point_capacity = static_cast<DKULONG>(generous);
    } else if (dkWinMemReAlloc(&block, static_cast<DKULONG>(needed * sizeof(tagWTFMPOINT))) == 0) {
        region->point_capacity = static_cast<DKULONG>(needed);
    } else {
        return DKERR_NOMEMORY;
    }
    region->points = static_cast<tagWTFMPOINT*>(block);
    return 0;
}

// Relies on the polygons being stored in order without gaps, so the end of the last one is the
// total: starts 0 and 5 with counts 5 and 4 give 9.
std::uint64_t pointsInUse(const tagWDKREGION* region) {
    if (region->polygon_count == 0) {
        return 0;
    }
    const DKULONG last = region->polygon_count - 1;
    return std::uint64_t{region->starts[last]} + region->counts[last];
}

}  // namespace

// Returns null on failure and leaves nothing allocated. With a point capacity of 0 no point block
// is made; ensurePoints creates it at the first record.
tagWDKREGION* regionCreate(DKULONG polygon_capacity, DKULONG point_capacity) {
    // Both blocks are sized in 32 bits: refuse what cannot be described.
    if (headerBytes(polygon_capacity) > 0xFFFFFFFFu ||
        std::uint64_t{point_capacity} * sizeof(tagWTFMPOINT) > 0xFFFFFFFFu) {
        return nullptr;
    }
    auto* region = static_cast<tagWDKREGION*>(
        dkWinMemAlloc(static_cast<DKULONG>(headerBytes(polygon_capacity))));
    if (region == nullptr) {
        return nullptr;
    }
    region->polygon_capacity = polygon_capacity;
    bindArrays(region);
    // An empty region counts as closed, as there is no open figure to continue.
    region->last_closed = 1;
    if (point_capacity > 0) {
        region->points = static_cast<tagWTFMPOINT*>(
            dkWinMemAlloc(static_cast<DKULONG>(point_capacity * sizeof(tagWTFMPOINT))));
        if (region->points == nullptr) {
            dkWinMemFree(region);
            return nullptr;
        }
        region->point_capacity = point_capacity;
    }
    return region;
}

// The points go first, because their address is stored in the header block. Only for regions made
// by regionCreate, not for the stack region in fillPolygon.
void regionDelete(tagWDKREGION* region) {
    if (region == nullptr) {
        return;
    }
    dkWinMemFree(region->points);
    dkWinMemFree(region);
}

std::uint64_t regionPointTotal(const tagWDKREGION* region) { return pointsInUse(region); }

// A null source is not an error: it gives a null copy and returns 0. The caller owns the copy.
int regionCopy(const tagWDKREGION* source, tagWDKREGION** copy) {
    if (copy == nullptr) {
        return DKERR_BADARG;
    }
    *copy = nullptr;
    if (source == nullptr) {
        return 0;
    }
    const std::uint64_t points = pointsInUse(source);
    if (points > kMaxRegionPoints) {
        return DKERR_TOOLARGE;
    }
    // The copy is sized to what is in use, not to the source's capacities, so it has no free
    // polygon entry and must grow before anything is recorded into it.
    tagWDKREGION* region = regionCreate(source->polygon_count, static_cast<DKULONG>(points));
    if (region == nullptr) {
        return DKERR_NOMEMORY;
    }
    region->polygon_count = source->polygon_count;
    region->last_closed = source->last_closed;
    region->bounds_valid = source->bounds_valid;
    region->bounds = source->bounds;
    std::memcpy(region->counts, source->counts,
                std::size_t{source->polygon_count} * sizeof(DKULONG));
    std::memcpy(region->starts, source->starts,
                std::size_t{source->polygon_count} * sizeof(DKULONG));
    if (points > 0) {
        std::memcpy(region->points, source->points, points * sizeof(tagWTFMPOINT));
    }
    *copy = region;
    return 0;
}

void regionComputeBounds(tagWDKREGION* region) {
    RasterRect r{};
    if (pointsBounds(region->points, pointsInUse(region), r)) {
        region->bounds = tagWDKRECT{r.left, r.top, r.right, r.bottom};
    } else {
        // A region without points gets a zero rectangle and is still marked valid, so a later
        // reader cannot tell it from a real one-point box at the origin.
        region->bounds = tagWDKRECT{0, 0, 0, 0};
    }
    region->bounds_valid = 1;
}

// Adds a polyline in one of two ways: joined to the last figure if that is open and ends exactly
// where this one starts, or as a polygon of its own. With open_figures set nothing is joined or
// closed. Fewer than two points are ignored.
int regionRecord(tagWDKREGION* region, const tagWTFMPOINT* points, DKULONG count,
                 bool open_figures) {
    if (count < 2) {
        return 0;
    }
    const std::uint64_t used = pointsInUse(region);
    const bool last_open = region->polygon_count > 0 && region->last_closed == 0;
    if (last_open && !open_figures && region->points[used - 1] == points[0]) {
        const DKULONG p = region->polygon_count - 1;
        if (int e = ensurePoints(region, used + count); e != 0) {
            return e;
        }
        // The first new point equals the old end and is skipped, so four points add three.
        std::memcpy(region->points + used, points + 1,
                    std::size_t{count - 1} * sizeof(tagWTFMPOINT));
        // Compress the junction, from the point before the old end on.
        const DKULONG start = region->starts[p];
        const DKULONG old_count = region->counts[p];
        const DKULONG from = old_count >= 2 ? old_count - 2 : 0;
        // An old polygon of 5 points joined by 4 new ones gives from = 3 and a tail of 5, the
        // points 3 to 7. If compression removes one, the polygon ends with 3 + 4 = 7 points.
        DKULONG tail = old_count - from + count - 1;
        compressPolyline(region->points + start + from, tail);
        region->counts[p] = from + tail;
        const DKULONG n = region->counts[p];
        // The figure is closed once its last point meets its first; a single point would match
        // itself, hence the test for n > 1.
        region->last_closed =
            (n > 1 && region->points[start + n - 1] == region->points[start]) ? 1 : 0;
        region->bounds_valid = 0;
        return 0;
    }
    // A new polygon needs a free entry in the arrays (the caller grows them: the block may move).
    if (region->polygon_count >= region->polygon_capacity) {
        return DKERR_TOOLARGE;
    }
    std::uint64_t start = used;
    // The new polyline does not continue the open figure, so that one is closed first with a copy
    // of its own first point. With 4 points in use the copy lands at index 4 and the new polygon
    // starts at 5.
    if (last_open && !open_figures) {
        const DKULONG p = region->polygon_count - 1;
        if (int e = ensurePoints(region, used + 1); e != 0) {
            return e;
        }
        region->points[used] = region->points[region->starts[p]];
        ++region->counts[p];
        region->last_closed = 1;
        ++start;
    }
    if (int e = ensurePoints(region, start + count + 1); e != 0) {
        return e;
    }
    std::memcpy(region->points + start, points, std::size_t{count} * sizeof(tagWTFMPOINT));
    DKULONG n = count;
    // Compression shortens n in place, so the polygon is entered with n and not with count. The
    // polygon count rises only after all allocations have succeeded.
    compressPolyline(region->points + start, n);
    const DKULONG p = region->polygon_count;
    region->starts[p] = static_cast<DKULONG>(start);
    region->counts[p] = n;
    region->last_closed = (n > 1 && region->points[start + n - 1] == region->points[start]) ? 1 : 0;
    region->polygon_count = p + 1;
    region->bounds_valid = 0;
    return 0;
}

namespace {

// Makes room for one more polygon in the context's recording region.
int reservePolygon(DKPS* ps) {
    // Held by reference, so that the address of a moved block reaches the context.
    tagWDKREGION*& region = ps->region;
    if (region->polygon_count < region->polygon_capacity) {
        return 0;
    }
    if (region->polygon_capacity >= kMaxPolygonCapacity) {
        return DKERR_TOOLARGE;
    }
    // Grows by 16 entries to spare reallocations and settles for one if that fails.
    if (growPolygons(region, 16) == 0) {
        return 0;
    }
    return growPolygons(region, 1);
}

}  // namespace

// Room is reserved here because regionRecord receives a plain pointer and could not report a moved
// header block. Without a recording region the call does nothing and returns 0.
int recordPolylineEntry(DKPS* ps, const tagWTFMPOINT* points, DKULONG count) {
    if (ps->region == nullptr || count < 2) {
        return 0;
    }
    if (int e = reservePolygon(ps); e != 0) {
        return e;
    }
    return regionRecord(ps->region, points, count, (ps->flags & DKF_TEXTPATH) != 0);
}

int recordLineEntry(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    const tagWTFMPOINT pts[2] = {{x1, y1}, {x2, y2}};
    return recordPolylineEntry(ps, pts, 2);
}

// Hands the recorded region to the caller, who then owns it; the context forgets it at once. An
// empty recording is deleted and gives null.
tagWDKREGION* regionEndRecording(DKPS* ps, bool close_last) {
    tagWDKREGION* region = ps->region;
    ps->region = nullptr;
    ps->flags &= ~DKF_RGNOPEN;
    if (region == nullptr) {
        return nullptr;
    }
    if (region->polygon_count == 0) {
        regionDelete(region);
        return nullptr;
    }
    if (close_last && region->last_closed == 0) {
        const std::uint64_t used = pointsInUse(region);
        // If there is no room for the closing point, the figure stays open and the region is still
        // returned.
        if (ensurePoints(region, used + 1) == 0) {
            const DKULONG p = region->polygon_count - 1;
            region->points[used] = region->points[region->starts[p]];
            ++region->counts[p];
            region->last_closed = 1;
        }
    }
    regionComputeBounds(region);
    return region;
}

PolygonSet polygonsOf(const tagWDKREGION* region) {
    return PolygonSet{region->points, region->starts, region->counts, region->polygon_count};
}

// Stores the bounds it computes, which is why the region is not const; regionScan takes a const
// one and keeps them local.
RasterRect boundsOf(tagWDKREGION* region) {
    if (region->bounds_valid == 0) {
        regionComputeBounds(region);
    }
    return RasterRect{region->bounds.xmin, region->bounds.ymin, region->bounds.xmax,
                      region->bounds.ymax};
}

int regionScan(DKPS* ps, const tagWDKREGION* region, BandSink& sink, const RasterRect* rows) {
    RasterRect bounds{};
    if (region->bounds_valid != 0) {
        bounds = RasterRect{region->bounds.xmin, region->bounds.ymin, region->bounds.xmax,
                            region->bounds.ymax};
    } else if (!pointsBounds(region->points, pointsInUse(region), bounds)) {
        return 0;
    }
    // The rules differ where figures overlap: of two nested squares running the same way, winding
    // fills both, while even-odd leaves the inner one as a hole.
    const FillRule rule = (ps->state & DKS_FILLRULE) != 0 ? FillRule::Winding : FillRule::EvenOdd;
    return scanConvert(polygonsOf(region), bounds, rule, sink, rows);
}

// A transparent foreground is not enough when there is a pattern, as its opaque background would
// still show. A missing slot counts as visible.
bool slotInvisible(const DKCOLOURSLOT* slot) {
    return slot != nullptr && slot->fore.transparent != 0 &&
           (slot->pattern == nullptr || slot->back.transparent != 0);
}

unsigned short dropInvisible(const DKPS* ps, unsigned short flags) {
    if ((flags & DKPRIM_FILL) != 0 && slotInvisible(ps->fill_slot)) {
        flags &= static_cast<unsigned short>(~DKPRIM_FILL);
    }
    if ((flags & DKPRIM_OUTLINE) != 0 && slotInvisible(ps->line_slot)) {
        flags &= static_cast<unsigned short>(~DKPRIM_OUTLINE);
    }
    return flags;
}

// Keeps the logical and the device position in step; lineToOp takes its start point from the
// device one.
void moveCurrent(DKPS* ps, DKLONG x, DKLONG y) {
    ps->current = tagWTFMPOINT{x, y};
    tagWTFMPOINT device{x, y};
    pointsToDevice(ps, &device, 1, 1);
    ps->current_device = device;
}

int softwareRegionFill(DKPS* ps, const tagWDKREGION* region) {
    if (region == nullptr || region->polygon_count == 0) {
        return 0;
    }
    RasterRect bounds{};
    if (region->bounds_valid != 0) {
        bounds = RasterRect{region->bounds.xmin, region->bounds.ymin, region->bounds.xmax,
                            region->bounds.ymax};
    } else if (!pointsBounds(region->points, pointsInUse(region), bounds)) {
        return 0;
    }
    ClipWalk walk;
    RasterRect rows = bounds;
    if (!clipPrepare(ps, rows, walk)) {
        return 0;
    }
    // The gradient is given the full bounds and not the clipped rows, so its placement does not
    // depend on how much is visible.
    GradientScope gradient(ps, bounds);
    const DKSPANPROC span = dispatchSpan(ps, true);
    const DKRECTPROC rect = dispatchRect(ps, true);
    if (span == nullptr || rect == nullptr) {
        return DKERR_DEVICE;
    }
    BandWalker sink(ps, walk, span, rect);
    if (gradient.rowBuffered()) {
        // The region becomes a mask that goes with every row of bands, and the visible part of
        // its bounds is filled as one rectangle. The mask covers only that visible part: a
        // figure far larger than the page would otherwise need a mask of its whole size. A plain
        // rectangle needs no mask; a region whose mask cannot be made is scan-converted instead.
        DKULONG byte_width = 0;
        std::uint8_t* mask = nullptr;
        RasterRect area = rows;
        if (regionToMask(ps, region, &byte_width, &mask, &rows, &area) == 0) {
            const std::int32_t across[2] = {rows.left, rows.right};
            // The mask height counts both edge rows: 10 to 19 makes 10 rows.
            gradient.setMask(mask, byte_width,
                             static_cast<DKULONG>(std::int64_t{area.bottom} - area.top + 1),
                             area.left, area.top);
            const int result = sink.band(rows.top, rows.bottom, across, 2);
            // The mask is detached before it is freed, because the gradient object lives on until
            // the function returns.
            gradient.setMask(nullptr, 0, 0, 0, 0);
            dkWinMemFree(mask);
            return result;
        }
    }
    const FillRule rule = (ps->state & DKS_FILLRULE) != 0 ? FillRule::Winding : FillRule::EvenOdd;
    return scanConvert(polygonsOf(region), bounds, rule, sink, &rows);
}

namespace {

// Carries on after a failed polygon so that the others are still drawn, and reports any failure as
// DKERR_DEVICE.
int outlinePolygons(DKPS* ps, const tagWDKREGION* region) {
    const DKPOLYLINEPROC polyline = dispatchPolyline(ps);
    if (polyline == nullptr) {
        return DKERR_DEVICE;
    }
    int failed = 0;
    for (DKULONG p = 0; p < region->polygon_count; ++p) {
        if (polyline(ps, region->points + region->starts[p], region->counts[p]) != 0) {
            failed = DKERR_DEVICE;
        }
    }
    return failed;
}

}  // namespace

int softwareRegionDraw(DKPS* ps, const tagWDKREGION* region) {
    attrsRealise(ps, DKGROUP_FILL, 0);
    int failed = 0;
    const DKREGIONPROC fill = dispatchPolygon(ps, true);
    const int filled = fill != nullptr ? fill(ps, region) : DKERR_DEVICE;
    // A result that stops the operation is returned as it is and the outline is left out. Other
    // fill errors are only noted, and the outline is still drawn over the fill.
    if (stopsOperation(filled)) {
        return filled;
    }
    if (filled != 0) {
        failed = DKERR_DEVICE;
    }
    attrsRealise(ps, DKGROUP_OUTLINE, 0);
    if (outlinePolygons(ps, region) != 0) {
        failed = DKERR_DEVICE;
    }
    return failed;
}

int regionDispatch(DKPS* ps, unsigned short flags, tagWDKREGION* region) {
    const DKLONG saved_x = ps->attrs->ref_x;
    const DKLONG saved_y = ps->attrs->ref_y;
    // While a region is being recorded only outlines matter, so the caller's flags are replaced
    // and visibility is not checked.
    if ((ps->flags & DKF_RGNOPEN) != 0) {
        flags = DKPRIM_OUTLINE;
    } else {
        flags = dropInvisible(ps, flags);
    }
    int result = 0;
    const bool fill = (flags & DKPRIM_FILL) != 0;
    const bool outline = (flags & DKPRIM_OUTLINE) != 0;
    if (fill && ((ps->flags & DKF_BITMAPFILL) != 0 || (ps->state & DKS_FILLTEXTURE) != 0)) {
        // The texture or picture is placed on the bounds of the whole region.
        if (region->bounds_valid == 0) {
            RasterRect bounds{};
            // Bounds are marked valid only if there are points, unlike in regionComputeBounds, so
            // an empty region does not anchor the fill at a zero rectangle.
            if (pointsBounds(region->points, pointsInUse(region), bounds)) {
                region->bounds = tagWDKRECT{bounds.left, bounds.top, bounds.right, bounds.bottom};
                region->bounds_valid = 1;
            }
        }
        if (region->bounds_valid != 0) {
            fillAnchor(ps, region->bounds);
        }
    }
    if (fill || outline) {
        const DKULONG saved_state = ps->state;
        // Set before the attributes are realised and the device function is chosen, so both steps
        // see that there are several polygons.
        if (region->polygon_count > 1) {
            ps->state |= DKS_REGIONFILL;
        }
        attrsRealise(ps, fill && outline ? DKGROUP_BOTH : (fill ? DKGROUP_FILL : DKGROUP_OUTLINE),
                     0);
        // Fill and outline together go to one region function, a fill alone to the polygon
        // function, and an outline alone is drawn polygon by polygon.
        if (fill && outline) {
            const DKREGIONPROC draw = dispatchRegion(ps);
            result = draw != nullptr ? draw(ps, region) : DKERR_DEVICE;
        } else if (fill) {
            const DKREGIONPROC draw = dispatchPolygon(ps, true);
            result = draw != nullptr ? draw(ps, region) : DKERR_DEVICE;
        } else {
            result = outlinePolygons(ps, region);
        }
        ps->state = saved_state;
    }
    // The reference point is put back, so an anchor chosen for this region does not carry over to
    // the next figure.
    ps->attrs->ref_x = saved_x;
    ps->attrs->ref_y = saved_y;
    return result;
}

// Wraps the caller's points in a one-polygon region on the stack without copying them. Its counts
// and starts point at the parameter and a local, so the region is valid only during this call. The
// bounds begin as not valid and are computed on demand.
int fillPolygon(DKPS* ps, unsigned short flags, const tagWTFMPOINT* points, DKULONG count) {
    tagWDKREGION region{};
    const DKULONG zero = 0;
    region.points = const_cast<tagWTFMPOINT*>(points);
    region.counts = &count;
    region.starts = const_cast<DKULONG*>(&zero);
    region.polygon_count = 1;
    region.polygon_capacity = 1;
    region.point_capacity = count;
    region.last_closed = 1;
    return regionDispatch(ps, flags, &region);
}

}  // namespace drawkit

// The copy belongs to the caller and is released with dkRgnDelete.
int dkRgnCopy(const tagWDKREGION* source, tagWDKREGION** copy) {
    return drawkit::regionCopy(source, copy);
}

void dkRgnDelete(tagWDKREGION* region) { drawkit::regionDelete(region); }
