// Progress bars: a position in a range that only the program sets.
#include <algorithm>

#include "classic_paint.h"
#include "control_state.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/common_controls.h"
#include "platform/ui/wnd.h"
#include "platform/window/system_metrics.h"

namespace platform::ui {

namespace {

// Two rules hold between messages: low is not above high, and position lies between them. Whatever
// changes the range must keep both, since std::clamp needs ordered bounds.
struct ProgressState : ControlState {
    int low = 0;
    int high = 100;
    int position = 0;
    int step = 10;
};

// Sets the position (kept in the range) and answers the previous one.
LRESULT setPosition(HWND hwnd, ProgressState& s, std::int64_t to) {
    const int old = s.position;
    // `to` is 64 bits wide so that a sum of two ints arrives unwrapped; after clamping it fits an
    // int again.
    s.position = static_cast<int>(std::clamp<std::int64_t>(to, s.low, s.high));
    if (s.position != old) InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

void paint(HWND hwnd, const ProgressState& s) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    RECT r = cycle.client();
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // BF_ADJUST shrinks `r` to the inside of the edge, so the bar does not paint over the border.
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    // At least 1, so an empty range (low equal to high) does not divide by zero.
    const std::int64_t span = std::max(s.high - s.low, 1);
    RECT done = r;
    // An inner width of 200 with range 0 to 100 and position 25 gives 200 * 25 / 100 = 50 pixels.
    // The product is 64 bits wide, as width times position can exceed an int.
    done.right =
        r.left + static_cast<LONG>((r.right - r.left) * std::int64_t{s.position - s.low} / span);
    if (done.right > done.left) FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
}

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE attaches the state and still goes on to the default handling, which lets the
    // creation continue. Messages that arrive without a state get the default handling.
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<ProgressState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* s = stateOf<ProgressState>(hwnd);
    if (s == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *s, message, wparam, lparam);
    switch (message) {
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            // The old range is packed into 16 bits per bound, so larger bounds lose their upper
            // part: 100000 is reported as 34464.
            const LRESULT old = MAKELONG(static_cast<WORD>(s->low), static_cast<WORD>(s->high));
            if (message == PBM_SETRANGE) {
                s->low = LOWORD(static_cast<DWORD>(lparam));
                s->high = HIWORD(static_cast<DWORD>(lparam));
            } else {
                s->low = static_cast<int>(wparam);
                s->high = static_cast<int>(lparam);
            }
            // Bounds given in reverse are swapped, which keeps the clamp valid; the next call
            // moves the position into the new range.
            if (s->high < s->low) std::swap(s->low, s->high);
            setPosition(hwnd, *s, s->position);
            return old;
        }
        case PBM_GETRANGE:
            if (lparam != 0) *reinterpret_cast<PBRANGE*>(lparam) = PBRANGE{s->low, s->high};
            return wparam ? s->low : s->high;
        case PBM_SETPOS:
            return setPosition(hwnd, *s, static_cast<int>(wparam));
        case PBM_DELTAPOS:
            // Widened before the addition, so a large delta ends at a bound instead of
            // overflowing.
            return setPosition(hwnd, *s, std::int64_t{s->position} + static_cast<int>(wparam));
        case PBM_SETSTEP: {
            const int old = s->step;
            s->step = static_cast<int>(wparam);
            return old;
        }
        case PBM_STEPIT: {
            // Stepping past the end starts again at the beginning, as the system's bar does.
            std::int64_t next = std::int64_t{s->position} + s->step;
            // With range 0 to 100, position 95 and step 10, next is 105 and becomes 0 + 5 = 5.
            // Landing exactly on 100 stays there. A negative step stops at low.
            if (next > s->high) next = s->low + (next - s->high);
            return setPosition(hwnd, *s, next);
        }
        case PBM_GETPOS:
            return s->position;
        case WM_PAINT:
            paint(hwnd, *s);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

void registerProgressClass() { registerControlClass(PROGRESS_CLASSA, procedure); }

}  // namespace platform::ui
