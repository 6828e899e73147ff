/*
 * Lets script in a page call the messaging system. The constructor registers a handler under each
 * method name; a handler converts its arguments, calls the member function of the same name and
 * stores any answer in the VARIANT. Those functions keep no message data: they go through m_owner,
 * set with SetOwner, and answer with an empty string, null, false or -1 while it is null. Messages
 * leave as XmlObject wrappers, and NodeOf turns a wrapper the page passes back into its node.
 * Handlers report an argument of the wrong type as an error, while a missing message or system
 * still returns S_OK.
 */
#include "javascript_ext.h"

#include <vector>

#include "messaging_system.h"
#include "platform/base/text.h"
#include "platform/com/com_ptr.h"

namespace {

using platform::html::DISP_E_TYPEMISMATCH;
using platform::html::DispatchArguments;

// Size of the buffers handed to the messaging system, terminator included.
constexpr DWORD kValueBytes = 260;

// A text argument as the narrow text the methods take.
bool textArgument(const DispatchArguments& arguments, UINT index, std::string& value) {
    std::u16string text;
    // On a mismatch `value` stays as it was, and the handlers turn the false into
    // DISP_E_TYPEMISMATCH before any member function runs.
    if (!arguments.text(index, text)) return false;
    value = platform::utf16ToUtf8(text);
    return true;
}

void setText(VARIANT* result, const std::string& text) {
    platform::html::setResult(result, platform::utf8ToUtf16(text));
}

// Takes the object's reference: into the result, or let go when there is no result.
void setObject(VARIANT* result, IUnknown* object) {
    // Adopting first means every exit is covered: with no result to fill, the wrapper's destructor
    // releases the reference.
    auto owned = platform::com::ComPtr<IUnknown>::adopt(object);
    if (result == nullptr) return;
    // The variant may already hold a string or an object, which would leak if the type were simply
    // overwritten.
    VariantClear(result);
    if (!owned) {
        // A missing object becomes script null, so the page can test for it without handling an
        // error.
        result->vt = VT_NULL;
        return;
    }
    result->vt = VT_UNKNOWN;
    // detach gives up the reference without releasing it; from here clearing the variant releases
    // the object.
    result->punkVal = owned.detach();
}

// Stops at the first NUL, so the buffer must contain one. The callers fill it with zeros
// beforehand, so a buffer that was never written reads as an empty string.
std::string bufferText(const std::vector<char>& buffer) { return std::string(buffer.data()); }

}  // namespace

// Returns the new object's own reference without a further AddRef, because setObject adopts it.
// The result has no document, so document() answers null for it.
XmlObject* XmlObject::FromNode(XmlNode node) {
    auto* object = new XmlObject();
    object->m_node = std::move(node);
    return object;
}

XmlObject* XmlObject::FromDocument(XmlDocument document) {
    auto* object = new XmlObject();
    object->m_document = std::move(document);
    object->m_has_document = true;
    // The root is taken after the move, from the document that now lives in this object. m_node is
    // declared after m_document and is therefore destroyed before it, so the node does not outlast
    // its document.
    object->m_node = object->m_document.root();
    return object;
}

XmlNode XmlObject::NodeOf(IUnknown* object) {
    if (object == nullptr) return XmlNode();
    platform::com::ComPtr<XmlObject> xml;
    // Asking for the class's own interface id tells our objects from foreign ones without an
    // unchecked cast. The reference gained here is released when `xml` goes out of scope; the
    // caller keeps just the node.
    if (FAILED(object->QueryInterface(kIID, xml.putVoid())) || !xml) return XmlNode();
    return xml->m_node;
}

HRESULT XmlObject::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    // For kIID the pointer stored is an XmlObject, which is what NodeOf reads it back as. Any
    // other interface is refused, and the out pointer is then nulled as COM requires.
    if (riid == IID_IUnknown || riid == kIID) {
        *object = this;
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The handlers capture `this`, so they are valid only for this object at this address. The strings
// they convert live until the handler returns, which bounds the life of the c_str() pointers
// passed on.
CJavascriptExt::CJavascriptExt() {
    // The header ties dispatch ids to this order, so inserting or moving a registration would
    // renumber the methods after it.
    addMethod(u"GetNextMessageID", 0, [this](const DispatchArguments&, VARIANT* result) {
        setText(result, GetNextMessageID());
        return S_OK;
    });
    addMethod(u"GetNextMessage", 0, [this](const DispatchArguments&, VARIANT* result) {
        setObject(result, GetNextMessage());
        return S_OK;
    });
    addMethod(u"GetMessage", 1, [this](const DispatchArguments& arguments, VARIANT* result) {
        std::string id;
        if (!textArgument(arguments, 0, id)) return DISP_E_TYPEMISMATCH;
        setObject(result, GetMessage(id.c_str()));
        return S_OK;
    });
    addMethod(u"GetMessageIDList", 0, [this](const DispatchArguments&, VARIANT* result) {
        setText(result, GetMessageIDList());
        return S_OK;
    });
    addMethod(u"OnMsgDisplayed", 1, [this](const DispatchArguments& arguments, VARIANT*) {
        IUnknown* element = nullptr;
        // The element is passed along as a plain pointer and not released here. NodeOf later
        // decides whether it is one of our wrappers.
        if (!arguments.object(0, element)) return DISP_E_TYPEMISMATCH;
        OnMsgDisplayed(element);
        return S_OK;
    });
    addMethod(u"ShowMessagePreferenceUI", 0, [this](const DispatchArguments&, VARIANT*) {
        ShowMessagePreferenceUI();
        return S_OK;
    });
    addMethod(u"NotifyMessageTracking", 3, [this](const DispatchArguments& arguments, VARIANT*) {
        std::string id, event, value;
        // All three texts are converted before the call, so a bad third argument means nothing is
        // tracked at all.
        if (!textArgument(arguments, 0, id) || !textArgument(arguments, 1, event) ||
            !textArgument(arguments, 2, value)) {
            return DISP_E_TYPEMISMATCH;
        }
        NotifyMessageTracking(id.c_str(), event.c_str(), value.c_str());
        return S_OK;
    });
    addMethod(u"HasMessageBeenTracked", 3,
              [this](const DispatchArguments& arguments, VARIANT* result) {
                  std::string id, event, value;
                  if (!textArgument(arguments, 0, id) || !textArgument(arguments, 1, event) ||
                      !textArgument(arguments, 2, value)) {
                      return DISP_E_TYPEMISMATCH;
                  }
                  platform::html::setBoolResult(
                      result, HasMessageBeenTracked(id.c_str(), event.c_str(), value.c_str()));
                  return S_OK;
              });
    addMethod(u"GetHighPriorityIconPath", 0, [this](const DispatchArguments&, VARIANT* result) {
        setText(result, GetHighPriorityIconPath());
        return S_OK;
    });
    addMethod(u"ShowMessageArchive", 0, [this](const DispatchArguments&, VARIANT*) {
        ShowMessageArchive();
        return S_OK;
    });
    addMethod(u"CloseWindow", 1, [this](const DispatchArguments& arguments, VARIANT*) {
        std::string text;
        if (!textArgument(arguments, 0, text)) return DISP_E_TYPEMISMATCH;
        CloseWindow(text.c_str());
        return S_OK;
    });
    addMethod(u"GetOptInOutStatus", 0, [this](const DispatchArguments&, VARIANT* result) {
        setText(result, GetOptInOutStatus());
        return S_OK;
    });
    addMethod(u"QualifyRelativePath", 1,
              [this](const DispatchArguments& arguments, VARIANT* result) {
                  std::string path;
                  if (!textArgument(arguments, 0, path)) return DISP_E_TYPEMISMATCH;
                  const auto full = QualifyRelativePath(path.c_str());
                  // Null and empty text are different answers: null means there was no messaging
                  // system, while a text from the system is passed on even when it is empty.
                  if (full) {
                      setText(result, *full);
                  } else if (result != nullptr) {
                      VariantClear(result);
                      result->vt = VT_NULL;
                  }
                  return S_OK;
              });
    addMethod(u"GetDownloadJobStatus", 1,
              [this](const DispatchArguments& arguments, VARIANT* result) {
                  std::string job;
                  if (!textArgument(arguments, 0, job)) return DISP_E_TYPEMISMATCH;
                  platform::html::setResult(result, GetDownloadJobStatus(job.c_str()));
                  return S_OK;
              });
    addMethod(u"GetMessageLocalPath", 1,
              [this](const DispatchArguments& arguments, VARIANT* result) {
                  std::string id;
                  if (!textArgument(arguments, 0, id)) return DISP_E_TYPEMISMATCH;
                  setText(result, GetMessageLocalPath(id.c_str()));
                  return S_OK;
              });
    addMethod(u"MessageDoNotDisplay", 1, [this](const DispatchArguments& arguments, VARIANT*) {
        std::string id;
        if (!textArgument(arguments, 0, id)) return DISP_E_TYPEMISMATCH;
        MessageDoNotDisplay(id.c_str());
        return S_OK;
    });
    addMethod(u"GetRCMessages", 1, [this](const DispatchArguments& arguments, VARIANT* result) {
        std::int32_t all = 0;
        // The flag arrives as an integer, and any nonzero value counts as true: 0 asks for the
        // current context, 1 or -1 for all.
        if (!arguments.integer(0, all)) return DISP_E_TYPEMISMATCH;
        setObject(result, GetRCMessages(all != 0));
        return S_OK;
    });
    addMethod(u"GetRCProperties", 0, [this](const DispatchArguments&, VARIANT* result) {
        setObject(result, GetRCProperties());
        return S_OK;
    });
    addMethod(u"StartRCMoveWindow", 0, [this](const DispatchArguments&, VARIANT*) {
        StartRCMoveWindow();
        return S_OK;
    });
    addMethod(u"CheckForUpdates", 0, [this](const DispatchArguments&, VARIANT* result) {
        platform::html::setBoolResult(result, CheckForUpdates());
        return S_OK;
    });
}

CJavascriptExt::~CJavascriptExt() = default;

std::string CJavascriptExt::GetNextMessageID() { return std::string(); }

IUnknown* CJavascriptExt::GetNextMessage() { return nullptr; }

IUnknown* CJavascriptExt::GetMessage(const char* message_id) {
    if (m_owner == nullptr) return nullptr;
    XmlNode node = m_owner->FindMessageNode(message_id);
    // An empty node gives null rather than a wrapper around nothing, so the page sees null for an
    // unknown id.
    return node ? XmlObject::FromNode(std::move(node)) : nullptr;
}

// Joins the ids with semicolons between them and none at the end: ids "a" and "b" give "a;b". No
// messages gives an empty string, the same answer as no messaging system.
std::string CJavascriptExt::GetMessageIDList() {
    if (m_owner == nullptr) return std::string();
    const WStringEx context = m_owner->GetAppContextText();
    std::string list;
    for (const XmlNode& message : m_owner->GetMessagesOfType(context.c_str(), 1, nullptr)) {
        if (!list.empty()) list += ';';
        list += GetMessageId(message).c_str();
    }
    return list;
}

void CJavascriptExt::OnMsgDisplayed(IUnknown* element) {
    if (m_owner == nullptr) return;
    const XmlNode node = XmlObject::NodeOf(element);
    // A null or foreign element yields a null node and is ignored; the page gets no error for it.
    if (node) m_owner->OnMessageView(node);
}

void CJavascriptExt::ShowMessagePreferenceUI() {
    if (m_owner != nullptr) m_owner->ShowOptInOutDialog(nullptr);
}

void CJavascriptExt::NotifyMessageTracking(const char* message_id, const char* event,
                                           const char* value) {
    if (m_owner != nullptr) m_owner->TrackMessage(message_id, event, value);
}

bool CJavascriptExt::HasMessageBeenTracked(const char* message_id, const char* event,
                                           const char* value) {
    return m_owner != nullptr && m_owner->IsMessageTracked(message_id, event, value);
}

std::string CJavascriptExt::GetHighPriorityIconPath() {
    if (m_owner == nullptr) return std::string();
    std::vector<char> buffer(kValueBytes, '\0');
    DWORD size = kValueBytes;
    // The call's outcome is not examined; the answer is whatever text the buffer holds afterwards.
    // `size` goes in as the full capacity.
    m_owner->GetHighPriorityIconPath(buffer.data(), &size);
    return bufferText(buffer);
}

void CJavascriptExt::ShowMessageArchive() {
    if (m_owner != nullptr) m_owner->RequestArchiveView();
}

void CJavascriptExt::CloseWindow(const char* text) {
    if (m_owner != nullptr) m_owner->NotifySink(text);
}

std::string CJavascriptExt::GetOptInOutStatus() {
    if (m_owner == nullptr) return std::string();
    std::vector<char> buffer(kValueBytes, '\0');
    DWORD size = kValueBytes;
    // A failed lookup returns an empty string, so whatever the call may have left in the buffer is
    // not passed to the page.
    if (!m_owner->GetPolicyValue("communication_option", buffer.data(), &size)) return {};
    return bufferText(buffer);
}

std::optional<std::string> CJavascriptExt::QualifyRelativePath(const char* path) {
    if (m_owner == nullptr) return std::nullopt;
    return std::string(m_owner->GetMessageFilePath(path).c_str());
}

std::int32_t CJavascriptExt::GetDownloadJobStatus(const char* job_id) {
    // -1 stands for no messaging system; other values come unchanged from the owner.
    return m_owner == nullptr ? -1 : m_owner->GetDownloadJobStatus(job_id);
}

std::string CJavascriptExt::GetMessageLocalPath(const char* message_id) {
    if (m_owner == nullptr) return std::string();
    std::vector<char> buffer(kValueBytes, '\0');
    DWORD size = kValueBytes;
    // Works like the policy lookup above: failure gives an empty string, success the text up to
    // the first NUL.
    if (!m_owner->GetContentAttributeEx(message_id, "localpath", buffer.data(), &size)) return {};
    return bufferText(buffer);
}

void CJavascriptExt::MessageDoNotDisplay(const char* message_id) {
    if (m_owner != nullptr) m_owner->SetDoNotDisplay(message_id);
}

// Collects the messages under a new "messages" root. When nothing matches, the page still gets a
// document with an empty root, so null is left for a missing messaging system or a root that could
// not be created.
IUnknown* CJavascriptExt::GetRCMessages(bool all) {
    if (m_owner == nullptr) return nullptr;
    const WStringEx context = m_owner->GetAppContextText();
    // The two calls differ in the first argument alone: null in place of the application context
    // text.
    const XmlNodeList messages = all ? m_owner->GetMessagesOfType(nullptr, 1, nullptr)
                                     : m_owner->GetMessagesOfType(context.c_str(), 1, nullptr);
    XmlDocument document;
    XmlNode root = document.createRoot("messages");
    if (!root) return nullptr;
    // Nodes are copied, so the page gets a tree of its own and the system's messages stay where
    // they are. The copying must be finished before the document is moved into the wrapper below.
    for (const XmlNode& message : messages) root.appendCopy(message);
    return XmlObject::FromDocument(std::move(document));
}

IUnknown* CJavascriptExt::GetRCProperties() {
    if (m_owner == nullptr) return nullptr;
    const WStringEx text = m_owner->GetResourceCenterProperties();
    auto document = XmlDocument::loadText(text.c_str());
    // Text that does not load as XML gives the page null instead of an empty document.
    if (!document) return nullptr;
    return XmlObject::FromDocument(std::move(*document));
}

void CJavascriptExt::StartRCMoveWindow() {
    if (m_owner != nullptr) m_owner->StartResourceCenterMove();
}

bool CJavascriptExt::CheckForUpdates() {
    return m_owner != nullptr && m_owner->CheckForUpdates() != 0;
}
