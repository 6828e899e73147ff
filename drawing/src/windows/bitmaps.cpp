// Device bitmaps of the Windows devices: converted bitmaps kept as packed DIBs (printers and
// metafiles) or turned into GDI bitmaps (monochrome bitmaps on devices that can stretch), and
// their placement by StretchDIBits and BitBlt.
//
// A device bitmap record is a tagWDKBITMAP followed by its descriptor (DKWINDIB); its bits field
// points to that descriptor, or holds the GDI bitmap handle when the record has DKBM_GDIHANDLE.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/result.h"
#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/colour_sets.h"
#include "imaging/records.h"
#include "windows/windev.h"

namespace drawkit::win {
namespace {

// Set in the descriptor's flags while the record owns its DIB: makeBitmap sets it, toDisplayBitmap
// clears it once the DIB is freed, and freeBitmap frees the DIB only if it is still set.
constexpr DKULONG kOwnedDib = 0x01;

// The DIB shape chosen for a record. The colours member tells fillColourTable where the table
// comes from; 24-bit layouts have no entries and so no table.
struct Layout {
    int bits_per_pixel;
    int entries;
    UINT usage;
    enum Colours { kNone, kIndexes, kStd16, kBlackWhite, kPalette, kGrey } colours;
    // 40 bytes of BITMAPINFOHEADER plus the table. Palette indexes take 2 bytes each and RGB
    // entries 4, so 256 entries give 552 or 1064 bytes, two RGB entries give 48, and a 24-bit
    // layout gives 40.
    DKULONG headerSize() const {
        DKULONG per_entry = usage == DIB_PAL_COLORS ? 2 : 4;
        return 40 + DKULONG(entries) * per_entry;
    }
    // DIB rows end on a 4-byte boundary. Ten pixels at 24 bits are 240 bits, rounded up to 8
    // words, or 32 bytes. The product is taken in 64 bits so that a large width does not wrap
    // before the division.
    DKULONG rowBytes(DKULONG width) const {
        return DKULONG((std::uint64_t(width) * bits_per_pixel + 31) / 32 * 4);
    }
};

const std::uint8_t* contextPalette(DKPS* ps) { return ps->attrs ? ps->attrs->palette : nullptr; }

// True for black at entry 0 and white at entry 1, in that order; the fourth byte of each entry is
// ignored. Having no palette also counts as black and white.
bool blackAndWhite(const std::uint8_t* palette) {
    static constexpr std::uint8_t kBw[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    return !palette ||
           (std::memcmp(palette, kBw, 3) == 0 && std::memcmp(palette + 4, kBw + 4, 3) == 0);
}

// For indexed records the context's depth class alone decides and the format is ignored; otherwise
// the format decides. Anything not listed falls back to 24 bits without a table.
Layout layoutOf(DKPS* ps, std::uint8_t format, bool indexes) {
    if (indexes) {
        switch (ps->depth_class) {
            case imaging::kDepthFixed256:
                // With DIB_PAL_COLORS the table holds 16-bit indexes into the palette selected in
                // the device context, not colours, which is why its entries are half the usual
                // size.
                return {8, 256, DIB_PAL_COLORS, Layout::kIndexes};
            case imaging::kDepthStd16:
                return {8, 16, DIB_RGB_COLORS, Layout::kStd16};
            case imaging::kDepthMono:
                return {1, 2, DIB_RGB_COLORS, Layout::kBlackWhite};
            default:
                return {24, 0, DIB_RGB_COLORS, Layout::kNone};
        }
    }
    switch (format) {
        case DKBMF_PAL1:
            return {1, 2, DIB_RGB_COLORS,
                    blackAndWhite(contextPalette(ps)) ? Layout::kBlackWhite : Layout::kPalette};
        case DKBMF_PAL4:
            return {4, 16, DIB_RGB_COLORS, Layout::kPalette};
        case DKBMF_PAL8:
            return {8, 256, DIB_RGB_COLORS, Layout::kPalette};
        case DKBMF_GRAY8:
            return {8, 256, DIB_RGB_COLORS, Layout::kGrey};
        default:
            return {24, 0, DIB_RGB_COLORS, Layout::kNone};
    }
}

// The table starts right after the 40-byte header, and the DIB must have been allocated with this
// layout's headerSize, since every entry is written.
void fillColourTable(DKPS* ps, const Layout& layout, BITMAPINFO* dib) {
    auto* table = reinterpret_cast<std::uint8_t*>(dib) + 40;
    const std::uint8_t* palette = contextPalette(ps);
    for (int i = 0; i < layout.entries; ++i) {
        std::uint8_t r = 0, g = 0, b = 0;
        switch (layout.colours) {
            case Layout::kIndexes:
                // Entry i names palette index i, low byte first. The continue skips the 4-byte
                // store below, which would overwrite neighbouring entries and run past a table of
                // 2-byte ones.
                table[i * 2] = static_cast<std::uint8_t>(i);
                table[i * 2 + 1] = 0;
                continue;
            case Layout::kStd16:
                r = imaging::kStdPalette16[i].r;
                g = imaging::kStdPalette16[i].g;
                b = imaging::kStdPalette16[i].b;
                break;
            case Layout::kBlackWhite:
                r = g = b = i ? 255 : 0;
                break;
            case Layout::kGrey:
                r = g = b = static_cast<std::uint8_t>(i);
                break;
            case Layout::kPalette:
                if (palette) {
                    r = palette[i * 4];
                    g = palette[i * 4 + 1];
                    b = palette[i * 4 + 2];
                } else {
                    // Without a palette the entries become an even grey ramp from 0 to 255: with
                    // 16 entries, entry 5 gets 5 * 255 / 15 = 85.
                    r = g = b =
                        static_cast<std::uint8_t>(i * 255 / std::max(1, layout.entries - 1));
                }
                break;
            case Layout::kNone:
                break;
        }
        // RGBQUAD order is blue, green, red, reserved, the reverse of the palette's red-first
        // order.
        table[i * 4] = b;
        table[i * 4 + 1] = g;
        table[i * 4 + 2] = r;
        table[i * 4 + 3] = 0;
    }
}

// Valid only for a record with DKBM_GDIHANDLE; in other device records bits is the descriptor's
// address.
HBITMAP handleOf(const tagWDKBITMAP* record) { return reinterpret_cast<HBITMAP>(record->bits); }

// Source row i of a converted record, top row first (a negative stride walks upwards).
const std::uint8_t* sourceRow(const tagWDKBITMAP* r, DKULONG i) {
    // The stride field is read as signed and widened to 64 bits before use, so a bottom-up source
    // steps backwards in memory instead of jumping far ahead.
    return imaging::recordRows(r) + std::int64_t(i) * static_cast<DKLONG>(r->stride);
}

// Copies the converted rows into the DIB, bottom row first.
void copyRows(const tagWDKBITMAP* r, const Layout& layout, DKULONG row_bytes, std::uint8_t* out) {
    // DIB pixels are blue first, so 24-bit rows not marked DKBM_BGR need red and blue exchanged;
    // other depths are copied as they are.
    const bool swap = layout.bits_per_pixel == 24 && !(r->flags & DKBM_BGR);
    const DKULONG copy = std::min<DKULONG>(row_bytes, layout.rowBytes(r->width));
    for (DKULONG j = 0; j < r->height; ++j) {
        const std::uint8_t* src = sourceRow(r, r->height - 1 - j);
        std::uint8_t* dst = out + std::size_t(j) * row_bytes;
        // Cleared first so that the alignment padding, and whatever a short source row does not
        // cover, is zero.
        std::memset(dst, 0, row_bytes);
        // The copy is also held to the source stride. Ten 8-bit pixels with a stride of 10 fill 10
        // bytes of a 12-byte DIB row, and the next source row is not read into the padding.
        if (!swap) {
            std::memcpy(dst, src,
                        std::min<DKULONG>(copy, DKULONG(std::abs(static_cast<DKLONG>(r->stride)))));
            continue;
        }
        for (DKULONG x = 0; x < r->width; ++x) {
            dst[x * 3] = src[x * 3 + 2];
            dst[x * 3 + 1] = src[x * 3 + 1];
            dst[x * 3 + 2] = src[x * 3];
        }
    }
}

// Record and descriptor share one block, with extra bytes behind them. The caller still has to
// fill in stride, format, bits, flags and the descriptor.
tagWDKBITMAP* newRecord(const tagWDKBITMAP* r, DKULONG extra) {
    auto* record = static_cast<tagWDKBITMAP*>(
        dkWinMemAlloc(DKULONG(sizeof(tagWDKBITMAP) + sizeof(DKWINDIB) + extra)));
    if (!record) return nullptr;
    record->x = r->x;
    record->y = r->y;
    record->width = r->width;
    record->height = r->height;
    record->transparent_key = r->transparent_key;
    // The size a device that stretches bitmaps itself draws the record at.
    record->dest_width = r->dest_width;
    record->dest_height = r->dest_height;
    record->size = sizeof(tagWDKBITMAP);
    record->planes = 1;
    return record;
}

// A monochrome GDI bitmap of a black-and-white record; its rows widened to an even byte count.
tagWDKBITMAP* monochromeBitmap(const tagWDKBITMAP* r) {
    const DKULONG packed = (r->width + 7) / 8;
    // CreateBitmap expects rows aligned to 2 bytes. A width of 17 packs into 3 bytes and is
    // widened to 4; the GDI bitmap is then 32 pixels wide, while the record keeps 17 as its width.
    // Rows go in top first, unlike in a DIB.
    const DKULONG row_bytes = (packed + 1) & ~DKULONG{1};
    auto* rows = static_cast<std::uint8_t*>(dkWinMemAlloc(row_bytes * r->height));
    if (!rows) return nullptr;
    for (DKULONG i = 0; i < r->height; ++i) {
        std::memcpy(rows + std::size_t(i) * row_bytes, sourceRow(r, i), packed);
    }
    platform::gdi::UniqueObject<HBITMAP> bitmap(
        CreateBitmap(static_cast<int>(row_bytes * 8), static_cast<int>(r->height), 1, 1, rows));
    // CreateBitmap has taken its own copy of the rows, so the buffer can go whether or not the
    // call succeeded.
    dkWinMemFree(rows);
    if (!bitmap) return nullptr;
    tagWDKBITMAP* record = newRecord(r, 0);
    if (!record) return nullptr;
    record->stride = row_bytes;
    record->format = DKBMF_PAL1;
    // The record takes over the handle here; on the earlier returns the UniqueObject still deletes
    // it.
    record->bits = reinterpret_cast<unsigned char*>(bitmap.release());
    record->flags = (r->flags & DKBM_INDEXED) | DKBM_DEVICE | DKBM_GDIHANDLE;
    DKWINDIB* d = descriptorOf(record);
    d->row_bytes = row_bytes;
    d->bits_per_pixel = 1;
    // putBitmap looks for this mark to know that it must set the text and background colours
    // before drawing.
    d->mono_mark = kMonochromeMark;
    d->entries = 2;
    d->header_size = 48;
    return record;
}

// Displays keep device bitmaps as GDI bitmaps of the display's format; the DIB is then freed.
// When the bitmap cannot be made the record keeps its DIB.
void toDisplayBitmap(DKPS* ps, tagWDKBITMAP* record) {
    DKWINDIB* d = descriptorOf(record);
    HDC hdc = hdcOf(ps);
    platform::gdi::UniqueObject<HBITMAP> bitmap(CreateCompatibleBitmap(
        hdc, static_cast<int>(record->width), static_cast<int>(record->height)));
    if (!bitmap) return;
    // The pixels follow the header and colour table directly, so header_size must already be
    // filled in.
    const auto* rows = reinterpret_cast<const std::uint8_t*>(d->dib) + d->header_size;
    if (SetDIBits(hdc, bitmap.get(), 0, record->height, rows, d->dib, d->usage) == 0) return;
    // The DIB is released only after its pixels have reached the bitmap. From here bits holds the
    // handle, while the descriptor stays in place behind the record.
    dkWinMemFree(d->dib);
    d->dib = nullptr;
    d->flags &= ~kOwnedDib;
    record->bits = reinterpret_cast<unsigned char*>(bitmap.release());
    record->flags |= DKBM_GDIHANDLE;
}

// Reports sizes for unindexed data of this format without building anything. Either output may be
// null, and the header size includes the descriptor. Five pixels at 24 bits give 16 bytes a row.
int rowLayout(DKPS* ps, std::uint8_t format, DKULONG width, DKULONG* row_bytes,
              DKULONG* header_size) {
    const Layout layout = layoutOf(ps, format, false);
    if (row_bytes) *row_bytes = layout.rowBytes(width);
    if (header_size) *header_size = layout.headerSize() + DKULONG(sizeof(DKWINDIB));
    return 0;
}

// Converts a record into a device bitmap the caller must release with freeBitmap. The output is
// cleared first, so it stays null on any later error; an empty source is an error here, unlike in
// duplicateBitmap.
int makeBitmap(DKPS* ps, const tagWDKBITMAP* r, tagWDKBITMAP** out) {
    if (!out) return DKERR_BADARG;
    *out = nullptr;
    if (!r || r->width == 0 || r->height == 0) return DKERR_TOOLARGE;
    DKWINDEV* dev = devOf(ps);
    const Layout layout = layoutOf(ps, r->format, r->flags & DKBM_INDEXED);
    // Black-and-white data becomes a monochrome GDI bitmap when the device and the record's flags
    // allow it. If that fails, control falls through and a DIB is built instead.
    if (layout.bits_per_pixel == 1 && layout.colours == Layout::kBlackWhite &&
        !(ps->flags & DKF_MAKETEXTURE) && !(dev->flags_b & kNoStretch) &&
        !(r->flags & DKBM_PADDED) && ps->device_type != 10 && dev->kind != kMetafile) {
        if (tagWDKBITMAP* record = monochromeBitmap(r)) {
            *out = record;
            return 0;
        }
    }
    const DKULONG row_bytes = layout.rowBytes(r->width);
    // Summed in 64 bits and limited to 2 GB less one byte: 30000 by 30000 pixels at 24 bits need
    // 90000 bytes a row, 2.7 billion in all, and are refused.
    const std::uint64_t total =
        std::uint64_t(layout.headerSize()) + std::uint64_t(row_bytes) * r->height;
    if (total > 0x7FFFFFFF) return DKERR_NOMEMORY;
    auto* dib = static_cast<BITMAPINFO*>(dkWinMemAlloc(static_cast<DKULONG>(total)));
    tagWDKBITMAP* record = dib ? newRecord(r, 0) : nullptr;
    if (!record) {
        dkWinMemFree(dib);
        return DKERR_NOMEMORY;
    }
    // The positive height declares the rows bottom-up, which is the order copyRows writes them in.
    dib->bmiHeader = {40, static_cast<LONG>(r->width), static_cast<LONG>(r->height), 1,
                      static_cast<WORD>(layout.bits_per_pixel), BI_RGB,
                      static_cast<DWORD>(row_bytes * r->height), 0, 0,
                      // A table shorter than the depth allows (16 colours of 8-bit indexes)
                      // must say so, or readers take 256 entries from it.
                      static_cast<DWORD>(layout.entries), 0};
    fillColourTable(ps, layout, dib);
    copyRows(r, layout, row_bytes, reinterpret_cast<std::uint8_t*>(dib) + layout.headerSize());
    DKWINDIB* d = descriptorOf(record);
    d->dib = dib;
    // This is the context's own palette pointer, not a copy of its entries.
    d->palette = layout.colours == Layout::kPalette ? contextPalette(ps) : nullptr;
    d->copier = layout.bits_per_pixel == 24 && !(r->flags & DKBM_BGR) ? RowCopier::kRowsSwapRedBlue
                                                                      : RowCopier::kRows;
    d->row_bytes = row_bytes;
    d->bits_per_pixel = static_cast<std::uint8_t>(layout.bits_per_pixel);
    d->mono_mark = r->format;
    d->usage = static_cast<std::uint16_t>(layout.usage);
    d->entries = static_cast<std::uint16_t>(layout.entries);
    d->header_size = static_cast<std::uint16_t>(layout.headerSize());
    d->flags = kOwnedDib;
    record->stride = row_bytes;
    record->format = r->format;
    record->bits = reinterpret_cast<unsigned char*>(d);
    record->flags = (r->flags & DKBM_INDEXED) | DKBM_DEVICE;
    // Must come last: the conversion reads the DIB, header size and usage from the descriptor, and
    // replaces the bits and flags set above.
    if (dev->kind == kDisplay) toDisplayBitmap(ps, record);
    *out = record;
    return 0;
}

// Copies only records that hold a GDI bitmap; a record still kept as a DIB gives DKERR_DEVICE. An
// empty source returns success with a null copy, so callers must check the pointer too.
int duplicateBitmap(DKPS*, const tagWDKBITMAP* source, tagWDKBITMAP** copy) {
    if (!copy) return DKERR_BADARG;
    *copy = nullptr;
    if (!source || source->width == 0 || source->height == 0) return 0;
    if (!(source->flags & DKBM_GDIHANDLE)) return DKERR_DEVICE;
    auto* record =
        static_cast<tagWDKBITMAP*>(dkWinMemAlloc(DKULONG(sizeof(tagWDKBITMAP) + sizeof(DKWINDIB))));
    if (!record) return DKERR_DEVICE;
    std::memcpy(record, source, sizeof(tagWDKBITMAP) + sizeof(DKWINDIB));
    // The byte copy duplicated the source's pointer, and freeBitmap frees corners, so keeping it
    // would free the same block twice.
    record->corners = nullptr;
    BITMAP info{};
    HBITMAP copied = nullptr;
    if (GetObjectA(handleOf(source), sizeof(info), &info) == sizeof(info)) {
        // Size of the whole bitmap: 100 by 50 pixels at 32 bits in one plane is 400 * 50 * 1 =
        // 20000 bytes.
        const std::int64_t bytes = std::int64_t(info.bmWidthBytes) * info.bmHeight * info.bmPlanes;
        auto* bits = bytes > 0 && bytes < 0x7FFFFFFF
                         ? static_cast<std::uint8_t*>(dkWinMemAlloc(static_cast<DKULONG>(bytes)))
                         : nullptr;
        if (bits && GetBitmapBits(handleOf(source), static_cast<LONG>(bytes), bits) > 0) {
            info.bmBits = bits;
            copied = CreateBitmapIndirect(&info);
        }
        dkWinMemFree(bits);
    }
    if (!copied) {
        // Only the memory is freed, not through freeBitmap, because bits still holds the source's
        // handle and that would delete the source's bitmap.
        dkWinMemFree(record);
        return DKERR_DEVICE;
    }
    record->bits = reinterpret_cast<unsigned char*>(copied);
    *copy = record;
    return 0;
}

void freeBitmap(DKPS*, tagWDKBITMAP* record) {
    if (!record) return;
    // The handle is tested first because GDI bitmap records carry DKBM_DEVICE as well, and they
    // have no DIB left to free.
    if (record->flags & DKBM_GDIHANDLE) {
        deleteObject(handleOf(record));
    } else if (record->flags & DKBM_DEVICE) {
        DKWINDIB* d = descriptorOf(record);
        if (d->flags & kOwnedDib) dkWinMemFree(d->dib);
    }
    dkWinMemFree(record->corners);
    dkWinMemFree(record);
}

// The rows of a bottom-up device DIB, each handed on as a DIB of its own, one row high, with the
// DIB's colour table: GDI takes in what it is given whole, so that a run of a row drawn from the
// whole DIB would cost the whole bitmap, and a masked bitmap of many runs the bitmap many times.
class DibRows {
public:
    // Copies the header and table once and changes the copy to a height of one row; the record's
    // DIB is untouched. The header's size in words is rounded up, and it reads m_d, so m_d must
    // stay declared before it.
    explicit DibRows(const tagWDKBITMAP* r)
        : m_d(descriptorOf(r)), m_height(r->height), m_header((m_d->header_size + 3) / 4) {
        std::memcpy(m_header.data(), m_d->dib, m_d->header_size);
        BITMAPINFOHEADER& h = info()->bmiHeader;
        h.biHeight = 1;
        h.biSizeImage = static_cast<DWORD>(m_d->row_bytes);
    }
    BITMAPINFO* info() { return reinterpret_cast<BITMAPINFO*>(m_header.data()); }
    // Row `row` counted from the top.
    const std::uint8_t* row(DKLONG row) const {
        // Rows are stored bottom first: in a 10-row bitmap, row 0 lies 9 rows into the pixels and
        // row 9 at their start. The row must be below the height, as the subtraction is unsigned.
        return reinterpret_cast<const std::uint8_t*>(m_d->dib) + m_d->header_size +
               std::size_t(m_height - DKULONG(row) - 1) * m_d->row_bytes;
    }
    UINT usage() const { return m_d->usage; }

private:
    // Borrowed from the record, which must keep its DIB for as long as this object is used.
    const DKWINDIB* m_d;
    DKULONG m_height;
    std::vector<std::uint32_t> m_header;  // header and colour table, 4-byte aligned
};

// Draws source columns a..b-1 of source row `row` at (x, y) from a DIB.
int dibRun(DKPS* ps, DibRows& rows, DKLONG x, DKLONG y, DKLONG a, DKLONG b, DKLONG row) {
    // The DIB handed over is one row high, so the source y is 0 and the row is chosen by the pixel
    // pointer. Source and destination sizes match, so nothing is scaled.
    int lines = StretchDIBits(hdcOf(ps), x, y, b - a, 1, a, 0, b - a, 1, rows.row(row), rows.info(),
                              rows.usage(), devOf(ps)->bitmap_rop);
    return lines > 0 ? 0 : DKERR_DEVICE;
}

// Draws part of a device bitmap, with sx and sy counted from its top left. With a mask, just the
// runs it marks are drawn, row by row; without one, a single call does it. Empty input draws
// nothing and succeeds.
int putBitmap(DKPS* ps, const tagWDKBITMAP* r, const std::uint8_t* mask, DKLONG x, DKLONG y,
              DKLONG sx, DKLONG sy, DKLONG width, DKLONG height) {
    if (!r || r->width == 0 || r->height == 0 || width <= 0 || height <= 0) return 0;
    DKWINDEV* dev = devOf(ps);
    HDC hdc = hdcOf(ps);
    const DKWINDIB* d = descriptorOf(r);
    const bool gdi = r->flags & DKBM_GDIHANDLE;
    const bool mono = gdi && d->mono_mark == kMonochromeMark;
    COLORREF text = 0, back = 0;
    // When a monochrome bitmap is drawn on a colour device, GDI paints 0 bits in the text colour
    // and 1 bits in the background colour. Both are set so that it comes out black and white, and
    // put back at the end.
    if (mono) {
        text = SetTextColor(hdc, RGB(0, 0, 0));
        back = SetBkColor(hdc, RGB(255, 255, 255));
    }
    HGDIOBJ previous = nullptr;
    if (gdi) previous = SelectObject(dev->memory_dc, handleOf(r));
    int result = 0;
    // Texture records use the pair as their device scale, not as a destination size.
    const bool stretch =
        (ps->flags & DKF_DEVSTRETCH) && r->dest_width && r->dest_height && r->texture_id == 0;
    if (mask) {
        std::optional<DibRows> rows;
        // Built once for the whole call, since making it copies the colour table.
        if (!gdi) rows.emplace(r);
        // Mask rows span the full bitmap width at one bit a pixel, padded only to a byte: 20
        // pixels take 3 bytes.
        const DKULONG mask_bytes = (r->width + 7) / 8;
        for (DKLONG row = sy; row < sy + height && row < DKLONG(r->height); ++row) {
            const std::uint8_t* mask_row = mask + std::size_t(row) * mask_bytes;
            // The position and length carry over from one query to the next, so they restart at
            // zero for each row; a length of zero ends the row.
            DKULONG pos = 0, len = 0;
            for (;;) {
                dkBitmapQueryMaskRun(mask_row, mask_bytes, &pos, &len);
                if (len == 0) break;
                // The run is cut to the requested columns. A run at 5 of length 10 with sx 8 and
                // width 4 becomes columns 8 to 11, and is drawn from x onwards.
                const DKLONG a = std::max<DKLONG>(DKLONG(pos), sx);
                const DKLONG b = std::min<DKLONG>(DKLONG(pos + len), sx + width);
                if (a >= b) continue;
                const DKLONG dx = x + (a - sx), dy = y + (row - sy);
                if (gdi) {
                    // A failed run is remembered but does not stop the remaining runs from being
                    // drawn.
                    if (!BitBlt(hdc, dx, dy, b - a, 1, dev->memory_dc, a, row, dev->bitmap_rop)) {
                        result = DKERR_DEVICE;
                    }
                } else {
                    result = combineResults(result, dibRun(ps, *rows, dx, dy, a, b, row));
                }
            }
        }
    } else if (gdi) {
        // When stretching, the whole bitmap is scaled to the record's destination size, and the
        // requested source rectangle is not used.
        BOOL ok = stretch
                      ? StretchBlt(hdc, x, y, DKLONG(r->dest_width), DKLONG(r->dest_height),
                                   dev->memory_dc, 0, 0, DKLONG(r->width), DKLONG(r->height),
                                   dev->bitmap_rop)
                      : BitBlt(hdc, x, y, width, height, dev->memory_dc, sx, sy, dev->bitmap_rop);
        result = gdiResult(ok);
    } else {
        const auto* rows = reinterpret_cast<const std::uint8_t*>(d->dib) + d->header_size;
        const int dw = stretch ? static_cast<int>(r->dest_width) : width;
        const int dh = stretch ? static_cast<int>(r->dest_height) : height;
        // StretchDIBits counts source rows of a bottom-up DIB from the bottom. With 100 rows, sy
        // 10 and height 20, the rectangle starts at 70.
        const int bottom_row = static_cast<int>(r->height) - sy - height;
        int lines = StretchDIBits(hdc, x, y, dw, dh, sx, bottom_row, width, height, rows, d->dib,
                                  d->usage, dev->bitmap_rop);
        result = lines > 0 ? 0 : DKERR_DEVICE;
    }
    // A bitmap still selected into a device context cannot be deleted, so leaving it there would
    // make a later freeBitmap fail to release it.
    if (previous) SelectObject(dev->memory_dc, previous);
    if (mono) {
        SetTextColor(hdc, text);
        SetBkColor(hdc, back);
    }
    return result;
}

}  // namespace

// Installs the entries as a set: records from make_bitmap and duplicate_bitmap have to go back
// through free_bitmap, which knows how their memory and handles are held.
void bitmapEntriesRegister(DKDEVFUNCS* dev) {
    dev->put_bitmap = putBitmap;
    dev->duplicate_bitmap = duplicateBitmap;
    dev->row_layout = rowLayout;
    dev->make_bitmap = makeBitmap;
    dev->free_bitmap = freeBitmap;
}

}  // namespace drawkit::win
