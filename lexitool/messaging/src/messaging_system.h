#pragma once
// The messaging system object: it owns the message data object (and through it the core chain),
// the library's windows and the page scripting object they share, runs the push, resource
// centre, update-check and pending-job flows and answers the host's questions about the stored
// messages.
//
// Every window it creates stays its own until its release operation or Shutdown; Shutdown
// deletes them all before the message data object goes, so no page can reach a deleted object.
// One bubble worker runs at a time: its delay is a wait that a new bubble flow or Shutdown
// cancels, and both join it. Shutdown waits kBubbleEndWait for it; a worker still running then
// (its page still loading, say) is parked and releases the message data and this object itself
// when it ends, so nothing it uses goes before it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "javascript_ext.h"
#include "messaging/messaging_system.h"
#include "platform/com/com_ptr.h"
#include "resource_center_data.h"
#include "stringex/WTokenReplacer.h"

class CMsgCtrWnd;
class CPushMsgDlg;
class CResourceCenterWnd;

inline constexpr std::chrono::milliseconds kBubbleEndWait{100};
// Dialog templates of the user interface's language resources.
inline constexpr std::uint16_t kTemplateMessageWindow = 127;
inline constexpr std::uint16_t kTemplateBrowser = 128;
inline constexpr std::uint16_t kTemplateWizard = 121;
inline constexpr std::uint16_t kTemplateResourceCenter = 137;
inline constexpr std::uint16_t kTemplateSmallDialog = 138;
// Texts of the user interface's language resources.
inline constexpr std::uint32_t kTextNotConnected = 12;
inline constexpr std::uint32_t kTextNeedsAdmin = 24;
inline constexpr std::uint32_t kTextConfirmCancel = 58;
inline constexpr std::uint32_t kTextConnectionTestUrl = 88;
inline constexpr std::uint32_t kTextUpdateCheckOffline = 89;

class CMessagingSystem : public IPrivateMessagingSystem {
public:
    CMessagingSystem();
    CMessagingSystem(const CMessagingSystem&) = delete;
    CMessagingSystem& operator=(const CMessagingSystem&) = delete;

    bool Init(const char* application_context) override;
    IQMXCore* CreateProduct(const char* product_folder, const char* data_module_file,
                            const char* language_folder, const char* ui_resource_file,
                            const char* base_key, const char* data_file,
                            const char* product_name) override;
    HWND OpenHTMLWindow(const RECT* rect, HWND parent, const char* url) override;
    HWND OpenMessageCenter(const RECT* rect, HWND parent) override;
    HWND OpenMessageArchive(const RECT* rect, HWND parent, const char* message_id) override;
    HWND OpenMessageWindow(const RECT* rect, HWND parent, const char* message_id,
                           const char* page) override;
    void SetArchiveFilter(const char* filter) override;
    std::int32_t OnAppLaunch(std::int32_t first, std::int32_t second) override;
    std::int32_t ProcessTrigger(std::int32_t event) override;
    std::int32_t InvokeResourceCenter(const char* parameters, std::int32_t show_always,
                                      HWND parent) override;
    void SetAppContext(const char* context) override;
    void SetSink(IMessagingSink* sink) override;
    void GetHighPriorityIconPath(char* buffer, DWORD* size) override;
    XmlNodeList GetMessages(const XmlNodeList& source, const char* name,
                            const char* value) override;
    XmlNodeList GetMessagesOfType(const char* type, std::int32_t filtered,
                                  const char* context) override;
    XmlNodeList GetPushMessages(std::int32_t kind, std::int32_t flag) override;
    void SetDoNotDisplay(const char* message_id) override;
    bool GetContentAttributeById(const char* message_id, const char* content_type,
                                 const char* attribute, char* buffer, DWORD* size) override;
    bool GetMessageAttribute(const char* message_id, const char* attribute, char* buffer,
                             DWORD* size) override;
    bool GetNodeAttribute(const XmlNode& element, const char* name, char* buffer,
                          DWORD* size) override;
    void ShowOptInOutDialog(HWND parent) override;
    std::int32_t CountMessagesOfType(const char* type, std::int32_t all) override;
    std::int32_t GetMessageBody(const char* type, std::int32_t index, char* buffer,
                                DWORD* size) override;
    bool GetMessageIdAt(const char* type, std::int32_t index, char* buffer, DWORD* size,
                        std::uint8_t all) override;
    bool GetMessageFolderById(const char* message_id, char* buffer, DWORD* size) override;
    WStringEx GetMessageFilePath(const char* relative_path) override;
    bool GetStoreFolder(char* buffer, DWORD* size) override;
    void SetMessageRotation(bool on) override;
    std::int32_t CheckForUpdates() override;
    std::int32_t RunPendingJobs(std::int32_t trigger) override;
    bool GetPolicyValue(const char* name, char* buffer, DWORD* size) override;
    bool SetPolicyValue(const char* name, const char* value, bool flag) override;
    void TrackMessage(const char* message_id, const char* source, const char* type) override;
    bool IsMessageTracked(const char* message_id, const char* source, const char* type) override;
    std::int32_t CountMessageList(const char* selector) override;
    XmlNodeList BuildMessageList(const char* selector) override;
    IQMXPage* CreateMessagePage(const char* url) override;
    std::int32_t GetDownloadJobStatus(const char* job_id) override;
    void ReleaseArchiveWindow() override;
    void ReleaseMessageCenter() override;
    void ReleaseHTMLWindow() override;
    void ReleaseMessageWindow() override;
    void Shutdown() override;
    std::int32_t ShowPushMessages(std::int32_t trigger, std::int32_t kinds) override;
    bool GetContentAttributeEx(const char* message_id, const char* attribute, char* buffer,
                               DWORD* size) override;
    bool IsPushDisplayDue(const XmlNode& element) override;
    IMessageData* GetMessageData() override { return m_data.get(); }
    void OnMessageView(const XmlNode& element) override;
    void RequestArchiveView() override;
    void NotifySink(const char* value) override;

    // WTokenValueProvider: only "AppContext".
    bool GetTokenValue(const char* name, WStringEx& value) override;

    // What the windows and pages of the library ask directly.
    CJavascriptExt* GetJavascriptExt() { return &m_javascript; }
    WStringEx GetAppContextText();
    XmlNode FindMessageNode(const char* message_id);
    WStringEx GetProductKey();
    std::int32_t ExpandTokens(char* buffer, DWORD* size);
    // ExpandTokens in a 1024-byte buffer; the text unchanged when it fails.
    std::string ExpandTokensText(const std::string& text);
    void StartResourceCenterMove();
    WStringEx GetResourceCenterProperties();
    IQMXCore* GetCore() const { return m_core; }
    IQMX_UIBase* GetUI() const { return m_ui; }
    IMessagingSink* GetSink() const { return m_sink; }
    // The product core (the UI service), null before a product was created.
    IQMX_UIService* GetProductCore();
    // Every window this object created and has not released (the newest four among them).
    std::size_t GetWindowCount() const { return m_windows.size(); }
    bool IsBubblePending() const { return m_bubble_thread.joinable(); }

private:
    ~CMessagingSystem() override;

    CMsgCtrWnd* OpenHTMLWindowCommon(std::uint16_t template_id, const RECT* rect, HWND parent,
                                     const char* window_name, const std::string& location,
                                     const char* first, const char* second);
    void ReleaseWindow(CMsgCtrWnd*& field);
    void RefreshMessageDocument();
    bool IsAutoUpdateAllowed();
    bool IsUpdateMessage(const XmlNode& element);
    XmlNode SelectPopupMessage(std::int32_t trigger);
    XmlNode SelectBubbleMessage();
    void ShowPopupMessage(std::int32_t trigger);
    std::int32_t showPushMessages(std::int32_t trigger, std::int32_t kinds);
    std::int32_t ShowBubbleMessage();
    void BubbleThreadProc();
    void StopBubble();
    void CancelBubble();
    // Shutdown's stop: false when the worker outlived the wait (it is parked, still running).
    bool StopBubbleForShutdown();
    // Shutdown's last step with a parked worker: true when the worker, still running, now owns
    // the object's end; false when it has ended meanwhile and the caller releases the object.
    bool HandTheEndToTheBubble();
    void EndBubbleThread();
    // Shutdown's last steps: the message data, the resource centre data, this object.
    void ReleaseData();
    std::string ReadAttribute(const XmlNode& element, const char* name);
    std::int32_t LaunchDownloadJob(const std::string& job, std::int32_t trigger);
    std::int32_t LaunchEach(const std::vector<std::string>& jobs, std::int32_t trigger);
    std::string GetDownloadParamFile(const std::string& job);
    std::string CollectLaunchableJobs(const std::vector<std::string>& jobs, std::int32_t trigger);
    void WriteLog(const char* text);
    void LogElapsed(const std::chrono::system_clock::time_point& start, const char* format);

    CMsgCtrWnd* m_center = nullptr;
    CMsgCtrWnd* m_archive = nullptr;
    CMsgCtrWnd* m_html = nullptr;
    CMsgCtrWnd* m_message = nullptr;
    // Every window created and not yet released, so Shutdown can delete the ones a newer window
    // replaced in its field.
    std::vector<std::unique_ptr<CMsgCtrWnd>> m_windows;
    CJavascriptExt m_javascript;
    platform::com::ComPtr<IMessageData> m_data;
    std::string m_center_page;
    std::optional<XmlDocument> m_document;
    IMessagingSink* m_sink = nullptr;
    IQMX_UIBase* m_ui = nullptr;
    IQMXCore* m_core = nullptr;
    std::string m_archive_filter;
    std::string m_archive_list;
    VTRQMX::CResourceCenterData* m_rc_data = nullptr;
    CResourceCenterWnd* m_rc_window = nullptr;

    // The pending bubble, written before its worker starts.
    struct PendingBubble {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t delay_ms = 0;
        std::int32_t duration_ms = 0;
        std::uint8_t do_not_show = 0;
        std::string message_id;
        std::string title;
    } m_bubble;
    std::thread m_bubble_thread;
    std::future<void> m_bubble_finished;  // ready once the worker has done all its work
    std::mutex m_bubble_lock;
    std::condition_variable m_bubble_wake;
    bool m_bubble_cancel = false;
    bool m_bubble_ended = false;             // guarded by m_bubble_lock
    bool m_bubble_orphaned = false;          // guarded by m_bubble_lock
    CPushMsgDlg* m_bubble_dialog = nullptr;  // guarded by m_bubble_lock

    std::uint8_t m_popup_shown = 0;
    WTokenReplacer m_replacer;
};
