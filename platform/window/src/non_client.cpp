// The frame a window asks for around its client area, and where points fall in it.
#include "platform/base/last_error.h"
#include "window_table.h"

namespace platform::window {

// WM_NCCALCSIZE goes to the procedure with the record's lock released, because a handler may call
// functions such as GetWindowRect that take it. The result is stored afterwards under a fresh
// lock.
void calculateFrame(const std::shared_ptr<WindowRecord>& record) {
    RECT window{};
    {
        std::lock_guard guard(record->lock);
        window = record->rect;
    }
    RECT client = window;
    record->procedureCopy()(record->hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
    // A client area reaching outside the window, or turned inside out, is kept within it.
    client.left = std::clamp(client.left, window.left, window.right);
    // Right is clamped from the already clamped left, so the client width cannot go negative. For
    // a window from 0 to 100 and an answer of 120 to 50, both edges become 100 and the client area
    // is empty.
    client.right = std::clamp(client.right, client.left, window.right);
    client.top = std::clamp(client.top, window.top, window.bottom);
    client.bottom = std::clamp(client.bottom, client.top, window.bottom);
    const RECT frame{client.left - window.left, client.top - window.top,
                     window.right - client.right, window.bottom - client.bottom};
    std::lock_guard guard(record->lock);
    if (frame.left != record->frame.left || frame.top != record->frame.top ||
        frame.right != record->frame.right || frame.bottom != record->frame.bottom) {
        const LONG dx = frame.left - record->frame.left, dy = frame.top - record->frame.top;
        RECT& u = record->update;  // what waits keeps its place on the window
        // The update rectangle is in client coordinates, so it shifts against the client corner:
        // when the left frame grows from 2 to 5, an update from 10 to 20 becomes 7 to 17. An empty
        // one is left alone.
        if (u.right > u.left) u = RECT{u.left - dx, u.top - dy, u.right - dx, u.bottom - dy};
        record->frame = frame;
    }
    record->frame_pending = record->hasFrame();
}

void paintFrameIfPending(const std::shared_ptr<WindowRecord>& record) {
    {
        std::lock_guard guard(record->lock);
        if (!record->frame_pending || (record->style & WS_VISIBLE) == 0) return;
        // Cleared before the send, so a request raised while WM_NCPAINT is handled waits for the
        // next call. A hidden window returns above with its flag still set.
        record->frame_pending = false;
    }
    SendMessageA(record->hwnd, WM_NCPAINT, 1, 0);
}

LRESULT nonClientHitTest(HWND hwnd, POINT point) {
    const auto record = localWindow(hwnd);
    if (!record) return HTERROR;
    RECT window{};
    GetWindowRect(hwnd, &window);
    if (point.x < window.left || point.x >= window.right || point.y < window.top ||
        point.y >= window.bottom)
        return HTNOWHERE;
    POINT client = point;
    ScreenToClient(hwnd, &client);
    std::lock_guard guard(record->lock);
    // Everything above the client area is caption, corners included; the sides and bottom are
    // border. With the window at (100,100) and a frame 4 wide and 20 high at its top left,
    // (110,105) maps to y = -15, a caption, and (101,130) to x = -3, a border.
    if (client.y < 0) return HTCAPTION;
    if (client.x >= 0 && client.x < record->clientWidth() && client.y < record->clientHeight())
        return HTCLIENT;
    return HTBORDER;
}

}  // namespace platform::window
