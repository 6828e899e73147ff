#pragma once
// What any process of the user may know of a top-level window without asking the window's
// process: its class, title, style and process id. A process that is stopped or hung answers
// nobody, yet its windows are still found by title and class and still have them.
//
// Each top-level window has a file "wnd.XXXXXXXX.info" beside its socket in the runtime folder.
// Its process writes it whole under a temporary name and renames it into place whenever the
// title or the style changes, so a reader sees one version or the next, never a mix. The process
// holds a write lock (open file description, whole file) on the file under the name for as long
// as the window lives, taken before the rename, so the file is never seen without it; a reader
// asks the kernel whether it is held (F_OFD_GETLK) without taking it. A file under the name that
// nobody holds was left by a process that ended, and whoever reads it clears it away with the
// window's socket.
//
// The file, little-endian:
//   0 magic "FLWI"  4 version (1, 16-bit)  6 class name length (16-bit)  8 style
//   12 process id  16 title length (32-bit)  20 the class name, then the title
// and nothing after the title. A file is at most kMaxInfoSize bytes: a longer title is
// published cut short.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/expected.h"
#include "platform/base/types.h"
#include "window_table.h"

namespace platform::window {

struct WindowInfo {
    std::uint32_t style = 0;
    std::uint32_t process_id = 0;
    std::string class_name;
    std::string title;

    bool operator==(const WindowInfo&) const = default;
};

inline constexpr std::size_t kInfoHeaderSize = 20;
inline constexpr std::size_t kMaxInfoSize = 64 * 1024;

std::vector<std::uint8_t> encodeInfo(const WindowInfo& info);
// Fails (ERROR_INVALID_DATA) on a wrong magic, version or size, or lengths that do not add up
// to the size.
Expected<WindowInfo, DWORD> decodeInfo(const std::uint8_t* bytes, std::size_t size);

// This process's top-level windows. A window is published once its socket takes messages, so
// that a window found can be reached; its facts are withdrawn before its socket closes.
DWORD publishWindow(const WindowRecord& record);
// Publishes the window's title and style again after a change; nothing for a window that is not
// published. A file that cannot be rewritten (the runtime folder is full) leaves the facts
// published before, and a line on standard error says so.
void republishWindow(const WindowRecord& record);
void withdrawWindow(HWND hwnd);

// What a window of another process published. ERROR_INVALID_WINDOW_HANDLE when there is no
// such window (and no longer a process that holds it: its leftovers are removed then);
// ERROR_ACCESS_DENIED for a file that is not this user's own private regular file;
// ERROR_INVALID_DATA for one whose bytes are not a window's facts.
Expected<WindowInfo, DWORD> publishedInfo(HWND hwnd);
// The windows of other processes that have published their facts, by ascending id. Some may
// have gone with their process: publishedInfo tells.
std::vector<HWND> publishedWindows();

}  // namespace platform::window
