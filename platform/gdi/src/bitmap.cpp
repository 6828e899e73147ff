// Bitmaps, DIB sections, pattern brushes and GetObject.
#include <algorithm>
#include <cstring>

#include "dib.h"
#include "font_object.h"
#include "platform/gdi/gdi.h"

using namespace platform::gdi;

namespace {

// Creates bitmaps and pattern brushes, moves pixels between caller buffers and surfaces, and
// reports object properties. Each creator builds a Surface or Brush under the registry lock and
// registers it through addObject, and the returned handle is what later calls look up. DIB input
// passes through readDibInfo and, where pixels are supplied, surfaceFromDib, after which
// copyDibRows or a brush loop consumes the decoded rows. Public functions call one another while
// holding the lock, as CreateDIBitmap does with SetDIBits, so the registry mutex has to let the
// same thread enter again.
std::int32_t ddbStride(int width, int bpp) {
    const std::int64_t bits = static_cast<std::int64_t>(width) * bpp;
    return static_cast<std::int32_t>(((bits + 15) / 16) * 2);
}

// The dib_section flag set here decides later whether GetObjectA exposes the pixel pointer,
// whether GetDIBColorTable answers, and whether a 1-bit pattern is kept as raw bits or as colours.
HBITMAP addBitmap(std::shared_ptr<Surface> surface, bool dib_section) {
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->surface = std::move(surface);
    bitmap->dib_section = dib_section;
    return handleOf<HBITMAP>(addObject(bitmap));
}

// Resolves PALETTEINDEX and PALETTERGB through the DC's palette into a plain colour.
COLORREF plainColour(const Dc* dc, COLORREF c) {
    // The top byte tells the form: 0 is a plain RGB value, 2 already carries RGB in its low 24
    // bits, and what remains is treated as an index into the palette.
    const std::uint32_t form = c >> 24;
    if (form == 0) return c;
    // Without a DC or a filled palette an index cannot be resolved, so its low 24 bits pass as the
    // colour: 0x01000003 becomes 0x000003. Returning here also guarantees that entry 0 exists for
    // the fallback below.
    if (!dc || !dc->state.palette || dc->state.palette->entries.empty()) return c & 0xFFFFFFu;
    if (form == 2) return c & 0xFFFFFFu;
    const auto& e = dc->state.palette->entries;
    // An index past the end falls back to entry 0. With 16 entries, 0x01000005 picks entry 5 and
    // 0x01000020 picks entry 0.
    const std::size_t i = (c & 0xFFFFu) < e.size() ? (c & 0xFFFFu) : 0;
    return RGB(e[i].peRed, e[i].peGreen, e[i].peBlue);
}

// RGBQUAD stores blue first while COLORREF keeps red in its low byte, so the channels are
// reordered here.
std::vector<RGBQUAD> tableOf(const Dc* dc, const std::vector<COLORREF>& colours) {
    std::vector<RGBQUAD> table;
    for (COLORREF c : colours) {
        const COLORREF p = plainColour(dc, c);
        table.push_back(RGBQUAD{GetBValue(p), GetGValue(p), GetRValue(p), 0});
    }
    return table;
}

// Copies DIB rows [first, first + count) (counted from the top of the DIB) into the surface
// rows starting at `surface_top`, converting colours where the formats differ.
void copyDibRows(Surface& target, int surface_top, const DibInfo& dib, const Surface& rows,
                 const Dc* dc) {
    const bool same = rows.bitsPerPixel() == target.bitsPerPixel();
    std::vector<std::uint32_t> lut;
    if (rows.indexed()) {
        // Every value the source depth can hold gets an entry, so lut[v] below stays in range even
        // when the DIB supplies a short colour table; missing colours count as black. Matching
        // once per table entry also avoids a nearest search for each pixel.
        for (std::size_t i = 0; i < (std::size_t{1} << rows.bitsPerPixel()); ++i) {
            const COLORREF c = plainColour(dc, i < dib.colours.size() ? dib.colours[i] : 0);
            lut.push_back(target.nearest(c));
        }
    }
    const bool raw = same && (!rows.indexed() || lut.size() == target.colourTable().size());
    for (int y = 0; y < rows.height(); ++y) {
        const int ty = surface_top + y;
        // Rows falling outside the target are skipped and the width is cut to the narrower
        // surface, so a DIB larger than the bitmap is cropped, not scaled.
        if (ty < 0 || ty >= target.height()) continue;
        const int w = std::min(rows.width(), target.width());
        for (int x = 0; x < w; ++x) {
            const std::uint32_t v = rows.get(x, y);
            // Values are copied unchanged only between equal depths without a colour table.
            // Indexed sources go through the lookup table even at equal depth, because the same
            // index may mean another colour in the target.
            if (raw && !rows.indexed())
                target.set(x, ty, v);
            else if (rows.indexed())
                target.set(x, ty, lut[v]);
            else
                target.set(x, ty, target.nearest(rows.colourOf(v)));
        }
    }
}

}  // namespace

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
    Lock lock(registry().mutex);
    // Planes and bits per pixel are folded into one depth: 1 plane of 8 bits gives 8.
    const int bpp = static_cast<int>(planes * bits_per_pixel);
    auto surface = Surface::create(width, height, bpp);
    if (!surface) return nullptr;
    if (bits) {
        // The caller's rows are padded to 16 bits, while the surface has a stride of its own,
        // hence the copy row by row. At 24 bits and width 3 a row holds 9 bytes of pixels, but the
        // next one starts 10 bytes on.
        const std::int32_t stride = ddbStride(width, bpp);
        const auto* src = static_cast<const std::uint8_t*>(bits);
        const std::size_t row_bytes =
            static_cast<std::size_t>((static_cast<std::int64_t>(width) * bpp + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(surface->row(y), src + static_cast<std::size_t>(y) * stride, row_bytes);
    }
    return addBitmap(std::move(surface), false);
}

// bmWidthBytes is not consulted: CreateBitmap derives the row spacing from width and depth, so the
// rows at bmBits must be padded to 16 bits.
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap) {
    if (!bitmap) return nullptr;
    return CreateBitmap(bitmap->bmWidth, bitmap->bmHeight, bitmap->bmPlanes, bitmap->bmBitsPixel,
                        bitmap->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return nullptr;
    const Surface* s = dc->surface();
    // A memory DC lends the depth of the bitmap selected into it, so a DC holding a 1-bit bitmap
    // yields another 1-bit bitmap. Other DCs use the depth of their device profile.
    const int bpp = dc->kind == DcKind::Memory && s
                        ? s->bitsPerPixel()
                        : dc->profile.bits_per_pixel * dc->profile.planes;
    auto surface = Surface::create(width, height, bpp);
    if (!surface) return nullptr;
    // The colour table is taken over only at equal depth, where both tables cover the same range
    // of pixel values.
    if (s && surface->indexed() && s->bitsPerPixel() == bpp)
        surface->colourTable() = s->colourTable();
    return addBitmap(std::move(surface), false);
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!header) return nullptr;
    HBITMAP result = nullptr;
    // A negative height marks a top-down DIB; the bitmap itself needs the plain row count.
    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // A missing DC is allowed and gives a monochrome bitmap.
    if (dc) {
        result = CreateCompatibleBitmap(hdc, header->biWidth, height);
    } else {
        result = CreateBitmap(header->biWidth, height, 1, 1, nullptr);
    }
    if (result && (init & CBM_INIT) && bits && info) {
        // The handle is not yet known to the caller, so a failed fill must delete the bitmap here
        // or it would stay registered with no owner.
        if (SetDIBits(hdc, result, 0, static_cast<UINT>(height), bits, info, usage) == 0) {
            DeleteObject(result);
            return nullptr;
        }
    }
    return result;
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
    Lock lock(registry().mutex);
    // Cleared before any check, so that each failure path below leaves the caller with a null
    // pointer and not a stale one.
    if (bits) *bits = nullptr;
    if (section || offset) return nullptr;  // file-mapping sections are not kept here
    const auto dib = readDibInfo(info, usage);
    if (!dib) return nullptr;
    auto surface = Surface::create(dib->width, dib->height, dib->bpp);
    if (!surface) return nullptr;
    surface->setTopDown(dib->top_down);
    if (surface->indexed()) {
        auto table = tableOf(findDc(hdc), dib->colours);
        // The table is brought to exactly one entry per possible pixel value: a 4-bit DIB that
        // gives 10 colours gets 6 black ones added, making 16.
        table.resize(std::size_t{1} << dib->bpp, RGBQUAD{0, 0, 0, 0});
        surface->colourTable() = table;
    }
    // The caller receives the surface's own memory, not a copy. What it writes there is seen by
    // later drawing, and the pointer must not outlive the bitmap's surface.
    if (bits) *bits = surface->bits();
    return addBitmap(std::move(surface), true);
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
    Lock lock(registry().mutex);
    auto b = findAs<Bitmap>(bitmap, Kind::Bitmap);
    const auto dib = readDibInfo(info, usage);
    // Rejecting a start at or past the height also keeps the unsigned subtraction below from
    // wrapping.
    if (!b || !dib || !bits || start >= static_cast<UINT>(dib->height)) return 0;
    const UINT rows = std::min<UINT>(lines, static_cast<UINT>(dib->height) - start);
    // The buffer holds just the requested rows, so the decoder gets a header shortened to that
    // band. Passing the full height would make it read past the caller's data.
    DibInfo band = *dib;
    band.height = static_cast<int>(rows);
    auto surface = surfaceFromDib(band, bits);
    if (!surface) return 0;
    // `start` counts from the bottom row of a bottom-up DIB.
    const int top =
        dib->top_down ? static_cast<int>(start) : dib->height - static_cast<int>(start + rows);
    // With a bottom-up DIB of 100 rows, start 10 and 20 lines, the band lands at row 100 - 30 =
    // 70. The whole DIB description goes along for its colours, and a null DC is fine because
    // plainColour accepts one.
    copyDibRows(*b->surface, top, *dib, *surface, findDc(hdc));
    return static_cast<int>(rows);
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
    Lock lock(registry().mutex);
    (void)hdc;
    auto b = findAs<Bitmap>(bitmap, Kind::Bitmap);
    if (!b || !info) return 0;
    const Surface& s = *b->surface;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // Null bits make this a pure query that fills the header and returns 1. With a buffer but a
    // zero bit count, the header is filled the same way and the copy goes on at the surface's own
    // depth, bottom-up.
    if (h.biBitCount == 0 || !bits) {
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = s.width();
        h.biHeight = s.height();
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(s.bitsPerPixel());
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(s.byteSize());
        if (!bits) return 1;
    }
    // Rows are never scaled, so the width must match. Depth may be the surface's own, or 24 or 32
    // for the colour conversion below.
    if (h.biWidth != s.width() ||
        (h.biBitCount != s.bitsPerPixel() && h.biBitCount != 24 && h.biBitCount != 32))
        return 0;
    if (usage != DIB_RGB_COLORS) return 0;
    const int height = s.height();
    if (start >= static_cast<UINT>(height)) return 0;
    const UINT rows = std::min<UINT>(lines, static_cast<UINT>(height) - start);
    const std::int32_t stride = Surface::strideFor(s.width(), h.biBitCount);
    auto* out = static_cast<std::uint8_t*>(bits);
    // The whole table is written whatever the number of rows asked for, so the caller must have
    // room after the header: 256 entries of 4 bytes at 8 bits.
    if (s.indexed() && h.biBitCount == s.bitsPerPixel())
        std::memcpy(info->bmiColors, s.colourTable().data(),
                    s.colourTable().size() * sizeof(RGBQUAD));
    // A negative height asks for the rows top-down, else they come bottom-up.
    const bool top_down = h.biHeight < 0;
    // Bottom-up output begins with the last surface row: for height 100 and start 0, r = 0 reads y
    // = 99 and r = 1 reads y = 98.
    for (UINT r = 0; r < rows; ++r) {
        const int y =
            top_down ? static_cast<int>(start + r) : height - 1 - static_cast<int>(start + r);
        std::uint8_t* row = out + static_cast<std::size_t>(r) * stride;
        // Equal width and depth make both strides agree, so a row can be copied whole, padding
        // included.
        if (h.biBitCount == s.bitsPerPixel()) {
            std::memcpy(row, s.row(y), static_cast<std::size_t>(stride));
            continue;
        }
        // Only 24 and 32 bits reach this point, giving 3 or 4 bytes per pixel in blue, green, red
        // order, with the fourth byte zeroed.
        const int bytes = h.biBitCount / 8;
        for (int x = 0; x < s.width(); ++x) {
            const COLORREF c = s.colourOf(s.get(x, y));
            row[x * bytes] = GetBValue(c);
            row[x * bytes + 1] = GetGValue(c);
            row[x * bytes + 2] = GetRValue(c);
            if (bytes == 4) row[x * bytes + 3] = 0;
        }
    }
    return static_cast<int>(rows);
}

// Rows are handed out from the top, padded to 16 bits as CreateBitmap reads them. With null bits
// the result is the buffer size needed.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
    Lock lock(registry().mutex);
    auto b = findAs<Bitmap>(bitmap, Kind::Bitmap);
    if (!b) return 0;
    const Surface& s = *b->surface;
    const std::int32_t stride = ddbStride(s.width(), s.bitsPerPixel());
    const LONG total = stride * s.height();
    if (!bits) return total;
    const LONG want = std::min(size, total);
    auto* out = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < s.height(); ++y) {
        const LONG offset = y * stride;
        if (offset >= want) break;
        // A short buffer may end inside a row: with a stride of 4 and size 10, two rows are copied
        // whole and the third gives 2 bytes.
        const LONG n = std::min<LONG>(stride, want - offset);
        std::memcpy(out + offset, s.row(y),
                    static_cast<std::size_t>(std::min<LONG>(n, s.stride())));
        // Where the surface's row is shorter than the padded one, the tail is zeroed so the caller
        // gets no undefined bytes.
        if (n > s.stride())
            std::memset(out + offset + s.stride(), 0, static_cast<std::size_t>(n - s.stride()));
    }
    return want;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colours) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    // Only a DIB section selected into a memory DC has a table to report; any other DC yields 0.
    if (!dc || dc->kind != DcKind::Memory || !dc->state.bitmap || !dc->state.bitmap->dib_section)
        return 0;
    const auto& table = dc->state.bitmap->surface->colourTable();
    if (start >= table.size()) return 0;
    // The count is cut to what remains: from a 256-entry table, start 250 and count 10 give 6.
    // With a null output pointer just that number is returned.
    const UINT n = std::min<UINT>(count, static_cast<UINT>(table.size()) - start);
    if (colours) std::copy_n(table.begin() + start, n, colours);
    return n;
}

// The pixels are copied row by row from the top, so the brush does not depend on the bitmap after
// this call.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    Lock lock(registry().mutex);
    auto b = findAs<Bitmap>(bitmap, Kind::Bitmap);
    if (!b) return nullptr;
    const Surface& s = *b->surface;
    auto brush = std::make_shared<Brush>();
    brush->style = BS_PATTERN;
    brush->pattern_width = s.width();
    brush->pattern_height = s.height();
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            // A monochrome device bitmap keeps raw bits, leaving its two colours open. A 1-bit DIB
            // section has its own colour table, so its pixels are fixed as colours like those of
            // deeper bitmaps.
            if (s.bitsPerPixel() == 1 && !b->dib_section)
                brush->mono.push_back(static_cast<std::uint8_t>(s.get(x, y)));
            else
                brush->colours.push_back(s.colourOf(s.get(x, y)));
        }
    return handleOf<HBRUSH>(addObject(brush));
}

HBRUSH CreateDIBPatternBrushPt(const void* packed_dib, UINT usage) {
    Lock lock(registry().mutex);
    const auto* info = static_cast<const BITMAPINFO*>(packed_dib);
    const auto dib = readDibInfo(info, usage);
    if (!dib) return nullptr;
    // In a packed DIB the pixels follow directly after the header and its colours, so their
    // address comes from the header size.
    const auto* bits = static_cast<const std::uint8_t*>(packed_dib) + dib->header_bytes;
    auto surface = surfaceFromDib(*dib, bits);
    if (!surface) return nullptr;
    auto brush = std::make_shared<Brush>();
    brush->style = BS_DIBPATTERNPT;
    brush->dib_usage = usage;
    brush->pattern_width = dib->width;
    brush->pattern_height = dib->height;
    for (int y = 0; y < dib->height; ++y)
        for (int x = 0; x < dib->width; ++x) {
            // Pixel values beyond the supplied colour table become black instead of reading past
            // its end.
            const std::uint32_t v = surface->get(x, y);
            brush->colours.push_back(surface->indexed()
                                         ? (v < dib->colours.size() ? dib->colours[v] : 0)
                                         : surface->colourOf(v));
        }
    const auto* start = static_cast<const std::uint8_t*>(packed_dib);
    // The brush keeps its own copy of header, colours and pixels, so the caller may free the
    // packed DIB afterwards.
    brush->packed_dib.assign(start, start + dib->header_bytes + dib->image_bytes());
    return handleOf<HBRUSH>(addObject(brush));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    // The meaning of lbHatch depends on the style: a hatch number, a bitmap handle or a pointer to
    // a packed DIB. For that last case lbColor carries the colour usage instead of a colour.
    switch (lb->lbStyle) {
        case BS_SOLID:
            return CreateSolidBrush(lb->lbColor);
        case BS_NULL: {
            Lock lock(registry().mutex);
            auto brush = std::make_shared<Brush>();
            brush->style = BS_NULL;
            return handleOf<HBRUSH>(addObject(brush));
        }
        case BS_HATCHED:
            return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
        case BS_PATTERN:
            return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
        case BS_DIBPATTERNPT:
            return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb->lbHatch), lb->lbColor);
        default:
            return nullptr;
    }
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
    Lock lock(registry().mutex);
    auto o = findObject(object);
    if (!o) return 0;
    // Shared reply rule: a null buffer gets the size needed, one that is too small gets 0 and
    // stays untouched, otherwise the structure is copied whole.
    auto give = [&](const void* data, int bytes) {
        if (!out) return bytes;
        if (size < bytes) return 0;
        std::memcpy(out, data, static_cast<std::size_t>(bytes));
        return bytes;
    };
    switch (o->kind) {
        case Kind::Pen: {
            const auto& p = static_cast<const Pen&>(*o);
            const LOGPEN lp{p.style, POINT{p.width, 0}, p.colour};
            return give(&lp, sizeof lp);
        }
        case Kind::Brush: {
            const auto& b = static_cast<const Brush&>(*o);
            // For DIB pattern brushes the colour field carries the usage value, mirroring how
            // CreateBrushIndirect reads it.
            const LOGBRUSH lb{b.style, b.style == BS_DIBPATTERNPT ? b.dib_usage : b.colour, 0};
            return give(&lb, sizeof lb);
        }
        case Kind::Bitmap: {
            const auto& b = static_cast<const Bitmap&>(*o);
            const Surface& s = *b.surface;
            // A DIB section reports its real stride and a pointer to its live pixels. A device
            // bitmap reports the 16-bit padded stride that GetBitmapBits uses, and no pointer.
            BITMAP bm{0,
                      s.width(),
                      s.height(),
                      b.dib_section ? s.stride() : ddbStride(s.width(), s.bitsPerPixel()),
                      1,
                      static_cast<WORD>(s.bitsPerPixel()),
                      b.dib_section ? b.surface->bits() : nullptr};
            // The size passed in selects the structure: room for a DIBSECTION gets the long form,
            // whose height is negative for top-down sections, and anything smaller gets the plain
            // BITMAP.
            if (b.dib_section && size >= static_cast<int>(sizeof(DIBSECTION))) {
                DIBSECTION ds{};
                ds.dsBm = bm;
                ds.dsBmih = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                                             s.width(),
                                             s.topDown() ? -s.height() : s.height(),
                                             1,
                                             static_cast<WORD>(s.bitsPerPixel()),
                                             BI_RGB,
                                             static_cast<DWORD>(s.byteSize()),
                                             0,
                                             0,
                                             static_cast<DWORD>(s.colourTable().size()),
                                             0};
                return give(&ds, sizeof ds);
            }
            return give(&bm, sizeof bm);
        }
        case Kind::Palette: {
            // A palette answers with its entry count as one WORD, not with the entries.
            const WORD n = static_cast<WORD>(static_cast<const Palette&>(*o).entries.size());
            return give(&n, sizeof n);
        }
        case Kind::Region:
            return 0;
        case Kind::Font: {
            const LOGFONTA& lf = static_cast<const FontObject&>(*o).logfont;
            return give(&lf, sizeof lf);
        }
    }
    return 0;
}
