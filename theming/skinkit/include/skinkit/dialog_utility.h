#pragma once
// The colour service of themed dialogs: brushes made from the current visual style, cached
// process-wide until UpdateSkinKit, and the WM_CTLCOLOR handlers built on them. Without a theme
// manager or a current style the brushes are null and the handlers still set the text colour and
// the transparent mode, so the window class's own background shows. Unlocked: the handlers run on
// the user-interface thread that owns the windows.
#include "platform/gdi/types.h"
#include "platform/window/menu.h"
#include "skinkit/export.h"

namespace VtrTheming {

class SKINKIT_EXPORT CThemedDialogUtility {
public:
    CThemedDialogUtility() = delete;

    static HBRUSH GetDialogBrush();
    static HBRUSH GetToolbarBrush();
    // A 10-pixel-wide pattern of the tab body, as high as the window's client area; one brush is
    // shared by all windows, and a window of another height replaces it.
    static HBRUSH GetTabBodyDialogBrush(HWND window);
    // Lines the tab body pattern up with the control (brush origin at the control's top).
    static HBRUSH OnTabPageCtlColor(HDC dc, HWND page, HWND control);
    static HBRUSH OnDlgCtlColorDlg(HDC dc, HWND dialog, HWND control);
    static HBRUSH OnDlgCtlColorStatic(HDC dc, HWND dialog, HWND control);
    static HBRUSH OnDlgCtlColorBtn(HDC dc, HWND dialog, HWND control);
};

// Does nothing: the brushes are made on first use.
SKINKIT_EXPORT void InitializeSkinKit();
// Discards the brushes and the tab body bitmap so that the next use makes them from the style
// current then; answers the deletion of the toolbar brush (0 when there was none).
SKINKIT_EXPORT int UpdateSkinKit();
// As UpdateSkinKit, then deletes the menu brush; answers that deletion (0 when there was none).
SKINKIT_EXPORT int ShutdownSkinKit();
// Gives the menu a solid background of the colour (the brush is made and kept even for a null
// menu); answers SetMenuInfo's result, 0 for a null menu or when the menu cannot be read.
SKINKIT_EXPORT int SetMenuBackgroundColor(HMENU menu, COLORREF colour);
// Shrinks the larger of the two rectangles to the smaller one's extent per axis: horizontally by
// align & 3 (1 keeps its right edge, 2 its left, 3 centres), vertically by align & 0xC (4 keeps
// the bottom, 8 the top, 12 centres). Equal extents count b as the larger.
SKINKIT_EXPORT void AdjustBitmapRect(RECT* a, RECT* b, unsigned align);

}  // namespace VtrTheming

// Flat forms of the colour handlers, for callers outside the class library.
extern "C" {
SKINKIT_EXPORT HBRUSH VtrTheming_OnDlgCtlColorDlg(HDC dc, HWND dialog, HWND control);
SKINKIT_EXPORT HBRUSH VtrTheming_OnDlgCtlColorStatic(HDC dc, HWND dialog, HWND control);
SKINKIT_EXPORT HBRUSH VtrTheming_OnDlgCtlColorBtn(HDC dc, HWND dialog, HWND control);
}
