// Sliders: a position in a range, moved by keys and clicks, painted with custom draw.
#include <algorithm>

#include "classic_paint.h"
#include "control_state.h"
#include "custom_draw.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/common_controls.h"
#include "platform/ui/wnd.h"
#include "platform/window/input.h"

namespace platform::ui {

namespace {

// Implements the slider window class: a clamped position in a range, drawn as a thumb on a
// channel. The procedure attaches a SliderState to the window at WM_NCCREATE, and later messages
// read and change it until WM_NCDESTROY. Keys and clicks go through moved, which clamps, repaints
// and tells the parent, while the TBM_ messages change the state without notifying anyone.
// Painting and hit testing share channelRect and thumbRect, so a click is judged against the same
// thumb that is drawn.
struct SliderState : ControlState {
    LONG minimum = 0;
    LONG maximum = 100;
    LONG position = 0;
    // Step for Page Up, Page Down and clicks beside the thumb, in units of the range and not
    // pixels.
    LONG page = 20;
    LONG line = 1;
    bool focused = false;
};

constexpr int kThumbLength = 10;
constexpr int kMargin = 8;  // from the client edge to the channel's ends

bool vertical(HWND hwnd) { return (styleOf(hwnd) & TBS_VERT) != 0; }

// The channel is 4 pixels thick and centred across the slider: a horizontal client of 116 by 30
// gives x 8 to 108 and y 13 to 17.
RECT channelRect(HWND hwnd) {
    RECT c{};
    GetClientRect(hwnd, &c);
    if (vertical(hwnd)) {
        const LONG x = (c.right - 4) / 2;
        return RECT{x, c.top + kMargin, x + 4, c.bottom - kMargin};
    }
    const LONG y = (c.bottom - 4) / 2;
    return RECT{c.left + kMargin, y, c.right - kMargin, y + 4};
}

// Centres the thumb on the position's share of the channel. With a channel from 8 to 108 and a
// range of 0 to 100, position 25 gives a centre of 33 and a thumb from 28 to 38. At either end the
// thumb reaches 5 pixels past the channel, which the margin of 8 leaves room for.
RECT thumbRect(HWND hwnd, const SliderState& s) {
    RECT c{};
    GetClientRect(hwnd, &c);
    const RECT channel = channelRect(hwnd);
    // At least 1, so a range whose ends are equal does not divide by zero; the thumb then sits at
    // the channel's start.
    const LONG span = std::max<LONG>(s.maximum - s.minimum, 1);
    if (vertical(hwnd)) {
        const LONG length = channel.bottom - channel.top;
        // The product is taken in 64 bits, since a large range times the length can overflow a
        // LONG before the division.
        const LONG at = channel.top + static_cast<LONG>(static_cast<std::int64_t>(length) *
                                                        (s.position - s.minimum) / span);
        return RECT{c.left + 2, at - kThumbLength / 2, c.right - 2, at + kThumbLength / 2};
    }
    const LONG length = channel.right - channel.left;
    const LONG at = channel.left + static_cast<LONG>(static_cast<std::int64_t>(length) *
                                                     (s.position - s.minimum) / span);
    return RECT{at - kThumbLength / 2, c.top + 2, at + kThumbLength / 2, c.bottom - 2};
}

// std::clamp requires minimum <= maximum, so code that moves one limit has to put the pair in
// order before calling this.
LONG clamp(const SliderState& s, LONG value) { return std::clamp(value, s.minimum, s.maximum); }

// A person moved the thumb: the parent hears the move and its end.
void moved(HWND hwnd, SliderState& s, LONG to, WORD code) {
    // Callers may pass a value past either end, such as position minus page.
    to = clamp(s, to);
    if (to != s.position) {
        s.position = to;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    // The parent is told even when the clamped position did not change, for example on an arrow
    // key at the end of the range.
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr) return;
    const UINT message = vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
    // The position is stored by now, so the parent can read it with TBM_GETPOS while handling
    // this. The message carries only its low 16 bits: 70000 arrives as 4464.
    SendMessageA(parent, message, MAKELONG(code, static_cast<WORD>(s.position)),
                 reinterpret_cast<LPARAM>(hwnd));
    SendMessageA(parent, message, TB_ENDTRACK, reinterpret_cast<LPARAM>(hwnd));
}

void paint(HWND hwnd, const SliderState& s) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    const RECT client = cycle.client();
    CustomDraw draw(hwnd, dc, client);
    FillRect(dc, &client, controlColours(hwnd, WM_CTLCOLORSTATIC, dc));
    // The background is already filled here, so it shows even when begin answers false and the
    // rest is left out.
    if (!draw.begin()) return;
    const RECT channel_rect = channelRect(hwnd);
    if (!(styleOf(hwnd) & TBS_NOTICKS)) {
        // A false answer skips only the default drawing of this part; endItem is called either
        // way, as for the channel and the thumb.
        if (draw.beginItem(TBCD_TICS, client)) {
            const HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
            // Eleven marks split the channel into ten equal parts whatever the range is.
            // Multiplying before dividing keeps rounding from adding up: in a length of 95, tick 5
            // lies at 47.
            for (int tick = 0; tick <= 10; ++tick) {
                if (vertical(hwnd)) {
                    const LONG y =
                        channel_rect.top + (channel_rect.bottom - channel_rect.top) * tick / 10;
                    MoveToEx(dc, client.right - 4, y, nullptr);
                    LineTo(dc, client.right - 1, y);
                } else {
                    const LONG x =
                        channel_rect.left + (channel_rect.right - channel_rect.left) * tick / 10;
                    MoveToEx(dc, x, client.bottom - 4, nullptr);
                    LineTo(dc, x, client.bottom - 1);
                }
            }
            SelectObject(dc, old);
        }
        draw.endItem();
    }
    if (draw.beginItem(TBCD_CHANNEL, channel_rect)) {
        RECT channel = channel_rect;
        DrawEdge(dc, &channel, EDGE_SUNKEN, BF_RECT);
    }
    draw.endItem();
    const RECT thumb_rect = thumbRect(hwnd, s);
    // Focus is passed only as item state to the custom draw; the default button drawing below does
    // not show it.
    if (draw.beginItem(TBCD_THUMB, thumb_rect, s.focused ? CDIS_FOCUS : 0)) {
        RECT thumb = thumb_rect;
        DrawFrameControl(dc, &thumb, DFC_BUTTON,
                         DFCS_BUTTONPUSH | (IsWindowEnabled(hwnd) ? 0 : DFCS_INACTIVE));
    }
    draw.endItem();
    draw.end();
}

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<SliderState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* s = stateOf<SliderState>(hwnd);
    // Messages that come before WM_NCCREATE or after WM_NCDESTROY find no state and get the
    // default handling.
    if (s == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *s, message, wparam, lparam);
    const auto redraw = [&](bool asked) {
        if (asked) InvalidateRect(hwnd, nullptr, TRUE);
    };
    switch (message) {
        case WM_GETDLGCODE:
            // Makes a dialog leave the arrow keys to the slider instead of using them to move the
            // focus.
            return DLGC_WANTARROWS;
        case TBM_GETPOS:
            return s->position;
        case TBM_GETRANGEMIN:
            return s->minimum;
        case TBM_GETRANGEMAX:
            return s->maximum;
        case TBM_SETPOS:
            s->position = clamp(*s, static_cast<LONG>(lparam));
            redraw(wparam != 0);
            return 0;
        case TBM_SETRANGE:
            // Both limits are signed 16-bit halves of lparam, so a low word of 0xFFF6 means -10.
            // Wider limits need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
            s->minimum = static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lparam)));
            s->maximum = static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lparam)));
            s->position = clamp(*s, s->position);
            redraw(wparam != 0);
            return 0;
        case TBM_SETRANGEMIN:
            s->minimum = static_cast<LONG>(lparam);
            // A new minimum above the maximum pulls the maximum up with it: 150 on a range of 0 to
            // 100 gives 150 to 150, and the position follows to 150.
            s->maximum = std::max(s->maximum, s->minimum);
            s->position = clamp(*s, s->position);
            redraw(wparam != 0);
            return 0;
        case TBM_SETRANGEMAX:
            s->maximum = static_cast<LONG>(lparam);
            // The mirror case: a maximum below the minimum pulls the minimum down, which keeps the
            // clamp's limits in order.
            s->minimum = std::min(s->maximum, s->minimum);
            s->position = clamp(*s, s->position);
            redraw(wparam != 0);
            return 0;
        case TBM_SETPAGESIZE: {
            const LONG old = s->page;
            s->page = static_cast<LONG>(lparam);
            return old;
        }
        case TBM_GETPAGESIZE:
            return s->page;
        case TBM_SETLINESIZE: {
            const LONG old = s->line;
            s->line = static_cast<LONG>(lparam);
            return old;
        }
        case TBM_GETLINESIZE:
            return s->line;
        case TBM_GETTHUMBRECT:
        case TBM_GETCHANNELRECT:
            if (lparam != 0)
                *reinterpret_cast<RECT*>(lparam) =
                    message == TBM_GETTHUMBRECT ? thumbRect(hwnd, *s) : channelRect(hwnd);
            return 0;
        case WM_KEYDOWN:
            switch (static_cast<int>(wparam)) {
                case VK_LEFT:
                // Up lowers the value because a vertical slider has its minimum at the top, so the
                // thumb still moves the way the key points.
                case VK_UP:
                    moved(hwnd, *s, s->position - s->line, TB_LINEUP);
                    return 0;
                case VK_RIGHT:
                case VK_DOWN:
                    moved(hwnd, *s, s->position + s->line, TB_LINEDOWN);
                    return 0;
                case VK_PRIOR:
                    moved(hwnd, *s, s->position - s->page, TB_PAGEUP);
                    return 0;
                case VK_NEXT:
                    moved(hwnd, *s, s->position + s->page, TB_PAGEDOWN);
                    return 0;
                case VK_HOME:
                    moved(hwnd, *s, s->minimum, TB_TOP);
                    return 0;
                case VK_END:
                    moved(hwnd, *s, s->maximum, TB_BOTTOM);
                    return 0;
                default:
                    return 0;
            }
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            // A click beside the thumb moves it a page towards the click.
            const RECT thumb = thumbRect(hwnd, *s);
            // Read as signed, because client coordinates can be negative.
            const auto x = static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lparam)));
            const auto y = static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lparam)));
            const bool before = vertical(hwnd) ? y < thumb.top : x < thumb.left;
            // The thumb's right and bottom edges lie outside it: for a thumb from 28 to 38, x 37
            // hits it and x 38 pages forward. A click on the thumb itself only takes the focus.
            const bool after = vertical(hwnd) ? y >= thumb.bottom : x >= thumb.right;
            if (before) moved(hwnd, *s, s->position - s->page, TB_PAGEUP);
            if (after) moved(hwnd, *s, s->position + s->page, TB_PAGEDOWN);
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            s->focused = message == WM_SETFOCUS;
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_PAINT:
            paint(hwnd, *s);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

void registerSliderClass() { registerControlClass(TRACKBAR_CLASSA, procedure); }

}  // namespace platform::ui
