// Tab controls: tabs laid out in one row; a person's clicks and arrow keys change the selection.
#include "platform/ui/tab_control.h"

#include <algorithm>
#include <vector>

#include "classic_paint.h"
#include "control_state.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/window/input.h"

namespace platform::ui {

namespace {

// Keeps a list of tabs and one selected index, draws the tabs in a row above a raised body, and
// answers the TCM_ messages. Clicks and arrow keys go through choose, which asks the parent first
// and tells it afterwards, while TCM_SETCURSEL changes the selection with no notice. Tab
// rectangles are measured from the texts on demand, so painting, hit testing and TCM_GETITEMRECT
// agree. CTabCtrl is a thin wrapper that turns its calls into these messages.
constexpr int kTabHeight = 20;
constexpr std::size_t kMaxTabs = 1024;

struct Tab {
    std::string text;
    int image = -1;
    LPARAM param = 0;
};

// The selected index is -1 exactly when there are no tabs; insert, delete and select each keep it
// within the list otherwise.
struct TabState : ControlState {
    std::vector<Tab> tabs;
    int selected = -1;
    HIMAGELIST images = nullptr;
};

// Adds up the widths of the tabs before this one, each its text plus 12. With texts 30 and 40
// wide, tab 0 spans 2-44 and tab 1 spans 44-96. The index must be valid, as the text is read
// without a check.
RECT tabRect(HWND hwnd, const TabState& s, int index) {
    int x = 2;
    for (int i = 0; i < index; ++i)
        x += textWidth(hwnd, s.tabs[static_cast<std::size_t>(i)].text) + 12;
    return RECT{x, 2, x + textWidth(hwnd, s.tabs[static_cast<std::size_t>(index)].text) + 12,
                2 + kTabHeight};
}

// Right and bottom edges are excluded, so an x shared by two neighbours belongs to the right-hand
// tab. The -1 for a miss can go straight to choose, which ignores it.
int tabAt(HWND hwnd, const TabState& s, POINT p) {
    for (int i = 0; i < static_cast<int>(s.tabs.size()); ++i) {
        const RECT r = tabRect(hwnd, s, i);
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
    }
    return -1;
}

// Changes the selection for a person. Indexes off either end are ignored, so callers may pass
// selected - 1 or + 1 unchecked, and the selection does not wrap round. Choosing the selected tab
// again sends nothing.
void choose(HWND hwnd, TabState& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.tabs.size()) || index == s.selected) return;
    const HWND parent = GetParent(hwnd);
    NMHDR header{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), TCN_SELCHANGING};
    // A nonzero answer to TCN_SELCHANGING refuses the change, so this must come before the index
    // is stored. Without a parent there is no one to refuse.
    if (parent && SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header)))
        return;
    // Stored before TCN_SELCHANGE is sent, so a parent that asks for TCM_GETCURSEL in its handler
    // gets the new tab.
    s.selected = index;
    InvalidateRect(hwnd, nullptr, TRUE);
    header.code = TCN_SELCHANGE;
    if (parent) SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void paint(HWND hwnd, const TabState& s) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    RECT client = cycle.client();
    FillRect(dc, &client, controlColours(hwnd, WM_CTLCOLORDLG, dc));
    // The body starts at the tabs' lower edge: 2 of margin plus 20 of tab height puts it at 22.
    RECT body{client.left, client.top + kTabHeight + 2, client.right, client.bottom};
    DrawEdge(dc, &body, EDGE_RAISED, BF_RECT);
    for (int i = 0; i < static_cast<int>(s.tabs.size()); ++i) {
        RECT r = tabRect(hwnd, s, i);
        // Unselected tabs start 2 pixels lower, which makes the selected one stand out.
        if (i != s.selected) r.top += 2;
        DrawEdge(dc, &r, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        drawLabel(dc, s.tabs[static_cast<std::size_t>(i)].text, r,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE, IsWindowEnabled(hwnd) != FALSE);
    }
}

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<TabState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* s = stateOf<TabState>(hwnd);
    if (s == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *s, message, wparam, lparam);
    // Decoded once for the messages that carry a tab index and item. For other messages these
    // values mean nothing, and the item pointer is not followed.
    const int index = static_cast<int>(wparam);
    const bool valid = index >= 0 && index < static_cast<int>(s->tabs.size());
    auto* item = reinterpret_cast<TCITEMA*>(lparam);
    switch (message) {
        case WM_GETDLGCODE:
            // Asks the dialog manager to pass arrow keys here instead of using them to move
            // between controls.
            return DLGC_WANTARROWS;
        case TCM_GETITEMCOUNT:
            return static_cast<LRESULT>(s->tabs.size());
        case TCM_INSERTITEMA: {
            if (item == nullptr || index < 0 || s->tabs.size() >= kMaxTabs) return -1;
            Tab tab;
            if ((item->mask & TCIF_TEXT) && item->pszText) tab.text = item->pszText;
            if (item->mask & TCIF_IMAGE) tab.image = item->iImage;
            if (item->mask & TCIF_PARAM) tab.param = item->lParam;
            // An index past the end appends: 10 with three tabs inserts at 3, and that actual
            // place is the answer.
            const int at = std::min(index, static_cast<int>(s->tabs.size()));
            s->tabs.insert(s->tabs.begin() + at, std::move(tab));
            // The first tab becomes selected. Otherwise a tab inserted at or before the selection
            // pushes it along: with 2 selected, inserting at 1 makes it 3, so the same tab stays
            // selected.
            if (s->selected < 0)
                s->selected = 0;
            else if (at <= s->selected)
                ++s->selected;
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        case TCM_DELETEITEM:
            if (!valid) return FALSE;
            s->tabs.erase(s->tabs.begin() + index);
            // Deleting the selected tab selects the one that moves into its place, or the new last
            // tab: with three tabs, deleting selected tab 2 selects min(2, 1) = 1. Deleting an
            // earlier tab shifts the index down by one. The parent gets no notice.
            if (s->selected == index)
                s->selected =
                    s->tabs.empty() ? -1 : std::min(index, static_cast<int>(s->tabs.size()) - 1);
            else if (s->selected > index)
                --s->selected;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_DELETEALLITEMS:
            s->tabs.clear();
            s->selected = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TCM_GETITEMA:
        case TCM_SETITEMA: {
            if (!valid || item == nullptr) return FALSE;
            Tab& tab = s->tabs[static_cast<std::size_t>(index)];
            if (message == TCM_SETITEMA) {
                // The mask decides which fields change, and a null text pointer leaves the old
                // text.
                if ((item->mask & TCIF_TEXT) && item->pszText) tab.text = item->pszText;
                if (item->mask & TCIF_IMAGE) tab.image = item->iImage;
                if (item->mask & TCIF_PARAM) tab.param = item->lParam;
                InvalidateRect(hwnd, nullptr, TRUE);
                return TRUE;
            }
            // cchTextMax counts the terminator, so a buffer of 10 takes at most 9 bytes of text.
            if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
                const std::size_t n =
                    utf8PrefixLength(tab.text, static_cast<std::size_t>(item->cchTextMax - 1));
                std::copy_n(tab.text.data(), n, item->pszText);
                item->pszText[n] = '\0';
            }
            if (item->mask & TCIF_IMAGE) item->iImage = tab.image;
            if (item->mask & TCIF_PARAM) item->lParam = tab.param;
            return TRUE;
        }
        case TCM_GETITEMRECT:
            if (!valid || lparam == 0) return FALSE;
            *reinterpret_cast<RECT*>(lparam) = tabRect(hwnd, *s, index);
            return TRUE;
        case TCM_GETCURSEL:
            return s->selected;
        case TCM_SETCURSEL: {
            const int old = s->selected;
            if (!valid) return -1;
            // Set directly rather than through choose, so a selection made by the program sends no
            // TCN_ notices and cannot be refused.
            s->selected = index;
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case TCM_HITTEST: {
            auto* hit = reinterpret_cast<TCHITTESTINFO*>(lparam);
            if (hit == nullptr) return -1;
            const int at = tabAt(hwnd, *s, hit->pt);
            hit->flags = at < 0 ? TCHT_NOWHERE : TCHT_ONITEM;
            return at;
        }
        case TCM_ADJUSTRECT: {
            auto* rect = reinterpret_cast<RECT*>(lparam);
            if (rect == nullptr) return 0;
            // Converts between the control's rectangle and the area inside its body. The top inset
            // is 24: 2 of margin, 20 of tab and 2 of edge. So 0,0,200,100 becomes 2,24,198,98, and
            // a nonzero wparam does the exact reverse.
            const int top = kTabHeight + 4, side = 2;
            if (wparam) {
                rect->left -= side;
                rect->right += side;
                rect->top -= top;
                rect->bottom += side;
            } else {
                rect->left += side;
                rect->right -= side;
                rect->top += top;
                rect->bottom -= side;
            }
            return 0;
        }
        case TCM_SETIMAGELIST: {
            const HIMAGELIST old = s->images;
            s->images = reinterpret_cast<HIMAGELIST>(lparam);
            return reinterpret_cast<LRESULT>(old);
        }
        case TCM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(s->images);
        case WM_LBUTTONDOWN: {
            // Takes the focus so that the arrow keys work after a click.
            if (GetFocus() != hwnd) SetFocus(hwnd);
            // Coordinates are signed 16-bit values packed into lparam; without the cast, -1 would
            // read as 65535.
            const POINT p{static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lparam))),
                          static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lparam)))};
            choose(hwnd, *s, tabAt(hwnd, *s, p));
            return 0;
        }
        case WM_KEYDOWN:
            if (wparam == VK_LEFT) choose(hwnd, *s, s->selected - 1);
            if (wparam == VK_RIGHT) choose(hwnd, *s, s->selected + 1);
            return 0;
        case WM_PAINT:
            paint(hwnd, *s);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

void registerTabControlClass() { registerControlClass(WC_TABCONTROLA, procedure); }

}  // namespace platform::ui

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

int CTabCtrl::InsertItem(int index, const char* text) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    // The cast is needed because TCITEMA serves for reading and writing; the insert handler copies
    // from this text and does not write to it.
    item.pszText = const_cast<char*>(text);
    return static_cast<int>(
        SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

BOOL CTabCtrl::DeleteItem(int index) {
    return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index)));
}

BOOL CTabCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
int CTabCtrl::GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
int CTabCtrl::GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }

// Answers the index selected before, or -1 with no change if the new index is not valid.
int CTabCtrl::SetCurSel(int index) {
    return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index)));
}

// Reads the text through a fixed buffer, so at most 1023 bytes come back. An invalid index gives
// an empty string, the same as a tab without text.
std::string CTabCtrl::itemText(int index) const {
    std::vector<char> buffer(1024, '\0');
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    if (!SendMessage(TCM_GETITEMA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
        return std::string();
    return std::string(buffer.data());
}

BOOL CTabCtrl::GetItemRect(int index, RECT* rect) const {
    return static_cast<BOOL>(
        SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

int CTabCtrl::HitTest(TCHITTESTINFO* hit) const {
    return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(hit)));
}

void CTabCtrl::AdjustRect(BOOL larger, RECT* rect) const {
    SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(larger), reinterpret_cast<LPARAM>(rect));
}
