/*
 * Defines both directions of the contract between a host and the messaging library. Calls go in
 * through IPrivateMessagingSystem, which the host gets from CreateMessagingSystem under a plain C
 * name, and events come back through the IMessagingSink passed to SetSink. Messages are named by
 * their string id or handed over as XML nodes, and text is returned in a caller's buffer with a
 * size pointer or as a WStringEx. The constants at the end name numbers that pass through plain
 * integer parameters and results.
 */
#pragma once
// The messaging system as a host drives it: the host's interface, its callback object and the
// factory the lexitool module exports. The object behind the interface owns the message data
// object (and through it the core chain), the library's windows and their page scripting object.
#include <cstdint>

#include "messaging/interfaces.h"
#include "platform/base/geometry.h"
#include "stringex/WTokenReplacer.h"

class IQMXPage;

// The host's callback object. Display kind 1 is a bubble, 2 a popup.
class IMessagingSink {
public:
    // A page command: non-zero when the host took it (the page then runs nothing).
    virtual std::int32_t OnPageCommand(const char* command, const char* query,
                                       const char* message_id, HWND owner) = 0;
    virtual void OnMessageViewed(const XmlNode& message) = 0;
    virtual void ShowMessageArchive() = 0;
    virtual std::uint8_t HandleOptInOut() = 0;
    // The kind is kDisplayBubble or kDisplayPopup, for one message at a time. It has no value for
    // both, unlike the kinds of ShowPushMessages, where 0 means both.
    virtual std::uint8_t ShowPushMessage(const char* message_id, std::int32_t kind,
                                         std::int32_t width, std::int32_t height,
                                         std::uint8_t do_not_show) = 0;
    virtual void Notify(const char* value) = 0;

protected:
    // Protected, so the library cannot delete the host's object through this interface; the sink's
    // lifetime stays with the host.
    virtual ~IMessagingSink() = default;
};

class IMessagingSystem {
protected:
    virtual ~IMessagingSystem() = default;
};

// The host's interface, in slot order.
class IPrivateMessagingSystem : public IMessagingSystem, public WTokenValueProvider {
public:
    // A host built against this header calls by slot position. Inserting, removing or reordering a
    // virtual method here shifts the slots after it, and an already built host would then call the
    // wrong method, so the order has to stay fixed.
    virtual bool Init(const char* application_context) = 0;
    // The seven strings share one type, so the compiler accepts two of them in swapped order.
    // Check calls against the parameter names.
    virtual IQMXCore* CreateProduct(const char* product_folder, const char* data_module_file,
                                    const char* language_folder, const char* ui_resource_file,
                                    const char* base_key, const char* data_file,
                                    const char* product_name) = 0;
    // The four Open methods are matched by four Release methods further down that take no handle.
    // The object behind the interface therefore has to know by itself which window of that sort is
    // meant.
    virtual HWND OpenHTMLWindow(const RECT* rect, HWND parent, const char* url) = 0;
    virtual HWND OpenMessageCenter(const RECT* rect, HWND parent) = 0;
    virtual HWND OpenMessageArchive(const RECT* rect, HWND parent, const char* message_id) = 0;
    virtual HWND OpenMessageWindow(const RECT* rect, HWND parent, const char* message_id,
                                   const char* page) = 0;
    virtual void SetArchiveFilter(const char* filter) = 0;
    virtual std::int32_t OnAppLaunch(std::int32_t first, std::int32_t second) = 0;
    virtual std::int32_t ProcessTrigger(std::int32_t event) = 0;
    virtual std::int32_t InvokeResourceCenter(const char* parameters, std::int32_t show_always,
                                              HWND parent) = 0;
    virtual void SetAppContext(const char* context) = 0;
    virtual void SetSink(IMessagingSink* sink) = 0;
    virtual void GetHighPriorityIconPath(char* buffer, DWORD* size) = 0;
    // Has the parameters of IMessageData::SelectByAttribute, a filter over a given list, and not
    // those of IMessageData::GetMessages. The counterpart of the latter is GetMessagesOfType,
    // which leaves out the document.
    virtual XmlNodeList GetMessages(const XmlNodeList& source, const char* name,
                                    const char* value) = 0;
    // The filtered flag is an integer here but a bool in IMessageData::GetMessages. Converted to
    // bool, a non-zero value such as 2 counts as true, which a comparison with 1 would miss.
    virtual XmlNodeList GetMessagesOfType(const char* type, std::int32_t filtered,
                                          const char* context) = 0;
    virtual XmlNodeList GetPushMessages(std::int32_t kind, std::int32_t flag) = 0;
    virtual void SetDoNotDisplay(const char* message_id) = 0;
    virtual bool GetContentAttributeById(const char* message_id, const char* content_type,
                                         const char* attribute, char* buffer, DWORD* size) = 0;
    virtual bool GetMessageAttribute(const char* message_id, const char* attribute, char* buffer,
                                     DWORD* size) = 0;
    virtual bool GetNodeAttribute(const XmlNode& element, const char* name, char* buffer,
                                  DWORD* size) = 0;
    virtual void ShowOptInOutDialog(HWND parent) = 0;
    virtual std::int32_t CountMessagesOfType(const char* type, std::int32_t all) = 0;
    virtual std::int32_t GetMessageBody(const char* type, std::int32_t index, char* buffer,
                                        DWORD* size) = 0;
    virtual bool GetMessageIdAt(const char* type, std::int32_t index, char* buffer, DWORD* size,
                                std::uint8_t all) = 0;
    virtual bool GetMessageFolderById(const char* message_id, char* buffer, DWORD* size) = 0;
    virtual WStringEx GetMessageFilePath(const char* relative_path) = 0;
    virtual bool GetStoreFolder(char* buffer, DWORD* size) = 0;
    virtual void SetMessageRotation(bool on) = 0;
    virtual std::int32_t CheckForUpdates() = 0;
    virtual std::int32_t RunPendingJobs(std::int32_t trigger) = 0;
    virtual bool GetPolicyValue(const char* name, char* buffer, DWORD* size) = 0;
    virtual bool SetPolicyValue(const char* name, const char* value, bool flag) = 0;
    virtual void TrackMessage(const char* message_id, const char* source, const char* type) = 0;
    virtual bool IsMessageTracked(const char* message_id, const char* source, const char* type) = 0;
    virtual std::int32_t CountMessageList(const char* selector) = 0;
    virtual XmlNodeList BuildMessageList(const char* selector) = 0;
    virtual IQMXPage* CreateMessagePage(const char* url) = 0;
    virtual std::int32_t GetDownloadJobStatus(const char* job_id) = 0;
    virtual void ReleaseArchiveWindow() = 0;
    virtual void ReleaseMessageCenter() = 0;
    virtual void ReleaseHTMLWindow() = 0;
    virtual void ReleaseMessageWindow() = 0;
    virtual void Shutdown() = 0;
    // The two integers come from separate constant groups with overlapping values: popups at exit
    // are (kPushTriggerExit, kPushKindsPopup), that is (1, 2).
    virtual std::int32_t ShowPushMessages(std::int32_t trigger, std::int32_t kinds) = 0;
    virtual bool GetContentAttributeEx(const char* message_id, const char* attribute, char* buffer,
                                       DWORD* size) = 0;
    virtual bool IsPushDisplayDue(const XmlNode& element) = 0;
    virtual IMessageData* GetMessageData() = 0;
    virtual void OnMessageView(const XmlNode& element) = 0;
    virtual void RequestArchiveView() = 0;
    virtual void NotifySink(const char* value) = 0;
};

// Push triggers and kinds of ShowPushMessages; display kinds of the sink's ShowPushMessage.
inline constexpr std::int32_t kPushTriggerLaunch = 0;
inline constexpr std::int32_t kPushTriggerExit = 1;
// The kinds are plain values and not bits. Both is 0, so combining bubble and popup with a bitwise
// or gives 3, which has no meaning here, and a mask test against 0 never matches.
inline constexpr std::int32_t kPushKindsBoth = 0;
inline constexpr std::int32_t kPushKindsBubble = 1;
inline constexpr std::int32_t kPushKindsPopup = 2;
inline constexpr std::int32_t kDisplayBubble = 1;
inline constexpr std::int32_t kDisplayPopup = 2;
// Launch results of the pending download jobs.
inline constexpr std::int32_t kJobLaunched = 37;
// Both launch results are non-zero, so testing for truth cannot tell them apart; compare with the
// constants.
inline constexpr std::int32_t kJobNotLaunched = 6;

// The host's factory, exported from the lexitool module; null when memory runs out.
extern "C" __attribute__((visibility("default"))) IPrivateMessagingSystem* CreateMessagingSystem();
