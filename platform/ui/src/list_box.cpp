// List boxes: items (or, with LBS_NODATA, only a count) shown a row each from the top row down.
// Rows have one fixed height; an owner-drawn list asks its owner for it when made and then to
// draw each visible row.
#include "platform/ui/list_box.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "classic_paint.h"
#include "control_state.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"

namespace platform::ui {

namespace {

// The height in pixels that rows start with. It holds until the owner's answer to WM_MEASUREITEM
// or an LB_SETITEMHEIGHT replaces it.
constexpr int kDefaultItemHeight = 16;

struct Item {
    std::string text;
    // Set by LB_SETITEMDATA. In a list that keeps no texts it also takes the lparam the item was
    // added with, which LB_GETTEXT then hands back.
    ULONG_PTR data = 0;
};

struct ListBoxState : ControlState {
    std::vector<Item> items;
    // With data, every change to items must set this again from their size. With LBS_NODATA items
    // stays empty, because insert refuses, and LB_SETCOUNT alone moves the count. Selection,
    // painting and hit testing go by this field rather than by items.size().
    int count = 0;  // the items' count, or the count set for a list without data
    // The selected row, or -1 for none. Deleting rows or lowering the count resets it to -1 when
    // it would fall past the last row.
    int selection = -1;
    int top = 0;
    // Must stay above zero, because visibleRows and the mouse handler divide by it. Both
    // measureRows and LB_SETITEMHEIGHT turn down a height of 0.
    int item_height = kDefaultItemHeight;
};

bool noData(HWND hwnd) { return (styleOf(hwnd) & LBS_NODATA) != 0; }
bool ownerDrawn(HWND hwnd) { return (styleOf(hwnd) & LBS_OWNERDRAWFIXED) != 0; }
// An owner-drawn list keeps texts only when asked to; the others always do.
bool keepsText(HWND hwnd) { return !ownerDrawn(hwnd) || (styleOf(hwnd) & LBS_HASSTRINGS) != 0; }

// The owner sets the rows' height of an owner-drawn list once, as the list is made.
void measureRows(HWND hwnd, ListBoxState& state) {
    RECT client{};
    GetClientRect(hwnd, &client);
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    measure.itemWidth = static_cast<UINT>(std::max<LONG>(client.right, 0));
    // The current height goes out as a suggestion, so an owner that leaves the record alone keeps
    // it.
    measure.itemHeight = static_cast<UINT>(state.item_height);
    SendMessageA(GetParent(hwnd), WM_MEASUREITEM, measure.CtlID,
                 reinterpret_cast<LPARAM>(&measure));
    // An answer of 0 would later be divided by, and one above 0x7FFF is ignored as well; in either
    // case the old height stays.
    if (measure.itemHeight > 0 && measure.itemHeight <= 0x7FFF)
        state.item_height = static_cast<int>(measure.itemHeight);
}

// Counts whole rows only: a client 100 pixels high with rows of 16 gives 6. The floor of 1 keeps
// scrolling and paging working in a list lower than one row.
int visibleRows(HWND hwnd, const ListBoxState& state) {
    RECT client{};
    GetClientRect(hwnd, &client);
    return std::max(1, static_cast<int>(client.bottom - client.top) / state.item_height);
}

// Places a row relative to the top one: with top 3 and a height of 16, item 5 spans y 32 to 48.
// Rows above the top get negative coordinates, and nothing is cut to the client area.
RECT itemRect(HWND hwnd, const ListBoxState& state, int item) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int y = (item - state.top) * state.item_height;
    return {0, y, client.right, y + state.item_height};
}

// Keeps the selection in view.
void scrollTo(HWND hwnd, ListBoxState& state, int item) {
    if (item < 0) return;
    const int rows = visibleRows(hwnd, state);
    if (item < state.top) state.top = item;
    // Scrolls just far enough to make the item the last whole row: with 5 rows shown and top 0,
    // item 7 moves top to 3.
    if (item >= state.top + rows) state.top = item - rows + 1;
}

// Sets the selection without telling the parent, which makes it fit for LB_SETCURSEL; userSelect
// adds the notification. An index outside the list clears the selection, and scrollTo then leaves
// the top row where it is.
LRESULT select(HWND hwnd, ListBoxState& state, int item) {
    if (item < -1 || item >= state.count) item = -1;
    state.selection = item;
    scrollTo(hwnd, state, item);
    InvalidateRect(hwnd, nullptr, TRUE);
    return item;  // -1 (LB_ERR) for none
}

void userSelect(HWND hwnd, ListBoxState& state, int item) {
    // An empty list has to leave here, since the clamp below needs an upper bound that is not
    // under its lower one.
    if (state.count == 0) return;
    item = std::clamp(item, 0, state.count - 1);
    // Compared before select overwrites the old selection. Choosing the selected row again still
    // scrolls it into view but sends no LBN_SELCHANGE.
    const bool changed = item != state.selection;
    select(hwnd, state, item);
    if (changed && (styleOf(hwnd) & LBS_NOTIFY) != 0) notifyParent(hwnd, LBN_SELCHANGE);
}

void pressKey(HWND hwnd, ListBoxState& state, int key) {
    // The parent gets the key first. An answer of -2 means it dealt with the key, 0 or more names
    // the row to select, and other negative answers such as -1 fall through to the usual handling
    // below.
    if ((styleOf(hwnd) & LBS_WANTKEYBOARDINPUT) != 0) {
        const WPARAM wparam = MAKELONG(static_cast<WORD>(key), static_cast<WORD>(state.selection));
        const LRESULT answer =
            SendMessageA(GetParent(hwnd), WM_VKEYTOITEM, wparam, reinterpret_cast<LPARAM>(hwnd));
        if (answer == -2) return;
        if (answer >= 0) {
            userSelect(hwnd, state, static_cast<int>(answer));
            return;
        }
    }
    const int rows = visibleRows(hwnd, state);
    // With nothing selected the page keys count from row 0. Up and Down test for that case
    // themselves, so that the first Down lands on row 0 and not on row 1.
    const int at = std::max(state.selection, 0);
    switch (key) {
        case VK_UP:
            userSelect(hwnd, state, state.selection < 0 ? 0 : at - 1);
            return;
        case VK_DOWN:
            userSelect(hwnd, state, state.selection < 0 ? 0 : at + 1);
            return;
        case VK_PRIOR:
            // Pages move one row less than a screenful, so one row stays in view: with 6 rows,
            // Page Down from 2 goes to 7. Steps past either end are clamped in userSelect.
            userSelect(hwnd, state, at - rows + 1);
            return;
        case VK_NEXT:
            userSelect(hwnd, state, at + rows - 1);
            return;
        case VK_HOME:
            userSelect(hwnd, state, 0);
            return;
        case VK_END:
            userSelect(hwnd, state, state.count - 1);
            return;
        default:
            return;
    }
}

void paint(HWND hwnd, const ListBoxState& state) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    RECT r = cycle.client();
    FillRect(dc, &r, controlColours(hwnd, WM_CTLCOLORLISTBOX, dc));
    const bool owner_drawn = ownerDrawn(hwnd);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // One row beyond the whole ones, so that a row cut off by the bottom edge is drawn too: 100
    // pixels with rows of 16 draws up to 7 rows, the last from 96 to 112.
    const int last = std::min(state.count, state.top + visibleRows(hwnd, state) + 1);
    for (int item = state.top; item < last; ++item) {
        RECT row = itemRect(hwnd, state, item);
        const bool selected = item == state.selection;
        if (owner_drawn) {
            DRAWITEMSTRUCT draw{};
            draw.CtlType = ODT_LISTBOX;
            draw.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            draw.itemID = static_cast<UINT>(item);
            draw.itemAction = ODA_DRAWENTIRE;
            draw.itemState = (selected ? ODS_SELECTED : 0) |
                             (selected && GetFocus() == hwnd ? ODS_FOCUS : 0) |
                             (enabled ? 0 : ODS_DISABLED);
            draw.hwndItem = hwnd;
            draw.hDC = dc;
            draw.rcItem = row;
            // A list without data has no items to index, so its owner gets an itemData of 0 and
            // must go by itemID.
            if (!noData(hwnd)) draw.itemData = state.items[static_cast<std::size_t>(item)].data;
            SendMessageA(GetParent(hwnd), WM_DRAWITEM, draw.CtlID, reinterpret_cast<LPARAM>(&draw));
            continue;
        }
        if (selected) {
            FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        row.left += 2;
        drawLabel(dc, state.items[static_cast<std::size_t>(item)].text, row,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, true);
        // The highlight's text colour stays in the device context until it is set again, so it is
        // put back before the next row.
        if (selected) SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    }
}

LRESULT insert(HWND hwnd, ListBoxState& state, WPARAM index, LPARAM text) {
    if (noData(hwnd)) return LB_ERR;
    // Read as signed, so that the -1 passed for LB_ADDSTRING, or any other negative index, means
    // the end of the list.
    const auto at = static_cast<std::intptr_t>(index);
    if (at > static_cast<std::intptr_t>(state.items.size())) return LB_ERR;
    const std::size_t place = at < 0 ? state.items.size() : static_cast<std::size_t>(at);
    Item made;
    if (!keepsText(hwnd)) {
        made.data = static_cast<ULONG_PTR>(text);
    } else if (const auto* chars = reinterpret_cast<const char*>(text)) {
        made.text = chars;
    }
    state.items.insert(state.items.begin() + static_cast<std::ptrdiff_t>(place), std::move(made));
    state.count = static_cast<int>(state.items.size());
    // A selected item at or after the new place has moved down by one: selection 2 with an insert
    // at 1 becomes 3. No selection, -1, is below every place and stays.
    if (state.selection >= static_cast<int>(place)) ++state.selection;
    InvalidateRect(hwnd, nullptr, TRUE);
    return static_cast<LRESULT>(place);
}

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // The state is attached first, so that the lookup further down finds it for this message and
    // the ones that follow. Messages that come earlier find none and get the default handling.
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<ListBoxState>());
    if (message == WM_CREATE && ownerDrawn(hwnd)) {
        if (auto* made = stateOf<ListBoxState>(hwnd)) measureRows(hwnd, *made);
    }
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* state = stateOf<ListBoxState>(hwnd);
    if (state == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *state, message, wparam, lparam);
    switch (message) {
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case LB_ADDSTRING:
            return insert(hwnd, *state, static_cast<WPARAM>(-1), lparam);
        case LB_INSERTSTRING:
            return insert(hwnd, *state, wparam, lparam);
        case LB_DELETESTRING:
            if (noData(hwnd) || wparam >= state->items.size()) return LB_ERR;
            state->items.erase(state->items.begin() + static_cast<std::ptrdiff_t>(wparam));
            state->count = static_cast<int>(state->items.size());
            if (state->selection >= state->count) state->selection = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return state->count;
        case LB_RESETCONTENT:
            state->items.clear();
            state->count = 0;
            state->selection = -1;
            state->top = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case LB_SETCOUNT:
            // Only a list without data takes a bare count.
            if (!noData(hwnd)) return LB_ERR;
            // The limit keeps the cast to int from turning a large count negative.
            state->count = static_cast<int>(std::min<WPARAM>(wparam, 0x7FFFFFFF));
            if (state->selection >= state->count) state->selection = -1;
            // A shorter list may end above the old top row, so top is pulled back to the last row,
            // or to 0 when the count is 0.
            state->top = std::min(state->top, std::max(state->count - 1, 0));
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case LB_GETCOUNT:
            return state->count;
        case LB_SETCURSEL:
            return select(hwnd, *state, static_cast<int>(static_cast<std::intptr_t>(wparam)));
        case LB_GETCURSEL:
            return state->selection;
        case LB_GETTOPINDEX:
            return state->top;
        case LB_GETTEXTLEN:
            if (wparam >= state->items.size()) return LB_ERR;
            return keepsText(hwnd) ? static_cast<LRESULT>(state->items[wparam].text.size())
                                   : static_cast<LRESULT>(sizeof(ULONG_PTR));
        case LB_GETTEXT: {
            if (wparam >= state->items.size() || lparam == 0) return LB_ERR;
            const Item& item = state->items[wparam];
            // Items without text give their value instead.
            if (!keepsText(hwnd)) {
                std::memcpy(reinterpret_cast<void*>(lparam), &item.data, sizeof item.data);
                return static_cast<LRESULT>(sizeof item.data);
            }
            // Copies the terminating zero as well, so the caller's buffer needs one byte more than
            // LB_GETTEXTLEN reports.
            std::memcpy(reinterpret_cast<char*>(lparam), item.text.c_str(), item.text.size() + 1);
            return static_cast<LRESULT>(item.text.size());
        }
        case LB_GETITEMDATA:
            if (wparam >= state->items.size()) return LB_ERR;
            return static_cast<LRESULT>(state->items[wparam].data);
        case LB_SETITEMDATA:
            if (wparam >= state->items.size()) return LB_ERR;
            state->items[wparam].data = static_cast<ULONG_PTR>(lparam);
            return TRUE;
        case LB_GETITEMRECT: {
            const auto item = static_cast<int>(static_cast<std::intptr_t>(wparam));
            // Row 0 is answered even in an empty list, so a caller can learn the size of a row
            // before adding any.
            if (lparam == 0 || item < 0 || (item >= state->count && item != 0)) return LB_ERR;
            *reinterpret_cast<RECT*>(lparam) = itemRect(hwnd, *state, item);
            return 1;
        }
        case LB_SETITEMHEIGHT:
            if (LOWORD(static_cast<DWORD>(lparam)) == 0) return LB_ERR;
            state->item_height = LOWORD(static_cast<DWORD>(lparam));
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case LB_GETITEMHEIGHT:
            return state->item_height;
        case WM_KEYDOWN:
            pressKey(hwnd, *state, static_cast<int>(wparam));
            return 0;
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd) SetFocus(hwnd);
            const int y = static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lparam)));
            const int item = state->top + y / state->item_height;
            // The test for a negative y is needed because the division rounds towards zero: -5 /
            // 16 is 0 and would otherwise pick the top row. A press below the last row changes
            // nothing but the focus.
            if (y >= 0 && item < state->count) userSelect(hwnd, *state, item);
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            if ((styleOf(hwnd) & LBS_NOTIFY) != 0) notifyParent(hwnd, LBN_DBLCLK);
            return 0;
        case WM_PAINT:
            paint(hwnd, *state);
            return 0;
        case WM_SIZE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            // Focus and the enabled state are part of what an owner is told for each row, so a
            // change of either needs a repaint.
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

// CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK; without it the LBN_DBLCLK notification
// would not occur.
void registerListBoxClass() { registerControlClass("ListBox", procedure, CS_DBLCLKS); }

}  // namespace platform::ui
