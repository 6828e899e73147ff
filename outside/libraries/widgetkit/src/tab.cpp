// The themed tab control: its background is erased with the brush its sheet answers for the
// dialog background, so the tab strip sits on the sheet's themed colour.
#include <cstring>
#include <map>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/ui/tab_control.h"
#include "platform/window/window.h"
#include "pressroom/widgetkit.h"

namespace {

std::mutex g_mutex;
// The procedure each themed tab had before, kept until the tab's WM_NCDESTROY.
std::map<HWND, WNDPROC> g_previous;

// The lock is released before the caller runs the procedure, which may send messages that come
// back here; the mutex is not recursive.
WNDPROC previousOf(HWND window) {
    const std::lock_guard lock(g_mutex);
    const auto found = g_previous.find(window);
    return found != g_previous.end() ? found->second : nullptr;
}

LRESULT themedTabProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Looked up before WM_NCDESTROY erases the entry, so that the previous procedure still gets
    // that last message.
    const WNDPROC previous = previousOf(window);
    if (message == WM_ERASEBKGND) {
        const auto dc = reinterpret_cast<HDC>(wparam);
        const HWND sheet = GetParent(window);
        const auto brush = reinterpret_cast<HBRUSH>(
            SendMessageA(sheet, WM_CTLCOLORDLG, wparam, reinterpret_cast<LPARAM>(sheet)));
        // Without a brush from the sheet, the previous procedure erases the background as before.
        if (brush != nullptr) {
            RECT client{};
            GetClientRect(window, &client);
            FillRect(dc, &client, brush);
            return 1;
        }
    }
    if (message == WM_NCDESTROY) {
        const std::lock_guard lock(g_mutex);
        g_previous.erase(window);
    }
    return previous != nullptr ? previous(window, message, wparam, lparam)
                               : DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

BOOL SubclassThemedTabCtrl(HWND tab) {
    char class_name[32] = {};
    if (tab == nullptr || GetClassNameA(tab, class_name, sizeof(class_name)) == 0 ||
        std::strcmp(class_name, WC_TABCONTROLA) != 0)
        return FALSE;
    const std::lock_guard lock(g_mutex);
    // A second pass would store themedTabProcedure as its own predecessor, and each message passed
    // on would then recurse without end.
    if (g_previous.contains(tab)) return TRUE;
    g_previous[tab] = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(tab, GWLP_WNDPROC));
    SetWindowLongPtrA(tab, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(themedTabProcedure));
    return TRUE;
}
