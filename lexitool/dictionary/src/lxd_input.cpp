/*
 * Handles the editable combo boxes for typed texts and the pop-up list of operators that belongs
 * to the search box. The combo box's notifications come in through OnChildNotify, which passes
 * them to OnEditUpdate, OnSelectEnd and OnCloseUp. SetInputText and OnSelectEnd send
 * CBN_EDITCHANGE themselves, so the parent reacts as it does to typing. In the search box each
 * edit hides the pop-up and may open it again; while it is open, KeyHook steers it with the
 * keyboard focus left in the input.
 */
#include "lxd_input.h"

#include <algorithm>

#include "platform/base/text.h"
#include "platform/ui/caret.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_box.h"
#include "platform/window/input.h"

namespace lexitool::dictionary {

namespace {

constexpr std::u16string_view kOperators = u"+*-";

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool whiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The result is a view into the caller's text, and is empty when that holds nothing but white
// space.
std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && whiteSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && whiteSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool OffersOperator(std::u16string_view text) {
    if (text.empty() || text.back() != u' ') return false;
    const std::u16string_view term = trimmed(text);
    // After "a + " the trimmed text ends with an operator, so a term has to come before the next
    // offer.
    if (term.empty() || kOperators.find(term.back()) != std::u16string_view::npos) return false;
    int operators = 0;
    // Signs count wherever they stand: "a + b * c " has two and gets no offer, while the hyphen in
    // "well-known " counts as one and still leaves room for another.
    for (std::size_t at = text.find_first_of(kOperators); at != std::u16string_view::npos;
         at = text.find_first_of(kOperators, at + 1))
        ++operators;
    return operators < 2;
}

BOOL CLXDInput::CreateInput(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!Create("COMBOBOX", "", style | CBS_DROPDOWN, rect, parent, id)) return FALSE;
    LimitText(kInputTextLimit);
    return TRUE;
}

// The message is sent, not posted, so the parent has dealt with it by the time this returns.
void CLXDInput::notifyParent(WORD code) {
    const HWND parent = ::GetParent(GetSafeHwnd());
    if (parent == nullptr) return;
    ::SendMessageA(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID()), code),
                   reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CLXDInput::SetInputText(std::u16string_view text) {
    const bool narrow = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
    // A single character past U+00FF empties the whole box, and the parent is told in that case
    // too.
    SetWindowText(narrow ? platform::utf16ToUtf8(text) : std::string());
    notifyParent(CBN_EDITCHANGE);
}

std::u16string CLXDInput::GetInputText() const { return platform::utf8ToUtf16(windowText()); }

void CLXDInput::AddToHistory(std::u16string_view text) {
    if (text.empty()) return;
    const bool narrow = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; });
    if (!narrow) return;
    const std::string item = platform::utf16ToUtf8(text);
    const int found = FindStringExact(-1, item.c_str());
    // The old copy is deleted before the insertion, which would shift its index. Win32 ignores
    // case in this search, so adding "Cat" also replaces "cat".
    if (found >= 0) DeleteString(static_cast<UINT>(found));
    InsertString(0, item.c_str());
    // Selecting the item also puts its text in the edit field; Win32 sends no notification for a
    // selection made by code.
    SetCurSel(0);
}

BOOL CLXDInput::KeyHook(UINT) { return FALSE; }

void CLXDInput::SetEditSelection(int position) {
    const int length = GetWindowTextLength();
    // Out-of-range positions are pulled in: 10 in a text of 4 characters selects nothing and
    // leaves the caret at the end.
    SetEditSel(std::clamp(position, 0, length), length);
}

void CLXDInput::OnSelectEnd() {
    const int selected = GetCurSel();
    // A choice counts only while the list is dropped down.
    if (!GetDroppedState() || selected < 0) return;
    std::string text;
    GetLBText(selected, text);
    // The text must be in the box before the parent is notified, because the parent may read it at
    // once.
    SetWindowText(text);
    notifyParent(CBN_EDITCHANGE);
}

BOOL CLXDInput::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == WM_COMMAND) {
        switch (HIWORD(static_cast<DWORD>(wparam))) {
            case CBN_EDITUPDATE:
                OnEditUpdate();
                break;
            case CBN_SELENDOK:
                OnSelectEnd();
                break;
            case CBN_CLOSEUP:
                OnCloseUp();
                break;
            default:
                break;
        }
        return FALSE;
    }
    return CComboBox::OnChildNotify(message, wparam, lparam, result);
}

CLXDSHInput::CLXDSHInput() = default;

CLXDSHInput::~CLXDSHInput() {
    if (m_popup != nullptr) ::DestroyWindow(m_popup);
}

BOOL CLXDSHInput::CreateInput(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CLXDInput::CreateInput(style, rect, parent, id)) return FALSE;
    // The pop-up starts hidden and without size; showPopup places it each time. The input is its
    // owner.
    m_popup = CreateWindowExA(0, "LISTBOX", "", WS_POPUP | WS_BORDER | LBS_NOTIFY, 0, 0, 0, 0,
                              GetSafeHwnd(), nullptr, nullptr, nullptr);
    if (m_popup == nullptr) return FALSE;
    for (const char* op : {"+", "*", "-"})
        ::SendMessageA(m_popup, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(op));
    return TRUE;
}

bool CLXDSHInput::PopupVisible() const { return m_popup != nullptr && ::IsWindowVisible(m_popup); }

void CLXDSHInput::hidePopup() {
    if (m_popup != nullptr) ::ShowWindow(m_popup, SW_HIDE);
}

// Each opening starts again at the first operator. The window is one item height wide and has one
// row to spare: three items of 16 pixels give 16 by 64. SWP_NOACTIVATE keeps the user typing in
// the input.
void CLXDSHInput::showPopup() {
    ::SendMessageA(m_popup, LB_SETCURSEL, 0, 0);
    RECT client{};
    GetClientRect(&client);
    // The pop-up opens under the caret (the input has it while it is typed into), else under the
    // input's left edge.
    POINT at{client.left, client.top};
    if (::GetFocus() == GetSafeHwnd()) ::GetCaretPos(&at);
    // Up to here the point is in client coordinates, but a pop-up window is placed in screen
    // coordinates.
    ClientToScreen(&at);
    at.y += client.bottom - client.top;
    const auto item = static_cast<int>(::SendMessageA(m_popup, LB_GETITEMHEIGHT, 0, 0));
    const auto count = static_cast<int>(::SendMessageA(m_popup, LB_GETCOUNT, 0, 0));
    ::SetWindowPos(m_popup, HWND_TOPMOST, at.x, at.y, item, (count + 1) * item,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CLXDSHInput::takeOperator() {
    const auto selected = ::SendMessageA(m_popup, LB_GETCURSEL, 0, 0);
    // Room for one character and its terminator, which is enough because each item is a single
    // sign.
    char op[2] = {};
    if (selected >= 0 && ::SendMessageA(m_popup, LB_GETTEXT, static_cast<WPARAM>(selected),
                                        reinterpret_cast<LPARAM>(op)) == 1) {
        SetWindowText(windowText() + op);
        const int length = GetWindowTextLength();
        SetEditSel(length, length);
    }
    hidePopup();
}

void CLXDSHInput::OnEditUpdate() {
    // Hiding comes first, so an edit that no longer ends at a suitable space closes the pop-up.
    hidePopup();
    if (m_operatorHint != 0 && m_popup != nullptr && OffersOperator(GetInputText())) showPopup();
}

BOOL CLXDSHInput::KeyHook(UINT virtualKey) {
    // With the pop-up hidden, Enter, Escape and the arrows keep their usual effect in the host.
    if (!PopupVisible()) return FALSE;
    const auto selected = static_cast<int>(::SendMessageA(m_popup, LB_GETCURSEL, 0, 0));
    const auto count = static_cast<int>(::SendMessageA(m_popup, LB_GETCOUNT, 0, 0));
    switch (virtualKey) {
        case VK_RETURN:
            takeOperator();
            return TRUE;
        case VK_ESCAPE:
            hidePopup();
            return TRUE;
        case VK_UP:
            ::SendMessageA(m_popup, LB_SETCURSEL, static_cast<WPARAM>(std::max(selected - 1, 0)),
                           0);
            return TRUE;
        case VK_DOWN:
            ::SendMessageA(m_popup, LB_SETCURSEL,
                           static_cast<WPARAM>(std::min(selected + 1, count - 1)), 0);
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CLXDSHInput::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_SETFOCUS: {
            const BOOL handled = CLXDInput::OnWndMsg(message, wparam, lparam, result);
            hidePopup();
            return handled;
        }
        case WM_KILLFOCUS:
            // For WM_KILLFOCUS, wparam is the window that gains the focus. When that is the
            // pop-up, the input takes the focus back, adds the selected operator and does not pass
            // the message on.
            if (m_popup != nullptr && reinterpret_cast<HWND>(wparam) == m_popup) {
                SetFocus();
                takeOperator();
                if (result != nullptr) *result = 0;
                return TRUE;
            }
            return CLXDInput::OnWndMsg(message, wparam, lparam, result);
        default:
            return CLXDInput::OnWndMsg(message, wparam, lparam, result);
    }
}

}  // namespace lexitool::dictionary
