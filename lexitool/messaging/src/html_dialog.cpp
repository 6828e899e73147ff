/*
 * Runs a dialog window whose client area is a browser, from making the window to closing it.
 * Browser events reach CHtmlCtrl, which looks after the wait cursor, the disabled browser and the
 * focus, and passes them on to CQMXHTMLDialog; that one logs, checks trust and hands navigation to
 * its page object. The page has to be set before the window is made, because the address, the UI
 * service and the log are all reached through it. The first completed document is what lets the
 * window be shown, at the size its page data gives.
 */
#include "html_dialog.h"

#include <cstdio>
#include <vector>

#include "message_storage_info.h"
#include "page_commands.h"
#include "platform/base/text.h"
#include "platform/ui/dialog.h"
#include "platform/window/message_box.h"
#include "platform/window/system_metrics.h"
#include "platform/window/window.h"
#include "qmx_page.h"
#include "system_functions.h"

namespace {

constexpr DWORD kKeyBytes = 1024;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::asciiEqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Ends in a backslash whenever it is not empty, so that callers can append a subkey name directly.
// Without a service, or when the service reports an error, it is empty.
std::string productKey(IQMX_UIService* service) {
    if (service == nullptr) return std::string();
    std::vector<char> buffer(kKeyBytes, '\0');
    DWORD size = kKeyBytes;
    if (service->GetBaseRegistry(buffer.data(), &size) != 0) return std::string();
    std::string key(buffer.data());
    if (!key.empty() && key.back() != '\\') key += '\\';
    return key;
}

// Script arguments are passed as text. Booleans, 32-bit integers and strings are converted; any
// other variant type, like a null string, becomes empty text.
std::string variantText(const VARIANT& value) {
    switch (value.vt) {
        case VT_BOOL:
            return value.boolVal ? "true" : "false";
        case VT_I4:
            return std::to_string(value.lVal);
        case VT_BSTR:
            return value.bstrVal ? platform::utf16ToUtf8(std::u16string_view(
                                       value.bstrVal, SysStringLen(value.bstrVal)))
                                 : std::string();
        default:
            return std::string();
    }
}

// An address with a scheme of two letters or more (a drive letter is no scheme).
bool isUrl(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    for (const char c : text.substr(0, colon)) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace

// --- the control ------------------------------------------------------------------------------

void CHtmlCtrl::renewWaitCursor() {
    // The old cursor object has to go first. Assigning the new one directly would destroy the old
    // one last, and its destructor would put the earlier cursor back over the new hourglass.
    m_wait.reset();
    m_wait = std::make_unique<WQMXWaitCursor>();
}

void CHtmlCtrl::BeforeNavigate2(const std::string& url, const std::string& from_url, bool& cancel) {
    // Kept for the later events of the same load, which renew or drop the hourglass by it.
    m_loading_url = isUrl(url);
    if (m_loading_url) renewWaitCursor();
    m_owner->OnBeforeNavigate2(url, from_url, cancel);
    // Nothing loads after a cancelled navigation (a page command): no hourglass is left behind.
    if (cancel) m_wait.reset();
}

void CHtmlCtrl::NavigateComplete2(const std::string& url) {
    if (m_loading_url) renewWaitCursor();
    m_owner->OnNavigateComplete2(url);
}

HWND CHtmlCtrl::browserWindow() const {
    const platform::html::HtmlBrowser* browser = m_owner->GetBrowser();
    return browser != nullptr ? browser->window() : nullptr;
}

// The browser is enabled before the focus is moved, since the window to get it may be the browser
// itself and a disabled window cannot take it. Calling this when nothing was disabled does no harm
// to the state: the flag is simply false again.
void CHtmlCtrl::endLoad() {
    m_load_disabled = false;
    if (const HWND browser = browserWindow()) EnableWindow(browser, TRUE);
    if (m_focus_before != nullptr && IsWindow(m_focus_before)) SetFocus(m_focus_before);
}

void CHtmlCtrl::DocumentComplete(const std::string& url, bool top,
                                 const platform::html::Document& document) {
    if (m_loading_url) m_wait.reset();
    // Enabled before the owner hears of it, so that the focus it gives the browser is taken.
    if (const HWND browser = browserWindow()) EnableWindow(browser, TRUE);
    m_owner->OnDocumentComplete(document, url, top);
    // Runs after the owner, so the window noted when the load began has the last word on the focus
    // if it still exists.
    endLoad();
}

void CHtmlCtrl::TitleChange(const std::string& title) { m_owner->OnTitleChange(title); }

void CHtmlCtrl::ProgressChange(std::int32_t progress, std::int32_t progress_max) {
    if (m_loading_url) renewWaitCursor();
    // While a load keeps the browser disabled the focus has left it: the window noted as the
    // load began is the one that gets it back. (A browser made anew is not disabled by one.)
    const HWND browser = browserWindow();
    // Without this test, progress reports during the load would overwrite the noted window with
    // whatever holds the focus while the browser is disabled.
    if (!(m_load_disabled && browser != nullptr && !IsWindowEnabled(browser)))
        m_focus_before = GetFocus();
    // Progress 0 of 100 starts the disabled state, 50 of 100 changes nothing and 100 of 100 ends
    // it. A maximum of 0 says nothing about the load and is ignored.
    if (browser != nullptr && progress_max != 0 && progress == 0) {
        EnableWindow(browser, FALSE);
        m_load_disabled = true;
    } else if (m_load_disabled && progress_max != 0 && progress >= progress_max) {
        // A load that ends without a document (a page that cannot be read) completes nothing:
        // the browser is not left disabled.
        endLoad();
    }
    m_owner->OnProgressChange(progress, progress_max);
}

void CHtmlCtrl::CommandStateChange(std::int32_t command, bool enabled) {
    m_owner->OnCommandStateChange(command, enabled);
}

void CHtmlCtrl::SecureLockIcon(std::int32_t level) { m_owner->OnSetSecureLockIcon(level); }

bool CHtmlCtrl::allowExternal(const std::string& url) {
    if (m_owner->GetTrust().IsTrusted(url)) return true;
    m_owner->WriteLog("window.external refused to an untrusted page: " + VTRQMX::UrlForLog(url));
    return false;
}

bool CHtmlCtrl::showContextMenu() { return showContextMenuOn(platform::html::Element()); }

// The site says whether the browser may show its own menu; the answer given here is the reverse.
// With no element, tag and type are empty, so it is treated as a place outside an edit field.
bool CHtmlCtrl::showContextMenuOn(const platform::html::Element& element) {
    const std::string tag = element ? element.tagName() : std::string();
    const std::string type = element ? element.attribute("type").value_or("") : std::string();
    return !m_owner->GetSite().ShowContextMenu(tag, type);
}

// --- the site ---------------------------------------------------------------------------------

bool CCustomControlSite::ShowContextMenu(const std::string& tag_name,
                                         const std::string& type) const {
    const bool edit_field =
        (startsWithIgnoringCase(tag_name, "INPUT") &&
         (startsWithIgnoringCase(type, "text") || startsWithIgnoringCase(type, "file") ||
          startsWithIgnoringCase(type, "password"))) ||
        startsWithIgnoringCase(tag_name, "TEXTAREA");
    if (edit_field || m_owner == nullptr) return true;
    const std::string key = productKey(m_owner->GetUIService()) + "NXC";
    // Zeroed, so that a value never written into it reads as empty text, which does not begin with
    // "Enabled".
    char value[kKeyBytes] = {};
    RegReadStringToBuffer(HKEY_LOCAL_MACHINE, key.c_str(), "ContextMenu", value, sizeof value);
    return std::string_view(value).starts_with("Enabled");
}

std::string CCustomControlSite::GetOptionKeyPath() const {
    if (m_owner == nullptr) return std::string();
    const std::string key = productKey(m_owner->GetUIService());
    return key.empty() ? std::string() : key + "WBCSettings";
}

IDispatch* CCustomControlSite::GetExternal() const {
    return m_owner == nullptr ? nullptr : m_owner->GetExternal();
}

// --- the dialog -------------------------------------------------------------------------------

CQMXHTMLDialog::CQMXHTMLDialog(IQMXCore* core, IQMX_UIService* ui_service,
                               std::uint16_t template_id, HMODULE module, HWND parent)
    : m_core(core),
      m_ui_service(ui_service),
      m_parent(parent),
      m_template(template_id),
      m_module(module) {}

// Done while the members still exist, because destroying the window sends it messages that
// OnMessage handles. Overrides in derived classes are no longer reached at this point.
CQMXHTMLDialog::~CQMXHTMLDialog() { DestroyWindow(); }

// Goes through the page and not through m_ui_service, so it is null until SetPage has been called.
// WriteLog drops its text in that case.
IQMX_UIService* CQMXHTMLDialog::GetUIService() const {
    return m_page != nullptr ? m_page->GetCoreUIService() : nullptr;
}

void CQMXHTMLDialog::WriteLog(const std::string& text) const {
    if (IQMX_UIService* service = GetUIService()) service->WriteLog(text.c_str());
}

void CQMXHTMLDialog::addTrustedFolders() {
    IQMX_UIService* service = GetUIService();
    if (service == nullptr) return;
    std::vector<char> buffer(kMaxPathBytes, '\0');
    DWORD size = kMaxPathBytes;
    // A return of 0 is success here, as in productKey. An empty path is not added to the trusted
    // folders.
    if (service->GetLangPath(buffer.data(), &size) == 0 && buffer[0] != '\0') {
        m_trust.AddLocalFolder(buffer.data());
    }
    if (CMessageStorageInfo* storage = service->GetStorageInfo()) {
        for (const bool current : {true, false}) {
            const WStringEx folder = storage->GetMessagesFolder(current);
            if (!folder.IsEmpty()) m_trust.AddLocalFolder(folder.c_str());
        }
    }
}

INT_PTR CQMXHTMLDialog::DoModal() {
    m_document_complete = false;
    // Noted before the modal loop, which disables the parent, so that a parent that was already
    // disabled is not enabled afterwards.
    const bool enable_parent = m_parent != nullptr && IsWindowEnabled(m_parent);
    const INT_PTR result =
        DialogBoxParamA(m_module, MAKEINTRESOURCEA(m_template), m_parent,
                        &CQMXHTMLDialog::procedure, reinterpret_cast<LPARAM>(this));
    if (enable_parent) EnableWindow(m_parent, TRUE);
    m_browser.reset();
    m_window = nullptr;
    // Cleared at the end and not at the start: a PostClose made before DoModal must still close
    // the window about to be made, while one already carried out must not close the next run.
    m_close_pending = false;
    return result;
}

bool CQMXHTMLDialog::CreateModeless() {
    m_document_complete = false;
    CreateDialogParamA(m_module, MAKEINTRESOURCEA(m_template), m_parent, &CQMXHTMLDialog::procedure,
                       reinterpret_cast<LPARAM>(this));
    // The handle is stored by the dialog procedure during WM_INITDIALOG, so the member already
    // tells whether a window was made.
    return m_window != nullptr;
}

// Must run on the thread that made the window, as Windows requires. The handle is cleared only
// after the destruction, because the dialog procedure ignores messages for a window that is not
// m_window and WM_DESTROY would not reach OnMessage.
void CQMXHTMLDialog::DestroyWindow() {
    if (m_window == nullptr) return;
    const HWND window = m_window;
    ::DestroyWindow(window);
    m_browser.reset();
    m_window = nullptr;
}

INT_PTR CQMXHTMLDialog::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CQMXHTMLDialog*>(lparam);
        // The object and its window handle are stored before OnInitDialog runs, since the work
        // done there already sends messages to this window.
        SetWindowLongPtrA(window, DWLP_USER, lparam);
        self->m_window = window;
        const BOOL result = self->OnInitDialog();
        // A close asked for while the window did not exist yet is carried out now; PostClose
        // marks before it looks for the window, so one side always sees the other.
        if (self->m_close_pending) {
            PostMessageA(window, kMessageClose,
                         static_cast<WPARAM>(static_cast<std::uint32_t>(self->m_close_result)), 0);
        }
        return result;
    }
    auto* self = reinterpret_cast<CQMXHTMLDialog*>(GetWindowLongPtrA(window, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no object yet and get the default handling.
    if (self == nullptr || self->m_window != window) return FALSE;
    return self->OnMessage(message, wparam, lparam) ? TRUE : FALSE;
}

bool CQMXHTMLDialog::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_WINDOWPOSCHANGING:
            // Hidden until the first document has completed.
            if (!m_document_complete && lparam != 0) {
                reinterpret_cast<WINDOWPOS*>(lparam)->flags &= ~SWP_SHOWWINDOW;
            }
            // The message is left unhandled on purpose: the flags are changed in place and default
            // processing goes on with them.
            return false;
        case WM_COMMAND:
            // The low word is the control or command id. Windows sends IDCANCEL for the Escape key
            // and for closing a dialog, so these all end in OnCancel.
            if ((wparam & 0xFFFF) == IDCANCEL) {
                OnCancel();
                return true;
            }
            return false;
        case kMessageClose:
            // The result travels as 32 unsigned bits and gets its sign back here: -1 is posted as
            // 0xFFFFFFFF and becomes -1 again, also where WPARAM is 64 bits wide.
            EndDialog(m_window, static_cast<INT_PTR>(static_cast<std::int32_t>(wparam)));
            return true;
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wparam));
            return true;
        case WM_DESTROY:
            // The browser's window lies inside the dialog's, so the browser object is released as
            // the dialog goes down. Later code has to expect m_browser to be null.
            m_browser.reset();
            return false;
        default:
            return false;
    }
}

BOOL CQMXHTMLDialog::OnInitDialog() {
    // A rectangle that was set beforehand is kept; only one without width or height is replaced by
    // the client area of the template.
    if (m_initial.right == m_initial.left || m_initial.bottom == m_initial.top) {
        GetClientRect(m_window, &m_initial);
    }
    m_browser = std::make_unique<platform::html::HtmlBrowser>(m_window, &m_ctrl);
    // The browser gets the pointer held at this moment. A later SetExternal changes only the
    // member.
    m_browser->setExternal(m_external);
    SetWindowPos(m_browser->window(), nullptr, m_initial.left, m_initial.top,
                 m_initial.right - m_initial.left, m_initial.bottom - m_initial.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // The folders come before the navigation, so that trust is already settled when the first page
    // asks for something.
    addTrustedFolders();
    NavigateToPage();
    return TRUE;
}

void CQMXHTMLDialog::NavigateToPage() {
    if (m_page == nullptr || !m_browser) return;
    char url[1024] = {};
    // Without an address there is no navigation, and so no document that would let the window
    // appear.
    if (!m_page->GetURL(url, sizeof url)) return;
    std::string address = url;
    if (address.starts_with('/')) {
        // A page path with a query: the path becomes a file address and keeps its query.
        const auto query = address.find_first_of("?#");
        // Only the path is resolved and the rest is put back behind it: "/p/a.htm?x=1" is split
        // into "/p/a.htm" and "?x=1".
        const std::string path = address.substr(0, query);
        address = platform::html::resolveUrl(path, "") +
                  (query == std::string::npos ? std::string() : address.substr(query));
    }
    // Recorded before the navigation starts, because the page's commands and its use of
    // window.external are judged by this list.
    m_trust.AddOpenedURL(address);
    m_browser->Navigate(address);
}

// Ends the dialog directly, so it is for the dialog's own thread; other threads use PostClose. The
// handle stays set until DoModal has returned from the dialog.
void CQMXHTMLDialog::CloseWindow(std::int32_t result) {
    char line[96];
    std::snprintf(line, sizeof line, "CloseWindow is called with return value:%d", result);
    WriteLog(line);
    if (m_window != nullptr) EndDialog(m_window, result);
}

void CQMXHTMLDialog::PostClose(std::int32_t result) {
    // Stored before the flag is raised, so that whoever sees the flag also reads the right result.
    m_close_result = result;
    m_close_pending = true;
    // Read once, so that the test and the post use the same handle even if the dialog's thread
    // changes the member in between.
    const HWND window = m_window;
    if (window != nullptr) {
        PostMessageA(window, kMessageClose, static_cast<WPARAM>(static_cast<std::uint32_t>(result)),
                     0);
    }
}

void CQMXHTMLDialog::OnCancel() {
    if (m_window == nullptr) return;
    // A dialog embedded as a child of another window is not ended by a cancel.
    if ((GetWindowLongPtrA(m_window, GWL_STYLE) & WS_CHILD) != 0) return;
    EndDialog(m_window, IDCANCEL);
}

HRESULT CQMXHTMLDialog::CallScriptFunction(const char* name, const VARIANT* argument,
                                           VARIANT* result) {
    if (!m_browser || m_browser->document() == nullptr || name == nullptr) return E_FAIL;
    std::vector<std::u16string> arguments;
    // A null argument means a call with no arguments, which differs from a call with one empty
    // argument.
    if (argument != nullptr) arguments.push_back(platform::utf8ToUtf16(variantText(*argument)));
    std::u16string answer;
    HRESULT hr = m_browser->CallScriptFunction(name, arguments, &answer);
    // The content frame is tried only when the page does not know the function. Any other failure
    // is returned as it is, so a function that was found is not called a second time in the frame.
    if (hr == DISP_E_UNKNOWNNAME && !m_content_frame.empty() &&
        m_browser->frameDocument(m_content_frame) != nullptr) {
        hr = m_browser->CallScriptFunction(name, arguments, &answer, m_content_frame);
    }
    if (SUCCEEDED(hr) && result != nullptr) platform::html::setResult(result, answer);
    return hr;
}

// An empty `from_url` marks the dialog's own navigation, which goes to the page object. With a
// source given, a command goes there only if the source is trusted and is otherwise cancelled,
// while an ordinary link proceeds without the page object being asked. The browser acts on
// `cancel`; the return value only tells whether the navigation was handled here.
bool CQMXHTMLDialog::OnBeforeNavigate2(const std::string& url, const std::string& from_url,
                                       bool& cancel) {
    WriteLog("In OnBeforeNavigate2 - URL:" + VTRQMX::UrlForLog(url));
    if (m_page == nullptr) return false;
    const bool command = startsWithIgnoringCase(url, "qmxcmd");
    if (command && !from_url.empty() && !m_trust.IsTrusted(from_url)) {
        cancel = true;
        WriteLog("Page command refused from an untrusted page: " + VTRQMX::UrlForLog(from_url));
        return true;
    }
    if (!command && !from_url.empty()) {
        // A page reached through a link is not the library's own: it stays untrusted.
        return false;
    }
    // The dialog's own navigation comes from the page shown, when the browser exists yet.
    const std::string source = !from_url.empty() ? from_url
                               : m_browser       ? m_browser->LocationURL()
                                                 : std::string();
    return m_page->OnBeforeNavigate2(url, source, cancel);
}

void CQMXHTMLDialog::OnNavigateComplete2(const std::string& url) {
    WriteLog("In OnNavigateComplete2 - URL:" + VTRQMX::UrlForLog(url));
    if (m_page != nullptr) m_page->OnNavigateComplete2(url);
}

void CQMXHTMLDialog::OnDocumentComplete(const platform::html::Document& document,
                                        const std::string& url, bool) {
    // The browser may already have been released when a completion is reported.
    if (!m_browser) return;
    // A frame's page sizes the dialog as the page itself does (the wizard's step pages).
    const platform::html::Element data =
        GetElementByIdInFrame(&document, VTRQMX::kPageDataElementId);
    // A document without the data element leaves m_data as the earlier page filled it, and the
    // dialog is then sized from that.
    if (data) VTRQMX::ParsePageData(data.innerText(), m_data);
    // Has to be set before AdjustWizardSize: until then OnMessage strips the show flag from each
    // position change, and the ShowWindow there would have no effect.
    m_document_complete = true;
    WriteLog("OnDocumentComplete is called for URL:" + VTRQMX::UrlForLog(url));
    // The blank page neither sizes nor shows the window.
    if (!platform::asciiEqualIgnoringCase(url, "about:blank")) AdjustWizardSize();
    // Tested again because AdjustWizardSize is virtual and has run since the first test. The
    // control was enabled by CHtmlCtrl beforehand, so it can take the focus.
    if (m_browser) SetFocus(m_browser->window());
    if (m_page != nullptr) m_page->OnDocumentComplete(url);
}

void CQMXHTMLDialog::OnTitleChange(const std::string& title) {
    std::string text;
    // Line breaks inside a page's title are dropped, so that the caption stays on one line.
    for (const char ch : title) {
        if (ch != '\n' && ch != '\r') text += ch;
    }
    if (m_window != nullptr) SetWindowTextA(m_window, text.c_str());
}

// Gives the first match in the main document, or an empty element when there is no document or no
// match.
platform::html::Element CQMXHTMLDialog::GetElementByTagName(const char* tag) {
    if (!m_browser || m_browser->document() == nullptr) return {};
    const auto found = m_browser->document()->elementsByTagName(tag);
    return found.empty() ? platform::html::Element() : found.front();
}

platform::html::Element CQMXHTMLDialog::GetElementByIdInFrame(
    const platform::html::Document* document, const char* id) {
    platform::html::Element element;
    if (document != nullptr && id != nullptr) element = document->elementById(id);
    if (!element) {
        WriteLog(std::string("GetElementById (2) - Failed to get the element: ") + (id ? id : ""));
    }
    return element;
}

// Looks in the main document only, not in frames. `id` must not be null, because it is also used
// for the log text.
platform::html::Element CQMXHTMLDialog::GetElementById(const char* id) {
    platform::html::Element element;
    if (const platform::html::Document* document = GetHTMLDocument()) {
        element = document->elementById(id);
    }
    if (!element) WriteLog(std::string("GetElementById - Failed to get the element: ") + id);
    return element;
}

platform::html::Document* CQMXHTMLDialog::GetHTMLDocument() const {
    return m_browser ? m_browser->document() : nullptr;
}

bool CQMXHTMLDialog::SetElementHTML(const char* id, const char* html) {
    platform::html::Element element = GetElementById(id);
    if (!element) return false;
    element.setInnerHtml(html);
    return true;
}

void CQMXHTMLDialog::SetPageCommandObserver(IMessagingSink* observer) {
    // The observer is handed on and not kept, so a call before SetPage has no effect.
    if (m_page != nullptr) m_page->SetCommandObserver(observer);
}

platform::html::Element CQMXHTMLDialog::GetIFrameElement() {
    int steps = 0;
    platform::html::Element frame;
    if (m_browser && m_browser->document() != nullptr) {
        ++steps;
        frame = m_browser->document()->frame("Content");
        if (frame) ++steps;
    }
    // The logged number tells how far the search got: 0 means no document, 1 a document without
    // the frame.
    if (!frame) WriteLog("GetIFrameElement - " + std::to_string(steps));
    return frame;
}

// The logged number is 0 without a dimension in the page data, 1 when it cannot be parsed and 2
// when it was applied. Only 2 returns true, but the window is shown in all three cases, keeping
// its present size in the first two.
bool CQMXHTMLDialog::AdjustWizardSize() {
    int applied = 0;
    const auto found = m_data.find(VTRQMX::kPageDimensionName);
    if (found != m_data.end()) {
        applied = 1;
        if (const auto size = VTRQMX::ParsePageDimension(found->second)) {
            applied = 2;
            m_width = size->width;
            m_height = size->height;
            SetWindowSize(m_width, m_height);
        }
    }
    WriteLog("AdjustWizardSize - called : " + std::to_string(applied));
    if (m_window != nullptr) {
        ShowWindow(m_window, SW_SHOW);
        // Brings the window to the top of the order; the zeros are ignored because of the two
        // flags.
        SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return applied == 2;
}

void CQMXHTMLDialog::SetWindowSize(std::int32_t width, std::int32_t height) {
    if (m_window == nullptr) return;
    // Windows here have no frame: the window's size is its client size. Centred on the parent
    // (the screen without one).
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (m_parent != nullptr) GetWindowRect(m_parent, &around);
    // Half of what remains on both sides: a parent from 100 to 900 and a width of 620 give (100 +
    // 900 - 620) / 2 = 190, which leaves 90 on either side. A dialog larger than the parent sticks
    // out equally on both.
    const int x = (around.left + around.right - width) / 2;
    const int y = (around.top + around.bottom - height) / 2;
    SetWindowPos(m_window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_browser) {
        // The browser is resized along with the window, so that it keeps filling the whole client
        // area.
        SetWindowPos(m_browser->window(), nullptr, 0, 0, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
