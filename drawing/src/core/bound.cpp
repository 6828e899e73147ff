// CDKBOUND: a device that draws nothing and records, per device row (or column), the extreme
// pixels that drawing touched.
//
// Invariants: the bounds block holds one (minimum, maximum) pair per line; a line is empty while
// its minimum exceeds its maximum. Every device function clips to the device extent within the
// real size of the device, so the arrays are never indexed outside.
#include <algorithm>
#include <cstring>

#include "core/bitmap_copy.h"
#include "core/dispatch.h"
#include "core/object.h"
#include "drawkit/bitmap.h"
#include "drawkit/devices.h"
#include "drawkit/memory.h"

namespace drawkit {
namespace {

// Keeps, for each device line, the interval that drawing has reached. The constructor allocates
// one block for the header and both arrays and installs the span, rectangle and bitmap functions.
// Spans go through boundRect, which only widens intervals, while boundBitmap can also narrow them
// where white pixels cover an end. All of them reach the block through device_data. After
// Initialize has succeeded, QueryBounds joins neighbouring lines with equal intervals into bands
// scaled to 0..65535.
constexpr DKLONG kEmptyMin = 0x7FFFFFFF;
// The low bits 0x7E7F are the union of kFillPaint (0x7F) and kLinePaint (0x7E00) in dispatch.cpp,
// so pick() never passes these entries over because of a paint attribute.
constexpr DKULONG kBoundMask = 0x80007E7F;

struct BoundData {
    DKLONG* mins;
    DKLONG* maxs;
    DKULONG lines;  // height in row mode, width in column mode
    DKULONG width;
    DKULONG height;
    DKULONG columns;  // 1: one pair per column
};

BoundData* dataOf(DKPS* ps) { return static_cast<BoundData*>(ps->device_data); }

// Both corners are inclusive. An extent that lies wholly outside the device gives a minimum above
// the maximum, so callers must test for an empty result before indexing the arrays.
tagWDKRECT drawable(DKPS* ps) {
    const BoundData* data = dataOf(ps);
    tagWDKRECT r = ps->tfm->device_extent;
    r.xmin = std::max<DKLONG>(r.xmin, 0);
    r.ymin = std::max<DKLONG>(r.ymin, 0);
    r.xmax = std::min<std::int64_t>(r.xmax, std::int64_t(data->width) - 1);
    r.ymax = std::min<std::int64_t>(r.ymax, std::int64_t(data->height) - 1);
    return r;
}

// Needs no special case for a fresh line: from (0x7FFFFFFF, 0), a first pixel at 5 gives the pair
// 5..5.
void extend(BoundData* data, DKLONG line, DKLONG lo, DKLONG hi) {
    data->mins[line] = std::min(data->mins[line], lo);
    data->maxs[line] = std::max(data->maxs[line], hi);
}

int boundRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    tagWDKRECT area = drawable(ps);
    x1 = std::max(x1, area.xmin);
    y1 = std::max(y1, area.ymin);
    x2 = std::min(x2, area.xmax);
    y2 = std::min(y2, area.ymax);
    if (x1 > x2 || y1 > y2) return 0;
    BoundData* data = dataOf(ps);
    if (data->columns) {
        for (DKLONG x = x1; x <= x2; ++x) extend(data, x, y1, y2);
    } else {
        for (DKLONG y = y1; y <= y2; ++y) extend(data, y, x1, x2);
    }
    return 0;
}

int boundSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) { return boundRect(ps, x1, y, x2, y); }

int boundVSpan(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x) { return boundRect(ps, x, y1, x, y2); }

// One run [c1, c2] along a line, with its first and last ink positions (none when first < 0):
// white pixels that cover an end of the line's interval erase it.
void applyRun(BoundData* data, DKLONG line, DKLONG c1, DKLONG c2, DKLONG first_ink,
              DKLONG last_ink) {
    // References, because both ends may change. A run lying strictly inside the interval changes
    // nothing, whatever its pixels are.
    DKLONG& lo = data->mins[line];
    DKLONG& hi = data->maxs[line];
    bool ink = first_ink >= 0;
    // The run reaches the low end. Ink puts that end at the first ink pixel, even if this moves it
    // inwards: 10..20 with a run 5..15 whose first ink is at 12 becomes 12..20. An all-white run
    // 5..15 gives 15..20 instead.
    if (c1 <= lo) {
        if (ink) {
            lo = first_ink;
        } else if (c2 < hi) {
            lo = c2;
        } else {
            // The white run covers the whole interval, so the line becomes empty again. The return
            // keeps the high-end step below from changing the pair just written.
            lo = kEmptyMin;
            hi = 0;
            return;
        }
    }
    // The same for the high end: 10..20 with a white run 15..25 becomes 10..15. A white run 25..30
    // starts beyond the interval and leaves it alone, which is why c1 is compared with hi.
    if (c2 >= hi) {
        if (ink) {
            hi = last_ink;
        } else if (c1 <= hi) {
            hi = c1;
        }
    }
}

// Clips the copy first, then takes one of three ways: masked column mode goes pixel by pixel,
// unmasked column mode makes one run per column, and row mode makes one run per row or per mask
// run.
int boundBitmap(DKPS* ps, const tagWDKBITMAP* bitmap, const std::uint8_t* mask, DKLONG x, DKLONG y,
                DKLONG src_x, DKLONG src_y, DKLONG width, DKLONG height) {
    // With DKF_FLIPY (always set here) the bitmap's rows run upwards from y, as placement and
    // clipping lay them out.
    const bool rows_up = (ps->flags & DKF_FLIPY) != 0;
    BitmapCopyArea copy{};
    if (!bitmap ||
        !clipBitmapCopy(*bitmap, drawable(ps), x, y, src_x, src_y, width, height, rows_up, copy))
        return 0;
    const std::int64_t sx = copy.src_x, sy = copy.src_y, dx = copy.dst_x;
    const std::int64_t w = copy.width, h = copy.height;
    // Device rows are walked top down: k = 0 is row `top`; source_row(k) is the copied row there.
    const std::int64_t top = rows_up ? copy.dst_y - (h - 1) : copy.dst_y;
    // With rows running upwards, height 3 and destination y 10, top is 8: k = 0 reads source row 2
    // for device row 8, and k = 2 reads source row 0 for row 10.
    auto source_row = [&](std::int64_t k) { return rows_up ? h - 1 - k : k; };
    BoundData* data = dataOf(ps);
    const bool columns = data->columns;
    // Passing through the signed type first lets a stride with its top bit set become a negative
    // step instead of a huge positive one.
    const auto stride = static_cast<std::int64_t>(static_cast<DKLONG>(bitmap->stride));
    const std::uint8_t* rows = bitmapRows(*bitmap);
    // c: copied column, k: device row from the top.
    auto white = [&](std::int64_t c, std::int64_t k) {
        const std::uint8_t* p = rows + (sy + source_row(k)) * stride + (sx + c) * 3;
        // Row mode looks at the first byte of the pixel only, column mode at all three: the bytes
        // 255, 0, 0 count as white in row mode and as ink in column mode.
        return columns ? (p[0] == 255 && p[1] == 255 && p[2] == 255) : p[0] == 255;
    };
    // The mask holds one bit per pixel, with rows padded to whole bytes: a width of 10 takes 2
    // bytes.
    DKULONG mask_bytes = (bitmap->width + 7) / 8;
    auto mask_row = [&](std::int64_t k) {
        return mask + std::size_t(sy + source_row(k)) * mask_bytes;
    };
    if (mask && columns) {
        for (std::int64_t k = 0; k < h; ++k) {
            const std::uint8_t* bits = mask_row(k);
            auto line_y = static_cast<DKLONG>(top + k);
            for (std::int64_t c = 0; c < w; ++c) {
                std::int64_t bit = sx + c;
                // Mask bits run from the high bit down: bit 10 is in byte 1, shifted right by 5. A
                // clear bit leaves the column untouched.
                if (!((bits[bit >> 3] >> (7 - (bit & 7))) & 1)) continue;
                auto col = static_cast<DKLONG>(dx + c);
                if (!white(c, k)) {
                    extend(data, col, line_y, line_y);
                } else {
                    // A white pixel on an end moves that end one pixel inwards: 5..9 with white at
                    // 5 becomes 6..9. White elsewhere has no effect.
                    if (data->mins[col] == line_y) data->mins[col] = line_y + 1;
                    if (data->maxs[col] == line_y) data->maxs[col] = line_y - 1;
                }
            }
        }
        return 0;
    }
    // Runs along a line: [a, b] in bitmap-relative positions; ink found by the pixel test.
    auto run = [&](DKLONG line, std::int64_t a, std::int64_t b, std::int64_t offset,
                   auto&& is_white) {
        std::int64_t first = -1, last = -1;
        for (std::int64_t i = a; i <= b; ++i) {
            if (!is_white(i)) {
                if (first < 0) first = i;
                last = i;
            }
        }
        // Having no ink is passed on as an explicit -1, because first + offset would turn -1 into
        // a valid position, such as 9 for an offset of 10.
        applyRun(data, line, static_cast<DKLONG>(a + offset), static_cast<DKLONG>(b + offset),
                 first < 0 ? -1 : static_cast<DKLONG>(first + offset),
                 static_cast<DKLONG>(last + offset));
    };
    if (columns) {
        for (std::int64_t c = 0; c < w; ++c) {
            run(static_cast<DKLONG>(dx + c), 0, h - 1, top,
                [&](std::int64_t k) { return white(c, k); });
        }
        return 0;
    }
    for (std::int64_t k = 0; k < h; ++k) {
        auto line = static_cast<DKLONG>(top + k);
        auto is_white = [&](std::int64_t c) { return white(c, k); };
        if (!mask) {
            run(line, 0, w - 1, dx, is_white);
            continue;
        }
        const std::uint8_t* bits = mask_row(k);
        DKULONG pos = 0, len = 0;
        for (;;) {
            // Position and length are kept across calls, so both must start at 0 for each row; a
            // length of 0 ends the row.
            dkBitmapQueryMaskRun(bits, mask_bytes, &pos, &len);
            if (len == 0) break;
            // Mask runs count from the bitmap's left edge, so they are cut to the copied columns
            // and made relative to sx. With sx = 4 and w = 8, a run at 2 of length 5 becomes 0..2,
            // while one at 0 of length 3 gives b = -2 and is skipped.
            std::int64_t a = std::max<std::int64_t>(pos, sx) - sx;
            std::int64_t b = std::min<std::int64_t>(std::int64_t(pos) + len, sx + w) - 1 - sx;
            if (a <= b) run(line, a, b, dx, is_white);
        }
    }
    return 0;
}

// Fill attributes that cannot change which pixels are touched are accepted and ignored.
int ignoreGradient(DKPS*, unsigned char, unsigned char, const unsigned short*, unsigned short,
                   const unsigned short*, float, unsigned short, unsigned short, unsigned char,
                   const tagWDKRECT*) {
    return 0;
}
int ignorePattern(DKPS*, unsigned char, const unsigned char*, DKULONG, DKULONG, unsigned char,
                  unsigned char) {
    return 0;
}
int ignoreTexture(DKPS*, unsigned char, unsigned char, unsigned short, DKULONG, DKULONG,
                  unsigned char, unsigned char, const unsigned char*, const unsigned char*) {
    return 0;
}
int ignoreBitmapFill(DKPS*, unsigned char, unsigned char, unsigned short, float, DKULONG, DKULONG,
                     unsigned char, unsigned char, const unsigned char*, DKULONG) {
    return 0;
}

// Clamps before the cast, since converting an out-of-range double to a 16-bit integer is
// undefined. Fractions are dropped.
std::uint16_t scaled(double v, float f) {
    double s = v * f;
    if (s >= 65535.0) return 65535;
    return s <= 0 ? 0 : static_cast<std::uint16_t>(s);
}

}  // namespace
}  // namespace drawkit

using drawkit::Guard;

// Every early return comes before device_data is assigned, and Initialize refuses a context whose
// device_data is null.
CDKBOUND::CDKBOUND(DKULONG width, DKULONG height, unsigned short dpi_x, unsigned short dpi_y,
                   int columns, int dual)
    : CDKBASE(dual) {
    Guard guard(m_lock);
    if (!m_ps || width == 0 || height == 0 || dpi_x == 0 || dpi_y == 0) return;
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return;
    DKPS* ps = m_ps;
    ps->min = {0, 0};
    ps->max = {static_cast<DKLONG>(width - 1), static_cast<DKLONG>(height - 1)};
    DKULONG lines = columns ? width : height;
    // Computed in 64 bits so that a large line count is rejected below rather than wrapping to a
    // small allocation.
    std::uint64_t bytes = sizeof(drawkit::BoundData) + std::uint64_t(lines) * 2 * sizeof(DKLONG);
    if (bytes > 0xFFFFFFFFu) return;
    auto* data = static_cast<drawkit::BoundData*>(dkWinMemAllocNoZ(static_cast<DKULONG>(bytes)));
    if (!data) return;
    // Both arrays follow the header in the same block, so freeing device_data releases them too.
    data->mins = reinterpret_cast<DKLONG*>(data + 1);
    data->maxs = data->mins + lines;
    data->lines = lines;
    data->width = width;
    data->height = height;
    data->columns = columns != 0;
    std::fill(data->mins, data->mins + lines, drawkit::kEmptyMin);
    std::fill(data->maxs, data->maxs + lines, 0);
    ps->device_data = data;
    ps->device_type = 2;
    ps->flags = (ps->flags | DKF_FLIPY) & ~DKF_FLIPX;
    ps->device_handle = nullptr;
    ps->colour_kind = DKCOLOURMODE_TRUE;
    ps->depth_class = DKPAL_TRUE;
    ps->colour_count = 0;
    ps->dither_brushes = 0;
    ps->pixel_format = 8;
    ps->bm_enhance = 4;
    ps->dpi_x = dpi_x;
    ps->dpi_y = dpi_y;
    drawkit::dispatchRegister(ps->dev.spans, drawkit::boundSpan, drawkit::kBoundMask);
    drawkit::dispatchRegister(ps->dev.vspans, drawkit::boundVSpan, drawkit::kBoundMask);
    drawkit::dispatchRegister(ps->dev.rects, drawkit::boundRect, drawkit::kBoundMask);
    // Also set directly, because plainSolidSpan calls this pointer when neither the list nor the
    // software spans supply a function.
    ps->dev.solid_span = drawkit::boundSpan;
    ps->dev.put_bitmap = drawkit::boundBitmap;
    drawkit::installHook<DKINFUNC_COLORSETGRADIENT>(ps, drawkit::ignoreGradient);
    drawkit::installHook<DKINFUNC_PATTERNSET>(ps, drawkit::ignorePattern);
    drawkit::installHook<DKINFUNC_TEXTURECREATEANDSET>(ps, drawkit::ignoreTexture);
    drawkit::installHook<DKINFUNC_BITMAPSET>(ps, drawkit::ignoreBitmapFill);
}

unsigned char CDKBOUND::QueryType() { return 2; }

// Returns 1 or 0, not an error code. Once valid, later calls skip the association and return 1
// again.
int CDKBOUND::Initialize() {
    Guard guard(m_lock);
    if (!m_ps || !m_ps->device_data) return 0;
    if (m_valid != DKOK && _PSAssociate()) m_valid = DKOK;
    return m_valid == DKOK;
}

// Walks the lines twice, first to count the inked bands and then to fill an array of exactly that
// size, so both loops must split bands in the same way. With no ink it succeeds with a null array
// and a count of 0.
int CDKBOUND::QueryBounds(tagWDKRECTBOUND** rects, DKULONG* count) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    if (!rects || !count) return DKERR_BADARG;
    *rects = nullptr;
    *count = 0;
    const auto* data = drawkit::dataOf(m_ps);
    const DKLONG* mins = data->mins;
    const DKLONG* maxs = data->maxs;
    const DKLONG lines = static_cast<DKLONG>(data->lines);
    // Runs are walked from line 0 in row mode and from the rightmost column in column mode.
    const bool columns = data->columns;
    auto line_at = [&](DKLONG i) { return columns ? lines - 1 - i : i; };
    auto same = [&](DKLONG a, DKLONG b) { return mins[a] == mins[b] && maxs[a] == maxs[b]; };
    auto inked = [&](DKLONG l) { return mins[l] <= maxs[l]; };
    DKULONG runs = 0;
    for (DKLONG i = 0; i < lines;) {
        DKLONG j = i;
        while (j + 1 < lines && same(line_at(i), line_at(j + 1))) ++j;
        if (inked(line_at(i))) ++runs;
        i = j + 1;
    }
    if (runs == 0) return 0;
    auto* out = static_cast<tagWDKRECTBOUND*>(dkWinMemAllocNoZ(runs * sizeof(tagWDKRECTBOUND)));
    if (!out) return DKERR_NOMEMORY;
    // A device one pixel wide or high has a maximum of 0: its factor is taken as 65535.
    const DKLONG max_x = m_ps->max.x, max_y = m_ps->max.y;
    const float fx = static_cast<float>(max_x > 0 ? 65535.0 / max_x : 65535.0);
    const float fy = static_cast<float>(max_y > 0 ? 65535.0 / max_y : 65535.0);
    // "Across" is the direction along a line and "band" the direction from line to line, so the
    // two axes swap roles in column mode.
    const DKLONG max_across = columns ? max_y : max_x;
    const float f_across = columns ? fy : fx;
    const float f_band = columns ? fx : fy;
    DKULONG n = 0;
    for (DKLONG i = 0; i < lines;) {
        DKLONG j = i;
        while (j + 1 < lines && same(line_at(i), line_at(j + 1))) ++j;
        DKLONG l = line_at(i);
        if (inked(l)) {
            tagWDKRECTBOUND& b = out[n++];
            DKLONG lo = mins[l], hi = maxs[l];
            // The interval is widened by one pixel on each side before scaling. On a device 100
            // pixels across, 10..50 becomes 9 and 51 times 65535/99, which gives 5957 and 33760.
            // Ends within a pixel of the edge snap to 0 or 65535.
            b.across_min = lo > 1 ? drawkit::scaled(lo - 1.0, f_across) : 0;
            b.across_max = hi < max_across - 1 ? drawkit::scaled(hi + 1.0, f_across) : 65535;
            // Walking positions are rows, or columns mirrored from the right edge.
            DKLONG first = i, after = j + 1;
            // The start steps back one line, while `after` is already one past the band: rows
            // 20..29 of 100 give 12577 and 19859.
            b.band_start = first <= 1 ? 0 : drawkit::scaled(first - 1.0, f_band);
            b.band_end = after >= lines ? 65535 : drawkit::scaled(double(after), f_band);
        }
        i = j + 1;
    }
    *rects = out;
    *count = runs;
    return 0;
}
