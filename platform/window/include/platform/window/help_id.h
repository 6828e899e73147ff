#pragma once
// Context-help ids of windows, as dialog templates give them to their controls.
#include "platform/window/export.h"
#include "platform/window/window.h"

// FALSE for a window that does not exist. An id of 0 removes the window's id.
PLATFORM_WINDOW_EXPORT BOOL SetWindowContextHelpId(HWND window, DWORD id);
// 0 when the window has none.
PLATFORM_WINDOW_EXPORT DWORD GetWindowContextHelpId(HWND window);
