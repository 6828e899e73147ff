// Window rectangles, coordinates and SetWindowPos.
#include <algorithm>

#include "focus.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "published.h"
#include "window_table.h"

using namespace platform::window;

namespace {

void showOrHide(const std::shared_ptr<WindowRecord>& record, UINT flags) {
    const bool was_visible = IsWindowVisible(record->hwnd) != FALSE;
    if ((flags & SWP_SHOWWINDOW) && !was_visible) {
        {
            std::lock_guard guard(record->lock);
            record->style |= WS_VISIBLE;
            // paintFrameIfPending skips hidden windows, so a window that becomes visible asks for
            // its frame here.
            record->frame_pending = record->hasFrame();
        }
        // Runs after the lock is released, since publishing takes the same lock to copy the style
        // and title. It has no effect on a window that was never published.
        republishWindow(*record);
        if (!(flags & SWP_NOREDRAW)) InvalidateRect(record->hwnd, nullptr, TRUE);
        if (record->top_level && !(flags & SWP_NOACTIVATE) && ownThread(*record))
            SetActiveWindow(record->hwnd);
    } else if ((flags & SWP_HIDEWINDOW) && was_visible) {
        {
            std::lock_guard guard(record->lock);
            record->style &= ~WS_VISIBLE;
        }
        republishWindow(*record);
        leaveHidden(*record);
    }
}

// Moves the window in the stacking order. The special HWND values are tested before insert_after
// is looked up as a real window. HWND_TOPMOST and HWND_NOTOPMOST change the style bit only on a
// top-level window, and do so before placeTop runs, but they raise a child window too.
void restack(WindowRecord& record, HWND insert_after) {
    auto& state = WindowState::get();
    if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
        if (record.top_level) {
            std::lock_guard guard(record.lock);
            if (insert_after == HWND_TOPMOST)
                record.ex_style |= WS_EX_TOPMOST;
            else
                record.ex_style &= ~WS_EX_TOPMOST;
        }
        state.placeTop(record);
    } else if (insert_after == HWND_TOP) {
        state.placeTop(record);
    } else if (insert_after == HWND_BOTTOM) {
        state.placeBottom(record);
    } else if (const auto after = state.find(insert_after); after && after.get() != &record) {
        // Reached only for a known window other than the record itself; an unknown handle or the
        // window's own leaves the order as it was.
        state.placeAfter(record, *after);
    }
}

}  // namespace

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    const auto record = localWindow(hwnd);
    if (!record || rect == nullptr) return FALSE;
    POINT origin = screenOrigin(*record);
    std::lock_guard guard(record->lock);
    // screenOrigin gives the corner of the client area, so the frame is taken off to reach the
    // window's corner: a client area at (104,120) with a frame of 4 and 20 gives (100,100).
    origin.x -= record->frame.left;
    origin.y -= record->frame.top;
    *rect = RECT{origin.x, origin.y, origin.x + record->width(), origin.y + record->height()};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    const auto record = localWindow(hwnd);
    if (!record || point == nullptr) return FALSE;
    const POINT origin = screenOrigin(*record);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    const auto record = localWindow(hwnd);
    if (!record || point == nullptr) return FALSE;
    const POINT origin = screenOrigin(*record);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// A null window stands for the screen, with its origin at (0,0). Both windows are looked up before
// a point is touched, so a missing one returns 0 with the points unchanged. From an origin of
// (100,50) to one of (30,20) the shift is (70,30), and (5,5) becomes (75,35).
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    POINT from_origin{0, 0}, to_origin{0, 0};
    for (const auto& [hwnd, origin] : {std::pair{from, &from_origin}, std::pair{to, &to_origin}}) {
        if (hwnd == nullptr) continue;
        const auto record = localWindow(hwnd);
        if (!record) return 0;
        *origin = screenOrigin(*record);
    }
    const LONG dx = from_origin.x - to_origin.x, dy = from_origin.y - to_origin.y;
    for (UINT i = 0; points != nullptr && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Two windows with the same origin return 0, just as a missing window does; clearing the last
    // error marks this as success.
    SetLastError(ERROR_SUCCESS);
    // Each shift is cut to 16 bits, dx in the low word and dy in the high one. A dx of -5 is
    // packed as 0xFFFB, so callers must read the words as signed.
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags) {
    const auto record = localWindow(hwnd);
    if (!record) return FALSE;
    if (threadless(*record)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    WINDOWPOS pos{hwnd, insert_after, x, y, width, height, flags};
    // The handler may edit pos, so the steps below use pos and not the arguments. It is sent
    // without the lock, as the handler may query or move this window.
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    bool moved = false, sized = false;
    {
        std::lock_guard guard(record->lock);
        RECT& r = record->rect;
        // The old size is taken before the move, so a move alone keeps it. A rectangle
        // (10,10,110,60) moved to (20,30) becomes (20,30,120,80), and a new size of 50 by 40 then
        // makes it (20,30,70,70).
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        if (!(pos.flags & SWP_NOMOVE) && (pos.x != r.left || pos.y != r.top)) {
            r = RECT{pos.x, pos.y, pos.x + w, pos.y + h};
            moved = true;
        }
        // Negative sizes count as zero. This keeps right at or beyond left, which the std::clamp
        // calls in calculateFrame require.
        const LONG new_w = std::max(pos.cx, 0), new_h = std::max(pos.cy, 0);
        if (!(pos.flags & SWP_NOSIZE) && (new_w != w || new_h != h)) {
            r.right = r.left + new_w;
            r.bottom = r.top + new_h;
            sized = true;
        }
    }
    // Must come before the trimming below: it sets the new frame and shifts the waiting update to
    // the new client corner. It takes the record's lock itself, so the lock cannot be held here.
    if (sized || (pos.flags & SWP_FRAMECHANGED)) calculateFrame(record);
    if (sized) {
        std::lock_guard guard(record->lock);
        RECT& u = record->update;  // what waits stays, within the new client area
        u.right = std::min(u.right, record->clientWidth());
        u.bottom = std::min(u.bottom, record->clientHeight());
    }
    if (!(pos.flags & SWP_NOZORDER)) restack(*record, pos.hwndInsertAfter);
    if (sized && !(pos.flags & SWP_NOREDRAW)) InvalidateRect(hwnd, nullptr, TRUE);
    showOrHide(record, pos.flags);
    // WM_WINDOWPOSCHANGED reports the rectangle as it stands now, read again because handlers run
    // by the steps above may have changed it. The flags also say what did not change: a move to
    // the current position gains SWP_NOMOVE.
    WINDOWPOS changed = pos;
    {
        std::lock_guard guard(record->lock);
        changed.x = record->rect.left;
        changed.y = record->rect.top;
        changed.cx = record->width();
        changed.cy = record->height();
    }
    if (!moved) changed.flags |= SWP_NOMOVE;
    if (!sized) changed.flags |= SWP_NOSIZE;
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&changed));
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // SWP_NOZORDER matters here: without it the null insert_after would mean HWND_TOP and raise
    // the window.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}
