#pragma once
// window.external of the message windows: twenty methods, each forwarding to the messaging system
// (none: the method's neutral answer). Messages reach the page as XML DOM objects (XmlObject).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/ref_counted.h"
#include "platform/html/external.h"
#include "xml_functions.h"

class CMessagingSystem;

// An XML node or document handed to a page as an IUnknown; the page releases it.
class XmlObject final : public platform::com::RefCounted<IUnknown> {
public:
    static constexpr IID kIID = {
        0x6d1c3f52, 0x2b7e, 0x4a1d, {0x9e, 0x31, 0x57, 0xa0, 0x2c, 0x44, 0x18, 0x6b}};

    static XmlObject* FromNode(XmlNode node);
    static XmlObject* FromDocument(XmlDocument document);
    // The node behind `object` when it is one of ours; a null node otherwise.
    static XmlNode NodeOf(IUnknown* object);

    HRESULT QueryInterface(REFIID riid, void** object) override;

    const XmlNode& node() const { return m_node; }
    // The document, for an object made from one.
    const XmlDocument* document() const { return m_has_document ? &m_document : nullptr; }

private:
    XmlObject() = default;
    ~XmlObject() override = default;

    XmlDocument m_document;
    bool m_has_document = false;
    XmlNode m_node;
};

class CJavascriptExt : public platform::html::ExternalObject {
public:
    CJavascriptExt();
    ~CJavascriptExt();

    void SetOwner(CMessagingSystem* owner) { m_owner = owner; }
    CMessagingSystem* GetOwner() const { return m_owner; }

    // The methods, in dispatch order (dispatch ids 1 to 20).
    std::string GetNextMessageID();
    IUnknown* GetNextMessage();
    IUnknown* GetMessage(const char* message_id);
    std::string GetMessageIDList();
    void OnMsgDisplayed(IUnknown* element);
    void ShowMessagePreferenceUI();
    void NotifyMessageTracking(const char* message_id, const char* event, const char* value);
    bool HasMessageBeenTracked(const char* message_id, const char* event, const char* value);
    std::string GetHighPriorityIconPath();
    void ShowMessageArchive();
    void CloseWindow(const char* text);
    std::string GetOptInOutStatus();
    // No value without a messaging system (the page sees null).
    std::optional<std::string> QualifyRelativePath(const char* path);
    std::int32_t GetDownloadJobStatus(const char* job_id);
    std::string GetMessageLocalPath(const char* message_id);
    void MessageDoNotDisplay(const char* message_id);
    IUnknown* GetRCMessages(bool all);
    IUnknown* GetRCProperties();
    void StartRCMoveWindow();
    bool CheckForUpdates();

private:
    CMessagingSystem* m_owner = nullptr;
};
