// The themed bars and picture control.
#include "skinkit/themed_bars.h"

#include "library_state.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "skinkit/dialog_utility.h"

namespace VtrTheming {

namespace {

// The bars' colour answer: their children sit on the toolbar brush; statics draw transparently.
bool barColours(CDC* dc, UINT type, HBRUSH& brush) {
    // Edit fields, list boxes and other types answer false with `brush` untouched, which sends the
    // caller to its base class.
    if (type != CTLCOLOR_BTN && type != CTLCOLOR_DLG && type != CTLCOLOR_STATIC) return false;
    if (type == CTLCOLOR_STATIC) SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
    // May be null without a style; the type still counts as answered, so the base class is not
    // asked.
    brush = CThemedDialogUtility::GetToolbarBrush();
    return true;
}

// The bars' background: the style's bar part over the client area; claimed erased either way.
BOOL eraseBarBackground(CWnd& bar, CDC* dc) {
    if (IVisualStyle* style = detail::currentStyle(); style != nullptr && dc != nullptr) {
        RECT client{};
        bar.GetClientRect(&client);
        style->DrawVisualBackground(dc->GetSafeHdc(), kClassCommon, kPartBarBackground,
                                    kStateNormal, &client, nullptr);
    }
    // TRUE keeps the default erase from running, which would paint the class brush over the
    // style's background.
    return TRUE;
}

}  // namespace

IMPLEMENT_DYNAMIC(CThemedDialogBar, CDialogBar)
BEGIN_MESSAGE_MAP(CThemedDialogBar, CDialogBar)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

void CThemedDialogBar::OnPaint() { const CPaintDC dc(this); }

// Reached through OnPaint as well: the CPaintDC made there begins painting, which sends
// WM_ERASEBKGND when the update region is marked for erasing.
BOOL CThemedDialogBar::OnEraseBkgnd(CDC* dc) { return eraseBarBackground(*this, dc); }

HBRUSH CThemedDialogBar::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
    HBRUSH brush = nullptr;
    return barColours(dc, type, brush) ? brush : CDialogBar::OnCtlColor(dc, control, type);
}

IMPLEMENT_DYNAMIC(CThemedControlBar, CControlBar)
BEGIN_MESSAGE_MAP(CThemedControlBar, CControlBar)
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BOOL CThemedControlBar::OnEraseBkgnd(CDC* dc) { return eraseBarBackground(*this, dc); }

HBRUSH CThemedControlBar::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
    HBRUSH brush = nullptr;
    return barColours(dc, type, brush) ? brush : CControlBar::OnCtlColor(dc, control, type);
}

IMPLEMENT_DYNAMIC(CThemedPictureCtl, CStatic)
BEGIN_MESSAGE_MAP(CThemedPictureCtl, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

HBITMAP CThemedPictureCtl::SetBitmap(HBITMAP bitmap) {
    // The answer is the bitmap the control held before, or null when it held none.
    return reinterpret_cast<HBITMAP>(
        SendMessageA(m_hWnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP CThemedPictureCtl::GetBitmap() const {
    return reinterpret_cast<HBITMAP>(SendMessageA(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

// SS_REALSIZEIMAGE wins over m_stretch: with that style set the picture keeps its own size.
BOOL CThemedPictureCtl::GetStretchToFit() const {
    return m_stretch != 0 && (GetStyle() & SS_REALSIZEIMAGE) == 0;
}

void CThemedPictureCtl::OnPaint() {
    const HBITMAP bitmap = GetBitmap();
    // Decided before a CPaintDC exists: the base class opens its own, and one made here first
    // would already have validated the region and left it nothing to paint.
    if (bitmap == nullptr || (GetStyle() & 0xE) == 0) {
        CStatic::OnPaint();
        return;
    }
    CPaintDC dc(this);
    IVisualStyle* style = detail::currentStyle();
    if (style == nullptr) return;
    RECT client{};
    GetClientRect(&client);
    RECT destination = client;
    // Unstretched, a 32x32 bitmap in a 100x50 control goes to (0, 0, 32, 32), and the rest shows
    // the parent's brush.
    if (!GetStretchToFit()) {
        BITMAP info{};
        GetObjectA(bitmap, sizeof(info), &info);
        destination = RECT{0, 0, info.bmWidth, info.bmHeight};
    }
    const HWND parent = ::GetParent(m_hWnd);
    // Asks the parent as a plain static control would. The parent prepares this same DC, so on a
    // themed tab page the brush origin is already shifted to this control when FillRect runs. The
    // fill has to come before the bitmap, whose transparent pixels let it show.
    const auto brush = reinterpret_cast<HBRUSH>(
        SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                     reinterpret_cast<LPARAM>(m_hWnd)));
    if (brush != nullptr) FillRect(dc.GetSafeHdc(), &client, brush);
    style->DrawVisualBitmap(dc.GetSafeHdc(), kClassPicture, kPartPicture,
                            IsWindowEnabled() ? kStateEnabled : kStateDisabled, &destination,
                            bitmap, m_transparent, nullptr);
}

}  // namespace VtrTheming
