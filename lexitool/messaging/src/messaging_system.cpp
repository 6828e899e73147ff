/*
 * Creates the messaging object and answers the host's questions about stored messages, mostly by
 * forwarding to the message data object in m_data. Init must succeed before CreateProduct can
 * work, and CreateProduct supplies the core and UI pointers that triggers, token expansion and
 * logging use. Lookups by message id search m_document, a copy of the store loaded by
 * RefreshMessageDocument, while list, policy and tracking calls ask m_data directly. A call made
 * too early yields an empty, false, zero or -1 answer instead of failing. Shutdown ends the
 * object's life, so the host must not use its pointer afterwards.
 */
#include "messaging_system.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "jov_jobs.h"
#include "message_data.h"
#include "message_windows.h"
#include "platform/base/text.h"
#include "platform/com/apartment.h"
#include "product_core.h"
#include "system_functions.h"
#include "ui_object.h"
#include "wizard.h"

namespace {

constexpr DWORD kKeyBytes = 260;
// Shared by ExpandTokens and ExpandTokensText, so a text the second accepts is not cut when the
// first copies it.
constexpr DWORD kExpandBytes = 1024;

}  // namespace

IPrivateMessagingSystem* CreateMessagingSystem() {
    // No exception crosses the module's boundary: the object's members allocate too.
    try {
        // The destructor is private, so the caller ends the object through Shutdown, not with
        // delete.
        return new CMessagingSystem();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CMessagingSystem::CMessagingSystem() {
    // Both members call back into this object, the replacer through GetTokenValue, so the object
    // must stay at its address; copying is deleted in the class.
    m_javascript.SetOwner(this);
    m_replacer.SetProvider(this);
}

// Defaulted here and not in the header because m_windows holds unique_ptrs to CMsgCtrWnd, which is
// only forward-declared there; deleting one needs the complete type.
CMessagingSystem::~CMessagingSystem() = default;

void CMessagingSystem::WriteLog(const char* text) {
    if (m_ui != nullptr) m_ui->WriteLog(text);
}

// Passes on the start time, not a difference, split into whole seconds and the remaining
// milliseconds: 5250 ms since the epoch becomes 5 and 250. Without a UI service there is nowhere
// to log, so the call does nothing.
void CMessagingSystem::LogElapsed(const std::chrono::system_clock::time_point& start,
                                  const char* format) {
    if (m_ui == nullptr) return;
    const auto since_epoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count();
    m_ui->LogElapsedTime(since_epoch / 1000, static_cast<std::int32_t>(since_epoch % 1000), format);
}

bool CMessagingSystem::Init(const char* application_context) {
    // Paired with the CoUninitialize at the end of Shutdown.
    CoInitialize(nullptr);
    const auto start = std::chrono::system_clock::now();
    m_data = platform::com::ComPtr<IMessageData>::adopt(VTRQMX::CMessageData::Create());
    LogElapsed(start, "MS::Init elapsed time: %.3f seconds");
    if (m_data == nullptr) return false;
    m_data->SetApplicationContext(application_context);
    return true;
}

IQMXCore* CMessagingSystem::CreateProduct(const char* product_folder, const char* data_module_file,
                                          const char* language_folder, const char* ui_resource_file,
                                          const char* base_key, const char* data_file,
                                          const char* product_name) {
    if (m_data == nullptr) return nullptr;
    const auto start = std::chrono::system_clock::now();
    CoreStartValues values;
    values.product_folder = product_folder;
    values.data_module_file = data_module_file;
    values.language_folder = language_folder;
    values.ui_resource_file = ui_resource_file;
    values.base_key = base_key;
    values.data_file = data_file;
    values.product_name = product_name;
    // When this returns null, m_core and m_ui keep their earlier values and null goes back to the
    // host.
    IQMXCore* core = m_data->CreateCore(values);
    if (core != nullptr) {
        // m_core and m_ui are borrowed: the core chain belongs to m_data, so neither may be
        // deleted here or used once m_data is reset.
        m_core = core;
        WQMXCoreBase* product = m_data->GetCoreBase();
        m_ui = product != nullptr ? product->GetUIService() : nullptr;
        if (m_ui != nullptr) m_ui->SetWizardMessageData(m_data.get());
        // A dynamic_cast of a null m_ui gives null, so this one test covers both a missing UI
        // service and one of another class.
        if (auto* ui = dynamic_cast<WQMXMFCUI*>(m_ui)) ui->SetWizardRunner(RunQMXWizard);
    }
    LogElapsed(start, "MS::CP elapsed time: %.3f seconds");
    return core;
}

IQMX_UIService* CMessagingSystem::GetProductCore() {
    return m_data != nullptr ? m_data->GetCoreBase() : nullptr;
}

std::int32_t CMessagingSystem::OnAppLaunch(std::int32_t, std::int32_t) {
    // Settled before the work starts: without a core the answer is -1, yet the launch is still
    // counted and messages are still retrieved as long as m_data exists.
    const std::int32_t result = m_core != nullptr ? 0 : -1;
    if (m_data == nullptr) return result;
    // No exception crosses the host's interface: a launch whose work fails that way (no memory
    // or no thread to be had) answers -1.
    try {
        const auto start = std::chrono::system_clock::now();
        m_data->CountLaunch();
        m_data->RefreshProductManifest();
        // Loads m_document before Retrieve is called, so lookups by id start from what the store
        // held at launch.
        RefreshMessageDocument();
        m_data->Retrieve(false, 0);
        LogElapsed(start, "MD elapsed time: %.3f seconds");
    } catch (...) {
        return -1;
    }
    return result;
}

std::int32_t CMessagingSystem::ProcessTrigger(std::int32_t event) {
    return m_core != nullptr ? m_core->ProcessTrigger(event, nullptr) : -1;
}

void CMessagingSystem::SetAppContext(const char* context) {
    if (m_data != nullptr) m_data->SetApplicationContext(context);
}

void CMessagingSystem::SetSink(IMessagingSink* sink) {
    // Kept for the object's own notifications as well; the loop and the UI call below reach only
    // the windows and UI service that exist at this moment.
    m_sink = sink;
    for (CMsgCtrWnd* window : {m_center, m_archive, m_html, m_message}) {
        if (window != nullptr) window->SetPageCommandObserver(sink);
    }
    if (m_ui != nullptr) m_ui->SetWizardCommandObserver(sink);
}

void CMessagingSystem::RefreshMessageDocument() {
    if (m_data == nullptr) return;
    // Opened into a local first, so a store that cannot be opened leaves the previous m_document
    // in use.
    XmlDocument document;
    if (m_data->OpenStore(document)) m_document = std::move(document);
}

// Searches the loaded copy, not the store on disk. Until a refresh has succeeded m_document is
// empty and the result is an empty node, which callers test before use.
XmlNode CMessagingSystem::FindMessageNode(const char* message_id) {
    if (!m_document || message_id == nullptr) return XmlNode();
    return FindMessage(*m_document, message_id);
}

WStringEx CMessagingSystem::GetAppContextText() {
    return m_data != nullptr ? m_data->GetApplicationContext() : WStringEx();
}

WStringEx CMessagingSystem::GetProductKey() {
    IQMX_UIService* product = GetProductCore();
    if (product == nullptr) return WStringEx();
    char key[kKeyBytes] = {};
    DWORD size = kKeyBytes;
    // Zero means success here; any other result gives an empty key.
    if (product->GetBaseRegistry(key, &size) != 0) return WStringEx();
    return WStringEx(key);
}

bool CMessagingSystem::GetTokenValue(const char* name, WStringEx& value) {
    // Emptied first, so a name that is refused never leaves an old value behind. The comparison
    // ignores case: "appcontext" is accepted too.
    value.Empty();
    if (name == nullptr || !platform::asciiEqualIgnoringCase(name, "AppContext")) return false;
    value = GetAppContextText();
    return true;
}

// Expands in two passes over a private copy: first this object's own "AppContext" token, then the
// product core's tokens. A zero result means failure. The caller's buffer is written only at the
// end and only if the whole text fits, and the size then receives the text's length without its
// terminator.
std::int32_t CMessagingSystem::ExpandTokens(char* buffer, DWORD* size) {
    if (buffer == nullptr || size == nullptr) return 0;
    // Zero-filled, and the copy below never touches the last byte, so the text is terminated even
    // when the source fills all 1023 characters.
    std::vector<char> text(kExpandBytes, '\0');
    std::strncpy(text.data(), buffer, kExpandBytes - 1);
    DWORD capacity = kExpandBytes;
    if (!m_replacer.ExpandInBuffer(text.data(), &capacity)) {
        *size = capacity;
        return 0;
    }
    // Reset because the first pass may have changed it; the core must be told the full capacity
    // again.
    capacity = kExpandBytes;
    // With no core the second pass counts as done (1), so "AppContext" still expands before a
    // product exists.
    std::int32_t result =
        m_core != nullptr ? m_core->ExpandTokens(text.data(), &capacity, nullptr) : 1;
    const DWORD length = static_cast<DWORD>(std::strlen(text.data()));
    // Strictly greater, to leave room for the terminator: a text of 5 characters needs a size of
    // at least 6. The text is copied even if the core answered 0, so callers must look at the
    // result, as ExpandTokensText does.
    if (*size > length) {
        std::memcpy(buffer, text.data(), length + 1);
    } else {
        result = 0;
    }
    *size = length;
    return result;
}

std::string CMessagingSystem::ExpandTokensText(const std::string& text) {
    // 1023 characters is the longest text that leaves a terminator in the buffer; anything longer
    // is returned unexpanded.
    if (text.size() >= kExpandBytes) return text;
    std::vector<char> buffer(kExpandBytes, '\0');
    std::memcpy(buffer.data(), text.data(), text.size());
    DWORD size = kExpandBytes;
    return ExpandTokens(buffer.data(), &size) != 0 ? std::string(buffer.data()) : text;
}

void CMessagingSystem::GetHighPriorityIconPath(char* buffer, DWORD* size) {
    if (buffer == nullptr || size == nullptr) return;
    const WStringEx key = GetProductKey() + "\\NXC\\Pages\\";
    RegReadStringToBuffer(HKEY_LOCAL_MACHINE, key.c_str(), "HighPriorityIcon", buffer, *size);
}

XmlNodeList CMessagingSystem::GetMessages(const XmlNodeList& source, const char* name,
                                          const char* value) {
    return m_data != nullptr ? m_data->SelectByAttribute(source, name, value) : XmlNodeList();
}

XmlNodeList CMessagingSystem::GetMessagesOfType(const char* type, std::int32_t filtered,
                                                const char* context) {
    if (m_data == nullptr) return XmlNodeList();
    return m_data->GetMessages(type, filtered != 0, nullptr, context);
}

XmlNodeList CMessagingSystem::GetPushMessages(std::int32_t kind, std::int32_t flag) {
    XmlNodeList messages;
    if (m_data != nullptr) m_data->SelectPushMessage(messages, kind, flag != 0);
    return messages;
}

void CMessagingSystem::SetDoNotDisplay(const char* message_id) {
    if (m_data != nullptr && message_id != nullptr) m_data->SetDoNotDisplay(message_id);
}

// Unlike GetMessageAttribute, this refuses a null buffer, so it cannot be used that way to ask for
// the needed size.
bool CMessagingSystem::GetContentAttributeById(const char* message_id, const char* content_type,
                                               const char* attribute, char* buffer, DWORD* size) {
    if (m_data == nullptr || message_id == nullptr || content_type == nullptr ||
        attribute == nullptr || buffer == nullptr) {
        return false;
    }
    const XmlNode message = FindMessageNode(message_id);
    return message && m_data->GetContentAttribute(message, content_type, attribute, buffer, size);
}

bool CMessagingSystem::GetMessageAttribute(const char* message_id, const char* attribute,
                                           char* buffer, DWORD* size) {
    const XmlNode message = FindMessageNode(message_id);
    return message && GetNodeAttribute(message, attribute, buffer, size);
}

// Copies an attribute with its terminator. If the buffer is null or too small, it returns false
// with the needed size in *size, so a caller can ask first and then allocate. A missing attribute
// also returns false but leaves *size alone, which tells the two cases apart when *size started at
// 0.
bool CMessagingSystem::GetNodeAttribute(const XmlNode& element, const char* name, char* buffer,
                                        DWORD* size) {
    if (!element || name == nullptr || size == nullptr) return false;
    const auto value = element.attribute(name);
    if (!value) return false;
    // The terminator is counted: "abc" needs 4, so a size of 3 fails and is set to 4. On success
    // *size is not changed.
    const DWORD needed = static_cast<DWORD>(value->size() + 1);
    if (buffer == nullptr || needed > *size) {
        *size = needed;
        return false;
    }
    std::memcpy(buffer, value->c_str(), needed);
    return true;
}

std::int32_t CMessagingSystem::CountMessagesOfType(const char* type, std::int32_t all) {
    return m_data != nullptr ? m_data->CountMessages(type, all != 0) : 0;
}

WStringEx CMessagingSystem::GetMessageFilePath(const char* relative_path) {
    return m_data != nullptr ? m_data->GetFilePath(relative_path) : WStringEx();
}

bool CMessagingSystem::GetStoreFolder(char* buffer, DWORD* size) {
    return m_data != nullptr && m_data->GetStoreFolder(buffer, size);
}

void CMessagingSystem::SetMessageRotation(bool on) {
    if (m_center != nullptr) m_center->SetMsgRotation(on);
}

bool CMessagingSystem::GetPolicyValue(const char* name, char* buffer, DWORD* size) {
    return m_data != nullptr && m_data->GetPolicyValue(name, buffer, size);
}

bool CMessagingSystem::SetPolicyValue(const char* name, const char* value, bool flag) {
    return m_data != nullptr && m_data->SetPolicyValue(name, value, flag);
}

void CMessagingSystem::TrackMessage(const char* message_id, const char* source, const char* type) {
    if (m_data != nullptr) m_data->TrackMessage(message_id, source, type);
}

bool CMessagingSystem::IsMessageTracked(const char* message_id, const char* source,
                                        const char* type) {
    return m_data != nullptr && m_data->IsMessageTracked(message_id, source, type);
}

std::int32_t CMessagingSystem::CountMessageList(const char* selector) {
    return static_cast<std::int32_t>(BuildMessageList(selector).size());
}

// Starts from the filtered messages with an empty type and no context, then narrows them by the
// selector. The list is built anew on each call, and CountMessageList builds it just to count.
XmlNodeList CMessagingSystem::BuildMessageList(const char* selector) {
    if (m_data == nullptr) return XmlNodeList();
    return m_data->SelectByContext(GetMessagesOfType("", 1, nullptr), selector);
}

// The page has no owner dialog and borrows the core and message data pointers, so it must not be
// used after Shutdown. This object keeps no record of it, so Shutdown does not delete it.
IQMXPage* CMessagingSystem::CreateMessagePage(const char* url) {
    auto* page = new (std::nothrow) CQMXMessagePage(m_core, nullptr, this, m_data.get(), "");
    if (page != nullptr) page->SetURL(url);
    return page;
}

std::int32_t CMessagingSystem::GetDownloadJobStatus(const char* job_id) {
    CJovJobInfo job;
    job.name = job_id;
    // ReadState takes no arguments, so the name and product key must be in place before it runs.
    job.product_key = GetProductKey();
    job.ReadState();
    return job.state;
}

bool CMessagingSystem::GetContentAttributeEx(const char* message_id, const char* attribute,
                                             char* buffer, DWORD* size) {
    if (m_data == nullptr || message_id == nullptr || attribute == nullptr || buffer == nullptr) {
        return false;
    }
    const XmlNode message = FindMessageNode(message_id);
    return message && m_data->GetPreferredContentAttribute(message, attribute, buffer, size);
}

void CMessagingSystem::OnMessageView(const XmlNode& element) {
    if (m_sink != nullptr) m_sink->OnMessageViewed(element);
    // Zero-filled because GetNodeAttribute writes nothing on failure; the id is then an empty
    // string, not random bytes. It holds ids of up to 499 characters.
    char id[500] = {};
    DWORD size = sizeof id;
    GetNodeAttribute(element, "id", id, &size);
    // Tracking does not depend on a sink: the view is recorded even when nobody was notified
    // above.
    TrackMessage(id, "Center", "View");
}

void CMessagingSystem::RequestArchiveView() {
    if (m_sink != nullptr) m_sink->ShowMessageArchive();
}

void CMessagingSystem::NotifySink(const char* value) {
    if (m_sink != nullptr) m_sink->Notify(value);
}

void CMessagingSystem::Shutdown() {
    // The bubble is stopped first, before the windows and data its worker may use are taken away.
    // The result is kept because it decides at the end who releases this object.
    const bool bubble_ended = StopBubbleForShutdown();
    // These fields only point at windows owned by m_windows, so they are cleared, not deleted,
    // before the owners go.
    for (CMsgCtrWnd** field : {&m_center, &m_archive, &m_html, &m_message}) *field = nullptr;
    // Every window goes, also those a newer window replaced in its field: their pages hold
    // window.external, which points at this object.
    m_windows.clear();
    // A bubble that outlived the wait still runs on this object: only now, with the fields
    // above written, may it release the object when it ends (nothing here touches it after).
    if (bubble_ended || !HandTheEndToTheBubble()) ReleaseData();
    // This object may already be deleted here, by ReleaseData or by the bubble's worker, so no
    // member may be touched from this point on.
    CoUninitialize();
}

void CMessagingSystem::ReleaseData() {
    // Released by hand ahead of the members' own destruction, so the message data goes while the
    // rest of the object is still whole.
    m_data.reset();
    delete m_rc_data;
    m_rc_data = nullptr;
    // Must stay the last statement, and is valid only because CreateMessagingSystem made the
    // object with new.
    delete this;
}
