#pragma once
// The clipboard of the process: formats with their bytes. As on Windows, a window opens it,
// empties it to become its owner, sets its formats and closes it; one window at a time. The
// movable memory block a format holds there is a byte string here.
#include <optional>
#include <string>

#include "platform/window/export.h"
#include "platform/window/window.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_UNICODETEXT = 13;

// FALSE when another window has it open.
PLATFORM_WINDOW_EXPORT BOOL OpenClipboard(HWND owner);
PLATFORM_WINDOW_EXPORT BOOL CloseClipboard();
// Removes every format; only while open.
PLATFORM_WINDOW_EXPORT BOOL EmptyClipboard();
PLATFORM_WINDOW_EXPORT BOOL IsClipboardFormatAvailable(UINT format);
PLATFORM_WINDOW_EXPORT int CountClipboardFormats();

namespace platform {

// Sets one format's bytes (CF_TEXT: 8-bit text without its terminator); only while open.
PLATFORM_WINDOW_EXPORT bool setClipboardBytes(UINT format, std::string bytes);
// A format's bytes, nullopt when the clipboard has none of it.
PLATFORM_WINDOW_EXPORT std::optional<std::string> clipboardBytes(UINT format);

}  // namespace platform
