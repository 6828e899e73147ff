// Public region operations: recording, drawing and masks.
#include <algorithm>
#include <cstring>

#include "core/areas.h"
#include "core/object.h"
#include "drawkit/base.h"
#include "drawkit/memory.h"
#include "raster/region.h"
#include "raster/text_path.h"

namespace drawkit {

// Keeps one region under recording in the shared state, marked by a flag: opening stores an empty
// region there, and closing or drawing takes it out again through regionEndRecording. A closed
// region passes to the caller, while a drawn one is dispatched and then deleted here. Masks take
// another path: regionToMask sizes a bitmap from the point bounds and runs the scan conversion
// into a sink that sets one bit per covered pixel. Each CDKBASE method holds the object's lock
// while it works.
void regionFree(tagWDKREGION* region) { regionDelete(region); }

namespace {

// Writes the bands of a scan conversion into a 1-bit mask: row 0 is the bounds' top row, the
// most significant bit of a byte is its leftmost pixel.
class MaskSink final : public BandSink {
public:
    // Bits are only set, never cleared, so the buffer has to start out zeroed.
    MaskSink(std::uint8_t* mask, DKULONG byte_width, const RasterRect& bounds)
        : m_mask(mask), m_byte_width(byte_width), m_bounds(bounds) {}

    int band(std::int32_t top, std::int32_t bottom, const std::int32_t* values,
             std::uint32_t count) override {
        // Rows outside the bounds are cut off here. The 64-bit counter lets the loop end even when
        // the last row is the largest 32-bit value.
        for (std::int64_t y = std::max(top, m_bounds.top); y <= std::min(bottom, m_bounds.bottom);
             ++y) {
            std::uint8_t* row = m_mask + static_cast<std::size_t>(y - m_bounds.top) * m_byte_width;
            // Values come in (from, to) pairs with both ends included; a span wholly outside the
            // bounds gives from > to and sets nothing.
            for (std::uint32_t i = 0; i + 1 < count; i += 2) {
                const std::int64_t from =
                    std::max<std::int64_t>(values[i], m_bounds.left) - m_bounds.left;
                const std::int64_t to =
                    std::min<std::int64_t>(values[i + 1], m_bounds.right) - m_bounds.left;
                for (std::int64_t x = from; x <= to; ++x) {
                    // Column 10 lands in byte 1 (10 >> 3) as bit 0x20 (0x80 >> 2).
                    row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
                }
            }
        }
        return 0;
    }

private:
    std::uint8_t* m_mask;
    DKULONG m_byte_width;
    RasterRect m_bounds;
};

// Matches a single five-point polygon whose first four points form an axis-parallel box, whether
// its first side runs vertically or horizontally.
bool isPlainRectangle(const tagWDKREGION* region) {
    if (region->polygon_count != 1 || region->counts[0] != 5) {
        return false;
    }
    const tagWTFMPOINT* p = region->points + region->starts[0];
    const bool vertical_first =
        p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    const bool horizontal_first =
        p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    return vertical_first || horizontal_first;
}

}  // namespace

// The outputs are cleared first, so every early return leaves a null mask and width 0. On success
// the caller owns the mask, which comes from dkWinMemAlloc.
int regionToMask(DKPS* ps, const tagWDKREGION* region, DKULONG* byte_width, std::uint8_t** mask,
                 const RasterRect* within, RasterRect* area) {
    *mask = nullptr;
    *byte_width = 0;
    if (region == nullptr || region->polygon_count == 0 || isPlainRectangle(region)) {
        return 0;
    }
    RasterRect bounds{};
    if (!pointsBounds(region->points, regionPointTotal(region), bounds)) {
        return 0;
    }
    if (within != nullptr) {
        bounds = RasterRect{std::max(bounds.left, within->left), std::max(bounds.top, within->top),
                            std::min(bounds.right, within->right),
                            std::min(bounds.bottom, within->bottom)};
        // Nothing of the region's bounds lies inside the window: the result is 0 with a null mask,
        // just as for a plain rectangle.
        if (bounds.left > bounds.right || bounds.top > bounds.bottom) {
            return 0;
        }
    }
    // Both edges are inclusive: columns 0 to 7 take 7 / 8 + 1 = 1 byte, columns 0 to 8 take 2.
    const std::uint64_t width = (std::int64_t{bounds.right} - bounds.left) / 8 + 1;
    const std::uint64_t height = std::int64_t{bounds.bottom} - bounds.top + 1;
    if (width * height > 0x7FFFFFFF) {
        return DKERR_TOOLARGE;
    }
    auto* bits = static_cast<std::uint8_t*>(dkWinMemAlloc(static_cast<DKULONG>(width * height)));
    if (bits == nullptr) {
        return DKERR_NOMEMORY;
    }
    MaskSink sink(bits, static_cast<DKULONG>(width), bounds);
    // The bounds also limit the rows converted; columns are cut by the sink.
    const int result = regionScan(ps, region, sink, &bounds);
    if (result != 0) {
        dkWinMemFree(bits);
        return result;
    }
    *mask = bits;
    *byte_width = static_cast<DKULONG>(width);
    if (area != nullptr) {
        *area = bounds;
    }
    return 0;
}

}  // namespace drawkit

using namespace drawkit;

int CDKBASE::RgnOpen() {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_RGNOPEN>(m_ps, result)) {
        return result;
    }
    DKPS* ps = m_ps;
    // An unfinished recording is discarded, not continued.
    if ((ps->flags & DKF_RGNOPEN) != 0) {
        regionDelete(ps->region);
        ps->region = nullptr;
        ps->flags &= ~DKF_RGNOPEN;
    }
    if ((ps->flags & DKF_TEXTPATH) != 0) {
        textPathDeleteOp(ps);
    }
    tagWDKREGION* region = regionCreate(16, 64);
    if (region == nullptr) {
        return DKERR_NOMEMORY;
    }
    ps->region = region;
    // Set only once the region exists, so a failed allocation leaves no recording open.
    ps->flags |= DKF_RGNOPEN;
    return 0;
}

tagWDKREGION* CDKBASE::RgnClose() {
    Guard guard(m_lock);
    if (m_valid != DKOK || (m_ps->flags & DKF_RGNOPEN) == 0) {
        return nullptr;
    }
    // Outside a text path an open last polygon gets closed; text path figures stay open.
    return regionEndRecording(m_ps, (m_ps->flags & DKF_TEXTPATH) == 0);
}

int CDKBASE::RgnDraw(unsigned short flags) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    int result = 0;
    if (callHook<DKINFUNC_RGNDRAW>(m_ps, result, flags)) {
        return result;
    }
    if ((m_ps->flags & DKF_RGNOPEN) == 0) {
        return 0;
    }
    tagWDKREGION* region = regionEndRecording(m_ps, (m_ps->flags & DKF_TEXTPATH) == 0);
    if (region == nullptr) {
        return 0;
    }
    result = regionDispatch(m_ps, flags, region);
    // The recording is used up whether or not the dispatch succeeded.
    regionDelete(region);
    return result;
}

int CDKBASE::RgnDrawThis(unsigned short flags, const tagWDKREGION* region) {
    Guard guard(m_lock);
    if (m_valid != DKOK) {
        return DKERR_NOTINIT;
    }
    if (region == nullptr || region->polygon_count == 0) {
        return 0;
    }
    // The dispatcher takes a non-const region, so it gets a shallow copy: fields it stores, such
    // as bounds, do not reach the caller's record.
    tagWDKREGION view = *region;
    return regionDispatch(m_ps, flags, &view);
}

int CDKBASE::RgnToMask(const tagWDKREGION* region, DKULONG* byte_width, unsigned char** mask) {
    Guard guard(m_lock);
    // Checked before the validity test, because that branch already writes through both pointers.
    if (byte_width == nullptr || mask == nullptr) {
        return DKERR_BADARG;
    }
    if (m_valid != DKOK) {
        *mask = nullptr;
        *byte_width = 0;
        return DKERR_NOTINIT;
    }
    return regionToMask(m_ps, region, byte_width, mask);
}
