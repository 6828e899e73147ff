/*
 * Turns navigations inside an HTML dialog into commands and runs the basic ones. OnBeforeNavigate2
 * parses the URL and passes a known command through OnQMXCommand to RunBaseCommand, which offers
 * it to the observer before handling it itself. The outcome is left in m_result, separate from the
 * return value, which only tells whether the command was handled. A Browse command opens a
 * CQMXHTMLBrowser, a modal window with a CQMXPage of its own, and reads that page's result code
 * once the window closes. Texts, titles and logging go through the service found behind the core,
 * which may be null.
 */
#include "qmx_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "browser_layout.h"
#include "core_chain.h"
#include "messaging_system.h"
#include "page_commands.h"
#include "platform/base/text.h"
#include "platform/resources/resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/window/message_box.h"
#include "product_core.h"
#include "transport.h"

namespace {

using VTRQMX::QMXCommand;

constexpr DWORD kExpandBytes = 1024;
constexpr DWORD kTitleBytes = 260;

// The fallback covers only an absent parameter; one that is present but empty still goes to
// ParseDecimal.
std::int32_t decimal(const std::string* text, std::int32_t fallback) {
    return text == nullptr ? fallback : static_cast<std::int32_t>(ParseDecimal(text->c_str()));
}

}  // namespace

// The two wrapper types are tried first, because the service wanted is the current one they hold;
// only then is the core itself asked. A null core, or one of another type, gives null.
IQMX_UIService* CurrentProductCore(IQMXCore* core) {
    if (auto* facade = dynamic_cast<CQMXPrivilegeCore*>(core)) return facade->GetCurrentCore();
    if (auto* map = dynamic_cast<WQMXCoreMap*>(core)) return map->GetCurrentCore();
    return dynamic_cast<IQMX_UIService*>(core);
}

IQMX_UIBase* UIObjectOf(IQMX_UIService* service) {
    auto* product = dynamic_cast<WQMXCoreBase*>(service);
    return product == nullptr ? nullptr : product->GetUIService();
}

std::string ExpandServiceTokens(IQMX_UIService* service, const std::string& text) {
    // The limit leaves room for the terminator: 1023 characters fit with a zero after them, while
    // 1024 or more are returned unexpanded.
    if (service == nullptr || text.size() >= kExpandBytes) return text;
    std::vector<char> buffer(kExpandBytes, '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    DWORD size = kExpandBytes;
    service->ExpandTokens(buffer.data(), &size, nullptr);
    return std::string(buffer.data());
}

CQMXPage::CQMXPage(IQMXCore* core, IQMXHTMLDialog* owner, IMessageData* data)
    : m_core(core), m_owner(owner), m_data(data) {}

CQMXPage::~CQMXPage() = default;

bool CQMXPage::GetURL(char* buffer, DWORD size) {
    // The size must also cover the terminator, so a URL of 10 characters needs 11 bytes. On
    // failure the buffer is left untouched.
    if (buffer == nullptr || size <= m_url.size()) return false;
    std::memcpy(buffer, m_url.c_str(), m_url.size() + 1);
    return true;
}

void CQMXPage::SetURL(const char* url) {
    if (url != nullptr) m_url = url;
}

IQMX_UIService* CQMXPage::GetCoreUIService() { return CurrentProductCore(m_core); }

// A service set on the page wins over the core's. Logging, the title and the resource module use
// GetCoreUIService instead, so they do not follow m_ui_service.
IQMX_UIService* CQMXPage::GetActiveUIService() {
    return m_ui_service != nullptr ? m_ui_service : GetCoreUIService();
}

bool CQMXPage::GetProductDisplayName(char* buffer, DWORD* size) {
    IQMX_UIService* service = GetCoreUIService();
    return service != nullptr && service->GetProductDisplayName(buffer, size);
}

void CQMXPage::WriteLog(const char* text) {
    if (IQMX_UIService* service = GetCoreUIService()) service->WriteLog(text);
}

HMODULE CQMXPage::GetResourceModule() {
    IQMX_UIBase* ui = UIObjectOf(GetCoreUIService());
    return ui == nullptr ? nullptr : ui->GetResourceModule();
}

std::string CQMXPage::LoadText(std::uint32_t id) {
    // Zero-filled, so a string that cannot be loaded comes back as empty text; a longer one is cut
    // at 1023 characters.
    char text[1024] = {};
    LoadStringA(GetResourceModule(), id, text, sizeof text);
    return text;
}

std::string CQMXPage::Title() {
    // Stays empty when there is no service to fill it, so callers can always pass the result to a
    // message box.
    char title[kTitleBytes] = {};
    DWORD size = kTitleBytes;
    GetProductDisplayName(title, &size);
    return title;
}

bool CQMXPage::OnBeforeNavigate2(const std::string& url, const std::string& source_url,
                                 bool& cancel) {
    QMXCommand command = VTRQMX::BuildQMXCommand(url, source_url);
    if (command.id == VTRQMX::kNotACommand) {
        cancel = false;
        return false;
    }
    // An unknown command is cancelled as well, so the window never tries to load a "qmxcmd"
    // address; it just runs nothing.
    cancel = true;
    if (command.id != VTRQMX::kUnknownCommand) OnQMXCommand(command);
    return true;
}

// A non-zero answer from the observer means it has taken the command, and the caller then does no
// work of its own. The query is passed as raw text, not as the parsed parameters.
bool CQMXPage::OfferToObserver(const QMXCommand& command, const char* message_id) {
    if (m_observer == nullptr) return false;
    const char* name = VTRQMX::QMXCommandTableName(command.id);
    const HWND owner = m_owner != nullptr ? m_owner->GetHwnd() : nullptr;
    return m_observer->OnPageCommand(name ? name : "", command.query.c_str(), message_id, owner) !=
           0;
}

std::int32_t CQMXPage::OnQMXCommand(QMXCommand& command) { return RunBaseCommand(command); }

// Returns 1 for a command that was taken or has a case here, even if it failed or the user
// declined it, and 0 for other ids. Success has to be read from m_result.
std::int32_t CQMXPage::RunBaseCommand(QMXCommand& command) {
    if (OfferToObserver(command, "")) {
        m_result = kSuccess;
        return 1;
    }
    // Lives until the method returns, so it also spans the modal windows and message boxes that
    // the cases open.
    const ResourceHandleScope resources(GetResourceModule());
    // Cleared so that no earlier command's result remains. StoreParam, SetCookie, FullBrowse and
    // JOV leave it so, as does a Browse that opens no window.
    m_result = kNoResult;
    switch (command.id) {
        case VTRQMX::QMX_COMMAND_BROWSE:
            RunBrowse(command);
            return 1;
        case VTRQMX::QMX_COMMAND_CANCEL:
            RunCancel(command);
            return 1;
        case VTRQMX::QMX_COMMAND_CONTINUE:
            m_result = kSuccess;
            if (m_owner != nullptr) m_owner->CloseWindow(1);
            return 1;
        case VTRQMX::QMX_COMMAND_STORE_PARAM:
            // Adds to what earlier commands stored; an equal name is overwritten and the others
            // stay.
            for (const auto& [name, value] : command.parameters) m_stored[name] = value;
            return 1;
        case VTRQMX::QMX_COMMAND_SET_COOKIE:
            if (IQMX_UIService* service = GetActiveUIService()) {
                for (const auto& [name, value] : command.parameters) {
                    service->SetServerDataValue(name.c_str(), value.c_str());
                }
            }
            return 1;
        case VTRQMX::QMX_COMMAND_CONNECT:
            RunConnect(command);
            return 1;
        case VTRQMX::QMX_COMMAND_FULL_BROWSE:
            VTRQMX::RunFullBrowse(command, GetActiveUIService());
            return 1;
        case VTRQMX::QMX_COMMAND_JOV: {
            // The cast gives null when there is no owner or it is of another type; the
            // default-constructed CPageTrust is then passed instead.
            auto* dialog = dynamic_cast<CQMXHTMLDialog*>(m_owner);
            VTRQMX::CPageTrust none;
            VTRQMX::ProcessJOVCommand(command, m_url, dialog ? dialog->GetTrust() : none,
                                      GetActiveUIService());
            return 1;
        }
        default:
            return 0;
    }
}

bool CQMXPage::TestConnection(const std::string& url) {
    std::int32_t step = 0;
    DWORD error = 0;
    DWORD socket_error = 0;
    const bool connected = IsInternetConnected(url.c_str(), &step, &error, &socket_error, true);
    // A long URL is cut by snprintf to fit, which still ends the line with a zero but may drop the
    // result fields after it.
    char line[1536];
    std::snprintf(line, sizeof line,
                  "In IsInternetConnected - strURL=%s, Return=%s, Reason=%u, Error:%u, WSAError=%u",
                  VTRQMX::UrlForLog(url).c_str(), connected ? "true" : "false",
                  static_cast<unsigned>(step), static_cast<unsigned>(error),
                  static_cast<unsigned>(socket_error));
    WriteLog(line);
    return connected;
}

void CQMXPage::RunBrowse(QMXCommand& command) {
    const std::string* url = VTRQMX::CommandParameter(command, "url");
    if (url == nullptr || url->empty()) return;
    // Expanded before the connection test, so the test and the browser window use the same
    // address.
    const std::string address = ExpandServiceTokens(GetActiveUIService(), *url);
    const HWND owner = m_owner != nullptr ? m_owner->GetHwnd() : nullptr;
    if (!TestConnection(address)) {
        MessageBoxA(owner, LoadText(kTextNotConnected).c_str(), Title().c_str(), MB_OK);
        return;
    }
    CQMXHTMLBrowser browser(m_core, GetActiveUIService(), m_data, address.c_str(),
                            GetResourceModule(), owner);
    // Passed on so that commands issued inside the new window are offered to the same observer.
    browser.SetPageCommandObserver(m_observer);
    // Both sizes must be set before DoModal, because OnInitDialog reads them to size the window.
    browser.SetBrowserHeight(decimal(VTRQMX::CommandParameter(command, "height"),
                                     CQMXHTMLBrowser::kDefaultClientHeight));
    browser.SetBrowserWidth(
        decimal(VTRQMX::CommandParameter(command, "width"), CQMXHTMLBrowser::kDefaultClientWidth));
    browser.DoModal();
    // Read while the browser object is still alive, since its destructor releases the page.
    const std::int32_t browser_result =
        browser.GetPage() != nullptr ? browser.GetPage()->GetResultCode() : kNoResult;
    // The parameter names a script function in the opening page. It is called with the window's
    // result before the success check below, so the script hears of failures too.
    if (const std::string* function = VTRQMX::CommandParameter(command, "setresult");
        function != nullptr && m_owner != nullptr) {
        VARIANT argument;
        VariantInit(&argument);
        argument.vt = VT_I4;
        argument.lVal = browser_result;
        m_owner->CallScriptFunction(function->c_str(), &argument, nullptr);
    }
    if (browser_result != kSuccess) return;
    m_result = kSuccess;
    const std::string* suppress = VTRQMX::CommandParameter(command, "suppressnext");
    // Only "yes" or "true" holds Next back; "suppressnext=1" does not. Next takes the same route
    // as a command from the page, so the observer is offered it too.
    if (suppress == nullptr || !VTRQMX::IsYesValue(*suppress)) {
        QMXCommand next;
        next.id = VTRQMX::QMX_COMMAND_NEXT;
        next.source_url = command.source_url;
        OnQMXCommand(next);
    }
}

void CQMXPage::RunCancel(const QMXCommand& command) {
    const std::string* confirm = VTRQMX::CommandParameter(command, "confirm");
    // Only "no" or "false" skips the question, so "confirm=0" still asks. The second button, No,
    // is the default, so pressing Enter does not cancel; declining leaves the window open and
    // m_result at kNoResult.
    if (confirm == nullptr || !VTRQMX::IsNoValue(*confirm)) {
        const HWND owner = m_owner != nullptr ? m_owner->GetHwnd() : nullptr;
        const int answer = MessageBoxA(owner, LoadText(kTextConfirmCancel).c_str(), Title().c_str(),
                                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        if (answer != IDYES) return;
    }
    // The command id doubles as the result code, here 6. It is set before the window closes so
    // that it is in place for whoever reads it afterwards.
    m_result = VTRQMX::QMX_COMMAND_CANCEL;
    if (m_owner != nullptr) m_owner->CloseWindow(IDCANCEL);
}

void CQMXPage::RunConnect(const QMXCommand& command) {
    WriteLog("In OnQMXCommand (QMX_COMMAND_CONNECT) - Trying to connect");
    const std::string* show = VTRQMX::CommandParameter(command, "showerror");
    const bool show_error = show == nullptr || !VTRQMX::IsNoValue(*show);
    if (TestConnection(LoadText(kTextConnectionTestUrl))) {
        m_result = kSuccess;
        return;
    }
    // A failed test reports the command's own id, 21, whether or not the message is shown;
    // "showerror" governs only the message box.
    m_result = VTRQMX::QMX_COMMAND_CONNECT;
    if (show_error) {
        MessageBoxA(m_owner != nullptr ? m_owner->GetHwnd() : nullptr,
                    LoadText(kTextNotConnected).c_str(), Title().c_str(), MB_OK);
    }
}

// --- the browser window -----------------------------------------------------------------------

CQMXHTMLBrowser::CQMXHTMLBrowser(IQMXCore* core, IQMX_UIService* service, IMessageData* data,
                                 const char* url, HMODULE module, HWND parent)
    : CQMXHTMLDialog(core, service, kTemplateBrowser, module, parent) {
    // The page is allocated here and released in the destructor through Destroy, not delete. It
    // keeps this window as its owner.
    auto* page = new CQMXPage(core, this, data);
    page->SetURL(url);
    SetPage(page);
}

CQMXHTMLBrowser::~CQMXHTMLBrowser() {
    // The window goes first, so that anything it raises while closing still finds its page.
    DestroyWindow();
    if (GetPage() != nullptr) GetPage()->Destroy();
}

BOOL CQMXHTMLBrowser::OnInitDialog() {
    // The size and the initial browser area come from the same client measurements and are set
    // before the base class initialises the dialog.
    SetWindowSize(m_client_width, m_client_height);
    m_initial = VTRQMX::LayOutBrowserWindow(m_client_width, m_client_height, RECT{}).browser;
    return CQMXHTMLDialog::OnInitDialog();
}

void CQMXHTMLBrowser::SetWindowSize(std::int32_t width, std::int32_t height) {
    // Callers give the size of the client area; the frame is added here, so a caller must not
    // include it.
    CQMXHTMLDialog::SetWindowSize(width + VTRQMX::kBrowserFrameWidth,
                                  height + VTRQMX::kBrowserFrameHeight);
}

bool CQMXHTMLBrowser::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) {
        platform::html::HtmlBrowser* browser = GetBrowser();
        // The low word of wparam carries the command id. Without a browser, Back and Forward fall
        // through to the base class like other messages.
        if ((wparam & 0xFFFF) == kBackCommand && browser != nullptr) {
            browser->GoBack();
            return true;
        }
        if ((wparam & 0xFFFF) == kForwardCommand && browser != nullptr) {
            browser->GoForward();
            return true;
        }
    }
    return CQMXHTMLDialog::OnMessage(message, wparam, lparam);
}

void CQMXHTMLBrowser::OnProgressChange(std::int32_t progress, std::int32_t progress_max) {
    // A maximum of zero hides the progress display and leaves the last two values as they were.
    m_progress_shown = progress_max != 0;
    if (m_progress_shown) {
        m_progress_max = progress_max;
        m_progress = progress;
    }
}

void CQMXHTMLBrowser::OnCommandStateChange(std::int32_t command, bool enabled) {
    if (command == platform::html::CSC_NAVIGATEFORWARD) m_forward = enabled;
    if (command == platform::html::CSC_NAVIGATEBACK) m_back = enabled;
}

void CQMXHTMLBrowser::OnSetSecureLockIcon(std::int32_t level) {
    m_padlock = VTRQMX::PadlockShown(level);
}

// --- the file question ------------------------------------------------------------------------

bool AskForFile(std::string& path, const char* default_extension, const char* file_name,
                const char* filter, HWND owner, bool open) {
    // Cleared first, so the path is empty whenever the function returns false.
    path.clear();
    // The dialog's filter is pairs of texts each ended by a zero, and an empty text at the end.
    std::string pairs = filter != nullptr ? filter : "";
    // "Text|*.txt" becomes "Text", a zero, "*.txt" and two zeros. The string must outlive the
    // dialog call, which reads it through a pointer.
    std::replace(pairs.begin(), pairs.end(), '|', '\0');
    pairs.append(2, '\0');
    std::vector<char> chosen(kMaxPathBytes, '\0');
    if (file_name != nullptr) {
        // A suggested name that is too long is cut to leave the last byte zero, as the dialog
        // expects terminated text.
        const std::size_t length = std::min(std::strlen(file_name), chosen.size() - 1);
        std::memcpy(chosen.data(), file_name, length);
    }
    OPENFILENAMEA dialog;
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = pairs.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrDefExt = default_extension;
    // Opening accepts only an existing file and path, while saving asks before it replaces a file.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY |
                   (open ? OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST : OFN_OVERWRITEPROMPT);
    const BOOL answered = open ? GetOpenFileNameA(&dialog) : GetSaveFileNameA(&dialog);
    if (answered) path = chosen.data();
    return answered != FALSE;
}
