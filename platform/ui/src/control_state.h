#pragma once
// State of the controls, kept per window from WM_NCCREATE to WM_NCDESTROY. A control's state is
// only touched on its window's thread, so it needs no lock once found.
#include <memory>
#include <string>

#include "platform/base/handles.h"
#include "platform/ui/controls.h"
#include "platform/window/window.h"

namespace platform::ui {

struct ControlState {
    virtual ~ControlState() = default;
    // The font WM_SETFONT gave, not owned (its sender keeps it while the control lives); null
    // for the stock GUI font.
    HFONT font = nullptr;
};

void attachState(HWND hwnd, std::unique_ptr<ControlState> state);
ControlState* findState(HWND hwnd);
void detachState(HWND hwnd);

template <typename T>
T* stateOf(HWND hwnd) {
    return dynamic_cast<T*>(findState(hwnd));
}

// WM_SETFONT (kept; the control is redrawn when asked) and WM_GETFONT of a control.
inline bool isFontMessage(UINT message) { return message == WM_SETFONT || message == WM_GETFONT; }
LRESULT fontMessage(HWND hwnd, ControlState& state, UINT message, WPARAM wparam, LPARAM lparam);
// The font a control draws and measures its text with: the one WM_SETFONT gave, else the stock
// GUI font.
HGDIOBJ controlFont(HWND hwnd);
// How wide `text` (UTF-8) is in the control's font, in pixels.
int textWidth(HWND hwnd, const std::string& text);

// Sends WM_COMMAND with the control's id and `code` to its parent.
void notifyParent(HWND control, WORD code);

DWORD styleOf(HWND hwnd);

// Registers a control class of this module.
void registerControlClass(const char* name, WNDPROC procedure, UINT style = 0, int extra = 0);

// Registration of each control class (one file each).
void registerButtonClass();
void registerStaticClass();
void registerEditClass();
void registerComboBoxClass();
void registerSliderClass();
void registerProgressClass();
void registerTreeViewClass();
void registerListViewClass();
void registerToolbarClass();
void registerStatusBarClass();
void registerTooltipClass();
void registerTabControlClass();
void registerListBoxClass();

}  // namespace platform::ui
