#pragma once
// XML documents with XPath 1.0 and schema validation, on libxml2.
//
// Parsing never touches the network and never loads a DTD or an external entity; entities are not
// expanded into the tree. XPath queries have the prefixes dm and wm bound to the message
// namespaces; a name without a prefix matches only nodes in no namespace. A query that does not
// compile or fails selects nothing.
//
// A Node keeps its document alive. A removed node stays valid (detached) until its document goes.
// One thread uses a document and its nodes at a time.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"
#include "platform/xml/export.h"

namespace platform::xml {

inline constexpr const char* kDynamicMessagesNamespace = "urn:veltrane-zel-dynamicmessages";
inline constexpr const char* kWorkflowMessagesNamespace = "urn:veltrane-zel-workflowmessages";

struct XmlError {
    int code = 0;         // the parser's error number (libxml2's xmlParserErrors), 0 when none
    std::string message;  // the parser's message, with the line where it has one
};

struct DocumentState;
class Document;

// An element's name for the walks below: its local name, and its namespace (none when null).
struct ElementName {
    const char* local;
    const char* namespace_uri = nullptr;
};

class PLATFORM_XML_EXPORT Node {
public:
    Node() = default;

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }

    bool isElement() const;
    bool isAttribute() const;
    // The local name, without a prefix.
    std::string name() const;
    // The namespace of an element or attribute; empty when it has none.
    std::string namespaceUri() const;
    // The text content (of an attribute: its value).
    std::string text() const;
    // Replaces the content by `text`, taken literally (no markup or entities).
    void setText(std::string_view text);

    std::optional<std::string> attribute(const char* name) const;
    // Whether the element itself has the attribute `name` in no namespace, as XPath's @name sees
    // it: a default that a document type declares does not count.
    bool hasAttribute(const char* name) const;
    void setAttribute(const char* name, std::string_view value);
    void removeAttribute(const char* name);

    std::vector<Node> select(const std::string& xpath) const;
    Node selectFirst(const std::string& xpath) const;

    std::vector<Node> childElements() const;
    // The elements below this node named `name` (and, when `parent` is given, whose parent
    // element is named `parent`), in document order: the nodes of the XPath ".//parent/name" or
    // ".//name", found by one walk over the elements instead of an XPath evaluation.
    std::vector<Node> elementsBelow(ElementName name,
                                    std::optional<ElementName> parent = std::nullopt) const;
    // The document the node belongs to.
    Document document() const;
    Node parent() const;
    // A new element without namespace as the last child.
    Node appendElement(const char* name);
    // A deep copy of `source` (of any document) as the last child.
    Node appendCopy(const Node& source);
    // Moves the element `source` (of any document) to be the last child, written out exactly as
    // its copy would be, without making one. Only a plain element moves: one whose subtree has no
    // namespace, entity reference or ID attribute; any other is copied as appendCopy() does and
    // stays where it was. Once moved, other handles to `source` or to nodes inside it must not
    // be used: only the answer reaches the moved element.
    Node appendMoved(const Node& source);
    // Detaches the node from its document tree.
    void remove();
    // Takes the node out of its tree and frees it at once, so that its memory serves the next
    // nodes made. Unlike remove(), no other handle to it or to a node inside it may be used
    // afterwards; this handle becomes null. A detached node is left to its document.
    void destroy();

    // The node and its descendants as UTF-8 text.
    std::string toText() const;

    bool operator==(const Node& other) const { return m_node == other.m_node; }

private:
    friend class Document;
    Node(std::shared_ptr<DocumentState> state, void* node)
        : m_state(std::move(state)), m_node(node) {}
    std::shared_ptr<DocumentState> m_state;
    void* m_node = nullptr;  // xmlNode or xmlAttr
};

class PLATFORM_XML_EXPORT Document {
public:
    // An empty document (no root element).
    Document();

    static Expected<Document, XmlError> loadFile(const std::filesystem::path& file);
    static Expected<Document, XmlError> loadText(std::string_view text);

    // Saves as UTF-8 with an XML declaration, through a temporary file and a rename; `written`,
    // when given, receives the bytes written.
    Expected<bool, XmlError> saveFile(const std::filesystem::path& file,
                                      std::string* written = nullptr) const;
    std::string toText() const;

    Node root() const;
    // Whether the document has a document type declaration, and so may declare entities that its
    // entity references name.
    bool hasDocumentType() const;
    // Makes a new element the root (replacing the old root, which is detached).
    Node createRoot(const char* name, const char* namespace_uri = nullptr);
    // A deep copy of `source` as the root.
    Node setRootCopy(const Node& source);

    std::vector<Node> select(const std::string& xpath) const;
    Node selectFirst(const std::string& xpath) const;
    // As Node::elementsBelow from the document: the nodes of "//parent/name" or "//name".
    std::vector<Node> elements(ElementName name,
                               std::optional<ElementName> parent = std::nullopt) const;

private:
    friend class Node;
    friend class Schema;
    explicit Document(std::shared_ptr<DocumentState> state) : m_state(std::move(state)) {}
    std::shared_ptr<DocumentState> m_state;
};

struct ValidationResult {
    bool valid = false;
    int code = 0;         // the validator's first error number, 0 when valid
    std::string message;  // the validator's first message, with its line
};

class PLATFORM_XML_EXPORT Schema {
public:
    // Loads an XML Schema from a local file; includes and imports are read from local files only.
    static Expected<Schema, XmlError> loadFile(const std::filesystem::path& file);
    ValidationResult validate(const Document& document) const;

private:
    struct State;
    explicit Schema(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

// `text` as an XPath string literal, for any text: quoted with ' or ", or built with concat()
// when it holds both.
PLATFORM_XML_EXPORT std::string xpathLiteral(std::string_view text);

}  // namespace platform::xml
