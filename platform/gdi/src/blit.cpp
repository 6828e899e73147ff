// PatBlt, BitBlt, StretchBlt, StretchDIBits and SetDIBitsToDevice.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "dib.h"
#include "emf_records.h"
#include "metafile.h"
#include "platform/gdi/gdi.h"

using namespace platform::gdi;

namespace {

// Carries out block transfers by turning each call into one stretchRop on the destination's
// surface. Destination positions are mapped from logical to device units first, and source pixels,
// from another DC or from a DIB in memory, are read through a SourceReader. BitBlt runs through
// StretchBlt, which falls back to PatBlt when the raster operation needs no source. With a
// metafile recorder attached, PatBlt and StretchDIBits record the call instead of drawing, while
// StretchBlt refuses if it needs a source.
struct DeviceRect {
    int x, y, w, h;
};

DeviceRect toDeviceRect(const Dc& dc, int x, int y, int w, int h) {
    // Mapping both corners lets width and height follow the DC's scale, and they come out negative
    // where an axis is flipped. The far corner is summed in 64 bits because x + w can exceed an
    // int.
    const POINT a = dc.toDevice(x, y), b = dc.toDevice(std::int64_t{x} + w, std::int64_t{y} + h);
    return DeviceRect{a.x, a.y, b.x - a.x, b.y - a.y};
}

bool isMonoDdb(const Dc& dc) {
    const Surface* s = dc.surface();
    if (!s || s->bitsPerPixel() != 1) return false;
    // A 1-bit DIB section is left out because it has its own colour table to give its two values
    // their colours.
    return !(dc.kind == DcKind::Memory && dc.state.bitmap && dc.state.bitmap->dib_section);
}

// Scan lines a StretchDIBits call reports: the source height without its sign.
int linesOf(int sheight) {
    // The smallest int has no positive counterpart, so taking its absolute value would overflow;
    // the largest int is reported instead.
    return sheight == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max()
                                                      : std::abs(sheight);
}

int saturateInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    // There is no source here, so raster operations that read one cannot be carried out.
    if (!dc || ropUsesSource(rop)) return FALSE;
    note(*dc, "PatBlt", x, y, width, height, rop);
    if (dc->recorder) {
        // The recorder gets the logical coordinates as passed in, before any mapping to this DC's
        // device units.
        dc->recorder->patBlt(x, y, width, height, rop);
        return TRUE;
    }
    const DeviceRect r = toDeviceRect(*dc, x, y, width, height);
    return stretchRop(*dc, r.x, r.y, r.w, r.h, nullptr, 0, 0, 0, 0, 0, 0, rop) ? TRUE : FALSE;
}

BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy,
                int swidth, int sheight, DWORD rop) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "StretchBlt", x, y, width, height, source, sx, sy, swidth, sheight, rop);
    // This comes before the source lookup, so a null source is fine for operations that ignore it.
    if (!ropUsesSource(rop)) return PatBlt(hdc, x, y, width, height, rop);
    Dc* src = findDc(source);
    if (!src || !src->surface()) return FALSE;
    if (dc->recorder) {
        // Metafiles take source pixels as a DIB; this recorder keeps only pattern blits.
        return FALSE;
    }
    const DeviceRect d = toDeviceRect(*dc, x, y, width, height);
    const DeviceRect s = toDeviceRect(*src, sx, sy, swidth, sheight);
    const Surface& surface = *src->surface();
    // For a monochrome device bitmap the reader also gets the source DC's background colour; the
    // DIB calls below pass neither the flag nor a background.
    const SourceReader reader(surface, *dc, isMonoDdb(*src), src->state.background, {});
    return stretchRop(*dc, d.x, d.y, d.w, d.h, &reader, surface.width(), surface.height(), s.x, s.y,
                      s.w, s.h, rop)
               ? TRUE
               : FALSE;
}

BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "BitBlt", x, y, width, height, source, sx, sy, rop);
    // Journalling is switched off around the inner call so that one BitBlt leaves one entry. The
    // saved state is put back, since it may have been off already.
    const bool journal = dc->journal_on;
    dc->journal_on = false;
    // Equal logical sizes can still stretch: width 10 covers 20 pixels on a DC scaled by 2 and 10
    // on an unscaled one.
    const BOOL ok = StretchBlt(hdc, x, y, width, height, source, sx, sy, width, height, rop);
    dc->journal_on = journal;
    return ok;
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int swidth,
                  int sheight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !bits) return 0;
    note(*dc, "StretchDIBits", x, y, width, height, sx, sy, swidth, sheight, rop);
    const auto dib = readDibInfo(info, usage);
    if (!dib) return 0;
    if (dc->recorder) {
        dc->recorder->stretchDibits(x, y, width, height, sx, sy, swidth, sheight, info, *dib, bits,
                                    usage, rop);
        return linesOf(sheight);
    }
    auto surface = surfaceFromDib(*dib, bits);
    if (!surface) return 0;
    // DIB source coordinates count rows from the bottom for bottom-up DIBs.
    const int top =
        dib->top_down ? sy : saturateInt(std::int64_t{dib->height} - sy - std::int64_t{sheight});
    const DeviceRect d = toDeviceRect(*dc, x, y, width, height);
    const SourceReader reader(*surface, *dc, false, std::nullopt, dib->colours);
    // The source rectangle is passed unmapped, as DIB pixels. For a bottom-up DIB of 100 rows, sy
    // 10 and sheight 20 give top = 70.
    if (!stretchRop(*dc, d.x, d.y, d.w, d.h, &reader, surface->width(), surface->height(), sx, top,
                    swidth, sheight, rop))
        return 0;
    return linesOf(sheight);
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int sx, int sy, UINT start,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !bits) return 0;
    auto dib = readDibInfo(info, usage);
    // This check keeps the subtraction for the row count below from wrapping.
    if (!dib || start >= static_cast<UINT>(dib->height)) return 0;
    note(*dc, "SetDIBitsToDevice", x, y, width, height, sx, sy, start, lines);
    // The bits hold `lines` rows from row `start` (counted from the bottom).
    const UINT rows = std::min<UINT>(lines, static_cast<UINT>(dib->height) - start);
    // The buffer holds only this band, so decoding must use its height and not that of the full
    // DIB.
    DibInfo band = *dib;
    band.height = static_cast<int>(rows);
    auto surface = surfaceFromDib(band, bits);
    if (!surface) return 0;
    // Width and height are device pixels already; only the origin is mapped, so the image is not
    // scaled with the DC.
    const int w = saturateInt(width), h = saturateInt(height);
    const std::int64_t top = std::int64_t{dib->height} - sy - h;
    // Both tops count from the upper edge of the full DIB, and their difference places the
    // rectangle within the band. For 100 rows, start 10 and 20 lines, the band begins at 70; with
    // sy 0 and h 100 the offset is 0 - 70 = -70, so the rectangle starts above the band.
    const std::int64_t band_top = std::int64_t{dib->height} - start - rows;
    const POINT d = dc->toDevice(x, y);
    const SourceReader reader(*surface, *dc, false, std::nullopt, dib->colours);
    stretchRop(*dc, d.x, d.y, w, h, &reader, surface->width(), surface->height(), sx,
               saturateInt(top - band_top), w, h, SRCCOPY);
    // The result counts the scan lines taken from the buffer, not the rows that became visible.
    return static_cast<int>(rows);
}
