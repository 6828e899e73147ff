#pragma once
// Themed control and dialog bars (the style's bar background, the toolbar brush for their
// children) and the themed picture control.
#include "platform/ui/control_bars.h"
#include "platform/ui/control_classes.h"
#include "skinkit/export.h"

namespace VtrTheming {

class SKINKIT_EXPORT CThemedDialogBar : public CDialogBar {
    DECLARE_DYNAMIC(CThemedDialogBar)
public:
    CThemedDialogBar() = default;
    ~CThemedDialogBar() override = default;

protected:
    // Only begins and ends painting: the background comes from WM_ERASEBKGND.
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    DECLARE_MESSAGE_MAP()
};

class SKINKIT_EXPORT CThemedControlBar : public CControlBar {
    DECLARE_DYNAMIC(CThemedControlBar)
public:
    CThemedControlBar() = default;
    ~CThemedControlBar() override = default;

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    DECLARE_MESSAGE_MAP()
};

class SKINKIT_EXPORT CThemedPictureCtl : public CStatic {
    DECLARE_DYNAMIC(CThemedPictureCtl)
public:
    CThemedPictureCtl() = default;
    ~CThemedPictureCtl() override = default;

    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
    COLORREF GetTransparentColor() const { return m_transparent; }
    void SetTransparentColor(COLORREF colour) { m_transparent = colour; }
    void SetStretchToFit(int stretch) { m_stretch = stretch; }
    // Set, and the control does not show its image at its real size (SS_REALSIZEIMAGE).
    BOOL GetStretchToFit() const;

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_transparent = 0xC0C0C0;
    int m_stretch = 1;
};

}  // namespace VtrTheming
