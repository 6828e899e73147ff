#pragma once
// Windows of other processes: one Unix SEQPACKET socket per top-level window, named by its id
// in the runtime folder. This process's sockets are served by one I/O thread, which hands posted
// and sent messages to the window's thread. (What a window is called, others read from what it
// published: published.h.)
#include <filesystem>

#include "platform/base/expected.h"
#include "platform/window/window.h"
#include "wire.h"

namespace platform::window {

// Opens and closes the socket of a window of this process.
DWORD openToOtherProcesses(HWND hwnd);
void closeToOtherProcesses(HWND hwnd);

// Whether a message may travel between processes (its parameters are plain values, or it is
// WM_COPYDATA, whose block is copied).
bool crossesProcesses(UINT message);

DWORD postRemote(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Waits at most `timeout` ms (handling messages sent to the calling thread meanwhile).
DWORD sendRemote(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD timeout,
                 LRESULT* result);

// The socket path of a window id: kSocketPrefix and the id in 8 hexadecimal digits.
inline constexpr char kSocketPrefix[] = "wnd.";
Expected<std::filesystem::path, DWORD> socketPath(std::uint32_t id);

}  // namespace platform::window
