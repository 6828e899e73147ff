/*
 * Loads a product's message file and answers queries on it with XPath selections followed by
 * checks in code. GetDocument fills m_document, and the queries call it themselves when nothing is
 * loaded yet; a later change of the file is seen only after another direct call. Filtered results
 * are copied into a document of their own, while plain unfiltered selections are nodes of the
 * loaded document, so changing those changes it. The store folder must be set first, because
 * without it there is no file to load.
 */
#include "message_store.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/base/data_folders.h"
#include "platform/base/file_image.h"
#include "system_functions.h"
#include "trackers.h"

namespace VTRQMX {

namespace {

// Indexed by the push kind, so the order is fixed; SelectPushMessage checks the range 0 to 3
// before using it.
constexpr const char* kPushKinds[] = {"None", "Bubble", "Popup", "Custom"};

// Whether the file holds exactly `bytes`.
bool holdsBytes(const char* path, const std::string& bytes) {
    const auto file = platform::ReadOnlyFile::open(path);
    if (!file) return false;
    const auto size = file->size();
    // A file of another length is rejected before its contents are read.
    if (!size || *size != bytes.size()) return false;
    const auto image = platform::FileImage::readWhole(*file, *size);
    return image && image->size() == bytes.size() &&
           std::memcmp(image->data(), bytes.data(), bytes.size()) == 0;
}

}  // namespace

XmlNodeList CopyIntoResultDocument(const XmlNodeList& nodes) {
    XmlDocument result;
    XmlNode root = result.createRoot("messages");
    for (const XmlNode& node : nodes) root.appendCopy(node);
    // Only `message` elements directly under the root are returned, in the order they were
    // appended. SelectPushMessage relies on this to keep its sorting.
    return result.select("//messages/message");
}

// The size handed back excludes the terminating null, yet the buffer needs room for it: a folder
// of 10 characters needs *size of at least 11 and reports 10. A null buffer only asks for the
// length. When the buffer is too small it stays untouched, the length is still reported and the
// result is false.
bool CMsgXMLHandler::GetStoreFolder(char* buffer, DWORD* size) {
    if (size == nullptr) return false;
    const DWORD length = static_cast<DWORD>(std::strlen(m_folder.c_str()));
    if (buffer == nullptr) {
        *size = length;
        return true;
    }
    const bool fits = *size > length;
    if (fits) std::memcpy(buffer, m_folder.c_str(), length + 1);
    *size = length;
    return fits;
}

WStringEx CMsgXMLHandler::GetFilePath(const char* relative_path) {
    if (relative_path == nullptr || m_folder.IsEmpty()) return WStringEx();
    std::string relative = relative_path;
    // Backslashes are turned into slashes first, so that resolveBeneath sees the separators of a
    // path written in either style.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const auto path = platform::resolveBeneath(m_folder.c_str(), relative);
    if (!path || path->string().size() >= kMaxPathBytes) return WStringEx();
    return path->string().c_str();
}

void CMsgXMLHandler::KeepWritten(std::string bytes, XmlDocument document) {
    m_written = Written{std::move(bytes), std::move(document)};
}

const std::optional<XmlDocument>& CMsgXMLHandler::GetDocument() {
    if (MessagesFileExists()) {
        // The document written is what parsing its bytes gives, but for where the text between
        // elements is split into nodes. It is handed out once: its taker may change it.
        std::optional<Written> written = std::exchange(m_written, std::nullopt);
        // The kept document has already been taken out of m_written, so when the bytes differ it
        // is dropped and the file is parsed instead.
        if (written && holdsBytes(GetMessagesFilePath().c_str(), written->bytes)) {
            m_document = std::move(written->document);
            return m_document;
        }
        // Parsing goes into a separate document, so a failure cannot damage m_document.
        XmlDocument loaded;
        if (LoadXmlFile(loaded, GetMessagesFilePath().c_str()).Succeeded()) {
            m_document = std::move(loaded);
        }
    }
    return m_document;
}

XmlNodeList CMsgXMLHandler::SelectByAttribute(const XmlNodeList& nodes, const char* name,
                                              const char* value) {
    XmlNodeList chosen;
    for (const XmlNode& node : nodes) {
        if (GetNodeAttribute(node, name) == (value ? value : "")) chosen.push_back(node);
    }
    return CopyIntoResultDocument(chosen);
}

XmlNodeList CMsgXMLHandler::GetMessages(const char* type, bool filtered,
                                        const XmlDocument* document, const char* context) {
    if (document == nullptr) {
        if (!m_document) GetDocument();
        if (!m_document) return XmlNodeList();
        document = &*m_document;
    }
    // Without a type, a `messages` element at any depth counts; with one, only the root does.
    const XmlNodeList selection =
        (type == nullptr || *type == '\0')
            ? document->select("//messages/message")
            : document->select(std::string("/messages/message") +
                               MakeAttributePredicate("type", type).c_str());
    if (!filtered) {
        if (context != nullptr && *context != '\0') return SelectByContext(selection, context);
        return selection;
    }
    XmlNodeList kept;
    for (const XmlNode& message : selection) {
        // Here a missing context is tested as empty text, whereas the unfiltered branch skips the
        // context test altogether.
        if (m_filter.IsMessageValid(message) && m_filter.IsMessageVisible(message) &&
            MessageMatchesContext(message, context ? context : "")) {
            kept.push_back(message);
        }
    }
    return CopyIntoResultDocument(kept);
}

bool CMsgXMLHandler::SelectPushMessage(XmlNodeList& messages, std::int32_t kind, bool filter,
                                       const char* tracker_key) {
    // Cleared before the first check, so a false result leaves an empty list.
    messages.clear();
    if (!m_document) GetDocument();
    if (!m_document || kind < 0 || kind > 3) return false;
    const XmlNodeList selection =
        m_document->select(std::string("//messages/message") +
                           MakeAttributePredicate("pushdisplaytype", kPushKinds[kind]).c_str());
    if (!filter) {
        messages = selection;
        return !messages.empty();
    }
    if (selection.empty()) return false;
    WMsgTracker tracker;
    tracker.SetRootKey(tracker_key ? tracker_key : "");
    // The map sorts by priority and keeps equal keys in insertion order. Messages A, B and C with
    // priorities 2, 1 and 2 come out as B, A, C.
    std::multimap<std::int32_t, XmlNode> ordered;
    for (const XmlNode& message : selection) {
        const WStringEx id = GetMessageId(message);
        if (m_filter.IsMessageValid(message) && m_filter.IsMessageVisible(message) &&
            !tracker.IsMessageTracked(id.c_str(), nullptr, "Click") &&
            !tracker.IsDoNotDisplay(id.c_str())) {
            ordered.emplace(GetMessagePriority(message), message);
        }
    }
    XmlNodeList kept;
    for (const auto& [priority, message] : ordered) kept.push_back(message);
    messages = CopyIntoResultDocument(kept);
    return !messages.empty();
}

// Unlike GetStoreFolder, the size includes the terminating null. For the text "abc", *size of 0 is
// a size query that returns true and reports 4; 3 returns false and also reports 4; 4 or more
// copies the text if a buffer is given. When the attribute is not found, *size is left alone.
bool CMsgXMLHandler::GetContentAttribute(const XmlNode& message, const char* type, const char* name,
                                         char* buffer, DWORD* size) {
    if (message.isNull() || type == nullptr || name == nullptr || size == nullptr) return false;
    const XmlNode found =
        message.selectFirst(std::string("contents/content") +
                            MakeAttributePredicate("type", type).c_str() + "/@" + name);
    if (found.isNull()) return false;
    const std::string text = found.text();
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    bool result = true;
    if (needed > *size) {
        result = *size == 0;
    } else if (buffer != nullptr) {
        std::memcpy(buffer, text.c_str(), needed);
    }
    *size = needed;
    return result;
}

WStringEx CMsgXMLHandler::GetPreferredContentType(const XmlNode& message) {
    if (message.isNull()) return WStringEx();
    // The order is the preference: "detail" is considered only when no "body" content has a
    // localpath attribute.
    for (const char* type : {"body", "detail"}) {
        if (!message
                 .selectFirst(std::string("contents/content") +
                              MakeAttributePredicate("type", type).c_str() + "/@localpath")
                 .isNull()) {
            return type;
        }
    }
    return WStringEx();
}

bool CMsgXMLHandler::GetPreferredContentAttribute(const XmlNode& message, const char* name,
                                                  char* buffer, DWORD* size) {
    const WStringEx type = GetPreferredContentType(message);
    return !type.IsEmpty() && GetContentAttribute(message, type.c_str(), name, buffer, size);
}

XmlNodeList CMsgXMLHandler::SelectByContext(const XmlNodeList& nodes, const char* context) {
    XmlNodeList chosen;
    for (const XmlNode& node : nodes) {
        if (MessageMatchesContext(node, context)) chosen.push_back(node);
    }
    return CopyIntoResultDocument(chosen);
}

bool CMsgXMLHandler::MessagesFileExists() {
    const WStringEx path = GetMessagesFilePath();
    return !path.IsEmpty() && FileExists(path.c_str());
}

WStringEx CMsgXMLHandler::GetMessagesFilePath() {
    if (m_folder.IsEmpty()) return WStringEx();
    return JoinFilePath(m_folder.c_str(), kMessagesFileName);
}

}  // namespace VTRQMX
