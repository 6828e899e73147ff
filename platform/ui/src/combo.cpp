// Combo boxes: a list of texts with one selected, shown in a box that drops down. A drop-down
// list (CBS_DROPDOWNLIST) shows the selected text; the other kinds have text a person types.
// Text comparisons for finding are without regard to ASCII case, as the box's own are.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "classic_paint.h"
#include "control_state.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/modal.h"
#include "platform/ui/wnd.h"
#include "platform/window/input.h"

namespace platform::ui {

namespace {

constexpr WORD CBN_SELENDCANCEL = 10;

struct Item {
    std::string text;
    LPARAM data = 0;
};

// selection is an index into items, or -1 for none, and each change to items must keep it so.
// selection_when_dropped is where setDropped returns the selection when the list is cancelled.
struct ComboState : ControlState {
    std::vector<Item> items;
    int selection = -1;
    bool dropped = false;
    int selection_when_dropped = -1;
};

bool isList(HWND hwnd) { return (styleOf(hwnd) & 0x3) == CBS_DROPDOWNLIST; }

// Bytes of 0x80 and up pass through unchanged, so the UTF-8 sequences in item texts stay intact.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWith(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && startsWith(a, b);
}

// The first item after `start` (wrapping; -1: from the first) that matches.
template <typename Match>
LRESULT findFrom(const ComboState& state, WPARAM start, Match match) {
    const int count = static_cast<int>(state.items.size());
    if (count == 0) return CB_ERR;
    const int first = static_cast<int>(start);
    // The search starts one past start and wraps, so the start item is tried last: with 5 items
    // and start 2 the order is 3, 4, 0, 1, 2. A start of 4 gives begin 5, which the remainder
    // turns into 0.
    const int begin = (first < 0 || first >= count) ? 0 : first + 1;
    for (int i = 0; i < count; ++i) {
        const int at = (begin + i) % count;
        if (match(state.items[static_cast<std::size_t>(at)].text)) return at;
    }
    return CB_ERR;
}

void showSelection(HWND hwnd, const ComboState& state) {
    const std::string text =
        state.selection >= 0 ? state.items[static_cast<std::size_t>(state.selection)].text : "";
    // The text goes straight to DefWindowProcA. Sending WM_SETTEXT to the box would enter its own
    // handler, which for a list searches the items and selects again.
    DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    InvalidateRect(hwnd, nullptr, TRUE);
}

// An index out of range clears the selection. The text is shown again even when the index is
// unchanged, which replaces what a person typed with the item's text. The result says whether the
// index changed: code acting for the user sends CBN_SELCHANGE on it, code acting for the program
// ignores it.
bool select(HWND hwnd, ComboState& state, int index) {
    if (index < -1 || index >= static_cast<int>(state.items.size())) index = -1;
    const bool changed = index != state.selection;
    state.selection = index;
    showSelection(hwnd, state);
    return changed;
}

std::string textArg(LPARAM lparam) {
    const auto* text = reinterpret_cast<const char*>(lparam);
    return text ? text : "";
}

void setDropped(HWND hwnd, ComboState& state, bool dropped, bool accept) {
    // Enter or a loss of focus on a closed box ends here, so the parent hears nothing.
    if (state.dropped == dropped) return;
    state.dropped = dropped;
    if (dropped) {
        state.selection_when_dropped = state.selection;
        notifyParent(hwnd, CBN_DROPDOWN);
        return;
    }
    notifyParent(hwnd, CBN_CLOSEUP);
    if (accept) {
        notifyParent(hwnd, CBN_SELENDOK);
    } else {
        // Cancel puts back the selection from the time of opening: opened at 2 and moved to 4, the
        // box returns to 2 and sends CBN_SELCHANGE, then CBN_SELENDCANCEL.
        if (select(hwnd, state, state.selection_when_dropped)) notifyParent(hwnd, CBN_SELCHANGE);
        notifyParent(hwnd, CBN_SELENDCANCEL);
    }
}

void userSelect(HWND hwnd, ComboState& state, int index) {
    if (state.items.empty()) return;
    // At either end the clamp gives the present index, so nothing is sent: with 5 items, Down at 4
    // asks for 5 and gets 4. The empty case must leave earlier, since clamp needs a low bound no
    // higher than the high one.
    index = std::clamp(index, 0, static_cast<int>(state.items.size()) - 1);
    if (select(hwnd, state, index)) notifyParent(hwnd, CBN_SELCHANGE);
}

void pressKey(HWND hwnd, ComboState& state, int key) {
    const bool alt = GetKeyState(VK_MENU) < 0;
    const int page = 8;  // items a dropped list shows at once
    switch (key) {
        case VK_F4:
            setDropped(hwnd, state, !state.dropped, true);
            return;
        case VK_DOWN:
        case VK_UP:
            if (alt) {
                setDropped(hwnd, state, !state.dropped, true);
                return;
            }
            // With nothing selected both arrows pick the first item.
            userSelect(hwnd, state,
                       state.selection < 0 ? 0 : state.selection + (key == VK_DOWN ? 1 : -1));
            return;
        case VK_NEXT:
            userSelect(hwnd, state, std::max(state.selection, 0) + page);
            return;
        case VK_PRIOR:
            userSelect(hwnd, state, std::max(state.selection, 0) - page);
            return;
        case VK_HOME:
            if (isList(hwnd)) userSelect(hwnd, state, 0);
            return;
        case VK_END:
            if (isList(hwnd)) userSelect(hwnd, state, static_cast<int>(state.items.size()) - 1);
            return;
        case VK_RETURN:
            setDropped(hwnd, state, false, true);
            return;
        case VK_ESCAPE:
            setDropped(hwnd, state, false, false);
            return;
        default:
            return;
    }
}

// The width of the drop-down button: the box's inner height, at most 17 pixels.
int buttonWidth(const RECT& inner) { return std::min<LONG>(inner.bottom - inner.top, 17); }

// Where the box's text goes: inside its sunken edge, left of the button.
RECT textRect(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    // The 2 pixels are the sunken edge that paint draws, and the text starts 2 further in. A
    // client area of 100 by 24 gives an inner height of 20, a button of 17 and text from 4 to 81
    // across, 2 to 22 down.
    const RECT inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    return RECT{inner.left + 2, inner.top, inner.right - buttonWidth(inner), inner.bottom};
}

// A box a person types into keeps the caret at the end of its text while it has the focus.
void placeCaret(HWND hwnd) {
    if (!isList(hwnd))
        placeCaretAfter(hwnd, utf8ToUtf16(windowTextOf(hwnd)), textRect(hwnd), false);
}

void typeCharacter(HWND hwnd, ComboState& state, char16_t c) {
    if (isList(hwnd)) {
        // A letter picks the next item that starts with it.
        if (c < 0x20) return;
        const std::string prefix = utf16ToUtf8(std::u16string(1, c));
        // Searching from after the selection makes repeated presses of one letter step through its
        // items and wrap round. If only the current item matches, it is found again and userSelect
        // sends nothing.
        const LRESULT found =
            findFrom(state, static_cast<WPARAM>(state.selection),
                     [&](const std::string& text) { return startsWith(text, prefix); });
        if (found != CB_ERR) userSelect(hwnd, state, static_cast<int>(found));
        return;
    }
    char text[1024] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    std::u16string typed = utf8ToUtf16(text);
    if (c == 8) {
        if (typed.empty()) return;
        typed.pop_back();
        // A character outside the basic plane takes two units. Once its low half is gone, a high
        // half at the end must go too: D83D DE00 loses both with one backspace.
        if (!typed.empty() && typed.back() >= 0xD800 && typed.back() <= 0xDBFF) typed.pop_back();
    } else if (c >= 0x20) {
        typed.push_back(c);
    } else {
        return;
    }
    const std::string utf8 = utf16ToUtf8(typed);
    DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(utf8.c_str()));
    placeCaret(hwnd);  // before the parent hears: it may open something at the caret
    notifyParent(hwnd, CBN_EDITUPDATE);
    notifyParent(hwnd, CBN_EDITCHANGE);
}

LRESULT copyItem(const ComboState& state, WPARAM index, LPARAM buffer) {
    // index is unsigned, so -1 becomes a huge number and fails the same test.
    if (index >= state.items.size() || buffer == 0) return CB_ERR;
    const std::string& text = state.items[index].text;
    // The buffer must hold the text and its NUL; CB_GETLBTEXTLEN gives the length without the NUL.
    std::memcpy(reinterpret_cast<char*>(buffer), text.c_str(), text.size() + 1);
    return static_cast<LRESULT>(text.size());
}

// The box with its text and the drop button; the dropped list is not drawn.
void paint(HWND hwnd) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    RECT r = cycle.client();
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    FillRect(dc, &r, controlColours(hwnd, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, dc));
    // BF_ADJUST shrinks r to the inside of the edge, so the button below is measured from the
    // inner height, as in textRect.
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    const int button = buttonWidth(r);
    RECT arrow{r.right - button, r.top, r.right, r.bottom};
    DrawFrameControl(dc, &arrow, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (enabled ? 0 : DFCS_INACTIVE));
    drawLabel(dc, windowTextOf(hwnd), textRect(hwnd), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX,
              enabled);
}

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<ComboState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* state = stateOf<ComboState>(hwnd);
    if (state == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *state, message, wparam, lparam);
    switch (message) {
        case WM_GETDLGCODE:
            // An open list asks for all keys, so that in a dialog Enter and Escape reach pressKey
            // rather than press the dialog's buttons.
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (state->dropped ? DLGC_WANTALLKEYS : 0);
        case CB_ADDSTRING:
        case CB_INSERTSTRING: {
            Item item{textArg(lparam), 0};
            std::size_t at = state->items.size();
            if (message == CB_INSERTSTRING) {
                // The cast through int turns a WPARAM of -1 into a negative index, which means
                // append. An index equal to the count appends as well, and CBS_SORT is not applied
                // to an insert.
                const auto index = static_cast<std::intptr_t>(static_cast<int>(wparam));
                if (index > static_cast<std::intptr_t>(state->items.size())) return CB_ERR;
                if (index >= 0) at = static_cast<std::size_t>(index);
            } else if (styleOf(hwnd) & CBS_SORT) {
                // upper_bound places a new text after its equals, without regard to ASCII case:
                // "pear" added to "apple", "Pear" goes to 2. The search relies on the items
                // already being in that order.
                at = static_cast<std::size_t>(
                    std::upper_bound(state->items.begin(), state->items.end(), item.text,
                                     [](const std::string& text, const Item& other) {
                                         return std::lexicographical_compare(
                                             text.begin(), text.end(), other.text.begin(),
                                             other.text.end(),
                                             [](char a, char b) { return lower(a) < lower(b); });
                                     }) -
                    state->items.begin());
            }
            state->items.insert(state->items.begin() + static_cast<std::ptrdiff_t>(at),
                                std::move(item));
            // Keeps the same item selected: with 2 selected, an insert at 1 makes it 3. A
            // selection of -1 is below each position and stays.
            if (state->selection >= static_cast<int>(at)) ++state->selection;
            return static_cast<LRESULT>(at);
        }
        case CB_DELETESTRING: {
            if (wparam >= state->items.size()) return CB_ERR;
            state->items.erase(state->items.begin() + static_cast<std::ptrdiff_t>(wparam));
            // Deleting the selected item clears the selection and the text. Deleting one before it
            // only shifts the index, as the text shown is still right.
            if (state->selection == static_cast<int>(wparam))
                select(hwnd, *state, -1);
            else if (state->selection > static_cast<int>(wparam))
                --state->selection;
            return static_cast<LRESULT>(state->items.size());
        }
        case CB_GETCOUNT:
            return static_cast<LRESULT>(state->items.size());
        case CB_GETCURSEL:
            return state->selection;
        case CB_SETCURSEL: {
            const int index = static_cast<int>(wparam);
            select(hwnd, *state, index);
            return index >= 0 && index == state->selection ? index : CB_ERR;
        }
        case CB_GETLBTEXT:
            return copyItem(*state, wparam, lparam);
        case CB_GETLBTEXTLEN:
            return wparam < state->items.size()
                       ? static_cast<LRESULT>(state->items[wparam].text.size())
                       : CB_ERR;
        case CB_RESETCONTENT:
            state->items.clear();
            select(hwnd, *state, -1);
            return 0;
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
        case CB_SELECTSTRING: {
            const std::string wanted = textArg(lparam);
            const LRESULT found = findFrom(*state, wparam, [&](const std::string& text) {
                return message == CB_FINDSTRINGEXACT ? sameText(text, wanted)
                                                     : startsWith(text, wanted);
            });
            if (message == CB_SELECTSTRING && found != CB_ERR)
                select(hwnd, *state, static_cast<int>(found));
            return found;
        }
        case CB_SETITEMDATA:
            if (wparam >= state->items.size()) return CB_ERR;
            state->items[wparam].data = lparam;
            return TRUE;
        case CB_GETITEMDATA:
            return wparam < state->items.size() ? state->items[wparam].data : CB_ERR;
        case CB_SHOWDROPDOWN:
            state->dropped = wparam != 0;  // the program's own doing: no notification
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return state->dropped ? TRUE : FALSE;
        case CB_LIMITTEXT:
            return TRUE;
        case WM_SETTEXT: {
            const std::string text = textArg(lparam);
            if (isList(hwnd)) {
                const LRESULT found =
                    findFrom(*state, static_cast<WPARAM>(-1),
                             [&](const std::string& t) { return sameText(t, text); });
                // A list takes only a text that one of its items has, in any ASCII case; otherwise
                // its text and selection stay. A match shows the item's own spelling.
                if (found == CB_ERR) return CB_ERR;
                select(hwnd, *state, static_cast<int>(found));
                return TRUE;
            }
            const LRESULT set = DefWindowProcA(hwnd, message, wparam, lparam);
            placeCaret(hwnd);
            return set;
        }
        case WM_KEYDOWN:
        // Alt+Up and Alt+Down arrive as WM_SYSKEYDOWN, so without this case they could not open or
        // close the list.
        case WM_SYSKEYDOWN:
            pressKey(hwnd, *state, static_cast<int>(wparam));
            return 0;
        case WM_CHAR:
            typeCharacter(hwnd, *state, static_cast<char16_t>(wparam));
            return 0;
        case WM_LBUTTONDOWN:
            if (GetFocus() != hwnd) SetFocus(hwnd);
            setDropped(hwnd, *state, !state->dropped, true);
            return 0;
        case WM_SETFOCUS:
            if (!isList(hwnd)) {
                // placeCaret works only on a caret this window owns, so the caret must be taken
                // first.
                takeCaret(hwnd);
                placeCaret(hwnd);
            }
            notifyParent(hwnd, CBN_SETFOCUS);
            return 0;
        case WM_PAINT:
            paint(hwnd);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_KILLFOCUS:
            dropCaret(hwnd);
            // Leaving the box accepts the selection, and the closing notifications go out before
            // CBN_KILLFOCUS.
            setDropped(hwnd, *state, false, true);
            notifyParent(hwnd, CBN_KILLFOCUS);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

void registerComboBoxClass() {
    WNDCLASSA window_class{};
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = procedure;
    window_class.lpszClassName = "ComboBox";
    RegisterClassA(&window_class);
}

// Plays a person's choice, with the notifications in the same order: CBN_DROPDOWN, CBN_SELCHANGE
// if the index changed, CBN_CLOSEUP, CBN_SELENDOK. A list that is already open sends no
// CBN_DROPDOWN. The result is false, with nothing done, when the window has no combo state, is
// disabled or has no such item.
bool userChoose(HWND combo, int index) {
    auto* state = stateOf<ComboState>(combo);
    if (state == nullptr || !IsWindowEnabled(combo) || index < 0 ||
        index >= static_cast<int>(state->items.size()))
        return false;
    if (GetFocus() != combo) SetFocus(combo);
    setDropped(combo, *state, true, true);
    if (select(combo, *state, index)) notifyParent(combo, CBN_SELCHANGE);
    setDropped(combo, *state, false, true);
    return true;
}

}  // namespace platform::ui
