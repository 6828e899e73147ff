// BeginPaint and EndPaint.
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/user_drawing.h"
#include "platform/window/window.h"

// Brackets a window's painting: BeginPaint takes the update area, clips the DC from GetDC to it
// and reports both through the PAINTSTRUCT, and EndPaint gives that same DC back, so a successful
// BeginPaint needs its EndPaint.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (paint == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT area{};
    bool erase = false;
    if (!platform::window::takeUpdateArea(window, &area, &erase)) return nullptr;
    HDC dc = GetDC(window);
    if (dc == nullptr) return nullptr;
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = area;
    paint->fErase = FALSE;
    // Zero from WM_ERASEBKGND means the window left its background alone, so fErase asks the
    // caller to erase it.
    if (erase)
        paint->fErase = SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0
                            ? TRUE
                            : FALSE;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint == nullptr || paint->hdc == nullptr) return FALSE;
    ReleaseDC(window, paint->hdc);
    return TRUE;
}
