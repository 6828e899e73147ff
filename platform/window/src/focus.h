#pragma once
// Focus, capture and activation, for the other parts of the window module.
#include "window_table.h"

namespace platform::window {

// The window was hidden: the focus (when in it) and the activation (when it is the active
// window) leave it, with their messages.
void leaveHidden(const WindowRecord& record);
// The window goes: every reference to it is dropped without messages.
void forgetInputOf(const WindowRecord& record);
// The foreground window of the process, null when it has gone.
HWND foregroundWindow();

}  // namespace platform::window
