// Moving a child window under another parent.
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "window_table.h"

using namespace platform::window;

HWND SetParent(HWND hwnd, HWND new_parent) {
    const auto record = localWindow(hwnd);
    if (!record) return nullptr;
    if (new_parent == nullptr || !localWindow(new_parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A window cannot go under itself or one of its own descendants.
    for (HWND up = new_parent; up != nullptr; up = GetAncestor(up, GA_PARENT)) {
        if (up == hwnd) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (up == GetDesktopWindow()) break;
    }
    HWND old_parent = nullptr;
    {
        std::lock_guard guard(record->lock);
        old_parent = record->parent;
        record->parent = new_parent;
    }
    WindowState::get().placeTop(*record);
    return old_parent;
}
