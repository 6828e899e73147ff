// The themed brushes and the colour handlers.
#include "skinkit/dialog_utility.h"

#include "library_state.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/scoped.h"
#include "platform/window/system_metrics.h"
#include "platform/window/window.h"

using platform::gdi::SelectionScope;
using platform::gdi::UniqueDc;

namespace VtrTheming {

namespace detail {

// The state is built on the first call, so it is ready for whichever caller comes first. Its
// handles are plain values with no destructor to free them; UpdateSkinKit and ShutdownSkinKit do
// that.
LibraryState& libraryState() {
    static LibraryState state;
    return state;
}

// Asked afresh each time, so a style change is seen at the next call, while brushes already cached
// keep the old look until UpdateSkinKit.
IVisualStyle* currentStyle() {
    IVisualStyleManager* manager = GetVisualStyleManager();
    return manager != nullptr ? manager->GetCurrentVisualStyle() : nullptr;
}

}  // namespace detail

namespace {

// A solid brush of the style's colour for the part, or null (asked for again next time).
HBRUSH styleBrush(HBRUSH& cached, int part) {
    if (cached != nullptr) return cached;
    IVisualStyle* style = detail::currentStyle();
    COLORREF colour = 0;
    // A failed colour request must not reach CreateSolidBrush: `colour` would still be 0 and a
    // black brush would stay cached.
    if (style != nullptr && style->GetVisualColor(kClassCommon, part, kStateNormal, &colour) >= 0)
        cached = CreateSolidBrush(colour);
    return cached;
}

// Text colour and mode are set on the DC even when `brush` is null, so the control's text shows no
// box of its own behind it.
HBRUSH transparentText(HDC dc, int colour_index, HBRUSH brush) {
    SetTextColor(dc, GetSysColor(colour_index));
    SetBkMode(dc, TRANSPARENT);
    return brush;
}

}  // namespace

HBRUSH CThemedDialogUtility::GetDialogBrush() {
    return styleBrush(detail::libraryState().dialog_brush, kPartDialogBackground);
}

HBRUSH CThemedDialogUtility::GetToolbarBrush() {
    return styleBrush(detail::libraryState().toolbar_brush, kPartBarBackground);
}

// One strip is cached for the whole process, keyed by client height only, since its 10 pixel width
// repeats sideways. After a page 300 high, one 400 high deletes the 10x300 strip and builds
// 10x400. The cache owns the brush: callers must not delete it or keep it past a call for another
// height.
HBRUSH CThemedDialogUtility::GetTabBodyDialogBrush(HWND window) {
    detail::LibraryState& state = detail::libraryState();
    RECT client{};
    GetClientRect(window, &client);
    const int height = client.bottom - client.top;
    if (state.tab_body_bitmap != nullptr && state.tab_body_height != height) {
        DeleteObject(state.tab_body_brush);
        DeleteObject(state.tab_body_bitmap);
        state.tab_body_brush = nullptr;
        state.tab_body_bitmap = nullptr;
    }
    if (state.tab_body_brush != nullptr) return state.tab_body_brush;
    // Without a style there is nothing to draw the pattern with: no brush, the window's own
    // background shows.
    IVisualStyle* style = detail::currentStyle();
    if (style == nullptr) return nullptr;
    const HDC screen = GetDC(nullptr);
    // Made compatible with the screen because a new memory DC holds a monochrome bitmap, and one
    // compatible with that would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, height);
    {
        // The block ends both locals, the selection before its DC, ahead of the brush made from
        // the bitmap.
        const UniqueDc memory(CreateCompatibleDC(screen));
        const SelectionScope selection(memory.get(), bitmap);
        if (selection.selected()) {
            const RECT area{0, 0, 10, height};
            style->DrawVisualBackground(memory.get(), kClassTab, kPartTabBody, 1, &area, nullptr);
        }
    }
    ReleaseDC(nullptr, screen);
    if (bitmap == nullptr) return nullptr;
    // The bitmap is kept only with its brush: one left without a brush would be replaced, and
    // lost, by the next call's.
    const HBRUSH brush = CreatePatternBrush(bitmap);
    if (brush == nullptr) {
        DeleteObject(bitmap);
        return nullptr;
    }
    state.tab_body_bitmap = bitmap;
    state.tab_body_height = height;
    state.tab_body_brush = brush;
    return brush;
}

HBRUSH CThemedDialogUtility::OnTabPageCtlColor(HDC dc, HWND page, HWND control) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    int top = 0;
    if (control != nullptr) {
        RECT bounds{};
        GetWindowRect(control, &bounds);
        POINT corner{bounds.left, bounds.top};
        ScreenToClient(page, &corner);
        top = corner.y;
    }
    // Lines the pattern up with the page: for a control 40 pixels below the page's top the origin
    // is -40, so the control's row 0 shows pattern row 40.
    SetBrushOrgEx(dc, 0, -top, nullptr);
    return GetTabBodyDialogBrush(page);
}

HBRUSH CThemedDialogUtility::OnDlgCtlColorDlg(HDC dc, HWND, HWND) {
    return transparentText(dc, COLOR_WINDOWTEXT, GetDialogBrush());
}

HBRUSH CThemedDialogUtility::OnDlgCtlColorStatic(HDC dc, HWND dialog, HWND control) {
    return OnDlgCtlColorDlg(dc, dialog, control);
}

HBRUSH CThemedDialogUtility::OnDlgCtlColorBtn(HDC dc, HWND, HWND) {
    return transparentText(dc, COLOR_BTNTEXT, GetDialogBrush());
}

}  // namespace VtrTheming

HBRUSH VtrTheming_OnDlgCtlColorDlg(HDC dc, HWND dialog, HWND control) {
    return VtrTheming::CThemedDialogUtility::OnDlgCtlColorDlg(dc, dialog, control);
}

// Goes straight to the dialog handler, which is where OnDlgCtlColorStatic ends up too.
HBRUSH VtrTheming_OnDlgCtlColorStatic(HDC dc, HWND dialog, HWND control) {
    return VtrTheming::CThemedDialogUtility::OnDlgCtlColorDlg(dc, dialog, control);
}

HBRUSH VtrTheming_OnDlgCtlColorBtn(HDC dc, HWND dialog, HWND control) {
    return VtrTheming::CThemedDialogUtility::OnDlgCtlColorBtn(dc, dialog, control);
}
