// Client areas and the part of them waiting to be painted.
#include <algorithm>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "window_table.h"

using namespace platform::window;

namespace {

std::shared_ptr<WindowRecord> localWindow(HWND hwnd) {
    auto record = WindowState::get().find(hwnd);
    if (!record) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    const auto record = localWindow(hwnd);
    if (!record || !rect) return FALSE;
    std::lock_guard guard(record->lock);
    *rect = RECT{0, 0, record->client_width, record->client_height};
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
    const auto record = localWindow(hwnd);
    if (!record) return FALSE;
    std::lock_guard guard(record->lock);
    RECT added{0, 0, record->client_width, record->client_height};
    if (rect) {
        added.left = std::max(added.left, rect->left);
        added.top = std::max(added.top, rect->top);
        added.right = std::min(added.right, rect->right);
        added.bottom = std::min(added.bottom, rect->bottom);
    }
    if (empty(added)) return TRUE;
    RECT& u = record->update;
    u = empty(u) ? added
                 : RECT{std::min(u.left, added.left), std::min(u.top, added.top),
                        std::max(u.right, added.right), std::max(u.bottom, added.bottom)};
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    const auto record = localWindow(hwnd);
    if (!record) return FALSE;
    std::lock_guard guard(record->lock);
    const RECT u = empty(record->update) ? RECT{0, 0, 0, 0} : record->update;
    if (rect) *rect = u;
    return empty(u) ? FALSE : TRUE;
}
