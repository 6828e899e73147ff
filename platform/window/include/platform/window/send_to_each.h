#pragma once
// One message sent to many windows at once, with one deadline for all: what a server that tells
// many listeners the same thing needs, so that listeners that do not answer cost it one time-out
// in all, not one each.
#include <span>
#include <vector>

#include "platform/base/errors.h"
#include "platform/window/export.h"
#include "platform/window/window.h"

namespace platform::window {

// What became of a message sent to one window: ERROR_SUCCESS and the procedure's result, or why
// it was not taken (ERROR_TIMEOUT; ERROR_INVALID_WINDOW_HANDLE when the window or its process has
// gone; ERROR_NOT_ENOUGH_MEMORY when no connection could be made, as when the process has no
// descriptor left; ...).
struct SendOutcome {
    DWORD error = ERROR_SUCCESS;
    LRESULT result = 0;
};

// Sends the message to each window, as SendMessageTimeoutA does to one, but to all at once: the
// call returns once each has answered or `timeout` ms have passed since it began, however many
// do not answer, with each window's outcome in the order given. It makes no thread: the windows
// of the calling thread are called one after the other while the others' messages are on their
// way, and those of other processes are reached over connections kept from one call to the next
// (256 at most). While it waits, the calling thread handles the messages sent to its own windows.
// With a `title`, a window whose title is another (as its own process sees it when the message
// comes) is not sent the message: ERROR_INVALID_WINDOW_HANDLE, as for one that has gone. No
// title is read from the windows' published facts for it.
PLATFORM_WINDOW_EXPORT std::vector<SendOutcome> sendToEach(std::span<const HWND> windows,
                                                           UINT message, WPARAM wparam,
                                                           LPARAM lparam, DWORD timeout,
                                                           const char* title = nullptr);

}  // namespace platform::window
