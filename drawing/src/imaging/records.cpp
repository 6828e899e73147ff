/*
 * Fills, places, copies and frees bitmap records, whose rows either follow the header in the same
 * block or are reached through `bits`. To place a record, the caller's 1-bit mask and the clip
 * tessellation are merged into one mask, which goes to the device's put_bitmap. The default device
 * functions at the end use a plain record as the device bitmap. The copy made there is flagged
 * DKBM_DEVICE, and the free step gives such a record to the device's free_bitmap or, without that
 * hook, frees it as one block.
 */
#include "imaging/records.h"

#include <algorithm>
#include <cstring>

#include "core/areas.h"
#include "core/object.h"
#include "core/transform.h"
#include "drawkit/memory.h"
#include "imaging/block.h"
#include "imaging/formats.h"
#include "imaging/result.h"

namespace drawkit::imaging {

void initRecord(tagWDKBITMAP* record, DKLONG x, DKLONG y, DKULONG width, DKULONG height,
                DKULONG stride, DKULONG size, std::uint8_t format, DKULONG key,
                std::uint8_t* bits) {
    // These two fields survive the reset below, so values set before the call are kept.
    const std::uint16_t stamp = record->stamp;
    const std::uint8_t reserved = record->reserved;
    *record = tagWDKBITMAP{};
    record->stamp = stamp;
    record->reserved = reserved;
    if (size == 0) {
        size = static_cast<DKULONG>(sizeof(tagWDKBITMAP) +
                                    (bits ? 0 : std::uint64_t{height} * stride));
    }
    record->bits = bits;
    record->size = size;
    record->width = width;
    record->height = height;
    record->stride = stride;
    record->transparent_key = key;
    record->format = format;
    record->planes = 1;
    record->x = x;
    record->y = y;
}

void bitmapFree(DKPS* ps, tagWDKBITMAP* record) {
    if (!record) return;
    dkWinMemFree(record->corners);
    record->corners = nullptr;
    // The device takes over the record and its rows here, so nothing may touch the record after
    // the hook. Its corners are already freed and their pointer is null by then. With a null ps or
    // no hook the record is freed below like an ordinary one.
    if ((record->flags & DKBM_DEVICE) && ps && ps->dev.free_bitmap) {
        ps->dev.free_bitmap(ps, record);
        return;
    }
    // Rows behind the header go with the record's own block. Flagged rows are a separate block and
    // must go first, because their pointer lives in the record.
    if (record->flags & DKBM_OWNSBITS) dkWinMemFree(record->bits);
    dkWinMemFree(record);
}

namespace {

// Bits of the clip region over the device rectangle x .. x + width - 1, rows y0 .. y0 + rows - 1
// (row k at device row y0 + k * row_step), from the clip tessellation's row bands.
void clipBits(const tagWDKCLIPTESL* tess, DKLONG x, DKULONG width, DKLONG y0, int row_step,
              DKULONG rows, std::uint8_t* out, std::size_t row_bytes) {
    for (DKULONG k = 0; k < rows; ++k) {
        // With y0 = 100, row 3 lies at 97 for a step of -1 and at 103 for a step of 1.
        const std::int64_t y = std::int64_t{y0} + std::int64_t{row_step} * k;
        std::uint8_t* row = out + k * row_bytes;
        for (DKULONG b = 0; b < tess->row_band_count; ++b) {
            const tagWDKCLIPBAND& band = tess->row_bands[b];
            // Both ends of a band belong to it. The first band that holds y supplies the whole
            // row, and the break below ends the search.
            if (y < band.low || y > band.high) continue;
            const DKLONG* v = tess->values + band.first_value;
            // Values come in pairs of first and last pixel, both included; an odd value at the end
            // is ignored.
            for (DKULONG i = 0; i + 1 < band.value_count; i += 2) {
                // With x = 10 and width 8, the pair 12..30 is cut to 12..17, which sets bits 2 to
                // 7 of the first byte: 0x3F.
                const std::int64_t from = std::max<std::int64_t>(v[i], x);
                const std::int64_t to =
                    std::min<std::int64_t>(v[i + 1], std::int64_t{x} + width - 1);
                for (std::int64_t p = from; p <= to; ++p) {
                    const std::size_t bit = static_cast<std::size_t>(p - x);
                    // The leftmost pixel is the top bit. Bits are set and never cleared, so the
                    // rows must start at zero.
                    row[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
                }
            }
            break;
        }
    }
}

}  // namespace

int bitmapPlace(DKPS* ps, const tagWDKBITMAP* record, const std::uint8_t* mask) {
    if (!record || record->height == 0) return kOk;
    if (!ps->dev.put_bitmap) return DKERR_DEPTH;
    auto putWith = [&](const std::uint8_t* with) {
        return ps->dev.put_bitmap(ps, record, with, record->x, record->y, 0, 0,
                                  static_cast<DKLONG>(record->width),
                                  static_cast<DKLONG>(record->height));
    };
    const tagWDKCLIPTESL* tess = ps->clip ? ps->clip->tessellation : nullptr;
    // Without a tessellation the caller's mask, or null for no mask, goes to the device unchanged.
    if (!tess || !ps->clip->has_tessellation) return putWith(mask);

    // The combined mask: the caller's bits (all drawn without a mask) AND the clip region at the
    // same device pixels. Without it nothing is drawn: drawing unclipped would paint outside the
    // clip and still report a failure.
    const std::size_t row_bytes = (std::size_t{record->width} + 7) / 8;
    const auto bytes = spanBytes(row_bytes, record->height);
    if (!bytes) return DKERR_NOMEMORY;
    Block combined = allocateBlock(*bytes);
    if (!combined) return DKERR_NOMEMORY;
    const bool flipped = (ps->flags & DKF_FLIPY) != 0;
    // With DKF_FLIPY, record row k lies at device row y - k, so the clip rows are gathered
    // downwards to match the order of the record's rows.
    clipBits(tess, record->x, record->width, record->y, flipped ? -1 : 1, record->height,
             combined.get(), row_bytes);
    bool any = false;
    bool all = true;
    // Marks the pixels used in a row's last byte. Width 10 leaves 2 of them: 0xFF00 >> 2 is
    // 0x3FC0, cut to 0xC0.
    const std::uint8_t tail =
        static_cast<std::uint8_t>(record->width % 8 == 0 ? 0xFF : 0xFF00 >> (record->width % 8));
    for (std::size_t r = 0; r < record->height; ++r) {
        std::uint8_t* row = combined.get() + r * row_bytes;
        for (std::size_t b = 0; b < row_bytes; ++b) {
            const std::uint8_t used = b + 1 == row_bytes ? tail : 0xFF;
            const std::uint8_t caller = mask ? mask[r * row_bytes + b] : 0xFF;
            // Tested before the caller's bits are merged in, so `all` speaks of the clip region
            // alone, while `any` below speaks of the merged result.
            all = all && (row[b] & used) == used;
            row[b] = static_cast<std::uint8_t>(row[b] & caller & used);
            any = any || row[b] != 0;
        }
    }
    if (!any) return kOk;
    // The clip covers every pixel, so the caller's own mask is enough, and a null mask stays null.
    if (all) return putWith(mask);
    return putWith(combined.get());
}

}  // namespace drawkit::imaging

// Device functions that use the converted record itself as the device bitmap.
namespace drawkit {

int defaultRowLayout(DKPS*, std::uint8_t format, DKULONG width, DKULONG* row_bytes,
                     DKULONG* header_size) {
    if (row_bytes) *row_bytes = static_cast<DKULONG>(imaging::rowBytes(width, format));
    if (header_size) *header_size = 0;
    return imaging::kOk;
}

// With a null *out this allocates header and rows as one block. With a record in *out only the row
// bytes are copied, and its header fields stay as they are.
int defaultMakeBitmap(DKPS*, const tagWDKBITMAP* bitmap, tagWDKBITMAP** out) {
    using namespace imaging;
    if (!bitmap || !out) return DKERR_BADARG;
    // A negative stride marks a bottom-up record. It is stored in an unsigned field, so it is cast
    // back and negated in 64 bits: -16 gives 16.
    const std::uint64_t stride = static_cast<std::uint64_t>(
        static_cast<DKLONG>(bitmap->stride) < 0 ? -std::int64_t{static_cast<DKLONG>(bitmap->stride)}
                                                : bitmap->stride);
    const auto rows = spanBytes(stride * bitmap->planes, bitmap->height);
    if (!rows || *rows + sizeof(tagWDKBITMAP) > kMaxBlock) return DKERR_TOOLARGE;
    const bool bottom_up = static_cast<DKLONG>(bitmap->stride) < 0;
    const std::uint8_t* first = recordRows(bitmap);
    // In a bottom-up record the first row has the highest address. With stride 16 and height 4 the
    // block starts 48 bytes before it.
    const std::uint8_t* lowest =
        bottom_up && bitmap->height > 0 ? first - stride * (bitmap->height - 1) : first;
    tagWDKBITMAP* record = *out;
    if (!record) {
        record = static_cast<tagWDKBITMAP*>(
            dkWinMemAlloc(static_cast<DKULONG>(sizeof(tagWDKBITMAP) + *rows)));
        if (!record) return DKERR_NOMEMORY;
        *record = *bitmap;
        // The struct copy above also copied the source's pointers. Corners left in place would be
        // freed once with each record, and null bits make the rows behind the header count.
        record->bits = nullptr;
        record->corners = nullptr;
        record->size = static_cast<DKULONG>(sizeof(tagWDKBITMAP) + *rows);
        std::uint8_t* copy = reinterpret_cast<std::uint8_t*>(record + 1);
        std::memcpy(copy, lowest, *rows);
        // The rows behind the header start with the first row, also for bottom-up records.
        if (bottom_up) record->bits = copy + stride * (bitmap->height - 1);
        // Bits set above point into this same block, so they must not be freed on their own.
        record->flags = (bitmap->flags & ~(DKBM_OWNSBITS)) | DKBM_DEVICE;
        *out = record;
        return kOk;
    }
    // Into the record given, whose rows must hold the bitmap's bytes.
    std::memcpy(recordRows(record), lowest, *rows);
    return kOk;
}

}  // namespace drawkit
