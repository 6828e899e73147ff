// Control state storage, the controls' common helpers and class registration.
#include "control_state.h"

#include <map>
#include <mutex>

#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/controls.h"

namespace platform::ui {

namespace {

// Keeps one owned ControlState per window in a process-wide map and gives the controls their
// shared font, measuring, notification and registration helpers. attachState hands a state over,
// findState lends a raw pointer to it and detachState destroys it. The mutex guards the map, not
// the states in it. InitCommonControlsEx leads to ensureControlClasses, which registers the
// control classes once.
struct States {
    std::mutex lock;
    std::map<std::uintptr_t, std::unique_ptr<ControlState>> by_window;
};

States& states() {
    // Never deleted, so a window destroyed while static objects are being torn down still finds a
    // live map and mutex.
    static auto* const instance = new States;
    return *instance;
}

std::uintptr_t keyOf(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

}  // namespace

void attachState(HWND hwnd, std::unique_ptr<ControlState> state) {
    auto& s = states();
    std::lock_guard guard(s.lock);
    s.by_window[keyOf(hwnd)] = std::move(state);
}

// The pointer is valid until detachState, or another attachState for the same window, destroys the
// state.
ControlState* findState(HWND hwnd) {
    auto& s = states();
    std::lock_guard guard(s.lock);
    const auto found = s.by_window.find(keyOf(hwnd));
    return found == s.by_window.end() ? nullptr : found->second.get();
}

void detachState(HWND hwnd) {
    // Declared before the guard so that it is destroyed after the lock is released; the state's
    // destructor can then call findState without deadlocking on the mutex.
    std::unique_ptr<ControlState> gone;
    auto& s = states();
    std::lock_guard guard(s.lock);
    const auto found = s.by_window.find(keyOf(hwnd));
    if (found == s.by_window.end()) return;
    gone = std::move(found->second);
    s.by_window.erase(found);
}

// Treats whatever is not WM_GETFONT as WM_SETFONT, so check with isFontMessage first.
LRESULT fontMessage(HWND hwnd, ControlState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_GETFONT) return reinterpret_cast<LRESULT>(state.font);
    state.font = reinterpret_cast<HFONT>(wparam);
    if (LOWORD(static_cast<DWORD>(lparam)) != 0) InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

HGDIOBJ controlFont(HWND hwnd) {
    const ControlState* state = findState(hwnd);
    if (state != nullptr && state->font != nullptr) return state->font;
    return GetStockObject(DEFAULT_GUI_FONT);
}

int textWidth(HWND hwnd, const std::string& text) {
    const std::u16string units = utf8ToUtf16(text);
    SIZE extent{0, 0};
    const HDC dc = GetDC(hwnd);
    // A fresh DC has the system font selected, so measuring needs the control's own; the old font
    // goes back before the DC is released.
    const HGDIOBJ old = SelectObject(dc, controlFont(hwnd));
    GetTextExtentPoint32W(dc, units.data(), static_cast<int>(units.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return extent.cx;
}

void notifyParent(HWND control, WORD code) {
    const HWND parent = GetParent(control);
    if (parent == nullptr) return;
    const WORD id = static_cast<WORD>(GetDlgCtrlID(control));
    // The id is the low word and the code the high word: id 5 with code 1 gives 0x00010005. The
    // parent's handler has finished when this returns.
    SendMessageA(parent, WM_COMMAND, MAKELONG(id, code), reinterpret_cast<LPARAM>(control));
}

DWORD styleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_STYLE)); }

void registerControlClass(const char* name, WNDPROC procedure, UINT style, int extra) {
    WNDCLASSA window_class{};
    window_class.style = style;
    window_class.lpfnWndProc = procedure;
    window_class.cbWndExtra = extra;
    window_class.lpszClassName = name;
    RegisterClassA(&window_class);
}

void ensureControlClasses() {
    static std::once_flag once;
    // Threads arriving during the first call wait here until the classes are registered.
    std::call_once(once, [] {
        registerButtonClass();
        registerStaticClass();
        registerEditClass();
        registerComboBoxClass();
        registerSliderClass();
        registerProgressClass();
        registerTreeViewClass();
        registerListViewClass();
        registerToolbarClass();
        registerStatusBarClass();
        registerTooltipClass();
        registerTabControlClass();
        registerListBoxClass();
    });
}

}  // namespace platform::ui

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
    platform::ui::ensureControlClasses();
    return TRUE;
}
