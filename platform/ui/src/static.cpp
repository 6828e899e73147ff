// Statics: labels, frames and pictures. They take no focus; with SS_NOTIFY a click tells the
// parent.
#include "control_state.h"
#include "platform/ui/controls.h"

namespace platform::ui {

namespace {

constexpr int kImageSlot = 0;  // the picture's handle, in the window's own bytes

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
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
