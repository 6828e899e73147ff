// Tiles and patterns: areas painted by blits from the tile bitmap (a pattern replicated to 1024
// pixels, or a texture's bitmap) selected into the memory DC.
//
// The tile phase of a device pixel is its distance from the tile origin modulo the period, so a
// run keeps its phase across blits whatever the period and the blit width.
#include <algorithm>

#include "core/dispatch.h"
#include "core/result.h"
#include "raster/lines.h"
#include "raster/region.h"
#include "windows/windev.h"

namespace drawkit::win {
namespace {

// Paints x1..x2 by y1..y2 from the tile with the raster operation and the brush in the HDC.
// Each blit covers a cell in which the phase runs on without wrapping: within the blit width
// (a pattern tile holds its pattern repeated over the whole width), and for brick offsets
// (textures, whose blit width is their period) within one tile and one shift.
int blitTiles(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DWORD rop) {
    DKWINDEV* dev = devOf(ps);
    const std::int64_t period_x = std::max(dev->tile_period_x, 1);
    const std::int64_t period_y = std::max(dev->tile_period_y, 1);
    const std::int64_t blit_width = std::max<std::int64_t>(dev->tile_blit_width, 1);
    const std::int64_t ox = dev->tile_origin_x, oy = dev->tile_origin_y;
    const int mode = dev->tile_offset_mode;
    const std::int64_t left = std::min(x1, x2), right = std::max(x1, x2);
    const std::int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    int result = 0;
    for (std::int64_t y = top; y <= bottom;) {
        const std::int64_t row_tile = floorDiv(y - oy, period_y);
        const std::int64_t py = floorMod(y - oy, period_y);
        std::int64_t rows = std::min(bottom - y + 1, period_y - py);
        if (mode == 2) rows = std::min(rows, period_y - (py + period_y / 2) % period_y);
        for (std::int64_t x = left; x <= right;) {
            const std::int64_t column_tile = floorDiv(x - ox, period_x);
            const std::int64_t plain_px = floorMod(x - ox, period_x);
            std::int64_t px = plain_px;
            std::int64_t tile_py = py;
            if (mode == 1 && (row_tile & 1)) px = (px + period_x / 2) % period_x;
            if (mode == 2 && (column_tile & 1)) tile_py = (py + period_y / 2) % period_y;
            px %= blit_width;
            std::int64_t width = std::min(right - x + 1, blit_width - px);
            if (mode != 0) width = std::min({width, period_x - px, period_x - plain_px});
            if (!BitBlt(hdcOf(ps), static_cast<int>(x), static_cast<int>(y),
                        static_cast<int>(width), static_cast<int>(rows), dev->memory_dc,
                        static_cast<int>(px), static_cast<int>(tile_py), rop)) {
                result = DKERR_DEVICE;
            }
            x += width;
        }
        y += rows;
    }
    return result;
}

// The masked two-pass form: the foreground brush where the tile bit is 1, then the background
// brush where it is 0.
int maskedRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    DKWINDEV* dev = devOf(ps);
    HDC hdc = hdcOf(ps);
    HGDIOBJ previous = SelectObject(hdc, dev->current->fore_brush);
    int result = blitTiles(ps, x1, y1, x2, y2, kRopPaintWhereOne);
    SelectObject(hdc, dev->current->back_brush);
    result = combineResults(result, blitTiles(ps, x1, y1, x2, y2, kRopPaintWhereZero));
    if (previous) SelectObject(hdc, previous);
    return result;
}

int maskedSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) { return maskedRect(ps, x1, y, x2, y); }
int maskedVSpan(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x) { return maskedRect(ps, x, y1, x, y2); }

// Sets up the HDC, the memory DC and the tile parameters for painting the current record's
// pattern, and puts everything back at the end.
class PatternScope {
public:
    explicit PatternScope(DKPS* ps) : m_dev(devOf(ps)), m_hdc(hdcOf(ps)) {
        const bool fill = m_dev->current == &m_dev->fill;
        const DKCOLOURSLOT* slot = fill ? ps->fill_slot : ps->line_slot;
        DKWINATTR& attr = *m_dev->current;
        m_saved_bitmap = SelectObject(m_dev->memory_dc, attr.tile);
        m_saved_text = SetTextColor(m_hdc, RGB(0, 0, 0));
        m_saved_back = SetBkColor(m_hdc, RGB(255, 255, 255));
        const bool pass_through = m_dev->flags_b & kPassThrough;
        const bool printer = m_dev->kind == kPrinter;
        if (slot->fore.transparent) {
            m_saved_brush = SelectObject(m_hdc, attr.back_brush);
            // Where the tile bit is 0 the background brush is painted. Plain SRCAND, which
            // GDI printers on NT were once given here, would paint black there instead of the
            // background colour.
            m_dev->tile_rop = kRopPaintWhereZero;
            if (pass_through) SetTextColor(m_hdc, colourRef(slot->back));
        } else if (slot->back.transparent) {
            m_saved_brush = SelectObject(m_hdc, attr.fore_brush);
            // Printer tiles of a transparent background are inverted: paint where the bit is 0.
            m_dev->tile_rop = printer ? kRopPaintWhereZero : kRopPaintWhereOne;
            if (pass_through) SetTextColor(m_hdc, colourRef(slot->fore));
        } else {
            RGBQUAD entry{};
            const bool opaque = pass_through ||
                                (m_dev->bits_per_pixel == 24 && (m_dev->flags_b & kWinNT3)) ||
                                (m_dev->kind == kDisplay && m_dev->bits_per_pixel > 8 &&
                                 GetDIBColorTable(m_hdc, 0, 1, &entry) > 0);
            if (opaque) {
                SetBkColor(m_hdc, colourRef(slot->fore));
                SetTextColor(m_hdc, colourRef(slot->back));
                m_dev->tile_rop = SRCCOPY;
            } else {
                m_masked = true;
            }
        }
        const DKPATTERN& pattern = *slot->pattern;
        m_dev->tile_blit_width = kTileWidth;
        m_dev->tile_period_x = std::max(1, pattern.row_bytes * 8);
        m_dev->tile_period_y = std::max<int>(1, pattern.rows);
        m_dev->tile_offset_mode = 0;
        m_dev->tile_origin_x = m_dev->tile_origin_y = 0;
    }
    PatternScope(const PatternScope&) = delete;
    PatternScope& operator=(const PatternScope&) = delete;
    ~PatternScope() {
        if (m_saved_brush) SelectObject(m_hdc, m_saved_brush);
        if (m_saved_bitmap) SelectObject(m_dev->memory_dc, m_saved_bitmap);
        SetTextColor(m_hdc, m_saved_text);
        SetBkColor(m_hdc, m_saved_back);
    }
    bool masked() const { return m_masked; }
    // A tile bitmap that could not be made fails every blit, as GDI would.
    bool ready() const { return m_dev->current->tile && m_dev->memory_dc; }

private:
    DKWINDEV* m_dev;
    HDC m_hdc;
    HGDIOBJ m_saved_bitmap = nullptr;
    HGDIOBJ m_saved_brush = nullptr;
    COLORREF m_saved_text = 0;
    COLORREF m_saved_back = 0;
    bool m_masked = false;
};

template <class Fn, int N>
void replaceSecond(DKDISPATCHLIST<Fn, N>& list, Fn fn) {
    if (list.count >= 2) list.entries[1].fn = fn;
}

}  // namespace

int tileRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    return blitTiles(ps, x1, y1, x2, y2, devOf(ps)->tile_rop);
}

int tileSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) { return tileRect(ps, x1, y, x2, y); }

int tileVSpan(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x) { return tileRect(ps, x, y1, x, y2); }

int patternRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    PatternScope scope(ps);
    if (!scope.ready()) return DKERR_DEVICE;
    return scope.masked() ? maskedRect(ps, x1, y1, x2, y2) : tileRect(ps, x1, y1, x2, y2);
}

int patternPolygon(DKPS* ps, const tagWDKREGION* region) {
    PatternScope scope(ps);
    if (!scope.ready()) return DKERR_DEVICE;
    DKDEVFUNCS& f = ps->dev;
    replaceSecond(f.spans, DKSPANPROC{scope.masked() ? maskedSpan : tileSpan});
    replaceSecond(f.rects, DKRECTPROC{scope.masked() ? maskedRect : tileRect});
    int result = softwareRegionFill(ps, region);
    replaceSecond(f.spans, DKSPANPROC{tileSpan});
    replaceSecond(f.rects, DKRECTPROC{patternRect});
    return result;
}

int patternLine(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    PatternScope scope(ps);
    if (!scope.ready()) return DKERR_DEVICE;
    DKDEVFUNCS& f = ps->dev;
    replaceSecond(f.spans, DKSPANPROC{scope.masked() ? maskedSpan : tileSpan});
    replaceSecond(f.vspans, DKSPANPROC{scope.masked() ? maskedVSpan : tileVSpan});
    int result = (ps->state & DKS_DASHED) ? dashedHairline(ps, x1, y1, x2, y2)
                                          : hairline(ps, x1, y1, x2, y2);
    replaceSecond(f.spans, DKSPANPROC{tileSpan});
    replaceSecond(f.vspans, DKSPANPROC{tileVSpan});
    return result;
}

}  // namespace drawkit::win
