// CDKWINDISPLAY: a device that draws into a display DC.
#include "core/object.h"
#include "drawkit/windows.h"
#include "windows/windev.h"

namespace drawkit::win {
namespace {

// Initialize installs this as the device's clip_extent query. Only RGN_ERROR counts as a failure:
// an empty clip still returns 0, with an empty box.
int clipBox(DKPS* ps, tagWDKRECT* out) {
    HDC hdc = hdcOf(ps);
    if (!hdc || !out) return DKERR_DEVICE;
    RECT box{};
    if (GetClipBox(hdc, &box) == RGN_ERROR) return DKERR_DEVICE;
    *out = {box.left, box.top, box.right, box.bottom};
    return 0;
}

}  // namespace
}  // namespace drawkit::win

using drawkit::Guard;
namespace win = drawkit::win;

CDKWINDISPLAY::CDKWINDISPLAY() : CDKWINDISPLAY(0) {}

CDKWINDISPLAY::CDKWINDISPLAY(int dual) : CDKWINBASE(dual) {}

unsigned char CDKWINDISPLAY::QueryType() {
    Guard guard(m_lock);
    // A display that is not initialised yet answers 50, the same as one set up without the display
    // flag.
    if (m_valid != DKOK || !win::devOf(m_ps)) return 50;
    return (win::devOf(m_ps)->flags_b & win::kDisplayFlag) ? 51 : 50;
}

int CDKWINDISPLAY::Initialize(HDC hdc, HWND window, int palette, int flag) {
    Guard guard(m_lock);
    win::DKWINDEV* dev = m_ps ? win::devOf(m_ps) : nullptr;
    // A second call on a valid display changes nothing and returns 1; a missing device record or
    // DC returns 0.
    if (m_valid == DKOK || !dev || !hdc) return m_valid == DKOK;
    if (!dev->memory_dc) dev->memory_dc = CreateCompatibleDC(hdc);
    if (!dev->memory_dc) return 0;
    SetROP2(hdc, R2_COPYPEN);
    SetPolyFillMode(hdc, ALTERNATE);
    dev->rop2 = R2_COPYPEN;
    dev->fill_mode = ALTERNATE;
    // Planes times bits per pixel: 1 plane of 4 bits gives 16 colours and no palette mode even
    // when one is asked for, since that needs exactly 256. At 32 bits colours stays 256 and
    // palette mode stays off.
    int depth = GetDeviceCaps(hdc, PLANES) * GetDeviceCaps(hdc, BITSPIXEL);
    int colours = 256;
    bool palette_mode = false;
    if (depth < 1) {
        depth = 8;
    } else if (depth <= 8) {
        colours = 1 << depth;
        palette_mode = palette && colours == 256;
    }
    dev->palette_mode = palette_mode ? 1 : 0;
    dev->kind = win::kDisplay;
    dev->bits_per_pixel = static_cast<std::uint8_t>(depth);
    if (flag) dev->flags_b |= win::kDisplayFlag;
    m_ps->flags |= DKF_DISPLAY | DKF_ROWPAD4 | DKF_ROWBGR | DKF_ROWBOTTOMUP;
    m_ps->device_handle = hdc;
    m_ps->dev.clip_extent = win::clipBox;
    if (m_ps->gradient_method == 0) m_ps->gradient_method = palette_mode ? 1 : 2;
    win::clearDispatchLists(&m_ps->dev);
    win::deviceTables(m_ps, hdc, window, colours, dev);
    if (m_ps->gradient_method > 254) m_ps->gradient_method = 0;
    // Validity is granted last, so after a failed association Initialize can be called again and
    // reuses the memory DC made above.
    if (_PSAssociate()) m_valid = DKOK;
    return m_valid == DKOK;
}
