// Client areas and the part of them waiting to be painted.
#include "client_area.h"

#include <algorithm>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"

namespace platform::window {

namespace {

// Right and bottom edges are exclusive, and crossed edges count as empty. intersect relies on
// this: {0,0,10,10} and {20,0,30,10} give {20,0,10,10}, which is empty.
bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT clientOf(const WindowRecord& record) {
    return RECT{0, 0, record.clientWidth(), record.clientHeight()};
}

RECT intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// Adds (or with `add` false, takes away) a rectangle of the client area; null means all of it.
// The area is one bounding rectangle, so taking away only empties it when it covers it.
void changeArea(WindowRecord& record, const RECT* rect, bool add) {
    std::lock_guard guard(record.lock);
    // Clipping to the current client area lets callers pass rectangles that reach outside the
    // window.
    const RECT part = rect ? intersect(clientOf(record), *rect) : clientOf(record);
    RECT& u = record.update;
    if (add) {
        if (empty(part)) return;
        // An empty area is replaced rather than joined, or its zero corner would stretch the
        // result to the origin. Joining {0,0,10,10} and {20,20,30,30} gives {0,0,30,30}, including
        // parts nobody asked for.
        u = empty(u) ? part
                     : RECT{std::min(u.left, part.left), std::min(u.top, part.top),
                            std::max(u.right, part.right), std::max(u.bottom, part.bottom)};
        return;
    }
    // With {0,0,30,30} waiting, validating {0,0,30,20} changes nothing, while {0,0,40,40} empties
    // it if the client area is at least 30 by 30.
    if (rect == nullptr || (part.left <= u.left && part.top <= u.top && part.right >= u.right &&
                            part.bottom >= u.bottom)) {
        u = RECT{0, 0, 0, 0};
        record.erase = false;
    }
}

// Only marks records; sending the messages is left to paintNow and findPaint. `rect` is in the
// window's own client coordinates, and null means the whole client area.
void redraw(const std::shared_ptr<WindowRecord>& record, const RECT* rect, UINT flags,
            bool children) {
    if (flags & RDW_INVALIDATE) {
        changeArea(*record, rect, true);
        std::lock_guard guard(record->lock);
        // Tests the whole waiting area, not just the part added now: an erase is remembered only
        // while there is something to paint.
        if ((flags & RDW_ERASE) && !empty(record->update)) record->erase = true;
    }
    if (flags & RDW_VALIDATE) changeArea(*record, rect, false);
    {
        std::lock_guard guard(record->lock);
        // The clearing flags come after the setting ones, so RDW_NOERASE wins over RDW_ERASE, and
        // RDW_NOINTERNALPAINT over RDW_INTERNALPAINT.
        if (flags & RDW_NOERASE) record->erase = false;
        if (flags & RDW_INTERNALPAINT) record->internal_paint = true;
        if ((flags & RDW_FRAME) && (flags & RDW_INVALIDATE) && record->hasFrame())
            record->frame_pending = true;
        if (flags & RDW_NOINTERNALPAINT) record->internal_paint = false;
    }
    if (!children) return;
    for (const auto& child : WindowState::get().children(record->hwnd)) {
        RECT in_child{};
        {
            // Released before the recursive call, which locks the child again.
            std::lock_guard guard(child->lock);
            const LONG x = child->rect.left + child->frame.left,
                       y = child->rect.top + child->frame.top;
            // Moves the rectangle into the child's client coordinates: with the child at 10 and a
            // frame 2 wide on the left, x is 12 and a left edge of 20 becomes 8. Parts outside the
            // child are clipped in changeArea.
            in_child = rect ? RECT{rect->left - x, rect->top - y, rect->right - x, rect->bottom - y}
                            : clientOf(*child);
        }
        redraw(child, &in_child, flags, true);
    }
}

// A hidden window keeps its marks but is not due until it has WS_VISIBLE. This takes the record's
// lock, so callers ask before taking it themselves.
bool needsPaint(const WindowRecord& record) {
    std::lock_guard guard(record.lock);
    return (record.style & WS_VISIBLE) != 0 &&
           (!empty(record.update) || record.internal_paint || record.frame_pending);
}

void paintNow(const std::shared_ptr<WindowRecord>& record, UINT flags, bool children) {
    if (flags & RDW_UPDATENOW) {
        if (needsPaint(*record)) paintFrameIfPending(record);
        // Asked again because the frame may have been all that was due.
        if (needsPaint(*record)) {
            {
                std::lock_guard guard(record->lock);
                // Cleared before the message goes out, so a request made while the window paints
                // is kept. The update area stays for the handler to take.
                record->internal_paint = false;
            }
            // Sent with the lock released, since the window procedure may call functions here that
            // lock the same record.
            SendMessageA(record->hwnd, WM_PAINT, 0, 0);
        }
    }
    if (!children) return;
    // Parents paint before their children.
    for (const auto& child : WindowState::get().children(record->hwnd))
        paintNow(child, flags, true);
}

}  // namespace

bool findPaint(const ThreadQueue& queue, const MessageFilter& filter, bool remove, MSG* out) {
    for (const auto& record : WindowState::get().all()) {
        if (record->queue.get() != &queue || !filter.passes(record->hwnd, WM_PAINT)) continue;
        if (!needsPaint(*record)) continue;
        // Without `remove` the record is left untouched, so the same message is found again.
        if (remove) {
            // The frame is painted first; a window whose client area waits for nothing then
            // gets no WM_PAINT.
            paintFrameIfPending(record);
            if (!needsPaint(*record)) continue;
            std::lock_guard guard(record->lock);
            record->internal_paint = false;
        }
        *out = MSG{record->hwnd, WM_PAINT, 0, 0, 0, {0, 0}};
        return true;
    }
    return false;
}

// Hands over the area and the erase flag and clears them under one lock, so whatever is
// invalidated afterwards starts a new area instead of being lost.
bool takeUpdateArea(HWND hwnd, RECT* area, bool* erase) {
    const auto record = localWindow(hwnd);
    if (!record) return false;
    std::lock_guard guard(record->lock);
    *area = empty(record->update) ? RECT{0, 0, 0, 0} : record->update;
    *erase = record->erase;
    record->update = RECT{0, 0, 0, 0};
    record->erase = false;
    record->internal_paint = false;
    return true;
}

}  // namespace platform::window

using namespace platform::window;

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    const auto record = localWindow(hwnd);
    if (!record || !rect) return FALSE;
    std::lock_guard guard(record->lock);
    *rect = clientOf(*record);
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    const auto record = localWindow(hwnd);
    if (!record) return FALSE;
    // Children are left alone; only RedrawWindow can reach them.
    redraw(record, rect, RDW_INVALIDATE | (erase ? RDW_ERASE : 0u), false);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    const auto record = localWindow(hwnd);
    if (!record) return FALSE;
    redraw(record, rect, RDW_VALIDATE, false);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    const auto record = localWindow(hwnd);
    if (!record) return FALSE;
    std::lock_guard guard(record->lock);
    // Only reads the area, so the window stays due for painting.
    const RECT u = empty(record->update) ? RECT{0, 0, 0, 0} : record->update;
    if (rect) *rect = u;
    return empty(u) ? FALSE : TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    // Only rectangles can be tracked, so a region is refused before anything is marked.
    if (region != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto record = localWindow(hwnd);
    if (!record) return FALSE;
    // RDW_NOCHILDREN wins when both flags are given.
    const bool children = (flags & RDW_ALLCHILDREN) != 0 && (flags & RDW_NOCHILDREN) == 0;
    redraw(record, rect, flags, children);
    if (flags & RDW_ERASENOW) {
        // Only erasing is asked for: the background message goes out, the area stays.
        bool erase = false;
        {
            std::lock_guard guard(record->lock);
            erase = record->erase;
            // Cleared as it is read, so the background message is not asked for a second time by
            // the paint that follows.
            record->erase = false;
        }
        if (erase) SendMessageA(hwnd, WM_ERASEBKGND, 0, 0);
    }
    // Does nothing unless flags hold RDW_UPDATENOW; otherwise the marks wait for findPaint.
    paintNow(record, flags, children);
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    const auto record = localWindow(hwnd);
    if (!record) return FALSE;
    // Sends WM_PAINT directly, past the queue, and returns once it has been handled; does nothing
    // when no paint is due.
    paintNow(record, RDW_UPDATENOW, false);
    return TRUE;
}
