/*
 * Turns a clip region into a tessellation and cuts spans, columns, rectangles, lines and points
 * against it. The tessellation holds row bands with x intervals and column bands with y intervals,
 * both indexing one value array; softwareClip gets them by scanning the region twice, the second
 * time with x and y swapped. Before drawing, clipPrepare picks pass-through or clipping
 * procedures, and BandWalker sends scanned bands through them. Row searches share tess->cursor, so
 * nearby rows are found quickly. Clip levels form a linked stack: a push moves the tessellation
 * and mask to the new top, and a pop either moves them back or rebuilds the clip.
 */
#include "raster/clip.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "core/areas.h"
#include "core/dispatch.h"
#include "core/object.h"
#include "core/result.h"
#include "drawkit/base.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "raster/clip_line.h"
#include "raster/region.h"
#include "raster/scan_convert.h"

namespace drawkit {

namespace {

// Growth step for the band array, and also the first capacity of both bands and values.
constexpr DKULONG kBandStep = 64;
// Figures narrower than this many pixels are narrow (see ClipWalk). Up to here, painting a row
// again costs less than comparing it with the last and copying it.
constexpr std::int64_t kNarrowWidth = 256;

// Header and bands share one block, with the bands directly after the header. Growing the band
// array can therefore move the header too.
std::size_t tessBytes(DKULONG band_capacity) {
    return sizeof(tagWDKCLIPTESL) + std::size_t{band_capacity} * sizeof(tagWDKCLIPBAND);
}

tagWDKCLIPBAND* bandsOf(tagWDKCLIPTESL* tess) {
    return reinterpret_cast<tagWDKCLIPBAND*>(reinterpret_cast<unsigned char*>(tess) +
                                             sizeof(tagWDKCLIPTESL));
}

// Tells the two layouts apart: dkClipRectCreate puts the values inside the tessellation's own
// block, softwareClip allocates them separately.
bool valuesInside(const tagWDKCLIPTESL* tess) {
    const auto* begin = reinterpret_cast<const unsigned char*>(tess);
    const auto* v = reinterpret_cast<const unsigned char*>(tess->values);
    return v >= begin && v < begin + dkWinMemSize(tess);
}

// Appends the bands of a scan conversion to a tessellation; the block may move.
class BandAppender final : public BandSink {
public:
    // Keeps a reference to the caller's pointer, so the caller still holds the right block after a
    // reallocation moves it.
    explicit BandAppender(tagWDKCLIPTESL*& tess) : m_tess(tess) {}

    int band(std::int32_t top, std::int32_t bottom, const std::int32_t* values,
             std::uint32_t count) override {
        // A failure is remembered, so a later band cannot be appended after a lost one.
        if (m_failed) {
            return DKERR_NOMEMORY;
        }
        tagWDKCLIPTESL* t = m_tess;
        if (t->band_count >= t->band_capacity) {
            void* block = t;
            // The size is worked out in size_t and compared before the cast, which would otherwise
            // silently cut it to a smaller request.
            if (tessBytes(t->band_capacity + kBandStep) > 0xFFFFFFFFu ||
                dkWinMemReAlloc(
                    &block, static_cast<DKULONG>(tessBytes(t->band_capacity + kBandStep))) != 0) {
                m_failed = true;
                return DKERR_NOMEMORY;
            }
            // Stored before the values are grown, so that if that step fails the caller still
            // frees the current block.
            m_tess = t = static_cast<tagWDKCLIPTESL*>(block);
            t->band_capacity += kBandStep;
        }
        if (std::uint64_t{t->value_count} + count > t->value_capacity) {
            void* values = t->values;
            // Grows by what is needed plus 64 spare: with capacity 64, 60 used and 10 to add, the
            // new capacity is 138. The limit below keeps the byte count within 32 bits.
            const std::uint64_t capacity = std::uint64_t{t->value_capacity} + count + 64;
            if (capacity > 0x3FFFFFFF ||
                dkWinMemReAlloc(&values, static_cast<DKULONG>(capacity * sizeof(DKLONG))) != 0) {
                m_failed = true;
                return DKERR_NOMEMORY;
            }
            t->values = static_cast<DKLONG*>(values);
            t->value_capacity = static_cast<DKULONG>(capacity);
        }
        // The band records the index of its first value, not a pointer, so it stays valid when the
        // value array moves.
        bandsOf(t)[t->band_count] = tagWDKCLIPBAND{top, bottom, count, t->value_count};
        std::memcpy(t->values + t->value_count, values, std::size_t{count} * sizeof(DKLONG));
        t->value_count += count;
        ++t->band_count;
        return 0;
    }

private:
    tagWDKCLIPTESL*& m_tess;
    bool m_failed = false;
};

// The pointer, has_tessellation and the DKS_CLIPREGION state bit are cleared together, because
// readers test the flag before using the pointer.
void clearTessellation(DKPS* ps) {
    DKCLIP* clip = ps->clip;
    tessellationFree(clip->tessellation);
    clip->tessellation = nullptr;
    clip->has_tessellation = 0;
    ps->state &= ~DKS_CLIPREGION;
}

// Row band holding y, searched from the cursor; -1 when y falls between bands or outside.
std::int64_t findBand(tagWDKCLIPTESL* tess, const tagWDKCLIPBAND* bands, DKULONG count, DKLONG y) {
    if (count == 0) {
        return -1;
    }
    // The cursor may be left from a longer list, so it is used only when in range; otherwise the
    // search starts in the middle.
    std::int64_t i = tess->cursor < count ? tess->cursor : count / 2;
    if (bands[i].low <= y && y <= bands[i].high) {
        return i;
    }
    // From 12 bands on a binary search is used, below that a walk from the start position. Both
    // rely on bands in ascending order without overlap.
    if (count >= 12) {
        std::int64_t lo = 0;
        std::int64_t hi = static_cast<std::int64_t>(count) - 1;
        while (lo <= hi) {
            i = (lo + hi) / 2;
            if (y < bands[i].low) {
                hi = i - 1;
            } else if (y > bands[i].high) {
                lo = i + 1;
            } else {
                return i;
            }
        }
        return -1;
    }
    while (i > 0 && y < bands[i].low) {
        --i;
    }
    while (i + 1 < static_cast<std::int64_t>(count) && y > bands[i].high) {
        ++i;
    }
    // The walk can stop beside a gap, so the band is tested once more. With bands 0..4 and 10..14,
    // y 7 stops at the second and gives -1.
    return bands[i].low <= y && y <= bands[i].high ? i : -1;
}

// Serves rows and columns alike: a1..a2 runs along the band and `at` is the fixed coordinate.
// Intervals are inclusive and ascending, so the first one starting past a2 ends the loop. A span
// 5..20 over intervals 0..8 and 12..30 calls fn with 5..8 and 12..20.
int walkBandSpans(DKPS* ps, const tagWDKCLIPTESL* tess, const tagWDKCLIPBAND& band, DKLONG a1,
                  DKLONG a2, DKLONG at, DKSPANPROC fn) {
    int result = 0;
    const DKLONG* v = tess->values + band.first_value;
    for (DKULONG k = 0; k + 1 < band.value_count; k += 2) {
        if (v[k] > a2) {
            break;
        }
        if (v[k + 1] >= a1) {
            result = combineResults(result, fn(ps, std::max(a1, v[k]), std::min(a2, v[k + 1]), at));
            if (stopsOperation(result)) break;
        }
    }
    return result;
}

int spanWalker(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y, DKSPANPROC fn) {
    tagWDKCLIPTESL* tess = ps->clip->tessellation;
    const std::int64_t i = findBand(tess, tess->row_bands, tess->row_band_count, y);
    if (i < 0) {
        // A row without a band draws nothing and counts as success; the cursor keeps its last hit.
        return 0;
    }
    tess->cursor = static_cast<DKULONG>(i);
    return walkBandSpans(ps, tess, tess->row_bands[i], x1, x2, y, fn);
}

int columnWalker(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x, DKSPANPROC fn) {
    tagWDKCLIPTESL* tess = ps->clip->tessellation;
    // Searched from the start, because the cursor indexes row bands, not column bands.
    for (DKULONG i = 0; i < tess->column_band_count; ++i) {
        const tagWDKCLIPBAND& band = tess->column_bands[i];
        if (band.low <= x && x <= band.high) {
            return walkBandSpans(ps, tess, band, y1, y2, x, fn);
        }
    }
    return 0;
}

int rectWalker(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKRECTPROC fn) {
    tagWDKCLIPTESL* tess = ps->clip->tessellation;
    const tagWDKCLIPBAND* bands = tess->row_bands;
    const DKULONG count = tess->row_band_count;
    if (count == 0) {
        return 0;
    }
    DKULONG i = tess->cursor < count ? tess->cursor : 0;
    // The cursor may lie below the rectangle's top, so it first goes back to the earliest band
    // reaching y1 and then skips the bands that end above it.
    while (i > 0 && bands[i - 1].high >= y1) {
        --i;
    }
    while (i < count && bands[i].high < y1) {
        ++i;
    }
    int result = 0;
    // Each band cuts the rectangle's height and each of its intervals the width, so one rectangle
    // can become several calls.
    for (; i < count && bands[i].low <= y2; ++i) {
        const DKLONG top = std::max(y1, bands[i].low);
        const DKLONG bottom = std::min(y2, bands[i].high);
        const DKLONG* v = tess->values + bands[i].first_value;
        for (DKULONG k = 0; k + 1 < bands[i].value_count; k += 2) {
            if (v[k] > x2) {
                break;
            }
            if (v[k + 1] >= x1) {
                result = combineResults(
                    result, fn(ps, std::max(x1, v[k]), top, std::min(x2, v[k + 1]), bottom));
                if (stopsOperation(result)) break;
            }
        }
        tess->cursor = i;
        // The inner break leaves just the interval loop, so the stop has to be tested again for
        // the bands.
        if (stopsOperation(result)) break;
    }
    return result;
}

// The pass procedures have the walkers' signatures, so ClipWalk can hold either kind.
int spanPass(DKPS* ps, DKLONG a1, DKLONG a2, DKLONG at, DKSPANPROC fn) {
    return fn(ps, a1, a2, at);
}
int rectPass(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKRECTPROC fn) {
    return fn(ps, x1, y1, x2, y2);
}

// The device's drawing limits, when it has set them.
bool deviceLimits(const DKPS* ps, RasterRect& out) {
    // A maximum of (0, 0) counts as not set, as does a maximum below the minimum.
    if (ps->max.x < ps->min.x || ps->max.y < ps->min.y || (ps->max.x == 0 && ps->max.y == 0)) {
        return false;
    }
    out = RasterRect{ps->min.x, ps->min.y, ps->max.x, ps->max.y};
    return true;
}

// A device with its own clip procedure replaces softwareClip completely.
int setClipDevice(DKPS* ps, const tagWDKREGION* region) {
    return ps->dev.clip != nullptr ? ps->dev.clip(ps, region) : softwareClip(ps, region);
}

void freeMask(DKCLIP* clip) {
    dkWinMemFree(clip->mask);
    clip->mask = nullptr;
    clip->mask_valid = 0;
}

}  // namespace

void tessellationFree(tagWDKCLIPTESL* tess) {
    if (tess == nullptr) {
        return;
    }
    // Must come before the block itself is freed, since valuesInside asks for that block's size.
    if (!valuesInside(tess)) {
        dkWinMemFree(tess->values);
    }
    dkWinMemFree(tess);
}

// The old tessellation goes first, so a failure leaves no clip rather than the previous one. A
// null region just removes the clip.
int softwareClip(DKPS* ps, const tagWDKREGION* region) {
    clearTessellation(ps);
    if (region == nullptr) {
        return 0;
    }
    auto* tess =
        static_cast<tagWDKCLIPTESL*>(dkWinMemAlloc(static_cast<DKULONG>(tessBytes(kBandStep))));
    auto* values = static_cast<DKLONG*>(dkWinMemAlloc(kBandStep * sizeof(DKLONG)));
    if (tess == nullptr || values == nullptr) {
        dkWinMemFree(tess);
        dkWinMemFree(values);
        return DKERR_NOMEMORY;
    }
    tess->values = values;
    tess->band_capacity = kBandStep;
    tess->value_capacity = kBandStep;
    RasterRect bounds{};
    const std::uint64_t total = regionPointTotal(region);
    pointsBounds(region->points, total, bounds);
    RasterRect limits{};
    const bool limited = deviceLimits(ps, limits);
    int result = 0;
    {
        BandAppender rows(tess);
        result = regionScan(ps, region, rows, limited ? &limits : nullptr);
    }
    // Both scans append to the same list, so the count after the first one marks where column
    // bands begin.
    const DKULONG row_bands = tess->band_count;
    if (result == 0) {
        // Swapping x and y in a copy of the points lets the row scanner produce columns; the
        // caller's region stays unchanged.
        std::vector<tagWTFMPOINT> swapped(region->points, region->points + total);
        for (tagWTFMPOINT& p : swapped) {
            std::swap(p.x, p.y);
        }
        tagWDKREGION columns = *region;
        columns.points = swapped.data();
        // Cached bounds belong to the unswapped points, so they are marked invalid for the copy.
        columns.bounds_valid = 0;
        const RasterRect column_limits{limits.top, limits.left, limits.bottom, limits.right};
        BandAppender cols(tess);
        result = regionScan(ps, &columns, cols, limited ? &column_limits : nullptr);
    }
    if (result != 0) {
        tessellationFree(tess);
        // The memory error is tested as a bit, so it is reported alone even if the result carries
        // other bits.
        return result & DKERR_NOMEMORY ? DKERR_NOMEMORY : result;
    }
    tess->row_band_count = row_bands;
    tess->column_band_count = tess->band_count - row_bands;
    // Set only after both scans, because appending may have moved the block these pointers lead
    // into.
    tess->row_bands = bandsOf(tess);
    tess->column_bands = bandsOf(tess) + row_bands;
    tess->bounds = tagWDKRECT{bounds.left, bounds.top, bounds.right, bounds.bottom};
    ps->clip->tessellation = tess;
    ps->clip->has_tessellation = 1;
    ps->state |= DKS_CLIPREGION;
    return 0;
}

// Returns 1 when the rectangle needs no clipping, 0 when it lies outside the clip's bounds and -1
// when it was cut to those bounds and still needs the walkers.
int clipRect(DKPS* ps, RasterRect& rect) {
    tagWDKCLIPTESL* tess = ps->clip->has_tessellation ? ps->clip->tessellation : nullptr;
    if (tess == nullptr) {
        return 1;
    }
    const tagWDKRECT& b = tess->bounds;
    if (rect.right < b.xmin || rect.left > b.xmax || rect.bottom < b.ymin || rect.top > b.ymax) {
        return 0;
    }
    RasterPoint o1{};
    RasterPoint o2{};
    // The diagonal stands for the rectangle: if two opposite corners lie in the same interval of
    // the same band, all of it does. A rectangle reaching over two bands gets -1 even where both
    // are filled.
    if (clipLineTess(tess, RasterPoint{rect.left, rect.top}, RasterPoint{rect.right, rect.bottom},
                     o1, o2) == 1) {
        return 1;
    }
    rect.left = std::max(rect.left, b.xmin);
    rect.top = std::max(rect.top, b.ymin);
    rect.right = std::min(rect.right, b.xmax);
    rect.bottom = std::min(rect.bottom, b.ymax);
    return -1;
}

// Whole-row painting is requested just for unclipped walks; with a clip, spans have to pass
// through the walker.
BandWalker::BandWalker(DKPS* ps, const ClipWalk& walk, DKSPANPROC span, DKRECTPROC rect)
    : m_ps(ps),
      m_walk(walk),
      m_span(span),
      m_rect(rect),
      m_rows(walk.straight ? dispatchRowSpans(ps, span) : std::nullopt) {
    // Short unclipped rows on the memory raster, whose rectangles are painted as their rows would
    // be: painting each row costs less than comparing it with the last and copying the first row
    // of a band. Long rows are copied faster than painted.
    m_takes_rows = m_rows && rect == memRect && walk.narrow;
}

int BandWalker::band(std::int32_t top, std::int32_t bottom, const std::int32_t* values,
                     std::uint32_t count) {
    if (top == bottom && m_walk.straight) {
        // Unclipped rows, the common case: spans go to the device without a walker between, the
        // whole row at once where the device can take it.
        if (m_rows) {
            m_rows->paint(values, count, top);
            return 0;
        }
        for (std::uint32_t i = 0; i + 1 < count; i += 2) {
            if (const int e = m_span(m_ps, values[i], values[i + 1], top); e != 0) {
                return e;
            }
        }
        return 0;
    }
    // Values are read as start and end pairs. One-row bands go out as spans and taller ones as
    // rectangles, through the procedures clipPrepare chose; the first non-zero result ends the
    // band.
    for (std::uint32_t i = 0; i + 1 < count; i += 2) {
        const int e = top == bottom
                          ? m_walk.span(m_ps, values[i], values[i + 1], top, m_span)
                          : m_walk.rect(m_ps, values[i], top, values[i + 1], bottom, m_rect);
        if (e != 0) {
            return e;
        }
    }
    return 0;
}

// Returns false when there is nothing to draw. Otherwise `bounds` is cut to the clip and the
// device limits, and `walk` matches the clip found.
bool clipPrepare(DKPS* ps, RasterRect& bounds, ClipWalk& walk) {
    const int c = clipRect(ps, bounds);
    if (c == 0) {
        return false;
    }
    // No clipping is needed, so the walk is straight. Width is subtracted in 64 bits to avoid
    // overflow: bounds 0..255 count as narrow, 0..256 do not.
    if (c == 1) {
        walk = ClipWalk{spanPass, spanPass, rectPass, true,
                        std::int64_t{bounds.right} - bounds.left < kNarrowWidth};
    } else {
        walk = ClipWalk{spanWalker, columnWalker, rectWalker};
        tagWDKCLIPTESL* tess = ps->clip->tessellation;
        // Moves the cursor to the figure's top row, so the first walker call starts from there.
        const std::int64_t i = findBand(tess, tess->row_bands, tess->row_band_count, bounds.top);
        if (i >= 0) {
            tess->cursor = static_cast<DKULONG>(i);
        }
    }
    RasterRect limits{};
    // Device limits apply with or without a clip region, and may leave the bounds empty.
    if (deviceLimits(ps, limits)) {
        bounds.left = std::max(bounds.left, limits.left);
        bounds.top = std::max(bounds.top, limits.top);
        bounds.right = std::min(bounds.right, limits.right);
        bounds.bottom = std::min(bounds.bottom, limits.bottom);
        if (bounds.left > bounds.right || bounds.top > bounds.bottom) {
            return false;
        }
    }
    return true;
}

// Returns 1 when both ends share one interval of a band, 0 when the line misses and -1 when it may
// have to be cut. The window is one unit larger than the bounds on each side, in 64 bits so that
// this cannot overflow.
int clipLineTess(tagWDKCLIPTESL* tess, RasterPoint p1, RasterPoint p2, RasterPoint& o1,
                 RasterPoint& o2, bool* written) {
    const tagWDKRECT& b = tess->bounds;
    const ClipWindow window{std::int64_t{b.xmin} - 1, std::int64_t{b.ymin} - 1,
                            std::int64_t{b.xmax} + 1, std::int64_t{b.ymax} + 1};
    const int result = clipSegmentToWindow(window, p1, p2, o1, o2);
    if (written != nullptr) {
        *written = result != 0;
    }
    if (result != 1) {
        return result;
    }
    const auto code_y = [](DKLONG y, const tagWDKCLIPBAND& band) {
        return (y < band.low ? 4 : 0) | (y > band.high ? 8 : 0);
    };
    for (DKULONG i = 0; i < tess->row_band_count; ++i) {
        const tagWDKCLIPBAND& band = tess->row_bands[i];
        const int y1 = code_y(p1.y, band);
        const int y2 = code_y(p2.y, band);
        // Both ends on the same side of the band means the line cannot touch it.
        if ((y1 & y2) != 0) {
            continue;
        }
        const DKLONG* v = tess->values + band.first_value;
        for (DKULONG k = 0; k + 1 < band.value_count; k += 2) {
            const int c1 = y1 | (p1.x < v[k] ? 1 : 0) | (p1.x > v[k + 1] ? 2 : 0);
            const int c2 = y2 | (p2.x < v[k] ? 1 : 0) | (p2.x > v[k + 1] ? 2 : 0);
            if (c1 == 0 && c2 == 0) {
                return 1;
            }
            // No shared outside bit means a possible crossing, not a proven one. For a band and
            // interval both 0..10, the line (-5, 8) to (8, 25) has codes 1 and 8 and gives -1,
            // though it passes the corner outside.
            if ((c1 & c2) == 0) {
                return -1;
            }
        }
    }
    return 0;
}

int clipLineContext(DKPS* ps, RasterPoint p1, RasterPoint p2, RasterPoint& o1, RasterPoint& o2) {
    tagWDKCLIPTESL* tess = ps->clip->has_tessellation ? ps->clip->tessellation : nullptr;
    if (tess == nullptr) {
        o1 = p1;
        o2 = p2;
        return 1;
    }
    return clipLineTess(tess, p1, p2, o1, o2);
}

// Without a tessellation all points are inside. Band and interval ends belong to the clip.
int clipPointInside(DKPS* ps, DKLONG x, DKLONG y) {
    tagWDKCLIPTESL* tess = ps->clip->has_tessellation ? ps->clip->tessellation : nullptr;
    if (tess == nullptr) {
        return 1;
    }
    const std::int64_t i = findBand(tess, tess->row_bands, tess->row_band_count, y);
    if (i < 0) {
        return 0;
    }
    tess->cursor = static_cast<DKULONG>(i);
    const tagWDKCLIPBAND& band = tess->row_bands[i];
    const DKLONG* v = tess->values + band.first_value;
    for (DKULONG k = 0; k + 1 < band.value_count; k += 2) {
        if (v[k] <= x && x <= v[k + 1]) {
            return 1;
        }
    }
    return 0;
}

// Frees this level's region, mask and tessellation without calling the device's clip procedure;
// saved levels stay.
void clipClear(DKPS* ps) {
    DKCLIP* clip = ps->clip;
    regionDelete(clip->region);
    clip->region = nullptr;
    freeMask(clip);
    clearTessellation(ps);
}

int clipPop(DKPS* ps) {
    DKCLIP* current = ps->clip;
    DKCLIP* saved = current->link;
    if (saved == nullptr) {
        return DKERR_STACKEMPTY;
    }
    // Equal counters mean the clip was not set again since the push, so the tessellation and mask
    // the push moved up still fit. The current record is copied down instead of rebuilding them.
    if (current->change_counter == saved->change_counter) {
        regionDelete(saved->region);
        // current->link is `saved` itself, so without putting back the old link the record would
        // point to itself.
        DKCLIP* link = saved->link;
        *saved = *current;
        saved->link = link;
        ps->clip = saved;
        // Frees just the record; the region, mask and tessellation it pointed to now belong to
        // `saved`.
        dkWinMemFree(current);
        return 0;
    }
    regionDelete(current->region);
    current->region = nullptr;
    // The device drops its clip while the level being removed is still the current one.
    int result = setClipDevice(ps, nullptr);
    freeMask(current);
    clearTessellation(ps);
    // The saved level is made current before the device rebuilds its clip, so that the restored
    // tessellation lands in the record that stays.
    ps->clip = saved;
    dkWinMemFree(current);
    if (saved->region != nullptr) {
        result = setClipDevice(ps, saved->region);
        if (result != 0) {
            // If the saved clip cannot be rebuilt, the level is still popped but is left without a
            // clip, and the error is returned.
            regionDelete(saved->region);
            saved->region = nullptr;
            setClipDevice(ps, nullptr);
            freeMask(saved);
            return result;
        }
    }
    return 0;
}

namespace {

int clipPush(DKPS* ps) {
    DKCLIP* current = ps->clip;
    tagWDKREGION* copy = nullptr;
    // Both steps that can fail come before the first change to the context, so a failed push
    // leaves the clip as it was.
    if (int e = regionCopy(current->region, &copy); e != 0) {
        return e;
    }
    auto* level = static_cast<DKCLIP*>(dkWinMemAlloc(sizeof(DKCLIP)));
    if (level == nullptr) {
        regionDelete(copy);
        return DKERR_NOMEMORY;
    }
    *level = *current;
    level->region = copy;
    level->link = current;
    // The new level has taken over the tessellation and mask, so the saved record gives them up;
    // otherwise both would free them. The copied change counter is what clipPop compares.
    current->tessellation = nullptr;
    current->mask = nullptr;
    current->has_tessellation = 0;
    current->mask_valid = 0;
    ps->clip = level;
    return 0;
}

// Makes the region (owned from now on) the clip through the device; a failure leaves no clip.
int setClipRegion(DKPS* ps, tagWDKREGION* region) {
    const int result = setClipDevice(ps, region);
    if (result == 0) {
        ps->clip->region = region;
    } else {
        regionDelete(region);
    }
    // Counted on failure as well, because the former clip is gone either way and clipPop must not
    // take this level for unchanged.
    ++ps->clip->change_counter;
    return result;
}

}  // namespace

}  // namespace drawkit

using namespace drawkit;

int CDKBASE::ClipPush() {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    // A hook that handles the call replaces the built-in push, and its result is returned.
    if (callHook<DKINFUNC_CLIPPUSH>(m_ps, result)) {
        return result;
    }
    return clipPush(m_ps);
}

int CDKBASE::ClipPop() {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_CLIPPOP>(m_ps, result)) {
        return result;
    }
    return clipPop(m_ps);
}

int CDKBASE::ClipQueryRgn(tagWDKREGION** region) {
    Guard guard(m_lock);
    if (region == nullptr) {
        // Comes before the validity test, which writes through this pointer.
        return DKERR_BADARG;
    }
    if (m_valid != DKOK) {
        *region = nullptr;
        return DKERR_NOTINIT;
    }
    // The caller receives a copy, so later clip changes do not affect it.
    return regionCopy(m_ps->clip->region, region);
}

int CDKBASE::RgnSetClip() {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_RGNSETCLIP>(m_ps, result)) {
        return result;
    }
    DKPS* ps = m_ps;
    // Noted before the region is deleted: with neither an old nor a new region the device need not
    // be called, while an old one without a successor must still be removed there.
    const bool had_region = ps->clip->region != nullptr;
    regionDelete(ps->clip->region);
    ps->clip->region = nullptr;
    freeMask(ps->clip);
    tagWDKREGION* region = (ps->flags & DKF_RGNOPEN) != 0 ? regionEndRecording(ps, true) : nullptr;
    ps->flags &= ~DKF_RGNOPEN;
    if (region == nullptr && !had_region) {
        return 0;
    }
    return setClipRegion(ps, region);
}

int CDKBASE::RgnSetThisClip(const tagWDKREGION* region) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    DKPS* ps = m_ps;
    tagWDKREGION* copy = nullptr;
    // Copied before the old region is deleted, so a failed copy keeps the present clip, and
    // passing the clip's own region works. Null removes the clip.
    if (region != nullptr && regionCopy(region, &copy) != 0) {
        return DKERR_NOMEMORY;
    }
    regionDelete(ps->clip->region);
    ps->clip->region = nullptr;
    freeMask(ps->clip);
    return setClipRegion(ps, copy);
}

// Builds the tessellation of one rectangle, with the corners in either order. A non-null *out is
// filled in place and must have room for header, two bands and four values, so it has to be null
// to get a new block.
int dkClipRectCreate(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, tagWDKCLIPTESL** out) {
    if (out == nullptr) {
        return DKERR_BADARG;
    }
    tagWDKCLIPTESL* tess = *out;
    const std::size_t bytes = tessBytes(2) + 4 * sizeof(DKLONG);
    if (tess == nullptr) {
        tess = static_cast<tagWDKCLIPTESL*>(dkWinMemAlloc(static_cast<DKULONG>(bytes)));
        if (tess == nullptr) {
            return DKERR_NOMEMORY;
        }
    }
    const DKLONG xmin = std::min(x1, x2);
    const DKLONG xmax = std::max(x1, x2);
    const DKLONG ymin = std::min(y1, y2);
    const DKLONG ymax = std::max(y1, y2);
    tagWDKCLIPBAND* bands = bandsOf(tess);
    tess->row_bands = bands;
    tess->column_bands = bands + 1;
    // The values follow the bands in the same block, which is how tessellationFree knows not to
    // free them separately.
    tess->values = reinterpret_cast<DKLONG*>(bands + 2);
    tess->values[0] = xmin;
    tess->values[1] = xmax;
    tess->values[2] = ymin;
    tess->values[3] = ymax;
    // Corners (10, 20) and (0, 5) give the values 0, 10, 5, 20: a row band 5..20 using the first
    // two and a column band 0..10 using the last two.
    bands[0] = tagWDKCLIPBAND{ymin, ymax, 2, 0};
    bands[1] = tagWDKCLIPBAND{xmin, xmax, 2, 2};
    tess->row_band_count = 1;
    tess->column_band_count = 1;
    tess->cursor = 0;
    tess->value_count = 4;
    tess->band_count = 2;
    tess->value_capacity = 4;
    tess->band_capacity = 2;
    tess->bounds = tagWDKRECT{xmin, ymin, xmax, ymax};
    *out = tess;
    return 0;
}

void dkClipDelete(tagWDKCLIPTESL* tess) { tessellationFree(tess); }

int dkClipLine(tagWDKCLIPTESL* tess, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKLONG* ox1,
               DKLONG* oy1, DKLONG* ox2, DKLONG* oy2) {
    if (tess == nullptr || ox1 == nullptr || oy1 == nullptr || ox2 == nullptr || oy2 == nullptr) {
        return 0;
    }
    RasterPoint o1{};
    RasterPoint o2{};
    bool written = false;
    const int result =
        clipLineTess(tess, RasterPoint{x1, y1}, RasterPoint{x2, y2}, o1, o2, &written);
    // The result alone does not tell whether the points were set: a line within the window that
    // misses all bands returns 0 but still has them. When the window rejects the line, the
    // caller's values stay.
    if (written) {
        *ox1 = o1.x;
        *oy1 = o1.y;
        *ox2 = o2.x;
        *oy2 = o2.y;
    }
    return result;
}
