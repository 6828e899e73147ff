#pragma once
// The local message store of one product: the parsed "Messages.xml" of one message folder and
// the questions the library asks about it. Result lists of filtered queries belong to a new
// private document (a node keeps its document alive), so changing them never changes the file.
//
// Content paths in the file were chosen by the server: GetFilePath resolves them beneath the
// store folder and answers an empty path for one that would leave it.
#include <cstdint>
#include <optional>
#include <string>

#include "messaging/interfaces.h"
#include "msg_filter.h"
#include "xml_functions.h"

inline constexpr const char* kMessagesFileName = "Messages.xml";

namespace VTRQMX {

class CMsgXMLHandler {
public:
    CMsgXMLHandler() = default;
    virtual ~CMsgXMLHandler() = default;
    CMsgXMLHandler(const CMsgXMLHandler&) = delete;
    CMsgXMLHandler& operator=(const CMsgXMLHandler&) = delete;

    virtual bool IsAvailable() { return true; }
    virtual bool GetStoreFolder(char* buffer, DWORD* size);
    virtual WStringEx GetFilePath(const char* relative_path);
    // Loads "Messages.xml" when it exists (a failed load keeps what was loaded before).
    virtual const std::optional<XmlDocument>& GetDocument();
    // A messages file this process has just written: its document and the bytes written. The
    // next GetDocument that finds exactly these bytes in its file takes the document instead of
    // parsing them again.
    void KeepWritten(std::string bytes, XmlDocument document);
    virtual const std::optional<XmlDocument>& GetLoadedDocument() { return m_document; }
    virtual XmlNodeList SelectByAttribute(const XmlNodeList& nodes, const char* name,
                                          const char* value);
    virtual XmlNodeList GetMessages(const char* type, bool filtered, const XmlDocument* document,
                                    const char* context);
    // Kind 0 "None", 1 "Bubble", 2 "Popup", 3 "Custom". Filtered: valid, visible, not clicked,
    // not marked do-not-display, in ascending priority (document order among equals).
    virtual bool SelectPushMessage(XmlNodeList& messages, std::int32_t kind, bool filter,
                                   const char* tracker_key);
    virtual bool GetContentAttribute(const XmlNode& message, const char* type, const char* name,
                                     char* buffer, DWORD* size);
    virtual bool GetPreferredContentAttribute(const XmlNode& message, const char* name,
                                              char* buffer, DWORD* size);
    virtual XmlNodeList SelectByContext(const XmlNodeList& nodes, const char* context);
    virtual bool MessagesFileExists();
    virtual WStringEx GetMessagesFilePath();

    void SetStoreFolder(const char* folder) { m_folder = folder; }
    CMsgFilter& GetFilter() { return m_filter; }
    WStringEx GetPreferredContentType(const XmlNode& message);
    void SetFilterManifest(const char* text) { m_filter.SetProductManifest(text); }
    void SetFilterSystemInfo(const char* text) { m_filter.SetSystemInfo(text); }
    void SetFilterOnline(bool online) { m_filter.SetOnline(online); }

private:
    struct Written {
        std::string bytes;
        XmlDocument document;
    };

    std::optional<XmlDocument> m_document;
    std::optional<Written> m_written;
    WStringEx m_folder;
    CMsgFilter m_filter;
};

// A new document whose root `messages` holds deep copies of `nodes`; its message list.
XmlNodeList CopyIntoResultDocument(const XmlNodeList& nodes);

}  // namespace VTRQMX
