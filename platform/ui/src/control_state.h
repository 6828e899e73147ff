#pragma once
// State of the controls, kept per window from WM_NCCREATE to WM_NCDESTROY. A control's state is
// only touched on its window's thread, so it needs no lock once found.
#include <memory>
#include <string>

#include "platform/window/window.h"

namespace platform::ui {

struct ControlState {
    virtual ~ControlState() = default;
};

void attachState(HWND hwnd, std::unique_ptr<ControlState> state);
ControlState* findState(HWND hwnd);
void detachState(HWND hwnd);

template <typename T>
T* stateOf(HWND hwnd) {
    return dynamic_cast<T*>(findState(hwnd));
}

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
