// CDKWINMETAFILE: a device that records into a metafile DC. Everything is drawn with GDI shapes
// and PatBlt in the current record's brush; resolution and extent are the screen's.
#include "core/dispatch.h"
#include "core/object.h"
#include "drawkit/windows.h"
#include "windows/windev.h"

namespace drawkit::win {
namespace {

// Each PatBlt paints with the current record's brush, selected around it: the library's own
// software paths (glyphs, clipped fills) call the spans directly, and the caller's brush stays
// in the HDC between calls.
int patBlt(DKPS* ps, DKLONG x, DKLONG y, DKLONG width, DKLONG height) {
    const SpanObjects objects(ps);
    return gdiResult(PatBlt(objects.hdc(), x, y, width, height, PATCOPY));
}

int patBltSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) {
    return patBlt(ps, x1, y, x2 - x1 + 1, 1);
}

int patBltVSpan(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x) {
    return patBlt(ps, x, y1, 1, y2 - y1 + 1);
}

int patBltRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    return patBlt(ps, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

void metafileTables(DKPS* ps, DKWINDEV* dev) {
    patternDibCreate(dev);
    ps->flags |= DKF_DEVSTRETCH;
    ps->colour_count = 0;
    ps->depth_class = DKPAL_TRUE;
    ps->colour_kind = DKCOLOURMODE_TRUE;
    ps->pixel_format = DKBMF_RGB24;
    ps->dither_brushes = 0;
    // Without a screen the metafile is laid out for a VGA display.
    DKLONG max_x = 639, max_y = 479;
    ps->dpi_x = ps->dpi_y = 96;
    if (HDC screen = GetDC(nullptr)) {
        ps->dpi_x = static_cast<std::uint16_t>(GetDeviceCaps(screen, LOGPIXELSX));
        ps->dpi_y = static_cast<std::uint16_t>(GetDeviceCaps(screen, LOGPIXELSY));
        max_x = GetDeviceCaps(screen, HORZRES) - 1;
        max_y = GetDeviceCaps(screen, VERTRES) - 1;
        ReleaseDC(nullptr, screen);
    }
    ps->min = {0, 0};
    ps->max = {max_x, max_y};
    DKDEVFUNCS& f = ps->dev;
    f.solid_span = patBltSpan;
    dispatchRegister(f.spans, DKSPANPROC{patBltSpan}, 0x1E0F);
    dispatchRegister(f.vspans, DKSPANPROC{patBltVSpan}, 0x1C00);
    dispatchRegister(f.rects, DKRECTPROC{patBltRect}, 0x1C0E);
    dispatchRegister(f.rects, DKRECTPROC{bandedGradientRect}, 0x4E);
    dispatchRegister(f.rects, DKRECTPROC{textureStretchRect}, 0x2211);
    dispatchRegister(f.polygons, DKREGIONPROC{firstPolygon}, 0x1C8E);
    dispatchRegister(f.polygons, DKREGIONPROC{polyPolygon}, 0x1D8E);
    dispatchRegister(f.polygons, DKREGIONPROC{bandedGradientPolygon}, 0x1CE);
    dispatchRegister(f.lines, DKRECTPROC{gdiLine}, 0);
    dispatchRegister(f.lines, DKRECTPROC{softwareLineWithSpans}, 0x9C00);
    dispatchRegister(f.polylines, DKPOLYLINEPROC{gdiPolyline}, 0);
    dispatchRegister(f.regions, DKREGIONPROC{regionEntry}, 0x18E);
    if (dev->flags_b & kMetafileFlag) dispatchRegister(f.curves, DKCURVEPROC{curveEntry}, 0x18E);
    dispatchRegister(f.device_rects, DKDEVRECTPROC{rectangleEntry}, 0xE);
    dispatchRegister(f.round_rects, DKRNDRECTPROC{roundRectEntry}, 0xE);
}

}  // namespace
}  // namespace drawkit::win

using drawkit::Guard;
namespace win = drawkit::win;

CDKWINMETAFILE::CDKWINMETAFILE() : CDKWINMETAFILE(0) {}

CDKWINMETAFILE::CDKWINMETAFILE(int dual) : CDKWINBASE(dual) {}

unsigned char CDKWINMETAFILE::QueryType() {
    Guard guard(m_lock);
    if (m_valid != DKOK || !win::devOf(m_ps)) return 52;
    return (win::devOf(m_ps)->flags_b & win::kMetafileFlag) ? 53 : 52;
}

int CDKWINMETAFILE::Initialize(HDC hdc, int flag) {
    Guard guard(m_lock);
    win::DKWINDEV* dev = m_ps ? win::devOf(m_ps) : nullptr;
    if (m_valid == DKOK || !dev || !hdc) return m_valid == DKOK;
    SetROP2(hdc, R2_COPYPEN);
    SetPolyFillMode(hdc, ALTERNATE);
    dev->rop2 = R2_COPYPEN;
    dev->fill_mode = ALTERNATE;
    dev->palette_mode = 0;
    dev->kind = win::kMetafile;
    dev->bits_per_pixel = 24;
    if (flag) dev->flags_b |= win::kMetafileFlag;
    m_ps->flags |= DKF_ROWPAD4 | DKF_ROWBGR | DKF_ROWBOTTOMUP;
    m_ps->device_handle = hdc;
    m_ps->gradient_method = 0;
    m_ps->gradient_max_bands = 64;
    win::clearDispatchLists(&m_ps->dev);
    win::metafileTables(m_ps, dev);
    if (_PSAssociate()) m_valid = DKOK;
    return m_valid == DKOK;
}
