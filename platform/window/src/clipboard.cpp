/*
 * Keeps a clipboard in this process's memory, as a map from format number to bytes. One mutex
 * guards the map and the open state, and each function holds it for its whole run. Emptying and
 * storing need the clipboard to be open; looking up, counting and reading do not.
 */
#include "platform/window/clipboard.h"

#include <map>
#include <mutex>

namespace {

struct Clipboard {
    std::mutex lock;
    HWND opened_by = nullptr;
    bool open = false;
    std::map<UINT, std::string> formats;
};

Clipboard& clipboard() {
    // Never deleted, so code that runs during process exit can still use it.
    static Clipboard* board = new Clipboard;  // lives as long as the process
    return *board;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    Clipboard& board = clipboard();
    const std::lock_guard guard(board.lock);
    // A second open fails, even for the same owner, until CloseClipboard is called.
    if (board.open) return FALSE;
    board.open = true;
    board.opened_by = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard& board = clipboard();
    const std::lock_guard guard(board.lock);
    if (!board.open) return FALSE;
    // The stored formats outlive the closing.
    board.open = false;
    board.opened_by = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& board = clipboard();
    const std::lock_guard guard(board.lock);
    if (!board.open) return FALSE;
    board.formats.clear();
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    Clipboard& board = clipboard();
    const std::lock_guard guard(board.lock);
    return board.formats.count(format) != 0 ? TRUE : FALSE;
}

int CountClipboardFormats() {
    Clipboard& board = clipboard();
    const std::lock_guard guard(board.lock);
    return static_cast<int>(board.formats.size());
}

namespace platform {

bool setClipboardBytes(UINT format, std::string bytes) {
    Clipboard& board = clipboard();
    const std::lock_guard guard(board.lock);
    if (!board.open) return false;
    // Replaces earlier bytes of this format and leaves the others.
    board.formats[format] = std::move(bytes);
    return true;
}

std::optional<std::string> clipboardBytes(UINT format) {
    Clipboard& board = clipboard();
    const std::lock_guard guard(board.lock);
    const auto found = board.formats.find(format);
    if (found == board.formats.end()) return std::nullopt;
    // Copied under the lock, so later changes don't reach the caller.
    return found->second;
}

}  // namespace platform
