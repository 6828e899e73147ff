/*
 * Shows message pages in HTML dialog windows and carries out the commands those pages send. A
 * constructor attaches a page object to its window and fixes the size, OnInitDialog prepares both
 * before or after the base class does its part, and later commands reach the page's OnQMXCommand.
 * That method works with the page's own script to learn which message is shown, then records the
 * click, offers the command to an observer and runs it if nobody took it. Windows and pages share
 * the messaging system, which may be null. Each window destroys its native window before its page.
 */
#include "message_windows.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "messaging_system.h"
#include "platform/base/text.h"
#include "platform/html/driver.h"
#include "platform/ui/dialog.h"
#include "platform/window/input.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "system_functions.h"
#include "window_pages.h"
#include "workflow.h"

namespace {

using VTRQMX::QMXCommand;

constexpr DWORD kNameBytes = 255;
constexpr DWORD kPolicyBytes = 260;

// VARIANT_TRUE is -1, not 1, so the flag is mapped instead of being assigned directly. The value
// owns no memory and needs no VariantClear.
VARIANT boolArgument(bool on) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BOOL;
    value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return value;
}

std::string languageFolder(IQMX_UIService* service) {
    if (service == nullptr) return std::string();
    std::vector<char> buffer(kMaxPathBytes, '\0');
    DWORD size = kMaxPathBytes;
    // GetLangPath reports success as 0; any other answer yields an empty folder.
    if (service->GetLangPath(buffer.data(), &size) != 0) return std::string();
    return buffer.data();
}

std::string assetPath(IQMX_UIService* service, const char* asset_name) {
    if (service == nullptr) return std::string();
    IWorkflowProvider* provider = service->GetWorkflowProvider();
    return provider == nullptr ? std::string()
                               : std::string(provider->GetAssetPath(asset_name).c_str());
}

}  // namespace

// --- the message page -------------------------------------------------------------------------

CQMXMessagePage::CQMXMessagePage(IQMXCore* core, IQMXHTMLDialog* owner, CMessagingSystem* system,
                                 IMessageData* data, const char* page_name)
    : CQMXPage(core, owner, data), m_system(system), m_page_name(page_name ? page_name : "") {}

void CQMXMessagePage::CallScript(const char* name, const VARIANT* argument, std::string* result) {
    if (GetOwner() == nullptr) return;
    VARIANT answer;
    VariantInit(&answer);
    const HRESULT hr = GetOwner()->CallScriptFunction(name, argument, &answer);
    // `result` is written only for a successful call that returned a string; otherwise it keeps
    // what the caller put there. The text is copied by its stored length, before VariantClear
    // below frees it.
    if (SUCCEEDED(hr) && result != nullptr && answer.vt == VT_BSTR && answer.bstrVal != nullptr) {
        *result = platform::utf16ToUtf8(
            std::u16string_view(answer.bstrVal, SysStringLen(answer.bstrVal)));
    }
    VariantClear(&answer);
}

std::string CQMXMessagePage::CurrentMessageId() {
    std::string id;
    CallScript("GetCurrentMsgID", nullptr, &id);
    // Without a messaging system the id is dropped even if the page gave one. OnQMXCommand depends
    // on this: a non-empty id there means that m_system can be used.
    return m_system != nullptr ? id : std::string();
}

bool CQMXMessagePage::PreviewCommand(const QMXCommand& command, const char* message_id) {
    QMXCommand copy = command;
    // The limit leaves one byte for the terminating null, so a query of 1023 bytes is still
    // expanded and one of 1024 is offered as it stands. The expansion happens in a copy, so the
    // command that runs later still has its tokens.
    if (m_system != nullptr && copy.query.size() < 1024) {
        std::vector<char> buffer(1024, '\0');
        std::memcpy(buffer.data(), copy.query.data(), copy.query.size());
        DWORD size = 1024;
        m_system->ExpandTokens(buffer.data(), &size);
        copy.query = buffer.data();
    }
    return OfferToObserver(copy, message_id);
}

std::int32_t CQMXMessagePage::OnQMXCommand(QMXCommand& command) {
    // Rotation stops before the current id is requested, so that the click and the command concern
    // the message the user saw. The single return at the end makes sure that rotation is switched
    // on again.
    const VARIANT off = boolArgument(false);
    CallScript("setMsgRotation", &off);
    const std::string message_id = CurrentMessageId();
    const auto track = command.parameters.find("addtrack");
    // A click counts unless `addtrack` holds a value that means no; leaving the parameter out
    // tracks it. This comes before the observer is asked, so a command the observer takes is
    // tracked as well.
    if ((track == command.parameters.end() || !VTRQMX::IsNoValue(track->second)) &&
        !message_id.empty()) {
        m_system->TrackMessage(message_id.c_str(), m_page_name.c_str(), "Click");
    }
    // 1 is the answer when the observer takes the command. In that case nothing is run here and
    // the page gets no ActionCompleted call.
    std::int32_t result = 1;
    if (!PreviewCommand(command, message_id.c_str())) {
        QMXCommand copy = command;
        result = 0;
        switch (copy.id) {
            case VTRQMX::QMX_COMMAND_BROWSE:
            case VTRQMX::QMX_COMMAND_FULL_BROWSE: {
                const auto url = copy.parameters.find("url");
                // Tokens are expanded only when there is a url to open. Both the parameter and the
                // query are updated, in the copy, so the caller's command stays unchanged.
                if (m_system != nullptr && url != copy.parameters.end() && !url->second.empty()) {
                    url->second = m_system->ExpandTokensText(url->second);
                    copy.query = m_system->ExpandTokensText(copy.query);
                }
                result = RunBaseCommand(copy);
                break;
            }
            // The command is rewritten as a browse command to the address the page supplies. With
            // "detail.htm" the url parameter becomes "detail.htm" and the query "url=detail.htm".
            // If the page supplies none, the result stays 0.
            case VTRQMX::QMX_COMMAND_SHOW_MSG_DETAIL: {
                std::string detail;
                CallScript("GetCurrentMsgDetailURL", nullptr, &detail);
                if (!detail.empty()) {
                    copy.id = VTRQMX::QMX_COMMAND_BROWSE;
                    copy.parameters["url"] = detail;
                    copy.query = "url=" + detail;
                    result = RunBaseCommand(copy);
                }
                break;
            }
            case VTRQMX::QMX_COMMAND_LAUNCH_MSG_PRIVACY_DIALOG:
                if (m_system != nullptr) {
                    m_system->ShowOptInOutDialog(GetOwner() ? GetOwner()->GetHwnd() : nullptr);
                    // Counts as handled whatever the user chose in the dialog.
                    result = 1;
                }
                break;
            default:
                result = RunBaseCommand(copy);
                break;
        }
        if (result != 0) CallScript("ActionCompleted", nullptr);
    }
    const VARIANT on = boolArgument(true);
    CallScript("setMsgRotation", &on);
    return result;
}

// --- the common base --------------------------------------------------------------------------

WJovMsgUXDlg::WJovMsgUXDlg(IQMXCore* core, std::uint16_t template_id, HWND parent,
                           CMessagingSystem* system, HMODULE module)
    : CQMXHTMLDialog(core, nullptr, template_id, module, parent), m_system(system) {
    m_width = 0;
    m_height = 0;
}

// The native window goes first, so that messages sent during its destruction can still find the
// page. Derived parts are already gone here, so their overrides no longer run.
WJovMsgUXDlg::~WJovMsgUXDlg() {
    DestroyWindow();
    if (GetPage() != nullptr) GetPage()->Destroy();
}

// The window shows the product's display name instead of the page's title. The page title is used
// only when there is no current product core; if the name cannot be read, the caption stays as it
// was.
void WJovMsgUXDlg::OnTitleChange(const std::string& title) {
    IQMX_UIService* service = CurrentProductCore(m_core);
    if (service == nullptr) return CQMXHTMLDialog::OnTitleChange(title);
    char name[kNameBytes] = {};
    DWORD size = kNameBytes;
    if (service->GetProductDisplayName(name, &size) && m_window != nullptr) {
        SetWindowTextA(m_window, name);
    }
}

void WJovMsgUXDlg::SetPageURL(const char* url) {
    if (GetPage() != nullptr) GetPage()->SetURL(url);
}

// An asset from the workflow provider takes precedence over the file in the language folder. With
// a folder "/app/en" and the file "NoUpdates.htm", the fallback is "/app/en/QMXUI/NoUpdates.htm".
// The result is empty when neither source is available.
std::string WJovMsgUXDlg::ResolvePage(const char* asset_name, const char* file_name) {
    IQMX_UIService* service = CurrentProductCore(m_core);
    std::string url = assetPath(service, asset_name);
    if (!url.empty()) return url;
    const std::string folder = languageFolder(service);
    if (folder.empty()) return std::string();
    return std::string(
        JoinFilePath(JoinFilePath(folder.c_str(), "QMXUI").c_str(), file_name).c_str());
}

// The derived constructor must have set m_width and m_height. The page address and size are set
// before the base class initialises the dialog, so they are in place when it runs. Without a core
// the page keeps the address it had.
BOOL WJovMsgUXDlg::InitFixedSizeDialog(const char* asset_name, const char* file_name) {
    if (m_core != nullptr) SetPageURL(ResolvePage(asset_name, file_name).c_str());
    m_initial = RECT{0, 0, m_width, m_height};
    SetWindowSize(m_width, m_height);
    return CQMXHTMLDialog::OnInitDialog();
}

// --- the push window --------------------------------------------------------------------------

CPushMsgDlg::CPushMsgDlg(CMessagingSystem* system, IQMXCore* core, std::uint16_t template_id,
                         const char* message_id, std::int32_t width, std::int32_t height,
                         std::uint8_t do_not_display, HMODULE module, std::int32_t display_type,
                         HWND parent)
    : WJovMsgUXDlg(core, template_id, parent, system, module),
      m_message_id(message_id ? message_id : ""),
      m_do_not_display(do_not_display),
      m_display_type(display_type) {
    SetExternal(system != nullptr ? system->GetJavascriptExt() : nullptr);
    SetPage(new CQMXMessagePage(core, this, system, system ? system->GetMessageData() : nullptr,
                                "Push"));
    m_width = width;
    // The window is taller than the page by kExtraHeight. OnInitDialog subtracts it again, so a
    // requested height of 200 reaches the page as 200.
    m_height = height + kExtraHeight;
}

std::string CPushMsgDlg::PageURL() {
    char url[1024] = {};
    return GetPage() != nullptr && GetPage()->GetURL(url, sizeof url) ? url : "";
}

BOOL CPushMsgDlg::OnInitDialog() {
    m_initial = RECT{0, 0, m_width, m_height};
    SetWindowSize(m_width, m_height);
    if (IQMX_UIService* service = CurrentProductCore(m_core)) {
        const std::string location = assetPath(service, "pushmsg");
        std::string url;
        if (!location.empty()) {
            // Any display type other than bubble or popup is passed on as "custom".
            const char* type = m_display_type == kDisplayBubble  ? "bubble"
                               : m_display_type == kDisplayPopup ? "popup"
                                                                 : "custom";
            char text[2048];
            // Text beyond 2047 characters is cut off, and the buffer still ends with a null.
            // Without a "pushmsg" asset this step is skipped and the page address is set to an
            // empty string.
            std::snprintf(text, sizeof text, "%s?msgid=%s&width=%d&height=%d&dnd=%d&dsptype=%s",
                          location.c_str(), m_message_id.c_str(), m_width, m_height - kExtraHeight,
                          m_do_not_display ? 1 : 0, type);
            url = text;
        }
        SetPageURL(url.c_str());
    }
    const BOOL result = CQMXHTMLDialog::OnInitDialog();
    // The duration is in milliseconds: 5000 closes the window after about five seconds. Zero or
    // less sets no timer, so the window stays until something else closes it.
    if (m_duration > 0)
        SetTimer(m_window, kDurationTimerId, static_cast<UINT>(m_duration), nullptr);
    return result;
}

void CPushMsgDlg::OnTimer(UINT_PTR id) {
    if (id != kDurationTimerId) return;
    // A window timer repeats until it is killed, so it is stopped before the dialog ends.
    KillTimer(m_window, kDurationTimerId);
    EndDialog(m_window, IDCANCEL);
}

// The page's own title is ignored in favour of m_title.
void CPushMsgDlg::OnTitleChange(const std::string&) {
    if (m_window != nullptr) SetWindowTextA(m_window, m_title.c_str());
}

// Shows the window and brings it to the front. The zeros passed as position and size have no
// effect because of SWP_NOMOVE and SWP_NOSIZE.
bool CPushMsgDlg::AdjustWizardSize() {
    WriteLog("AdjustWizardSize - called");
    if (m_window != nullptr) {
        ShowWindow(m_window, SW_SHOW);
        SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return false;
}

// --- the message centre -----------------------------------------------------------------------

CMsgCtrWnd::CMsgCtrWnd(IQMXCore* core, std::uint16_t template_id, HWND parent,
                       CMessagingSystem* system, const RECT& rect, const char* page_name,
                       HMODULE module)
    : CQMXHTMLDialog(core, nullptr, template_id, module, parent), m_system(system) {
    SetExternal(system != nullptr ? system->GetJavascriptExt() : nullptr);
    SetPage(new CQMXMessagePage(core, this, system, system ? system->GetMessageData() : nullptr,
                                page_name));
    m_initial = rect;
}

CMsgCtrWnd::~CMsgCtrWnd() {
    DestroyWindow();
    if (GetPage() != nullptr) GetPage()->Destroy();
}

void CMsgCtrWnd::SetCategory(const char* text) {
    // Null keeps the earlier category, while an empty string clears it. SetMsgIDList treats its
    // text the same way.
    if (text != nullptr) m_category = text;
}

void CMsgCtrWnd::SetMsgIDList(const char* text) {
    if (text != nullptr) m_list = text;
}

// Category and list must be set before this call. A list wins over a category, and with neither
// the address is unchanged. With the list "4,7", "centre.htm?a=1" becomes
// "centre.htm?a=1&MsgIDList=4,7"; without the existing query the separator would be '?'. The value
// is appended as it is. Unlike SetPageURL, this does not navigate.
void CMsgCtrWnd::SetPageURLWithList(const char* url) {
    std::string location = url ? url : "";
    const char* name = !m_list.empty() ? "MsgIDList" : !m_category.empty() ? "Category" : nullptr;
    if (name != nullptr) {
        location += location.find('?') == std::string::npos ? '?' : '&';
        location += name;
        location += '=';
        location += !m_list.empty() ? m_list : m_category;
    }
    if (GetPage() != nullptr) GetPage()->SetURL(location.c_str());
}

void CMsgCtrWnd::SetPageURL(const char* url) {
    if (GetPage() != nullptr) GetPage()->SetURL(url);
    NavigateToPage();
}

std::string CMsgCtrWnd::PageURL() {
    char url[1024] = {};
    return GetPage() != nullptr && GetPage()->GetURL(url, sizeof url) ? url : "";
}

void CMsgCtrWnd::SetMsgRotation(bool on) {
    const VARIANT value = boolArgument(on);
    CallScriptFunction("setMsgRotation", &value, nullptr);
}

BOOL CMsgCtrWnd::OnInitDialog() {
    // The rectangle is copied before the base class runs, so the size applied afterwards is the
    // one given to the constructor. A rectangle of 100, 50, 740, 530 gives a window of 640 by 480;
    // its left and top are not applied here.
    const RECT rect = m_initial;
    const BOOL result = CQMXHTMLDialog::OnInitDialog();
    SetWindowPos(m_window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    return result;
}

// --- the opt-in dialog and the update dialogs -------------------------------------------------

std::int32_t CQMXOptInOutPage::OnQMXCommand(QMXCommand& command) {
    // Other commands go to the base page, so choices are stored only on Continue.
    if (command.id != VTRQMX::QMX_COMMAND_CONTINUE) return CQMXPage::OnQMXCommand(command);
    if (GetCore() != nullptr) {
        const std::pair<const char*, const char*> choices[] = {
            {"allmsgschbx", "communication_option"}, {"autoupdateschbx", "auto_update"}};
        for (const auto& [box, setting] : choices) {
            const auto found = GetStoredParameters().find(box);
            // A check box that was not submitted leaves its policy alone, as does a value other
            // than "true" or "false".
            if (found == GetStoredParameters().end()) continue;
            if (platform::asciiEqualIgnoringCase(found->second, "true")) {
                GetCore()->SetPolicyValue(setting, "opt-in", false);
            } else if (platform::asciiEqualIgnoringCase(found->second, "false")) {
                GetCore()->SetPolicyValue(setting, "opt-out", false);
            }
        }
    }
    // The result code is set before the window is asked to close, so it is already in place when
    // the dialog ends.
    SetResultCode(kSuccess);
    if (GetOwner() != nullptr) GetOwner()->CloseWindow(1);
    return 1;
}

COptInOutDlg::COptInOutDlg(IQMXCore* core, std::uint16_t template_id, HWND parent,
                           CMessagingSystem* system, HMODULE module)
    : WJovMsgUXDlg(core, template_id, parent, system, module) {
    SetPage(new CQMXOptInOutPage(core, this, nullptr));
    m_width = 650;
    m_height = 136;
}

BOOL COptInOutDlg::OnInitDialog() { return InitFixedSizeDialog("optinout", "OptInOut.htm"); }

void COptInOutDlg::OnDocumentComplete(const platform::html::Document& completed,
                                      const std::string& url, bool top) {
    CQMXHTMLDialog::OnDocumentComplete(completed, url, top);
    // A page with frames completes several documents; the boxes are filled once the top one is
    // ready.
    if (!top || m_system == nullptr || GetBrowser() == nullptr) return;
    platform::html::Document* document = GetBrowser()->document();
    if (document == nullptr) return;
    const std::pair<const char*, const char*> choices[] = {{"communication_option", "allmsgschbx"},
                                                           {"auto_update", "autoupdateschbx"}};
    // The reverse of the table in CQMXOptInOutPage::OnQMXCommand: each policy sets the box that
    // later writes it. A change to a box name has to be made in both.
    for (const auto& [setting, box] : choices) {
        char value[kPolicyBytes] = {};
        DWORD size = kPolicyBytes;
        const bool read = m_system->GetPolicyValue(setting, value, &size);
        for (const platform::html::Element& form : document->elementsByTagName("form")) {
            std::string id = form.id();
            for (char& ch : id)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            // The id was lowered above, so "Options" matches too. The box names below are compared
            // exactly.
            if (id != "options") continue;
            for (platform::html::Element check : document->checkBoxes(form)) {
                if (check.attribute("name").value_or("") != box) continue;
                // Only a policy that reads exactly "opt-out" clears the box; a failed read or
                // another value leaves it checked.
                check.setChecked(!read || std::strcmp(value, "opt-out") != 0);
                break;
            }
            break;
        }
    }
}

CCheckForUpdatesDlg::CCheckForUpdatesDlg(IQMXCore* core, std::uint16_t template_id, HWND parent,
                                         CMessagingSystem* system, HMODULE module)
    : WJovMsgUXDlg(core, template_id, parent, system, module) {
    SetPage(new CQMXPage(core, this, nullptr));
    m_width = 400;
    m_height = 165;
}

BOOL CCheckForUpdatesDlg::OnInitDialog() {
    const BOOL result = InitFixedSizeDialog("checkforupdates", "CheckForUpdates.htm");
    // Set after the base initialisation, on the dialog's window. OnTimer uses it to poll for the
    // end of the exchange.
    SetTimer(m_window, kTimerId, kTimerMs, nullptr);
    return result;
}

void CCheckForUpdatesDlg::OnTimer(UINT_PTR id) {
    if (id != kTimerId) return;
    IMessageData* data = m_system != nullptr ? m_system->GetMessageData() : nullptr;
    // The timer keeps running during an exchange, so the next tick asks again. Without a system or
    // message data there is nothing to wait for, and the first tick closes the dialog.
    if (data != nullptr && data->IsExchangeInProgress()) return;
    KillTimer(m_window, kTimerId);
    EndDialog(m_window, 1);
}

CNoUpdatesDlg::CNoUpdatesDlg(IQMXCore* core, std::uint16_t template_id, HWND parent,
                             CMessagingSystem* system, HMODULE module)
    : WJovMsgUXDlg(core, template_id, parent, system, module) {
    SetPage(new CQMXPage(core, this, nullptr));
    m_width = 485;
    m_height = 165;
}

BOOL CNoUpdatesDlg::OnInitDialog() { return InitFixedSizeDialog("noupdates", "NoUpdates.htm"); }

// --- the resource centre ----------------------------------------------------------------------

CResourceCenterPage::CResourceCenterPage(IQMXCore* core, IQMXHTMLDialog* owner,
                                         CMessagingSystem* system, IMessageData* data)
    : CQMXMessagePage(core, owner, system, data, "ResourceCenter") {}

// Checking for updates and moving the window are answered here, before the message page sees them.
// They are therefore not tracked as clicks, offered to the observer or surrounded by rotation
// calls.
std::int32_t CResourceCenterPage::OnQMXCommand(QMXCommand& command) {
    if (command.id == VTRQMX::QMX_COMMAND_CHECK_FOR_UPDATES) {
        if (GetSystem() != nullptr) GetSystem()->CheckForUpdates();
        return 1;
    }
    if (command.id == VTRQMX::QMX_COMMAND_START_RC_MOVE_WINDOW) {
        // The owner is known only by its interface, so the cast may give null; the command then
        // does nothing but still counts as handled.
        if (auto* window = dynamic_cast<CResourceCenterWnd*>(GetOwner())) window->StartMoveWindow();
        return 1;
    }
    return CQMXMessagePage::OnQMXCommand(command);
}

CResourceCenterWnd::CResourceCenterWnd(IQMXCore* core, HWND parent, CMessagingSystem* system,
                                       std::int32_t width, std::int32_t height, HMODULE module)
    : WJovMsgUXDlg(core, kTemplateResourceCenter, parent, system, module) {
    SetExternal(system != nullptr ? system->GetJavascriptExt() : nullptr);
    SetPage(
        new CResourceCenterPage(core, this, system, system ? system->GetMessageData() : nullptr));
    // Zero asks for the default, separately for width and height: a width of 0 with a height of
    // 500 gives kDefaultWidth by 500.
    m_width = width == 0 ? kDefaultWidth : width;
    m_height = height == 0 ? kDefaultHeight : height;
}

BOOL CResourceCenterWnd::OnInitDialog() {
    m_initial = RECT{0, 0, m_width, m_height};
    SetWindowSize(m_width, m_height);
    const BOOL result = CQMXHTMLDialog::OnInitDialog();
    // Removing the caption leaves no title bar to drag, which is why the page has a command that
    // starts a move through StartMoveWindow.
    SetWindowLongPtrA(m_window, GWL_STYLE,
                      GetWindowLongPtrA(m_window, GWL_STYLE) & ~LONG_PTR(WS_CAPTION));
    return result;
}

bool CResourceCenterWnd::AdjustWizardSize() {
    if (m_window != nullptr) {
        ShowWindow(m_window, SW_SHOW);
        SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    return false;
}

void CResourceCenterWnd::StartMoveWindow() {
    if (m_window == nullptr) return;
    // With the mouse captured, the window keeps receiving moves after the pointer has left it.
    // m_start then holds the grabbed point in client coordinates, which OnMessage compares with
    // later positions.
    SetCapture(m_window);
    m_dragging = true;
    GetCursorPos(&m_start);
    ScreenToClient(m_window, &m_start);
}

bool CResourceCenterWnd::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_MOUSEMOVE && m_dragging && GetCapture() == m_window) {
        // The button can be released without this window receiving WM_LBUTTONUP, so a move without
        // the button also ends the drag.
        if ((wparam & MK_LBUTTON) == 0) {
            ReleaseCapture();
            m_dragging = false;
            return true;
        }
        // The coordinates are signed, as a captured pointer can be left of or above the client
        // area: 0xFFFB means -5, not 65531.
        const POINT at{static_cast<std::int16_t>(lparam & 0xFFFF),
                       static_cast<std::int16_t>((lparam >> 16) & 0xFFFF)};
        RECT window{};
        GetWindowRect(m_window, &window);
        // The window moves by the pointer's distance from the grabbed point. With m_start at 10,
        // 10, the pointer at 15, 12 and the window at 100, 50, the new position is 105, 52. The
        // grabbed point is then under the pointer again, so m_start needs no update.
        SetWindowPos(m_window, nullptr, window.left + at.x - m_start.x,
                     window.top + at.y - m_start.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
    }
    // Handled whether or not a drag is going on, so the base class does not receive this message.
    if (message == WM_LBUTTONUP) {
        ReleaseCapture();
        m_dragging = false;
        return true;
    }
    return WJovMsgUXDlg::OnMessage(message, wparam, lparam);
}
