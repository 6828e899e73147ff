// CDKWINPRINTER and the table builder of printers and displays: binding a printer DC, the colour
// depth of the context and the entries registered in the dispatch lists.
#include "core/dispatch.h"
#include "core/object.h"
#include "drawkit/windows.h"
#include "platform/window/window.h"
#include "windows/windev.h"

namespace drawkit::win {

// Reads `kind`, `palette_mode`, `bits_per_pixel`, `flags_b` and `gradient_method`, so the caller
// must set these first and clear the dispatch lists. `colours` picks the colour depth, `kind` the
// set of entries.
void deviceTables(DKPS* ps, HDC hdc, HWND window, int colours, DKWINDEV* dev) {
    // Palette displays paint their brushes as palette indexes; without that DIB they work with
    // RGB colours like any other display.
    if (dev->palette_mode && !paletteDibCreate(dev)) dev->palette_mode = 0;
    // Tested again rather than with an else, because a failed palette DIB has just cleared the
    // mode and then needs the pattern DIB.
    if (!dev->palette_mode) patternDibCreate(dev);
    // Below 3 colours the context is monochrome, from 3 to 255 it counts as 16 colours, and from
    // 256 on as true colour: 2, 16 and 256 give `colour_count` 2, 16 and 0.
    if (colours < 256) {
        ps->dither_brushes = 1;
        if (colours < 3) {
            // Undoes the row layout flags that CDKWINPRINTER::Initialize sets for every printer
            // before it calls here.
            ps->flags &= ~(DKF_ROWPAD4 | DKF_ROWBGR | DKF_ROWBOTTOMUP);
            ps->pixel_format = DKBMF_PAL1;
            ps->depth_class = DKPAL_MONO;
            ps->colour_count = 2;
        } else {
            ps->pixel_format = DKBMF_PAL8;
            ps->depth_class = DKPAL_STD16;
            ps->colour_count = 16;
        }
    } else {
        ps->flags |= DKF_DEVSTRETCH;
        ps->colour_count = 0;
        ps->depth_class = DKPAL_TRUE;
        ps->pixel_format = DKBMF_RGB24;
        ps->dither_brushes = 0;
        // Between 9 and 23 bits, such as 16, solid colours are dithered too; 8 and 24 bits stay
        // outside this range.
        if (dev->bits_per_pixel >= 9 && dev->bits_per_pixel <= 23) {
            ps->dither_brushes = 1;
            dev->flags_a |= kDitherSolid;
        }
    }
    // GDI takes colours as RGB values whatever the depth (the driver maps them), except in
    // palette mode, where they are indexes of the library's 236 colours.
    ps->colour_kind = DKCOLOURMODE_TRUE;
    // Comes after the choice by `colours` because it overrides it, including the stretch flag set
    // for 256 colours and more.
    if (dev->palette_mode) {
        ps->pixel_format = DKBMF_PAL8;
        ps->depth_class = DKPAL_FIXED256;
        ps->colour_count = 236;
        ps->dither_brushes = 1;
        ps->colour_kind = DKCOLOURMODE_PALETTE;
        ps->flags &= ~DKF_DEVSTRETCH;
    }
    ps->dpi_x = static_cast<std::uint16_t>(GetDeviceCaps(hdc, LOGPIXELSX));
    ps->dpi_y = static_cast<std::uint16_t>(GetDeviceCaps(hdc, LOGPIXELSY));
    DKLONG extent_x = GetDeviceCaps(hdc, HORZRES);
    DKLONG extent_y = GetDeviceCaps(hdc, VERTRES);
    // A display draws into its window's client area when that is big enough to draw in.
    RECT client{};
    // The client area must be at least 3 by 3 pixels; otherwise, or without a window, the whole
    // device extent stands. A client rectangle starts at 0, so right and bottom are its width and
    // height.
    if (window && GetClientRect(window, &client) && client.right - client.left >= 3 &&
        client.bottom - client.top > 2) {
        extent_x = client.right;
        extent_y = client.bottom;
    }
    const bool printer = dev->kind == kPrinter;
    bool scaled = false;
    if (printer) {
        if (!(GetDeviceCaps(hdc, RASTERCAPS) & RC_STRETCHBLT)) dev->flags_b |= kNoStretch;
        // GDI gives the scaling factor as a power of two. The exponent is kept in `scale[0]` and
        // `scale[1]`, and twice the factor in the other two: exponent 0 gives 2, exponent 1 gives
        // 4.
        int sx = GetDeviceCaps(hdc, SCALINGFACTORX) & 7;
        int sy = GetDeviceCaps(hdc, SCALINGFACTORY) & 7;
        dev->scale[0] = static_cast<std::uint8_t>(sx);
        dev->scale[1] = static_cast<std::uint8_t>(sy);
        dev->scale[2] = static_cast<std::uint8_t>(2 << sx);
        dev->scale[3] = static_cast<std::uint8_t>(2 << sy);
        scaled = sx != 0 || sy != 0;
    }
    ps->min = {0, 0};
    // The maximum is the last pixel itself: an extent of 2400 gives 2399, while 0 stays 0 instead
    // of becoming -1.
    ps->max = {extent_x > 0 ? extent_x - 1 : extent_x, extent_y > 0 ? extent_y - 1 : extent_y};

    // Gradient method 255 asks for bands; in palette mode the span versions are used regardless.
    const bool banded = ps->gradient_method == 255 && !dev->palette_mode;
    const DKRECTPROC gradient_rect = banded ? bandedGradientRect : spanGradientRect;
    const DKREGIONPROC gradient_polygon = banded ? bandedGradientPolygon : spanGradientPolygon;
    DKDEVFUNCS& f = ps->dev;
    f.solid_span = solidSpan;
    if (printer) {
        dispatchRegister(f.spans, DKSPANPROC{solidSpan}, 0x201);
        dispatchRegister(f.spans, DKSPANPROC{tileSpan}, 0x1E0F);
        dispatchRegister(f.vspans, DKSPANPROC{solidVSpan}, 0);
        dispatchRegister(f.vspans, DKSPANPROC{tileVSpan}, 0x1C00);
        // A printer with a nonzero scaling exponent on either axis gets its own solid rectangle
        // fill.
        dispatchRegister(f.rects, DKRECTPROC{scaled ? scaledSolidRect : solidRect}, 0x201);
        dispatchRegister(f.rects, DKRECTPROC{patternRect}, 0x1E0F);
        dispatchRegister(f.rects, DKRECTPROC{textureStretchRect}, 0x2211);
        dispatchRegister(f.rects, gradient_rect, 0x4F);
        dispatchRegister(f.polygons, DKREGIONPROC{firstPolygon}, 0x80);
        dispatchRegister(f.polygons, DKREGIONPROC{polyPolygon}, 0x180);
        dispatchRegister(f.polygons, DKREGIONPROC{patternPolygon}, 0x1D8E);
        dispatchRegister(f.polygons, DKREGIONPROC{textureStretchPolygon}, 0x2190);
        dispatchRegister(f.polygons, gradient_polygon, 0x1CE);
        dispatchRegister(f.lines, DKRECTPROC{gdiLine}, 0x200);
        dispatchRegister(f.lines, DKRECTPROC{softwareLineWithSpans}, 0x8200);
        dispatchRegister(f.lines, DKRECTPROC{patternLine}, 0x9E00);
        dispatchRegister(f.polylines, DKPOLYLINEPROC{gdiPolyline}, 0x200);
        dispatchRegister(f.regions, DKREGIONPROC{regionEntry}, 0x180);
        // Printers that support the EPSPRINTING escape get no curve entry here.
        if (!(dev->flags_b & kPassThrough))
            dispatchRegister(f.curves, DKCURVEPROC{curveEntry}, 0x180);
        dispatchRegister(f.device_rects, DKDEVRECTPROC{rectangleEntry}, 0);
        dispatchRegister(f.round_rects, DKRNDRECTPROC{roundRectEntry}, 0);
        return;
    }
    // Displays blit textures as tiles where printers stretch them, and register a textured line as
    // well.
    dispatchRegister(f.spans, DKSPANPROC{solidSpan}, 0x603);
    dispatchRegister(f.spans, DKSPANPROC{tileSpan}, 0x3E1F);
    dispatchRegister(f.vspans, DKSPANPROC{solidVSpan}, 0x400);
    dispatchRegister(f.vspans, DKSPANPROC{tileVSpan}, 0x3C00);
    dispatchRegister(f.rects, DKRECTPROC{solidRect}, 0x603);
    dispatchRegister(f.rects, DKRECTPROC{patternRect}, 0x1E0F);
    // textureTilePolygon swaps the function at index 2 of this list for tileRect while it fills,
    // so check it before changing the number or order of the rectangle entries.
    dispatchRegister(f.rects, DKRECTPROC{textureTileRect}, 0x2211);
    dispatchRegister(f.rects, gradient_rect, 0x4F);
    dispatchRegister(f.polygons, DKREGIONPROC{firstPolygon}, 0x482);
    dispatchRegister(f.polygons, DKREGIONPROC{polyPolygon}, 0x582);
    dispatchRegister(f.polygons, DKREGIONPROC{patternPolygon}, 0x1D8E);
    dispatchRegister(f.polygons, DKREGIONPROC{textureTilePolygon}, 0x2190);
    dispatchRegister(f.polygons, gradient_polygon, 0x1CE);
    dispatchRegister(f.lines, DKRECTPROC{gdiLine}, 0x200);
    dispatchRegister(f.lines, DKRECTPROC{softwareLineWithSpans}, 0x8600);
    dispatchRegister(f.lines, DKRECTPROC{patternLine}, 0x9E00);
    dispatchRegister(f.lines, DKRECTPROC{textureTileLine}, 0xA200);
    dispatchRegister(f.polylines, DKPOLYLINEPROC{gdiPolyline}, 0x200);
    dispatchRegister(f.regions, DKREGIONPROC{regionEntry}, 0x182);
    dispatchRegister(f.curves, DKCURVEPROC{curveEntry}, 0x182);
    dispatchRegister(f.device_rects, DKDEVRECTPROC{rectangleEntry}, 0x2);
    dispatchRegister(f.round_rects, DKRNDRECTPROC{roundRectEntry}, 0x2);
}

}  // namespace drawkit::win

using drawkit::Guard;
namespace win = drawkit::win;

CDKWINPRINTER::CDKWINPRINTER() : CDKWINPRINTER(0) {}

CDKWINPRINTER::CDKWINPRINTER(int dual) : CDKWINBASE(dual) {}

// A constant, so it needs neither the lock nor a valid object.
unsigned char CDKWINPRINTER::QueryType() { return 54; }

// Returns whether the object is valid. On one that is already valid it changes nothing and returns
// 1, even for another DC.
int CDKWINPRINTER::Initialize(HDC hdc, int colours, int flag) {
    Guard guard(m_lock);
    win::DKWINDEV* dev = m_ps ? win::devOf(m_ps) : nullptr;
    if (m_valid == DKOK || !dev || !hdc) return m_valid == DKOK;
    // A failed earlier attempt may have left a memory DC behind.
    if (!dev->memory_dc) dev->memory_dc = CreateCompatibleDC(hdc);
    if (!dev->memory_dc) return 0;
    // The DC and the copies in `dev` are set to the same values, so that both start in agreement.
    SetROP2(hdc, R2_COPYPEN);
    SetPolyFillMode(hdc, ALTERNATE);
    dev->rop2 = R2_COPYPEN;
    dev->fill_mode = ALTERNATE;
    int depth = GetDeviceCaps(hdc, PLANES) * GetDeviceCaps(hdc, BITSPIXEL);
    // Fewer than 2 colours means the count is derived from the device: 1 bit gives 2, 4 bits give
    // 16, and 8 bits or more give 256. The cap also keeps the shift in range for 32 bits. A count
    // of 2 or more is taken as passed.
    if (colours < 2) {
        if (depth < 1) {
            depth = 1;
            colours = 2;
        } else {
            colours = depth <= 8 ? 1 << depth : 256;
        }
    }
    dev->palette_mode = 0;
    dev->kind = win::kPrinter;
    dev->bits_per_pixel = static_cast<std::uint8_t>(depth);
    if (flag) dev->flags_b |= win::kPrinterFlag;
    const DWORD escape = EPSPRINTING;
    // A positive answer means that the driver supports the escape. This has to be known before
    // deviceTables, which reads the flag.
    if (ExtEscape(hdc, QUERYESCSUPPORT, sizeof(escape), reinterpret_cast<const char*>(&escape), 0,
                  nullptr) > 0) {
        dev->flags_b |= win::kPassThrough;
    }
    m_ps->flags |= DKF_ROWPAD4 | DKF_ROWBGR | DKF_ROWBOTTOMUP | DKF_PRINTER;
    m_ps->device_handle = hdc;
    // Emptied first, so that a retry after a failed attempt does not add to the entries left from
    // it.
    win::clearDispatchLists(&m_ps->dev);
    // Without a window the extent is the printer's full HORZRES by VERTRES.
    win::deviceTables(m_ps, hdc, nullptr, colours, dev);
    // Must follow deviceTables: the value 255 selects the banded gradients there and is reset to 0
    // only afterwards.
    if (m_ps->gradient_method > 254) m_ps->gradient_method = 0;
    // If this fails `m_valid` is left as it was, so Initialize can be called again.
    if (_PSAssociate()) m_valid = DKOK;
    return m_valid == DKOK;
}
