/*
 * Feeds window messages into a HugeListModel and pushes its answers back out: the row count to the
 * child list box, the position to the outer window's scroll bar. Scrolling, keys and clicks change
 * the model first, then updateScrollBar repaints and the child asks for its rows through
 * WM_DRAWITEM. Selection changes made by key or click are reported to the parent; those made by
 * calling SetSelection or SetCount are not.
 */
#include "huge_list_box.h"

#include "platform/ui/common_controls.h"
#include "platform/window/scroll_bar.h"

namespace lexitool::dictionary {

namespace {

// Both thumb codes map to Thumb, so the list follows the thumb during a drag. For a code not
// listed, such as SB_ENDSCROLL, `known` turns false and the returned Top is a filler to ignore.
ScrollAction actionOf(WORD code, bool* known) {
    *known = true;
    switch (code) {
        case SB_LINEUP:
            return ScrollAction::LineUp;
        case SB_LINEDOWN:
            return ScrollAction::LineDown;
        case SB_PAGEUP:
            return ScrollAction::PageUp;
        case SB_PAGEDOWN:
            return ScrollAction::PageDown;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            return ScrollAction::Thumb;
        case SB_TOP:
            return ScrollAction::Top;
        case SB_BOTTOM:
            return ScrollAction::Bottom;
        default:
            *known = false;
            return ScrollAction::Top;
    }
}

}  // namespace

BOOL CHugeListBox::CreateList(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    const char* windowClass = AfxRegisterWndClass(0);
    if (!CreateEx(WS_EX_CLIENTEDGE, windowClass, "", style, rect, parent, id)) return FALSE;
    ::SetScrollRange(GetSafeHwnd(), SB_VERT, 0, 100, FALSE);
    RECT client{};
    GetClientRect(&client);
    m_child = CreateWindowExA(
        0, "LISTBOX", "", kHugeListChildStyle, 0, 0, client.right, client.bottom, GetSafeHwnd(),
        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(kHugeListChildId)), nullptr, nullptr);
    if (m_child == nullptr) {
        // A FALSE answer must not leave an outer window without its child.
        DestroyWindow();
        return FALSE;
    }
    // resize drops a WM_SIZE that comes before the child exists, so the first layout and row count
    // are done here.
    resize(client.right, client.bottom);
    return TRUE;
}

void CHugeListBox::notifyParent(WORD code) {
    const HWND parent = ::GetParent(GetSafeHwnd());
    if (parent == nullptr) return;
    ::SendMessageA(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID()), code),
                   reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

// Must follow a change of top, count or selection: the child's rows are painted from the model, so
// they go stale without the repaint. Either window may still be missing, as when SetCount runs
// before CreateList.
void CHugeListBox::updateScrollBar() {
    const ScrollBarState bar = m_model.ScrollBar();
    if (GetSafeHwnd() != nullptr) {
        ::EnableScrollBar(GetSafeHwnd(), SB_VERT, bar.enabled ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
        ::SetScrollPos(GetSafeHwnd(), SB_VERT, bar.position, TRUE);
        Invalidate(TRUE);
    }
    if (m_child != nullptr) ::InvalidateRect(m_child, nullptr, TRUE);
}

std::int32_t CHugeListBox::SetSelection(std::int32_t item) {
    const std::int32_t selection = m_model.SetSelection(item);
    updateScrollBar();
    return selection;
}

void CHugeListBox::SetCount(std::int32_t count) {
    const std::int32_t shown = m_model.SetCount(count);
    if (m_child != nullptr) ::SendMessageA(m_child, LB_SETCOUNT, static_cast<WPARAM>(shown), 0);
    updateScrollBar();
}

void CHugeListBox::resize(int width, int height) {
    if (m_child == nullptr) return;
    ::MoveWindow(m_child, 0, 0, width, height, FALSE);
    // Zeroed so that a query that fills in nothing gives a row height of 0, which the model counts
    // as 1.
    RECT row{};
    ::SendMessageA(m_child, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    const std::int32_t shown = m_model.Resize(height, row.bottom - row.top);
    ::SendMessageA(m_child, LB_SETCOUNT, static_cast<WPARAM>(shown), 0);
    updateScrollBar();
}

void CHugeListBox::drawRow(DRAWITEMSTRUCT* draw) {
    // With top 500, child row 3 becomes item 503, written back into the structure for DrawItem.
    // Rows past the end of the list give -1 and stay undrawn.
    const std::int32_t item = m_model.ItemOfRow(static_cast<std::int32_t>(draw->itemID));
    if (item < 0) return;
    draw->itemID = static_cast<UINT>(item);
    // The child's own selection is never shown: only the list's.
    draw->itemState &= ~(ODS_SELECTED | ODS_FOCUS);
    if (item == m_model.selection()) draw->itemState |= ODS_SELECTED;
    DrawItem(draw);
}

void CHugeListBox::childSelectionChanged() {
    const auto row = static_cast<std::int32_t>(::SendMessageA(m_child, LB_GETCURSEL, 0, 0));
    const std::int32_t item = row < 0 ? -1 : m_model.ItemOfRow(row);
    // A click on the item already selected is not reported again.
    if (item < 0 || item == m_model.selection()) return;
    SetSelection(item);
    notifyParent(kListSelectionChanged);
}

LRESULT CHugeListBox::key(int virtualKey) {
    if (m_model.Key(virtualKey)) {
        updateScrollBar();
        notifyParent(kListSelectionChanged);
    }
    // -2 tells the list box that the key was fully handled, so it does not move its own selection
    // too.
    return -2;
}

BOOL CHugeListBox::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    LRESULT answer = 0;
    switch (message) {
        case WM_SIZE:
            resize(LOWORD(static_cast<DWORD>(lparam)), HIWORD(static_cast<DWORD>(lparam)));
            break;
        case WM_VSCROLL: {
            bool known = false;
            const ScrollAction action = actionOf(LOWORD(static_cast<DWORD>(wparam)), &known);
            // The high word is the thumb position on the 0 to 100 scale set in CreateList.
            if (known && m_model.Scroll(action, HIWORD(static_cast<DWORD>(wparam))))
                updateScrollBar();
            break;
        }
        case WM_DRAWITEM:
            if (lparam == 0) return CWnd::OnWndMsg(message, wparam, lparam, result);
            drawRow(reinterpret_cast<DRAWITEMSTRUCT*>(lparam));
            answer = TRUE;
            break;
        case WM_COMMAND:
            if (LOWORD(static_cast<DWORD>(wparam)) != kHugeListChildId)
                return CWnd::OnWndMsg(message, wparam, lparam, result);
            if (HIWORD(static_cast<DWORD>(wparam)) == LBN_SELCHANGE) childSelectionChanged();
            break;
        case WM_VKEYTOITEM:
            answer = key(LOWORD(static_cast<DWORD>(wparam)));
            break;
        case WM_SETFOCUS:
            // The child needs the focus to receive keys, which it sends back here as
            // WM_VKEYTOITEM.
            if (m_child != nullptr) ::SetFocus(m_child);
            break;
        default:
            return CWnd::OnWndMsg(message, wparam, lparam, result);
    }
    if (result != nullptr) *result = answer;
    return TRUE;
}

}  // namespace lexitool::dictionary
