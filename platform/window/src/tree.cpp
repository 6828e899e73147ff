// The window tree: parents, owners, siblings, control ids and hit testing.
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "window_table.h"

using namespace platform::window;

namespace {

// Answers how this process's windows are related and which one lies under a point. Sibling and
// child lists come from WindowState as copies sorted front to back, so the first hit in such a
// list is the one on top. A record's parent field holds the parent of a child window but the owner
// of a top-level one, and isChildRecord tells the two apart. Hit testing goes down through client
// coordinates, while ancestor queries climb the parent field.
bool isChildRecord(const WindowRecord& record) { return !record.top_level; }

// The right and bottom edges are outside: a window from 10 to 20 holds x = 10 but not x = 20, so
// windows side by side do not share a pixel.
bool showsAt(const WindowRecord& record, POINT point) {
    std::lock_guard guard(record.lock);
    return (record.style & WS_VISIBLE) != 0 && point.x >= record.rect.left &&
           point.x < record.rect.right && point.y >= record.rect.top &&
           point.y < record.rect.bottom;
}

bool enabled(const WindowRecord& record) {
    std::lock_guard guard(record.lock);
    return (record.style & WS_DISABLED) == 0;
}

// The deepest visible, enabled descendant at `point` (in `parent`'s client coordinates), or
// `parent` itself.
HWND deepestAt(const std::shared_ptr<WindowRecord>& parent, POINT point) {
    for (const auto& child : WindowState::get().children(parent->hwnd)) {
        // Skipping a hidden or disabled child skips all inside it; the point then goes to a
        // sibling behind it or to `parent`.
        if (!showsAt(*child, point) || !enabled(*child)) continue;
        POINT inner{};
        {
            std::lock_guard guard(child->lock);
            // With the child at (10, 10) and a frame of 2 left and 20 above, the point (50, 40)
            // becomes (38, 10) in its client area.
            inner = POINT{point.x - child->rect.left - child->frame.left,
                          point.y - child->rect.top - child->frame.top};
            // A point on the child's frame belongs to the child itself.
            if (inner.x < 0 || inner.y < 0 || inner.x >= child->clientWidth() ||
                inner.y >= child->clientHeight())
                return child->hwnd;
        }
        return deepestAt(child, inner);
    }
    return parent->hwnd;
}

// Visits a window before its descendants, and siblings front to back. A false from the procedure
// ends the walk at every level.
bool enumerate(HWND parent, WNDENUMPROC procedure, LPARAM parameter) {
    for (const auto& child : WindowState::get().children(parent)) {
        if (!WindowState::get().find(child->hwnd)) continue;  // gone meanwhile
        if (!procedure(child->hwnd, parameter)) return false;
        if (!enumerate(child->hwnd, procedure, parameter)) return false;
    }
    return true;
}

}  // namespace

HWND GetParent(HWND hwnd) {
    const auto record = localWindow(hwnd);
    if (!record) return nullptr;
    std::lock_guard guard(record->lock);
    // For a top-level window the field holds an owner, and that is reported for popups; other
    // top-level windows give null.
    if (isChildRecord(*record) || (record->style & WS_POPUP) != 0) return record->parent;
    return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    auto record = localWindow(hwnd);
    if (!record) return nullptr;
    if (hwnd == GetDesktopWindow()) return nullptr;
    switch (flags) {
        case GA_PARENT:
            return isChildRecord(*record) ? record->parent : GetDesktopWindow();
        case GA_ROOT:
        case GA_ROOTOWNER:
            while (isChildRecord(*record)) {
                auto parent = WindowState::get().find(record->parent);
                if (!parent) break;
                record = parent;
            }
            if (flags == GA_ROOTOWNER) {
                // From the root on, the field leads to owners: for a message box owned by a dialog
                // owned by a main window, the main window is the result.
                while (record->parent != nullptr && record->parent != GetDesktopWindow()) {
                    auto owner = WindowState::get().find(record->parent);
                    if (!owner) break;
                    record = owner;
                }
            }
            return record->hwnd;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT command) {
    const auto record = localWindow(hwnd);
    if (!record) return nullptr;
    auto& state = WindowState::get();
    switch (command) {
        case GW_CHILD: {
            const auto children = state.children(hwnd);
            return children.empty() ? nullptr : children.front()->hwnd;
        }
        case GW_OWNER:
            return record->top_level && record->parent != GetDesktopWindow() ? record->parent
                                                                             : nullptr;
        case GW_ENABLEDPOPUP:
            // Takes the first match in table order, not the frontmost.
            for (const auto& owned : state.all()) {
                if (owned->top_level && owned->parent == hwnd && IsWindowVisible(owned->hwnd) &&
                    enabled(*owned))
                    return owned->hwnd;
            }
            return nullptr;
        case GW_HWNDFIRST:
        case GW_HWNDLAST:
        case GW_HWNDNEXT:
        case GW_HWNDPREV: {
            // The list includes the window itself and runs front to back: for A, B, C the next
            // after B is C, the previous is A, and C has no next.
            const auto siblings = state.siblings(*record);
            if (siblings.empty()) return nullptr;
            if (command == GW_HWNDFIRST) return siblings.front()->hwnd;
            if (command == GW_HWNDLAST) return siblings.back()->hwnd;
            for (std::size_t i = 0; i < siblings.size(); ++i) {
                if (siblings[i]->hwnd != hwnd) continue;
                if (command == GW_HWNDNEXT)
                    return i + 1 < siblings.size() ? siblings[i + 1]->hwnd : nullptr;
                return i > 0 ? siblings[i - 1]->hwnd : nullptr;
            }
            return nullptr;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

// Climbs from `hwnd`, so indirect children count, but a window is not its own child and the climb
// ends at a top-level window, whose field names an owner.
BOOL IsChild(HWND parent, HWND hwnd) {
    auto record = WindowState::get().find(hwnd);
    while (record && isChildRecord(*record)) {
        if (record->parent == parent) return TRUE;
        record = WindowState::get().find(record->parent);
    }
    return FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!localWindow(dialog)) return nullptr;
    for (const auto& child : WindowState::get().children(dialog)) {
        std::lock_guard guard(child->lock);
        // Among direct children with the same id the frontmost wins.
        if (static_cast<int>(child->control_id) == id) return child->hwnd;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    const auto record = localWindow(hwnd);
    if (!record) return 0;
    std::lock_guard guard(record->lock);
    return static_cast<int>(record->control_id);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM parameter) {
    if (procedure == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The result of the walk is dropped: stopping early is no failure, so the call returns TRUE
    // either way.
    enumerate(parent ? parent : GetDesktopWindow(), procedure, parameter);
    return TRUE;
}

HWND WindowFromPoint(POINT point) {
    WindowRecord probe;
    probe.top_level = true;
    for (const auto& top : WindowState::get().siblings(probe)) {
        if (top->hwnd == GetDesktopWindow() || !showsAt(*top, point) || !enabled(*top)) continue;
        std::unique_lock guard(top->lock);
        const POINT inner{point.x - top->rect.left - top->frame.left,
                          point.y - top->rect.top - top->frame.top};
        const bool on_frame = inner.x < 0 || inner.y < 0 || inner.x >= top->clientWidth() ||
                              inner.y >= top->clientHeight();
        // Freed before the descent, which takes the locks of other records.
        guard.unlock();
        return on_frame ? top->hwnd : deepestAt(top, inner);
    }
    return nullptr;
}

// Looks at direct children only and, unlike WindowFromPoint, counts hidden and disabled ones too.
// A point outside the client area gives null, one over no child gives `parent`.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    const auto record = localWindow(parent);
    if (!record) return nullptr;
    {
        std::lock_guard guard(record->lock);
        if (point.x < 0 || point.y < 0 || point.x >= record->clientWidth() ||
            point.y >= record->clientHeight())
            return nullptr;
    }
    for (const auto& child : WindowState::get().children(parent)) {
        std::lock_guard guard(child->lock);
        const RECT& r = child->rect;
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return child->hwnd;
    }
    return parent;
}
