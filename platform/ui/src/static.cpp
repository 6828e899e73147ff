// Statics: labels, frames and pictures. They take no focus; with SS_NOTIFY a click tells the
// parent.
#include "classic_paint.h"
#include "control_state.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

namespace platform::ui {

namespace {

constexpr int kImageSlot = 0;  // the picture's handle, in the window's own bytes

void paint(HWND hwnd) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    RECT r = cycle.client();
    const HBRUSH brush = controlColours(hwnd, WM_CTLCOLORSTATIC, dc);
    const DWORD style = styleOf(hwnd);
    if ((style & SS_TYPEMASK) == SS_BITMAP) {
        const auto bitmap = reinterpret_cast<HBITMAP>(GetWindowLongPtrA(hwnd, kImageSlot));
        BITMAP info{};
        if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0) return;
        const HDC source = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(source, bitmap);
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
        return;
    }
    FillRect(dc, &r, brush);
    const DWORD align = style & SS_TYPEMASK;
    const UINT format = (align == SS_CENTER  ? DT_CENTER
                         : align == SS_RIGHT ? DT_RIGHT
                                             : DT_LEFT) |
                        DT_WORDBREAK | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
    drawLabel(dc, windowTextOf(hwnd), r, format, IsWindowEnabled(hwnd) != FALSE);
}

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_LBUTTONDOWN:
            if (styleOf(hwnd) & SS_NOTIFY) notifyParent(hwnd, STN_CLICKED);
            return 0;
        case STM_SETIMAGE: {
            // The picture is the caller's: the static only shows it.
            const LONG_PTR old = GetWindowLongPtrA(hwnd, kImageSlot);
            SetWindowLongPtrA(hwnd, kImageSlot, lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return wparam == IMAGE_BITMAP ? old : 0;
        }
        case STM_GETIMAGE:
            return wparam == IMAGE_BITMAP ? GetWindowLongPtrA(hwnd, kImageSlot) : 0;
        case WM_SETTEXT: {
            const LRESULT result = DefWindowProcA(hwnd, message, wparam, lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return result;
        }
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

void registerStaticClass() {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.cbWndExtra = sizeof(LONG_PTR);
    window_class.lpszClassName = "Static";
    RegisterClassA(&window_class);
}

}  // namespace platform::ui
