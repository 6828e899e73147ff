#pragma once
#include "queue.h"

namespace platform::window {

// Calls the window's procedure on the calling thread; ERROR_INVALID_WINDOW_HANDLE in `error`
// when there is no such window.
LRESULT callProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD* error);

// Runs every message waiting to be sent to the calling thread's windows; whether there was one.
bool handleSentMessages(ThreadQueue& queue);

}  // namespace platform::window
