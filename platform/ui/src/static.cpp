// Statics: labels, frames and pictures. They take no focus; with SS_NOTIFY a click tells the
// parent.
#include "classic_paint.h"
#include "control_state.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/icons.h"
#include "platform/ui/wnd.h"

namespace platform::ui {

namespace {

// The picture's handle and its kind (IMAGE_BITMAP or IMAGE_ICON), in the window's own bytes.
constexpr int kImageSlot = 0;
constexpr int kImageTypeSlot = sizeof(LONG_PTR);

HANDLE pictureOf(HWND hwnd, WPARAM type) {
    if (static_cast<WPARAM>(GetWindowLongPtrA(hwnd, kImageTypeSlot)) != type) return nullptr;
    return reinterpret_cast<HANDLE>(GetWindowLongPtrA(hwnd, kImageSlot));
}

// Keeps the picture and answers the one of that kind it replaces.
LRESULT setPicture(HWND hwnd, WPARAM type, LPARAM picture) {
    if (type != IMAGE_BITMAP && type != IMAGE_ICON) return 0;
    const HANDLE old = pictureOf(hwnd, type);
    SetWindowLongPtrA(hwnd, kImageSlot, picture);
    SetWindowLongPtrA(hwnd, kImageTypeSlot, static_cast<LONG_PTR>(type));
    InvalidateRect(hwnd, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
}

void paint(HWND hwnd) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    RECT r = cycle.client();
    const HBRUSH brush = controlColours(hwnd, WM_CTLCOLORSTATIC, dc);
    const DWORD style = styleOf(hwnd);
    if ((style & SS_TYPEMASK) == SS_ICON) {
        // The icon at its own size in the corner, over the parent's background.
        FillRect(dc, &r, brush);
        if (const auto icon = static_cast<HICON>(pictureOf(hwnd, IMAGE_ICON)))
            DrawIconEx(dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    if ((style & SS_TYPEMASK) == SS_BITMAP) {
        const auto bitmap = static_cast<HBITMAP>(pictureOf(hwnd, IMAGE_BITMAP));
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
    // A static keeps nothing but its font; its picture lives in the window's extra words.
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<ControlState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    if (isFontMessage(message)) {
        ControlState* state = findState(hwnd);
        return state != nullptr ? fontMessage(hwnd, *state, message, wparam, lparam) : 0;
    }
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
        // The picture is the caller's: the static only shows it.
        case STM_SETIMAGE:
            return setPicture(hwnd, wparam, lparam);
        case STM_SETICON:
            return setPicture(hwnd, IMAGE_ICON, static_cast<LPARAM>(wparam));
        case STM_GETIMAGE:
            return reinterpret_cast<LRESULT>(pictureOf(hwnd, wparam));
        case STM_GETICON:
            return reinterpret_cast<LRESULT>(pictureOf(hwnd, IMAGE_ICON));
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
    window_class.cbWndExtra = 2 * sizeof(LONG_PTR);
    window_class.lpszClassName = "Static";
    RegisterClassA(&window_class);
}

}  // namespace platform::ui
