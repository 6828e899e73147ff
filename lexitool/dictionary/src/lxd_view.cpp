/*
 * Hosts an HTML browser in a child window and streams pages into its document instead of letting
 * it navigate. CreateView loads about:blank first, because ShowHtml and RunCommand give up while
 * there is no document. ShowHtml disables the window and the top-level DocumentComplete enables it
 * again. A link click arrives in BeforeNavigate2, which cancels it and passes the target to the
 * parent window, the same window that owns the context menu.
 */
#include "lxd_view.h"

#include <string>

#include "pane_template.h"
#include "platform/base/errors.h"
#include "platform/base/text.h"
#include "platform/gdi/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/menus.h"
#include "platform/window/clipboard.h"
#include "platform/window/input.h"

namespace lexitool::dictionary {

CLXDIview::CLXDIview() = default;

CLXDIview::~CLXDIview() {
    // The browser was given this window's handle and this object as its event sink, so it goes
    // before the window does.
    m_browser.reset();
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

BOOL CLXDIview::CreateView(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    if (!CreateEx(0, AfxRegisterWndClass(0), "", style, rect, parent, id)) return FALSE;
    m_browser = std::make_unique<platform::html::HtmlBrowser>(
        GetSafeHwnd(), static_cast<platform::html::BrowserEvents*>(this));
    // BeforeNavigate2 lets a navigation through only while this flag is set; otherwise about:blank
    // would be cancelled and reported to the parent as a link click.
    m_loading = true;
    m_browser->Navigate("about:blank");
    m_loading = false;
    m_browser->completePending();
    return TRUE;
}

void CLXDIview::ShowHtml(std::string_view body) {
    if (!m_browser || m_browser->document() == nullptr) return;
    std::string page = "<HTML><BODY><SPAN STYLE=\"Font-size:" + std::to_string(m_textHeight) +
                       "\">" + std::string(body) + "</SPAN></BODY></HTML>";
    // Input reaches the view again once the page has loaded.
    EnableWindow(FALSE);
    // A page that was refused may bring no DocumentComplete, so the window is enabled here or it
    // could stay dead to input.
    if (m_browser->loadStream(page) != S_OK) EnableWindow(TRUE);
    m_lastPage = page;
}

void CLXDIview::ShowMessage(int stringId) { ShowHtml(PaneString(static_cast<unsigned>(stringId))); }

bool CLXDIview::HasTextSelection() const {
    return m_browser != nullptr && m_browser->selectionType() == "Text";
}

HRESULT CLXDIview::RunCommand(int command) {
    if (!m_browser || m_browser->document() == nullptr) return E_NOINTERFACE;
    switch (command) {
        case kCommandIdSelectAll:
            m_browser->selectAll();
            return S_OK;
        case kCommandIdCopy: {
            // Copy is enabled only with a selection; the clipboard then keeps the plain text.
            if (!HasTextSelection()) return S_OK;
            std::string text = platform::utf8ToCp1252(m_browser->selectedText());
            if (!OpenClipboard(GetSafeHwnd())) return E_FAIL;
            EmptyClipboard();
            const bool set = platform::setClipboardBytes(CF_TEXT, std::move(text));
            // Closed whether or not the text was set; an open clipboard would lock out other
            // programs.
            CloseClipboard();
            return set ? S_OK : E_FAIL;
        }
        default:
            return S_OK;
    }
}

void CLXDIview::BeforeNavigate2(const std::string& url, const std::string&, bool& cancel) {
    if (m_loading) return;
    // Set before the parent is looked up, so that a view without a parent does not navigate
    // either.
    cancel = true;
    const HWND parent = ::GetParent(GetSafeHwnd());
    if (parent == nullptr) return;
    const std::u16string target = platform::utf8ToUtf16(url);
    ViewNotify notify{};
    notify.hdr.hwndFrom = GetSafeHwnd();
    notify.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    notify.hdr.code = static_cast<UINT>(kViewLinkClicked);
    // Points into the local string, which outlives the synchronous SendMessage; a parent that
    // needs the target later must copy it.
    notify.target = target.c_str();
    ::SendMessageA(parent, WM_NOTIFY, notify.hdr.idFrom, reinterpret_cast<LPARAM>(&notify));
}

void CLXDIview::DocumentComplete(const std::string&, bool top, const platform::html::Document&) {
    if (top) EnableWindow(TRUE);
}

bool CLXDIview::showContextMenu() {
    const HMENU popup = CreateViewPopup();
    if (popup == nullptr) return true;
    if (!HasTextSelection()) EnableMenuItem(popup, kCommandCopy, MF_BYCOMMAND | MF_GRAYED);
    POINT at{};
    ::GetCursorPos(&at);
    // Without TPM_RETURNCMD the chosen item goes to the owner, here the parent, as WM_COMMAND.
    TrackPopupMenu(popup, TPM_LEFTALIGN, at.x, at.y, 0, ::GetParent(GetSafeHwnd()), nullptr);
    DestroyMenu(popup);
    return true;
}

BOOL CLXDIview::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == WM_SETFONT) {
        LOGFONTA font{};
        // Font heights are often negative; SetTextHeight drops the sign, so -16 gives 16. A page
        // already shown keeps its size until the next ShowHtml.
        if (wparam != 0 && GetObjectA(reinterpret_cast<HGDIOBJ>(wparam), sizeof font, &font) != 0)
            SetTextHeight(font.lfHeight);
    }
    if (message == WM_SIZE && m_browser && m_browser->window() != nullptr) {
        ::MoveWindow(m_browser->window(), 0, 0, LOWORD(static_cast<DWORD>(lparam)),
                     HIWORD(static_cast<DWORD>(lparam)), FALSE);
    }
    return CWnd::OnWndMsg(message, wparam, lparam, result);
}

}  // namespace lexitool::dictionary
