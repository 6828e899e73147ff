// The messaging system's windows and its questions about message bodies, ids and folders.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "message_windows.h"
#include "messaging_system.h"
#include "platform/window/window.h"
#include "system_functions.h"
#include "window_pages.h"
#include "workflow.h"

namespace {

// Reports the required length, terminator included, in *size whether or not it copies; true means
// the text was copied. "abc" needs 4: an offered size of 4 is enough normally, but strictly_larger
// demands 5. A null buffer only asks for the length.
bool copyOut(const std::string& text, char* buffer, DWORD* size, bool strictly_larger) {
    if (size == nullptr) return false;
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    const bool fits = strictly_larger ? *size > needed : *size >= needed;
    if (fits && buffer != nullptr) std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return fits && buffer != nullptr;
}

}  // namespace

// Shared by the four Open functions. m_windows owns the new window; the returned pointer is only
// borrowed and ends with the matching Release call. Null comes back only when m_ui is missing.
CMsgCtrWnd* CMessagingSystem::OpenHTMLWindowCommon(std::uint16_t template_id, const RECT* rect,
                                                   HWND parent, const char* window_name,
                                                   const std::string& location, const char* first,
                                                   const char* second) {
    if (m_ui == nullptr) return nullptr;
    // Only the size of this area reaches SetWindowPos below: {100, 50, 740, 530} gives 640 by 480
    // at position 0, 0. Without a rectangle, width and height are 0.
    const RECT area = rect != nullptr ? *rect : RECT{0, 0, 0, 0};
    auto window = std::make_unique<CMsgCtrWnd>(m_core, template_id, parent, this, area, window_name,
                                               m_ui->GetResourceModule());
    // Observer, category, id list and address are all set before CreateModeless, so the window has
    // them from its creation on. A null first or second skips its setter, whereas an empty string
    // is still passed on.
    window->SetPageCommandObserver(m_sink);
    if (first != nullptr) window->SetCategory(first);
    if (second != nullptr) window->SetMsgIDList(second);
    window->SetPageURLWithList(location.c_str());
    // Taken before the move below, which leaves the unique_ptr empty.
    CMsgCtrWnd* created = window.get();
    m_windows.push_back(std::move(window));
    if (!created->CreateModeless()) return created;
    // At the parent's client origin with the rectangle's size; the stacking order is kept.
    SetWindowPos(created->GetHwnd(), nullptr, 0, 0, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER);
    ShowWindow(created->GetHwnd(), SW_SHOW);
    return created;
}

namespace {

// Gathers what the location needs from the product core: a lookup from asset name to path, and the
// language folder. Without a core or a workflow provider the lookup yields empty texts instead of
// failing.
std::string windowLocation(CMessagingSystem& system, VTRQMX::MessageWindowKind kind,
                           std::string_view page, std::string_view message_id) {
    IQMX_UIService* product = system.GetProductCore();
    IWorkflowProvider* provider = product != nullptr ? product->GetWorkflowProvider() : nullptr;
    // Zero-filled so that it is a valid empty string when there is no product core to fill it.
    char folder[kMaxPathBytes] = {};
    DWORD size = kMaxPathBytes;
    if (product != nullptr) product->GetLangPath(folder, &size);
    return VTRQMX::MessageWindowLocation(
        kind, page, message_id,
        [provider](const std::string& name) {
            return provider != nullptr ? std::string(provider->GetAssetPath(name.c_str()).c_str())
                                       : std::string();
        },
        folder);
}

}  // namespace

// Keeps a single window: while m_html is set, its handle is returned and the rectangle, parent and
// address of the new call are ignored. ReleaseHTMLWindow clears the field, after which a new
// window can be opened.
HWND CMessagingSystem::OpenHTMLWindow(const RECT* rect, HWND parent, const char* url) {
    if (m_html != nullptr) return m_html->GetHwnd();
    if (m_data == nullptr) return nullptr;
    m_html = OpenHTMLWindowCommon(kTemplateMessageWindow, rect, parent, "HTMLWnd", url ? url : "",
                                  nullptr, nullptr);
    return m_html != nullptr ? m_html->GetHwnd() : nullptr;
}

HWND CMessagingSystem::OpenMessageCenter(const RECT* rect, HWND parent) {
    if (m_data == nullptr || GetProductCore() == nullptr) return nullptr;
    // Taken before the location is worked out, so the logged time covers the path lookups as well
    // as the window's creation.
    const auto start = std::chrono::system_clock::now();
    m_center_page = windowLocation(*this, VTRQMX::MessageWindowKind::Center, "", "");
    CMsgCtrWnd* window = OpenHTMLWindowCommon(kTemplateMessageWindow, rect, parent, "Center",
                                              m_center_page, nullptr, nullptr);
    // Assigned only on success; a failed open leaves the earlier pointer in place.
    if (window != nullptr) m_center = window;
    LogElapsed(start, "MS::CMCW elapsed time: %.3f seconds");
    return window != nullptr ? window->GetHwnd() : nullptr;
}

// Hands the stored filter and id list to the new window as its category and message ids, then
// forgets them.
HWND CMessagingSystem::OpenMessageArchive(const RECT* rect, HWND parent, const char* message_id) {
    if (m_data == nullptr || GetProductCore() == nullptr) return nullptr;
    const std::string location =
        windowLocation(*this, VTRQMX::MessageWindowKind::Archive, "", message_id ? message_id : "");
    CMsgCtrWnd* window =
        OpenHTMLWindowCommon(kTemplateMessageWindow, rect, parent, "Archive", location,
                             m_archive_filter.c_str(), m_archive_list.c_str());
    // Both serve one opening only and are dropped even if it failed, so the next archive starts
    // unfiltered unless they are set again. The clearing must follow the call above, which reads
    // them through c_str().
    m_archive_filter.clear();
    m_archive_list.clear();
    if (window != nullptr) m_archive = window;
    return window != nullptr ? window->GetHwnd() : nullptr;
}

// While a message window exists, a different message id or page has no effect; the existing handle
// is returned. ReleaseMessageWindow has to come first to show another one this way.
HWND CMessagingSystem::OpenMessageWindow(const RECT* rect, HWND parent, const char* message_id,
                                         const char* page) {
    if (m_message != nullptr) return m_message->GetHwnd();
    if (m_data == nullptr || GetProductCore() == nullptr) return nullptr;
    const std::string location = windowLocation(*this, VTRQMX::MessageWindowKind::Message,
                                                page ? page : "", message_id ? message_id : "");
    m_message = OpenHTMLWindowCommon(kTemplateMessageWindow, rect, parent, "MsgWnd", location,
                                     nullptr, nullptr);
    return m_message != nullptr ? m_message->GetHwnd() : nullptr;
}

// Stores the filter for the next OpenMessageArchive and also applies it at once to an archive that
// is already open. Null means no filter.
void CMessagingSystem::SetArchiveFilter(const char* filter) {
    m_archive_filter = filter ? filter : "";
    if (m_archive != nullptr) m_archive->SetCategory(m_archive_filter.c_str());
}

// Destroys the window that the field refers to by erasing its owner from m_windows. The field is
// cleared first, so code that runs during the destruction already sees null and cannot reach the
// dying window through it.
void CMessagingSystem::ReleaseWindow(CMsgCtrWnd*& field) {
    CMsgCtrWnd* window = field;
    field = nullptr;
    if (window == nullptr) return;
    std::erase_if(m_windows, [window](const auto& owned) { return owned.get() == window; });
}

void CMessagingSystem::ReleaseArchiveWindow() { ReleaseWindow(m_archive); }
void CMessagingSystem::ReleaseMessageCenter() { ReleaseWindow(m_center); }
void CMessagingSystem::ReleaseHTMLWindow() { ReleaseWindow(m_html); }
void CMessagingSystem::ReleaseMessageWindow() { ReleaseWindow(m_message); }

// The observer is asked first; a nonzero answer means it dealt with the matter and the built-in
// dialog is not shown.
void CMessagingSystem::ShowOptInOutDialog(HWND parent) {
    if (m_sink != nullptr && m_sink->HandleOptInOut() != 0) return;
    if (m_ui == nullptr || m_data == nullptr) return;
    // GetActiveWindow can return null as well, hence the second test before UpdateWindow.
    const HWND owner = parent != nullptr ? parent : GetActiveWindow();
    COptInOutDlg dialog(m_core, kTemplateSmallDialog, owner, this, m_ui->GetResourceModule());
    dialog.DoModal();
    if (owner != nullptr) UpdateWindow(owner);
}

// Runs the resource center as a modal window and returns its page's result code. 0 also means that
// it was not due, and -1 that the core, provider, UI or container file is missing, or that the
// window has no page.
std::int32_t CMessagingSystem::InvokeResourceCenter(const char* parameters,
                                                    std::int32_t show_always, HWND parent) {
    std::int32_t result = -1;
    IQMX_UIService* product = GetProductCore();
    if (product == nullptr) return result;
    // A nonzero show_always skips both tests. Otherwise an already shown popup, or a core that
    // says nothing is due, ends the call before anything is loaded.
    if (show_always == 0 && (m_popup_shown != 0 || !product->IsResourceCenterDue(0))) return 0;
    auto data = std::make_unique<VTRQMX::CResourceCenterData>();
    IWorkflowProvider* provider = product->GetWorkflowProvider();
    if (provider == nullptr) return -1;
    data->Load(provider->GetAssetPath("rc_configure").c_str());
    data->AddParameters(parameters ? parameters : "");
    data->AddParameters(ExpandTokensText("appcontext=\"<AppContext>\""));
    if (m_ui != nullptr) {
        const std::string container = provider->GetAssetPath("rc_container").c_str();
        if (container.empty()) {
            WriteLog("Resource Center Container file cannot be find.");
        } else {
            char line[1280];
            // snprintf cuts a long parameter text to what fits in the line, 1279 characters with
            // the prefix; only the log is shortened, not the data.
            std::snprintf(line, sizeof line, "InvokeResourceCenter with parameter: %s",
                          parameters ? parameters : "");
            WriteLog(line);
            // ParseDecimal stops at the first character that is not a digit, so "600" gives 600,
            // "80%" gives 80 and an empty value gives 0.
            const auto width =
                static_cast<std::int32_t>(ParseDecimal(data->GetValue("width").c_str()));
            const auto height =
                static_cast<std::int32_t>(ParseDecimal(data->GetValue("height").c_str()));
            CResourceCenterWnd window(m_core, parent, this, width, height,
                                      m_ui->GetResourceModule());
            window.SetPageCommandObserver(m_sink);
            window.SetPageURL(container.c_str());
            // Both members point to objects local to this call, so they are valid only while
            // DoModal runs. GetResourceCenterProperties and StartResourceCenterMove depend on them
            // in that time, and they must be reset before the objects go.
            m_rc_data = data.get();
            m_rc_window = &window;
            const INT_PTR answer = window.DoModal();
            m_rc_window = nullptr;
            m_rc_data = nullptr;
            // The caller gets the page's code; the dialog's own answer goes only to the log.
            result = window.GetPage() != nullptr ? window.GetPage()->GetResultCode() : -1;
            std::snprintf(line, sizeof line, "Resource Center Dialog Return %d",
                          static_cast<int>(answer));
            WriteLog(line);
            std::snprintf(line, sizeof line, "Resource Center Return %d", result);
            WriteLog(line);
        }
    }
    return result;
}

// Gives the running resource center's parameters as XML, and an empty text when none is running.
// The application context is expanded afresh at each call.
WStringEx CMessagingSystem::GetResourceCenterProperties() {
    if (m_rc_data == nullptr) return WStringEx();
    m_rc_data->AddParameters(ExpandTokensText("appcontext=\"<AppContext>\""));
    return WStringEx(m_rc_data->ToXml().c_str());
}

void CMessagingSystem::StartResourceCenterMove() {
    if (m_rc_window != nullptr) m_rc_window->StartMoveWindow();
}

// Returns 0 when the body was copied, 1 when there is no such message or no body, and 27 when the
// buffer is null or too small; after 27 a non-null size holds the length needed.
std::int32_t CMessagingSystem::GetMessageBody(const char* type, std::int32_t index, char* buffer,
                                              DWORD* size) {
    const XmlNodeList messages = GetMessagesOfType(type, 0, nullptr);
    std::string body;
    // The sign is tested first because the cast would turn -1 into a huge index.
    if (index >= 0 && static_cast<std::size_t>(index) < messages.size()) {
        const XmlNode& message = messages[static_cast<std::size_t>(index)];
        body = SelectNodeText(message, "contents/content[@type='body']").c_str();
        // Text inside the message wins; the file named by localpath is read only when there is
        // none, and then only its first line.
        if (body.empty()) {
            const WStringEx local =
                SelectNodeText(message, "contents/content[@type='body']/@localpath");
            const WStringEx path = GetMessageFilePath(local.c_str());
            std::ifstream file(path.c_str());
            if (!path.IsEmpty() && file) std::getline(file, body);
        }
    }
    if (body.empty()) return 1;
    return copyOut(body, buffer, size, false) ? 0 : 27;
}

// The flag is passed on inverted: all == 0 becomes 1. GetMessageBody passes 0, so an index used
// here refers to the same list there only when all is nonzero.
bool CMessagingSystem::GetMessageIdAt(const char* type, std::int32_t index, char* buffer,
                                      DWORD* size, std::uint8_t all) {
    const XmlNodeList messages = GetMessagesOfType(type, all == 0 ? 1 : 0, nullptr);
    if (index < 0 || static_cast<std::size_t>(index) >= messages.size()) return false;
    const std::string id = GetMessageId(messages[static_cast<std::size_t>(index)]).c_str();
    // Strict comparison: the id "abc12" needs 6 bytes, so the caller must offer at least 7.
    return copyOut(id, buffer, size, true);
}

// Gives the folder of the body file with its closing separator: "/data/m7/body.htm" becomes
// "/data/m7/". A message without a localpath has no folder and gives false, with *size unchanged.
bool CMessagingSystem::GetMessageFolderById(const char* message_id, char* buffer, DWORD* size) {
    const XmlNode message = FindMessageNode(message_id);
    if (!message) return false;
    const WStringEx local = SelectNodeText(message, "contents/content[@type='body']/@localpath");
    if (local.IsEmpty()) return false;
    std::string path = GetMessageFilePath(local.c_str()).c_str();
    if (path.empty()) return false;
    const auto slash = path.find_last_of("/\\");
    // A bare file name yields the empty text, which still counts as a success if the buffer takes
    // it.
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return copyOut(path, buffer, size, true);
}
