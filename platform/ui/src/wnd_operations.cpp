// Window objects: the operations that forward to the window's calls.
#include <vector>

#include "platform/ui/cdc.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/wnd.h"
#include "platform/window/message_box.h"

// Sending waits until the window has handled the message and returns its answer. PostMessage below
// only queues it, so there anything lparam points to must outlive the call.
LRESULT CWnd::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) const {
    return SendMessageA(m_hWnd, message, wparam, lparam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wparam, LPARAM lparam) const {
    return PostMessageA(m_hWnd, message, wparam, lparam);
}

// The leading :: matters in these forwarders: without it the name would find the member function
// itself instead of the system call.
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::GetTopLevelParent() const { return FromHandle(::GetAncestor(m_hWnd, GA_ROOT)); }
CWnd* CWnd::GetWindow(UINT command) const { return FromHandle(::GetWindow(m_hWnd, command)); }
// The focus and the active window belong to the calling thread, so m_hWnd plays no part here or in
// GetActiveWindow.
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
// The result is the window that had the focus before, not this one.
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }

void CWnd::SetWindowText(const char* text) { SetWindowTextA(m_hWnd, text); }

// The capacity counts the terminating zero and the result does not; a longer text is cut to fit.
int CWnd::GetWindowText(char* text, int capacity) const {
    return GetWindowTextA(m_hWnd, text, capacity);
}

int CWnd::GetWindowTextLength() const { return GetWindowTextLengthA(m_hWnd); }

void CWnd::GetWindowText(std::string& text) const {
    // One byte more than the text for the terminating zero: "Zoom" has length 4 and gets a buffer
    // of 5.
    std::vector<char> buffer(static_cast<std::size_t>(GetWindowTextLength()) + 1, '\0');
    const int length = GetWindowTextA(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
    // The count actually copied decides the length, because GetWindowTextLength may report more
    // than the text holds. An empty text or a failed call gives 0 and so an empty string.
    text.assign(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

std::string CWnd::windowText() const {
    std::string text;
    GetWindowText(text);
    return text;
}

// The result tells the state before the call: nonzero if the window was disabled. ShowWindow
// likewise tells whether it was visible.
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }

DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE));
}

namespace {

// Bits in both masks end up set, since add is applied after remove: 0x5 with remove 0x4 and add
// 0x2 becomes 0x3. FALSE means that nothing changed, and then the window is not touched at all.
BOOL modifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
    const auto before = static_cast<DWORD>(GetWindowLongPtrA(hwnd, index));
    const DWORD after = (before & ~remove) | add;
    if (after == before) return FALSE;
    SetWindowLongPtrA(hwnd, index, static_cast<LONG_PTR>(after));
    // Zero flags store the bits without telling the window. Otherwise the caller's flags, such as
    // SWP_FRAMECHANGED, go out with four more that make the zero position and size and the null
    // handle count for nothing.
    if (flags != 0)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
    return modifyLong(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
    return modifyLong(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

void CWnd::GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::ClientToScreen(POINT* point) const { ::ClientToScreen(m_hWnd, point); }
void CWnd::ScreenToClient(POINT* point) const { ::ScreenToClient(m_hWnd, point); }

// A RECT is laid out as two points, left/top and right/bottom, hence the count of 2. A null window
// stands for the screen, as the target here and as the source in ScreenToClient.
void CWnd::ClientToScreen(RECT* rect) const {
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::ScreenToClient(RECT* rect) const {
    MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
}

// A null insert_after becomes a null handle, which is HWND_TOP: the window rises to the top of its
// order unless flags hold SWP_NOZORDER.
BOOL CWnd::SetWindowPos(const CWnd* insert_after, int x, int y, int width, int height, UINT flags) {
    return ::SetWindowPos(m_hWnd, insert_after ? insert_after->m_hWnd : nullptr, x, y, width,
                          height, flags);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

// The system call wants a size, not a far corner: {10, 20, 110, 70} becomes 100 by 50 at (10, 20).
void CWnd::MoveWindow(const RECT& rect, BOOL repaint) {
    ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 repaint);
}

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(const RECT* rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }
void CWnd::ValidateRect(const RECT* rect) { ::ValidateRect(m_hWnd, rect); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

BOOL CWnd::RedrawWindow(const RECT* rect, HRGN region, UINT flags) {
    return ::RedrawWindow(m_hWnd, rect, region, flags);
}

// Using an id that already runs on this window replaces that timer. With a null procedure the
// ticks arrive as WM_TIMER messages.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    return ::SetTimer(m_hWnd, id, elapse, procedure);
}

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

// Each context taken here has to go back through ReleaseDC on the same window.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    return MessageBoxA(m_hWnd, text, caption, type);
}

void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }

void CWnd::CheckRadioButton(int first, int last, int check) {
    ::CheckRadioButton(m_hWnd, first, last, check);
}

// Both ends belong to the range. The lowest checked id wins, and 0 means that none is checked or
// that first lies above last.
int CWnd::GetCheckedRadioButton(int first, int last) const {
    for (int id = first; id <= last; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) return id;
    return 0;
}

void CWnd::SetDlgItemText(int id, const char* text) { SetDlgItemTextA(m_hWnd, id, text); }

int CWnd::GetDlgItemText(int id, std::string& text) const {
    const HWND control = ::GetDlgItem(m_hWnd, id);
    // Cleared before the control is looked up, so a missing control leaves an empty text and not
    // the caller's old one.
    text.clear();
    if (control == nullptr) return 0;
    FromHandle(control)->GetWindowText(text);
    return static_cast<int>(text.size());
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL is_signed) {
    ::SetDlgItemInt(m_hWnd, id, value, is_signed);
}

// A result of 0 may be a real zero or a text that is no number; only translated tells them apart.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL is_signed) const {
    return ::GetDlgItemInt(m_hWnd, id, translated, is_signed);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wparam, LPARAM lparam) const {
    return SendDlgItemMessageA(m_hWnd, id, message, wparam, lparam);
}
