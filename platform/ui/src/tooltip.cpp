// Tooltips: tools kept by window and id; a tip shown on request carries its tool's text.
#include "platform/ui/tooltip.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "classic_paint.h"
#include "control_state.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"

namespace platform::ui {

namespace {

// Keeps a list of tools, each an area of some window with a text, and shows one popup with the
// text of the tool under the mouse. The wrapper methods at the end pack their arguments into a
// TOOLINFOA and send it as a message; procedure carries it out on the TooltipState tied to the
// window. A tip appears at once, on a relayed mouse move or on TTM_POPUP, with no timer in
// between, so the owner has to pass its mouse messages to RelayEvent.
constexpr std::size_t kMaxText = 1023;
constexpr std::size_t kMaxTools = 4096;

struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    // With TTF_IDISHWND in flags this is a window handle cast to a number, otherwise an id chosen
    // by the owner. Together with hwnd it is the key that find compares.
    UINT_PTR id = 0;
    RECT rect{};
    std::string text;
};

struct TooltipState : ControlState {
    std::vector<Tool> tools;
    bool active = true;
};

// Cuts the text to at most kMaxText bytes at a UTF-8 character boundary; null becomes an empty
// string. strnlen stops one byte past the limit, so a text of 5000 bytes counts as 1024 and is
// then cut to 1023 or slightly less.
std::string keptText(const char* text) {
    if (text == nullptr) return std::string();
    const std::string_view given(text, strnlen(text, kMaxText + 1));
    return std::string(given.substr(0, utf8PrefixLength(given, kMaxText)));
}

Tool* find(TooltipState& s, const TOOLINFOA* info) {
    if (info == nullptr) return nullptr;
    for (Tool& tool : s.tools)
        if (tool.hwnd == info->hwnd && tool.id == info->uId) return &tool;
    return nullptr;
}

// The tool at a point of the screen, if any.
Tool* toolAt(TooltipState& s, POINT at) {
    // Where areas overlap, the tool added first wins. Tools may belong to different windows, so
    // the screen point is converted anew for each one.
    for (Tool& tool : s.tools) {
        RECT area{};
        HWND window = tool.hwnd;
        if (tool.flags & TTF_IDISHWND) {
            window = reinterpret_cast<HWND>(tool.id);
            GetClientRect(window, &area);
        } else {
            area = tool.rect;
        }
        POINT p = at;
        ScreenToClient(window, &p);
        if (p.x >= area.left && p.x < area.right && p.y >= area.top && p.y < area.bottom)
            return &tool;
    }
    return nullptr;
}

POINT cursorPos() {
    POINT cursor{};
    GetCursorPos(&cursor);
    return cursor;
}

// Shows the tool's tip below `at`; a tool without text hides the tip.
void showTip(HWND hwnd, const Tool* tool, POINT at) {
    if (tool == nullptr || tool->text.empty()) {
        ShowWindow(hwnd, SW_HIDE);
        return;
    }
    SetWindowTextA(hwnd, tool->text.c_str());
    // The width is an estimate of 7 pixels per byte plus 8: "Save" gives 8 + 7 * 4 = 36.
    // SWP_NOACTIVATE leaves the focus with the window the user is working in.
    SetWindowPos(hwnd, HWND_TOPMOST, at.x, at.y + 20, static_cast<int>(8 + 7 * tool->text.size()),
                 20, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

// A mouse message of the owner, as the tooltip would have seen it.
void relay(HWND hwnd, TooltipState& s, const MSG* message) {
    // Messages outside the mouse range leave a shown tip alone; a click or wheel turn gets past
    // this test and hides it below.
    if (message == nullptr || message->message < WM_MOUSEFIRST || message->message > WM_MOUSELAST)
        return;
    if (message->message != WM_MOUSEMOVE || !s.active || message->hwnd == nullptr) {
        ShowWindow(hwnd, SW_HIDE);
        return;
    }
    // The coordinates are signed 16-bit halves: with the mouse captured and left of the window,
    // 0xFFFE has to become -2, not 65534.
    POINT at{static_cast<short>(LOWORD(static_cast<DWORD>(message->lParam))),
             static_cast<short>(HIWORD(static_cast<DWORD>(message->lParam)))};
    ClientToScreen(message->hwnd, &at);
    showTip(hwnd, toolAt(s, at), at);
}

void paint(HWND hwnd) {
    const PaintCycle cycle(hwnd);
    if (cycle.dc() == nullptr) return;
    RECT r = cycle.client();
    FillRect(cycle.dc(), &r, GetSysColorBrush(COLOR_INFOBK));
    r.left += 2;
    drawLabel(cycle.dc(), windowTextOf(hwnd), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, true);
}

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_NCCREATE goes on to DefWindowProcA after the state is attached, and that reply lets
    // creation continue. Messages that come earlier find no state and take the default path.
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<TooltipState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* s = stateOf<TooltipState>(hwnd);
    if (s == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *s, message, wparam, lparam);
    auto* info = reinterpret_cast<TOOLINFOA*>(lparam);
    switch (message) {
        case TTM_ACTIVATE:
            s->active = wparam != 0;
            if (!s->active) ShowWindow(hwnd, SW_HIDE);
            return 0;
        case TTM_ADDTOOLA: {
            // A second tool with the same window and id is refused, so a key stands for one tool
            // at most.
            if (info == nullptr || info->cbSize < sizeof(TOOLINFOA) || find(*s, info) != nullptr ||
                s->tools.size() >= kMaxTools)
                return FALSE;
            s->tools.push_back(
                Tool{info->uFlags, info->hwnd, info->uId, info->rect, keptText(info->lpszText)});
            return TRUE;
        }
        case TTM_DELTOOLA:
            std::erase_if(s->tools, [&](const Tool& tool) {
                return info != nullptr && tool.hwnd == info->hwnd && tool.id == info->uId;
            });
            return 0;
        case TTM_NEWTOOLRECTA:
            if (Tool* tool = find(*s, info)) tool->rect = info->rect;
            return 0;
        case TTM_UPDATETIPTEXTA:
            // A tip already on screen keeps its old text until TTM_UPDATE or the next showTip.
            if (Tool* tool = find(*s, info)) tool->text = keptText(info->lpszText);
            return 0;
        case TTM_GETTEXTA: {
            const Tool* tool = find(*s, info);
            // wparam is the buffer size including the terminator, and zero stands for 80, which
            // leaves room for 79 bytes of text.
            const std::size_t capacity = wparam > 0 ? static_cast<std::size_t>(wparam) : 80;
            if (info == nullptr || info->lpszText == nullptr) return 0;
            const std::string text = tool ? tool->text : std::string();
            const std::size_t n = utf8PrefixLength(text, capacity - 1);
            std::memcpy(info->lpszText, text.data(), n);
            info->lpszText[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(s->tools.size());
        case TTM_SETMAXTIPWIDTH:
            return -1;
        case TTM_POPUP:
            showTip(hwnd, s->active ? toolAt(*s, cursorPos()) : nullptr, cursorPos());
            return 0;
        case TTM_UPDATE:
            if (const Tool* tool = s->active ? toolAt(*s, cursorPos()) : nullptr;
                tool != nullptr && !tool->text.empty())
                SetWindowTextA(hwnd, tool->text.c_str());
            return 0;
        case TTM_RELAYEVENT:
            relay(hwnd, *s, reinterpret_cast<const MSG*>(lparam));
            return 0;
        case TTM_POP:
            ShowWindow(hwnd, SW_HIDE);
            return 0;
        case WM_PAINT:
            paint(hwnd);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

void registerTooltipClass() { registerControlClass(TOOLTIPS_CLASSA, procedure); }

}  // namespace platform::ui

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {

// Builds the key procedure searches by, so adding, changing and deleting a tool must pass the same
// window and id. Without an id the parent is looked up on each call, and the key matches as long
// as the window keeps its parent.
TOOLINFOA toolOf(CWnd* window, UINT_PTR id, const char* text) {
    TOOLINFOA info{};
    info.cbSize = sizeof(TOOLINFOA);
    info.hwnd = window ? window->m_hWnd : nullptr;
    info.uId = id;
    if (id == 0 && window != nullptr) {
        // A tool without an id is the window itself, as its parent sees it.
        info.uFlags = TTF_IDISHWND;
        info.hwnd = ::GetParent(window->m_hWnd);
        info.uId = reinterpret_cast<UINT_PTR>(window->m_hWnd);
    }
    info.lpszText = const_cast<char*>(text);
    return info;
}

}  // namespace

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    platform::ui::ensureControlClasses();
    return CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, CRect(), parent, 0);
}

BOOL CToolTipCtrl::AddTool(CWnd* window, const char* text, const RECT* rect, UINT_PTR id) {
    TOOLINFOA info = toolOf(window, id, text ? text : "");
    // Without a rectangle, a tool with an id has an empty area, and toolAt finds no point inside
    // it.
    if (rect != nullptr) info.rect = *rect;
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR id) {
    TOOLINFOA info = toolOf(window, id, nullptr);
    SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* window, UINT_PTR id) {
    TOOLINFOA info = toolOf(window, id, text);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::GetText(std::string& text, CWnd* window, UINT_PTR id) const {
    // Holds the longest kept text, 1023 bytes, and its terminator. An unknown tool gives an empty
    // text.
    std::vector<char> buffer(1024, '\0');
    TOOLINFOA info = toolOf(window, id, buffer.data());
    SendMessage(TTM_GETTEXTA, buffer.size(), reinterpret_cast<LPARAM>(&info));
    text = buffer.data();
}

int CToolTipCtrl::GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
void CToolTipCtrl::Activate(BOOL activate) {
    SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(activate));
}
void CToolTipCtrl::Update() { SendMessage(TTM_UPDATE); }
void CToolTipCtrl::RelayEvent(MSG* message) {
    SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(message));
}
