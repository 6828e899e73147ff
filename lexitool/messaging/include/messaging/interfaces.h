/*
 * Sets the contracts through which the messaging library reaches the message data object and the
 * user-interface object without knowing their classes. The two are tied to each other: the
 * user-interface object is handed an IMessageData for its wizard, and IMessageData creates the
 * core, whose Init takes an IQMX_UIBase. Messages travel as XML nodes and as lists held by value,
 * while text comes back through a caller's buffer with a size pointer or as a WStringEx.
 */
#pragma once
// Interfaces that the pieces of the messaging library call across: the message data object's
// (what the windows, the wizard and the workflow engine ask of the message engine) and the
// user-interface object's (the log, the wizard, the resource module). Their implementations are
// the message data object and the user-interface object; tests implement them over real parts.
#include <cstdint>
#include <optional>
#include <vector>

#include "messaging/core.h"
#include "messaging/exchange_result.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/xml/xml.h"
#include "stringex/WStringEx.h"

// Declared by name only, since pointers are enough here. The header that defines IMessagingSink
// includes this one, so including it back would make a circle.
class IMessagingSink;
class WQMXCoreBase;
using XmlDocument = platform::xml::Document;
using XmlNode = platform::xml::Node;
using XmlNodeList = std::vector<XmlNode>;

class IMessageData {
public:
    virtual bool OpenStore(XmlDocument& document) = 0;
    virtual bool GetLoadedDocument(XmlDocument& document) = 0;
    virtual void Reserved(std::int32_t value) = 0;
    virtual bool Initialize() = 0;
    virtual bool Retrieve(bool force, std::int32_t mode) = 0;
    // A CQMXPrivilegeCore ends through its own Release, which deletes the object, so the returned
    // pointer is dead after that call.
    virtual IQMXCore* CreateCore(const CoreStartValues& values) = 0;
    virtual void Release() = 0;
    virtual bool GetPolicyValue(const char* name, char* buffer, DWORD* size) = 0;
    virtual bool SetPolicyValue(const char* name, const char* value, bool machine) = 0;
    virtual void TrackMessage(const char* id, const char* source, const char* type) = 0;
    virtual bool IsMessageTracked(const char* id, const char* source, const char* type) = 0;
    virtual void SetMessageCustomData(const char* id, const char* name, const char* value) = 0;
    virtual bool IsExchangeInProgress() = 0;
    virtual WQMXCoreBase* GetCoreBase() = 0;
    // An omitted time arrives as nullopt, which stays distinct from a given time of 0. Default
    // arguments follow the static type of the pointer, so an override that declares another
    // default would behave differently when called through its own class.
    virtual bool IsMessageValid(const XmlNode& message,
                                std::optional<std::int64_t> now = std::nullopt) = 0;
    virtual bool IsMessageVisible(const XmlNode& message) = 0;
    virtual void SelectCache(bool current) = 0;
    virtual void CountLaunch() = 0;
    virtual WStringEx GetFilePath(const char* relative_path) = 0;
    virtual bool GetStoreFolder(char* buffer, DWORD* size) = 0;
    // Takes the list by const reference and returns a new one, so the caller's list keeps its
    // nodes. SelectPushMessage takes its list by plain reference and can change it in place.
    virtual XmlNodeList SelectByAttribute(const XmlNodeList& nodes, const char* name,
                                          const char* value) = 0;
    virtual XmlNodeList GetMessages(const char* type, bool filtered, const XmlDocument* document,
                                    const char* context) = 0;
    virtual bool SelectPushMessage(XmlNodeList& messages, std::int32_t kind, bool flag) = 0;
    virtual void SetDoNotDisplay(const char* id) = 0;
    virtual bool GetContentAttribute(const XmlNode& message, const char* type, const char* name,
                                     char* buffer, DWORD* size) = 0;
    virtual bool GetPreferredContentAttribute(const XmlNode& message, const char* name,
                                              char* buffer, DWORD* size) = 0;
    virtual XmlNodeList SelectByContext(const XmlNodeList& nodes, const char* context) = 0;
    virtual std::int32_t CountMessages(const char* type, bool all) = 0;
    virtual void SetBackgroundRetrieval(bool on) = 0;
    // One server exchange with the five exchange options; the result code 1 for any failure
    // that is not the exchange's own.
    virtual void Communicate(ExchangeResult& result, bool preload, bool current_cache,
                             bool commit_cache, bool full_refresh, bool extract) = 0;
    virtual bool GetCommonMessagesFolder(WStringEx& path) = 0;
    virtual bool GetMessagesFolder(WStringEx& path, bool current) = 0;
    virtual bool ScheduleAutoUpdate(const XmlNode& message, bool current, std::int32_t option) = 0;
    virtual bool SetOnline(bool online) = 0;
    virtual bool IsOnline() = 0;
    virtual void RefreshProductManifest() = 0;
    virtual void SetApplicationContext(const char* context) = 0;
    virtual WStringEx GetApplicationContext() = 0;
    virtual ~IMessageData() = default;
};

class IQMX_UIBase {
public:
    virtual bool Init(const char* folder, const char* resource_library, std::int32_t unused1,
                      std::int32_t unused2, IQMXCore* core) = 0;
    virtual std::int32_t Release() = 0;
    // Lifetime goes by reference count, because the protected destructor keeps outside code from
    // deleting the object. WQMXCore::Initialize shows the pairing on a fresh object it has to
    // drop: AddRef first, then Release.
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t RunWizard(std::int32_t mode, std::int32_t* result,
                                   IQMX_UIService* service) = 0;
    virtual bool IsInternetConnected(const char* url) = 0;
    virtual void WriteLog(const char* text) = 0;
    virtual void LogElapsedTime(std::int64_t seconds, std::int32_t milliseconds,
                                const char* format) = 0;
    virtual HMODULE GetResourceModule() = 0;
    virtual void SetWizardMessageData(IMessageData* data) = 0;
    // The answer can be null before a message data object is set, so WQMXCore::SetLanguage tests
    // it before asking for a manifest refresh.
    virtual IMessageData* GetWizardMessageData() = 0;
    virtual void SetWizardCommandObserver(IMessagingSink* observer) = 0;
    virtual const char* GetResourceLibraryPath() = 0;

protected:
    virtual ~IQMX_UIBase() = default;
};
