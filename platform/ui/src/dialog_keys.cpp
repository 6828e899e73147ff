// The dialog manager's keyboard: Tab order, groups, the default button and Escape.
#include <vector>

#include "dialog_state.h"
#include "platform/ui/controls.h"
#include "platform/window/input.h"
#include "platform/window/message_box.h"

namespace platform::ui {

namespace {

// Decides which keys a dialog takes for itself and which go on to the focused control.
// IsDialogMessageA receives messages from a loop and gives key presses to navigate, which first
// asks the focused control by WM_GETDLGCODE what it wants to keep. Tab and arrow keys then search
// the dialog's direct children in window order through cycle, while Enter and Escape become
// WM_COMMAND messages. The child list is read afresh for each search, so controls added or removed
// in between are taken into account.
std::vector<HWND> childrenOf(HWND dialog) {
    std::vector<HWND> out;
    for (HWND at = GetWindow(dialog, GW_CHILD); at; at = GetWindow(at, GW_HWNDNEXT))
        out.push_back(at);
    return out;
}

bool reachable(HWND control) { return IsWindowVisible(control) && IsWindowEnabled(control); }

// The dialog's direct child that holds `hwnd`.
HWND childHolding(HWND dialog, HWND hwnd) {
    while (hwnd != nullptr && GetParent(hwnd) != dialog) hwnd = GetParent(hwnd);
    // For a window nested inside a control this is the control itself; null when the climb never
    // meets the dialog.
    return hwnd;
}

// The next (or previous) control after `from` in the list, cyclically, that passes `ok`.
template <typename Ok>
HWND cycle(const std::vector<HWND>& list, HWND from, bool previous, Ok ok) {
    if (list.empty()) return nullptr;
    // An unknown or null `from` counts as the last item, so a forward search starts at the first.
    std::size_t at = list.size() - 1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == from) at = i;
    // Going backwards from nowhere starts at 0, so the first step lands on the last item.
    if (from == nullptr && previous) at = 0;
    // The final step returns to the start, so `from` is offered again when nothing else passes.
    // With three items, going back from 0 tries 2, 1 and then 0.
    for (std::size_t step = 1; step <= list.size(); ++step) {
        const std::size_t i = previous ? (at + list.size() - step % list.size()) % list.size()
                                       : (at + step) % list.size();
        if (ok(list[i])) return list[i];
    }
    return nullptr;
}

void focusControl(HWND control) {
    if (control == nullptr) return;
    SetFocus(control);
    if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageA(control, EM_SETSEL, 0, -1);
}

// A disabled button swallows the key. A missing one does not: the command is still sent, so Escape
// cancels a dialog that has no Cancel button.
void pressButton(HWND dialog, int id) {
    const HWND control = GetDlgItem(dialog, id);
    if (control != nullptr && !IsWindowEnabled(control)) return;
    SendMessageA(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
}

// Enter: the focused push button, else the dialog's default button.
void enter(HWND dialog, HWND focus) {
    if (focus != nullptr) {
        const LRESULT code = SendMessageA(focus, WM_GETDLGCODE, 0, 0);
        // A focused push button answers Enter itself, whichever button is the default.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            pressButton(dialog, GetDlgCtrlID(focus));
            return;
        }
    }
    const auto answer = static_cast<DWORD>(SendMessageA(dialog, DM_GETDEFID, 0, 0));
    // An answer without the mark in its high word names no button, so OK is assumed.
    pressButton(dialog, HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : IDOK);
}

// Returns true when the key is used up, even if the focus had nowhere to go; false passes it on to
// the control.
bool navigate(HWND dialog, const MSG& message) {
    const auto key = static_cast<int>(message.wParam);
    const HWND focus = GetFocus();
    // The message goes along so that the control can answer for this very key.
    const LRESULT code = focus ? SendMessageA(focus, WM_GETDLGCODE, message.wParam,
                                              reinterpret_cast<LPARAM>(&message))
                               : 0;
    // Comes before the switch, so such a control also keeps Enter and Escape.
    if (code & DLGC_WANTALLKEYS) return false;
    switch (key) {
        case VK_TAB:
            if (code & DLGC_WANTTAB) return false;
            // GetKeyState is negative while the key is down, so Shift+Tab goes backwards.
            focusControl(
                GetNextDlgTabItem(dialog, childHolding(dialog, focus), GetKeyState(VK_SHIFT) < 0));
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS) return false;
            const HWND next = GetNextDlgGroupItem(dialog, childHolding(dialog, focus),
                                                  key == VK_LEFT || key == VK_UP);
            // Without another control in the group there is no move, and a radio button is not
            // clicked again.
            if (next == nullptr || next == focus) return true;
            focusControl(next);
            // Moving onto an automatic radio button checks it, as a click would.
            if ((SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
                (GetWindowLongPtrA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SendMessageA(next, BM_CLICK, 0, 0);
            return true;
        }
        case VK_RETURN:
            enter(dialog, focus);
            return true;
        case VK_ESCAPE:
            pressButton(dialog, IDCANCEL);
            return true;
        default:
            return false;
    }
}

}  // namespace

}  // namespace platform::ui

using namespace platform::ui;

// A null `control` gives the first tab stop, or the last when going backwards.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    return cycle(childrenOf(dialog), control, previous != FALSE, [](HWND c) {
        return reachable(c) && (GetWindowLongPtrA(c, GWL_STYLE) & WS_TABSTOP);
    });
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    const auto all = childrenOf(dialog);
    // The group of `control`: from the last WS_GROUP at or before it to the next WS_GROUP.
    std::size_t at = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == control) at = i;
    // With WS_GROUP on items 0 and 3 of five, a start at 2 walks back to 0 and on to 3, so the
    // group is items 0 to 2.
    std::size_t first = at;
    while (first > 0 && !(GetWindowLongPtrA(all[first], GWL_STYLE) & WS_GROUP)) --first;
    std::size_t end = at + 1;
    while (end < all.size() && !(GetWindowLongPtrA(all[end], GWL_STYLE) & WS_GROUP)) ++end;
    const std::vector<HWND> group(all.begin() + static_cast<std::ptrdiff_t>(first),
                                  all.begin() + static_cast<std::ptrdiff_t>(end));
    // The search wraps inside the group, so arrow keys do not leave it; Tab does.
    return cycle(group, control, previous != FALSE, reachable);
}

// FALSE means the message is not this dialog's and the caller must dispatch it. TRUE means it has
// been dealt with, so dispatching it again would deliver it twice.
BOOL IsDialogMessageA(HWND dialog, MSG* message) {
    if (message == nullptr || dialog == nullptr) return FALSE;
    if (message->hwnd != dialog && !IsChild(dialog, message->hwnd)) return FALSE;
    // A key used up here is not translated, so no WM_CHAR follows for it.
    if (message->message == WM_KEYDOWN && navigate(dialog, *message)) return TRUE;
    TranslateMessage(message);
    DispatchMessageA(message);
    return TRUE;
}
