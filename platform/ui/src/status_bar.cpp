// Status bars: parts with texts set by the program, drawn in sunken frames along the bottom.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classic_paint.h"
#include "control_state.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/control_bars.h"
#include "platform/window/system_metrics.h"

namespace platform::ui {

namespace {

// Draws a row of text parts, or one plain text across the whole bar, and answers the SB_ messages
// that set and read them. The window procedure attaches a StatusState at WM_NCCREATE and drops it
// at WM_NCDESTROY; in between, messages change that state and invalidate the window, and the next
// WM_PAINT draws from it. Part rectangles are not stored: partRect works them out from the client
// area each time, so parts that reach the right edge follow the bar's size.
constexpr std::size_t kMaxParts = 256;

struct Part {
    int right = -1;  // -1: to the bar's right edge
    std::string text;
    UINT kind = 0;  // SBT_ bits
};

// A new bar has one part reaching the right edge, so text 0 can be set before SB_SETPARTS. The
// simple text is kept apart from the parts, so switching modes loses neither.
struct StatusState : ControlState {
    std::vector<Part> parts{Part{}};
    bool simple = false;
    std::string simple_text;
};

// A part starts where the one before it ends. With right edges 100, 200, -1 and a client 300 wide,
// the parts span 0-100, 100-200 and 200-300.
RECT partRect(HWND hwnd, const StatusState& s, std::size_t index) {
    RECT client{};
    GetClientRect(hwnd, &client);
    if (s.simple) return client;
    const int left = index == 0 ? 0 : s.parts[index - 1].right;
    const int right = s.parts[index].right < 0 ? client.right : s.parts[index].right;
    // The right edge is held at or beyond the left: edges 100 then 50 give the second part
    // 100-100, empty rather than inverted.
    return RECT{std::max(0, left), client.top, std::max(left, right), client.bottom};
}

void paint(HWND hwnd, const StatusState& s) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    const RECT client = cycle.client();
    FillRect(dc, &client, controlColours(hwnd, WM_CTLCOLORDLG, dc));
    const std::size_t count = s.simple ? 1 : s.parts.size();
    for (std::size_t i = 0; i < count; ++i) {
        RECT r = partRect(hwnd, s, i);
        const UINT kind = s.simple ? 0 : s.parts[i].kind;
        if (!(kind & SBT_NOBORDERS))
            DrawEdge(dc, &r, (kind & SBT_POPOUT) ? BDR_RAISEDINNER : BDR_SUNKENOUTER,
                     BF_RECT | BF_ADJUST);
        r.left += 2;
        drawLabel(dc, s.simple ? s.simple_text : s.parts[i].text, r,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, true);
    }
}

// The low byte of the message's part word selects the text, and SB_SIMPLEID selects the simple
// one. An index past the last part gives null, which callers must check.
std::string* textOf(StatusState& s, WPARAM part) {
    if ((part & 0xFF) == SB_SIMPLEID) return &s.simple_text;
    return (part & 0xFF) < s.parts.size() ? &s.parts[part & 0xFF].text : nullptr;
}

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<StatusState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* s = stateOf<StatusState>(hwnd);
    if (s == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *s, message, wparam, lparam);
    switch (message) {
        case SB_SETPARTS: {
            const auto* rights = reinterpret_cast<const int*>(lparam);
            if (rights == nullptr || wparam == 0 || wparam > kMaxParts) return FALSE;
            // Resizing keeps the texts and kinds of the parts that remain; added parts start empty
            // with a sunken frame.
            s->parts.resize(wparam);
            for (std::size_t i = 0; i < wparam; ++i) s->parts[i].right = rights[i];
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case SB_GETPARTS: {
            auto* rights = reinterpret_cast<int*>(lparam);
            // Copies no more edges than the caller asked for or the bar has. The answer is the
            // full part count, so a null buffer can be used to ask for it.
            if (rights)
                for (std::size_t i = 0; i < std::min<std::size_t>(wparam, s->parts.size()); ++i)
                    rights[i] = s->parts[i].right;
            return static_cast<LRESULT>(s->parts.size());
        }
        case SB_SETTEXTA: {
            std::string* text = textOf(*s, wparam);
            if (text == nullptr) return FALSE;
            *text = lparam ? reinterpret_cast<const char*>(lparam) : "";
            // The high byte of the low word carries the SBT_ drawing bits, kept in place so paint
            // can test them directly.
            if ((wparam & 0xFF) < s->parts.size())
                s->parts[wparam & 0xFF].kind = static_cast<UINT>(wparam & 0xFF00);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case SB_GETTEXTLENGTHA:
        case SB_GETTEXTA: {
            const std::string* text = textOf(*s, wparam);
            if (text == nullptr) return 0;
            // SB_GETTEXTA passes no capacity: callers ask for the length first.
            if (message == SB_GETTEXTA && lparam != 0) {
                std::memcpy(reinterpret_cast<char*>(lparam), text->data(), text->size());
                reinterpret_cast<char*>(lparam)[text->size()] = '\0';
            }
            // The length goes in the low word, capped at 65535, and the kind in the high word:
            // "Ready" with SBT_POPOUT (0x0200) answers 0x02000005.
            const UINT kind = (wparam & 0xFF) < s->parts.size() ? s->parts[wparam & 0xFF].kind : 0;
            return MAKELONG(static_cast<WORD>(std::min<std::size_t>(text->size(), 0xFFFF)), kind);
        }
        case SB_GETRECT: {
            auto* out = reinterpret_cast<RECT*>(lparam);
            if (out == nullptr || wparam >= s->parts.size()) return FALSE;
            *out = partRect(hwnd, *s, wparam);
            return TRUE;
        }
        case SB_SIMPLE:
            s->simple = wparam != 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case SB_ISSIMPLE:
            return s->simple ? TRUE : FALSE;
        case WM_PAINT:
            paint(hwnd, *s);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

void registerStatusBarClass() { registerControlClass(STATUSCLASSNAMEA, procedure); }

}  // namespace platform::ui
