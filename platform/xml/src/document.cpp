// Documents and nodes over libxml2's tree.
#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/base/file_image.h"
#include "platform/base/replacing_file.h"
#include "platform/xml/xml.h"
#include "state.h"

namespace platform::xml {
namespace {

// No network, no DTD loading, no entity expansion into the tree, the parser's size limits kept.
// Short texts (most attribute values here) are kept inside their node rather than in a block of
// their own: fewer allocations to make and free, and the same tree for every reader and writer.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// libxml2 text is UTF-8 in unsigned chars, so only the pointer type changes here; nothing is
// copied or converted.
const xmlChar* asXml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Null becomes an empty string, so a caller cannot tell a missing name or URI from an empty one.
std::string fromXml(const xmlChar* text) {
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// For strings the library allocated for the caller: copied, then released with xmlFree. Pointers
// into the tree go through fromXml instead, since the tree still owns them.
std::string takeXml(xmlChar* text) {
    std::string result = fromXml(text);
    xmlFree(text);
    return result;
}

XmlError errorOf(xmlParserCtxtPtr context, const char* fallback) {
    XmlError error{1, fallback};
    const xmlError* last = context == nullptr ? nullptr : xmlCtxtGetLastError(context);
    if (last != nullptr && last->code != 0) {
        error.code = last->code;
        error.message = last->message == nullptr ? fallback : last->message;
        while (!error.message.empty() && error.message.back() == '\n') error.message.pop_back();
        if (last->line > 0) error.message += " (line " + std::to_string(last->line) + ")";
    }
    return error;
}

// Frees the parser context on every return path of the loaders. The parsed document is not part of
// it and survives, but the last error is, so finish must run while this object is alive. Copying
// is disabled because two owners would free the context twice.
struct ParserContext {
    ParserContext() : context(xmlNewParserCtxt()) {}
    ~ParserContext() {
        if (context != nullptr) xmlFreeParserCtxt(context);
    }
    ParserContext(const ParserContext&) = delete;
    ParserContext& operator=(const ParserContext&) = delete;
    xmlParserCtxtPtr context;
};

// Takes ownership of doc: it is either wrapped in a Document or freed here. The wellFormed check
// also turns down a tree that was built from malformed input.
Expected<Document, XmlError> finish(xmlParserCtxtPtr context, xmlDocPtr doc,
                                    const std::function<Document(xmlDocPtr)>& wrap) {
    if (doc == nullptr || context->wellFormed == 0) {
        XmlError error = errorOf(context, "the document is not well-formed");
        if (doc != nullptr) xmlFreeDoc(doc);
        return Unexpected<XmlError>{std::move(error)};
    }
    return wrap(doc);
}

}  // namespace

// The document goes last because freeing a detached node looks up the dictionary of its document
// to learn which strings belong to the node. Null entries in compiled are failed queries, which
// xmlXPathFreeCompExpr accepts.
DocumentState::~DocumentState() {
    for (const auto& [text, query] : compiled) xmlXPathFreeCompExpr(query);
    if (xpath != nullptr) xmlXPathFreeContext(xpath);
    // The list holds attributes as well as elements and text; xmlFreeNode looks at the type and
    // handles both.
    for (xmlNodePtr node : detached) xmlFreeNode(node);
    if (doc != nullptr) xmlFreeDoc(doc);
}

// Must run before any other library call, so the constructor and both loaders call it. Threads
// arriving together wait until the first has finished. The entity loader is a process-wide setting
// and affects other users of libxml2 in the same process.
void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    });
}

// The new document has no root element: root() wraps a null pointer until createRoot or
// setRootCopy is called.
Document::Document() {
    initialiseLibrary();
    m_state = std::make_shared<DocumentState>(xmlNewDoc(asXml("1.0")));
}

Expected<Document, XmlError> Document::loadFile(const std::filesystem::path& file) {
    // Opened here rather than by the parser, so that a missing file is an error to return, never
    // a warning printed by the library. The parser reads it piece by piece as it goes.
    const auto opened = ReadOnlyFile::open(file);
    if (!opened) {
        return Unexpected<XmlError>{{XML_IO_LOAD_ERROR, file.string() + ": cannot be read"}};
    }
    initialiseLibrary();
    ParserContext parser;
    if (parser.context == nullptr) return Unexpected<XmlError>{{1, "out of memory"}};
    // The library does not close a descriptor handed to it this way, so opened keeps ownership and
    // must stay alive until the parse is done.
    xmlDocPtr doc =
        xmlCtxtReadFd(parser.context, opened->descriptor(), nullptr, nullptr, kParseOptions);
    return finish(parser.context, doc,
                  [](xmlDocPtr d) { return Document(std::make_shared<DocumentState>(d)); });
}

Expected<Document, XmlError> Document::loadText(std::string_view text) {
    initialiseLibrary();
    // The parser takes the length as an int. A text of 2147483647 bytes still passes; one byte
    // more would not fit and is refused before the cast.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return Unexpected<XmlError>{{1, "the document is too large"}};
    ParserContext parser;
    if (parser.context == nullptr) return Unexpected<XmlError>{{1, "out of memory"}};
    // Empty text is not a document, so finish turns it into an error rather than a Document
    // without a root.
    xmlDocPtr doc = xmlCtxtReadMemory(parser.context, text.data(), static_cast<int>(text.size()),
                                      nullptr, nullptr, kParseOptions);
    return finish(parser.context, doc,
                  [](xmlDocPtr d) { return Document(std::make_shared<DocumentState>(d)); });
}

// The library allocates the buffer and reports its length. Even a document without a root yields
// an XML declaration, so an empty result means that serialising failed.
std::string Document::toText() const {
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(m_state->doc, &memory, &size, "UTF-8");
    if (memory == nullptr) return {};
    std::string text(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size));
    xmlFree(memory);
    return text;
}

namespace {

// The serialiser's small pieces gathered into large writes.
class FileSink {
public:
    // The copy is cleared first, so a string the caller reuses ends up with this document only.
    FileSink(ReplacingFile& file, std::string* copy) : m_file(file), m_copy(copy) {
        m_pending.reserve(kChunk);
        if (m_copy != nullptr) m_copy->clear();
    }

    // Static because the library calls back through a plain function pointer; context is the sink
    // itself. Returning size accepts all the bytes even while they only sit in m_pending, so a
    // last flush is needed after serialising. Returning -1 makes the save fail.
    static int write(void* context, const char* bytes, int size) {
        auto* sink = static_cast<FileSink*>(context);
        sink->m_pending.append(bytes, static_cast<std::size_t>(size));
        if (sink->m_copy != nullptr) sink->m_copy->append(bytes, static_cast<std::size_t>(size));
        // Tested after the append, so a write may exceed the chunk: 65,000 pending bytes plus a
        // piece of 1,000 go out as one write of 66,000.
        if (sink->m_pending.size() >= kChunk && !sink->flush()) return -1;
        return size;
    }
    // The pending bytes are dropped even when the write fails, so a false result is final and
    // cannot be retried.
    bool flush() {
        const bool written = m_file.write(m_pending);
        m_pending.clear();
        return written;
    }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    ReplacingFile& m_file;
    std::string* m_copy;
    std::string m_pending;
};

}  // namespace

// With written, the caller also receives the serialised bytes, and then the whole text is in
// memory after all. After a failure it may hold only a part, or its old value if the file could
// not be created.
Expected<bool, XmlError> Document::saveFile(const std::filesystem::path& file,
                                            std::string* written) const {
    // Written as it is serialised: the bytes of toText(), never all held at once.
    auto replacing = ReplacingFile::create(file, 0600, false);
    if (!replacing) {
        return Unexpected<XmlError>{{1, replacing.error().message}};
    }
    FileSink sink(*replacing, written);
    // The null close callback leaves the sink alone when the buffer is closed; it lives on this
    // stack frame and is still needed for the last flush.
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(&FileSink::write, nullptr, &sink,
                                                     xmlFindCharEncodingHandler("UTF-8"));
    if (out == nullptr) return Unexpected<XmlError>{{1, "the document could not be written"}};
    // The order matters: xmlSaveFormatFileTo closes out, which pushes its remaining bytes into the
    // sink, then the sink empties itself, and only then is the file committed. A failure skips the
    // later steps. The call frees out even when it fails, so out must not be touched afterwards.
    if (xmlSaveFormatFileTo(out, m_state->doc, "UTF-8", 0) < 0 || !sink.flush() ||
        !replacing->commit()) {
        return Unexpected<XmlError>{{1, file.string() + ": " + std::strerror(errno)}};
    }
    return true;
}

Node Document::root() const { return Node(m_state, xmlDocGetRootElement(m_state->doc)); }

// A DOCTYPE declaration leaves an internal subset in the tree even when it only names an external
// DTD that is not loaded.
bool Document::hasDocumentType() const { return xmlGetIntSubset(m_state->doc) != nullptr; }

Node Document::createRoot(const char* name, const char* namespace_uri) {
    xmlNodePtr element = xmlNewDocNode(m_state->doc, nullptr, asXml(name), nullptr);
    if (element == nullptr) return Node();
    // The element has to exist first, because xmlNewNs attaches the declaration to it. The null
    // prefix makes it a default namespace, written as xmlns="…". A null or empty URI leaves the
    // element without one.
    if (namespace_uri != nullptr && *namespace_uri != '\0') {
        xmlSetNs(element, xmlNewNs(element, asXml(namespace_uri), nullptr));
    }
    // The library unlinks the old root and returns it to the caller, who then owns it. The
    // detached list takes it over, or it would leak.
    xmlNodePtr old = xmlDocSetRootElement(m_state->doc, element);
    if (old != nullptr) m_state->detached.push_back(old);
    return Node(m_state, element);
}

// The deep copy is made before the old root is replaced, so source may lie in this document, even
// inside that root, or in another one. The source itself is not changed.
Node Document::setRootCopy(const Node& source) {
    if (source.isNull() || !source.isElement()) return Node();
    xmlNodePtr copy = xmlDocCopyNode(static_cast<xmlNodePtr>(source.m_node), m_state->doc, 1);
    if (copy == nullptr) return Node();
    xmlNodePtr old = xmlDocSetRootElement(m_state->doc, copy);
    if (old != nullptr) m_state->detached.push_back(old);
    return Node(m_state, copy);
}

// --- Node --------------------------------------------------------------------------------------

namespace {

// Attributes pass through here as well. xmlAttr starts with the same fields as xmlNode up to ns,
// so type, name, children, parent and doc can be read either way; content and properties must wait
// until the type is known.
xmlNodePtr asNode(void* node) { return static_cast<xmlNodePtr>(node); }

}  // namespace

bool Node::isElement() const {
    return m_node != nullptr && asNode(m_node)->type == XML_ELEMENT_NODE;
}

bool Node::isAttribute() const {
    return m_node != nullptr && asNode(m_node)->type == XML_ATTRIBUTE_NODE;
}

// The local name, without a prefix. Text nodes have a name too: libxml2 calls them "text".
std::string Node::name() const {
    return m_node == nullptr ? std::string() : fromXml(asNode(m_node)->name);
}

std::string Node::namespaceUri() const {
    if (m_node == nullptr) return {};
    const xmlNodePtr node = asNode(m_node);
    // Only elements and attributes carry a namespace of their own, so other kinds of node give an
    // empty string.
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) return {};
    return node->ns == nullptr ? std::string() : fromXml(node->ns->href);
}

namespace {

// The text of an element, attribute or text node made of at most one text piece, read in place
// rather than gathered into a copy; null for anything else.
const xmlChar* singleText(xmlNodePtr node) {
    // Empty and null differ here: empty text is a valid answer, while null sends contentOf to the
    // slower path. Static, since the pointer is used after the return.
    static const xmlChar kEmpty[] = "";
    if (node->type == XML_TEXT_NODE) return node->content == nullptr ? kEmpty : node->content;
    if (node->type != XML_ELEMENT_NODE && node->type != XML_ATTRIBUTE_NODE) return nullptr;
    const xmlNodePtr child = node->children;
    if (child == nullptr) return kEmpty;
    // <a>x</a> is read in place; <a>x<b/></a> has two children and <a><b>x</b></a> has an element
    // child, so both give null.
    if (child->next != nullptr || child->type != XML_TEXT_NODE) return nullptr;
    return child->content == nullptr ? kEmpty : child->content;
}

// The slow path joins the text of the whole subtree: <a>x<b>y</b></a> gives "xy". That string is
// newly allocated, hence takeXml.
std::string contentOf(xmlNodePtr node) {
    if (const xmlChar* text = singleText(node)) return fromXml(text);
    return takeXml(xmlNodeGetContent(node));
}

}  // namespace

std::string Node::text() const {
    if (m_node == nullptr) return {};
    return contentOf(asNode(m_node));
}

void Node::setText(std::string_view text) {
    if (m_node == nullptr) return;
    // A string_view need not end in a zero byte, which the library calls below rely on.
    const std::string value(text);
    xmlNodePtr node = asNode(m_node);
    // Setting the value through the parent keeps the same attribute node and replaces only its
    // text, so this handle stays valid. An attribute that has been removed has no parent and is
    // left as it is.
    if (node->type == XML_ATTRIBUTE_NODE) {
        if (node->parent != nullptr)
            xmlSetNsProp(node->parent, node->ns, node->name, asXml(value.c_str()));
        return;
    }
    if (node->type != XML_ELEMENT_NODE) {
        // Cleared first because the second call appends: setting "c" on a text of "ab" would
        // otherwise give "abc".
        xmlNodeSetContentLen(node, nullptr, 0);
        xmlNodeAddContentLen(node, asXml(value.c_str()), static_cast<int>(value.size()));
        return;
    }
    // Children are unlinked with everything below them and kept, not freed, so handles deeper in
    // the old content still work.
    while (node->children != nullptr) {
        xmlNodePtr child = node->children;
        xmlUnlinkNode(child);
        m_state->detached.push_back(child);
    }
    // The text is stored raw and escaped when written out, so "<" and "&" need no care here. An
    // empty value adds no child, and text() still returns an empty string.
    if (!value.empty()) {
        xmlAddChild(node, xmlNewDocTextLen(node->doc, asXml(value.c_str()),
                                           static_cast<int>(value.size())));
    }
}

// The null namespace matches unprefixed attributes only, so "id" does not find x:id. An attribute
// that is present but empty gives an empty string, not nullopt.
std::optional<std::string> Node::attribute(const char* name) const {
    if (!isElement() || name == nullptr) return std::nullopt;
    xmlAttrPtr attribute = xmlHasNsProp(asNode(m_node), asXml(name), nullptr);
    if (attribute == nullptr) return std::nullopt;
    return contentOf(reinterpret_cast<xmlNodePtr>(attribute));
}

// Replaces the value of an existing unprefixed attribute or adds a new one at the end. The value
// goes over as a C string and ends at its first zero byte.
void Node::setAttribute(const char* name, std::string_view value) {
    if (!isElement() || name == nullptr) return;
    const std::string text(value);
    xmlSetNsProp(asNode(m_node), nullptr, asXml(name), asXml(text.c_str()));
}

void Node::removeAttribute(const char* name) {
    if (!isElement() || name == nullptr) return;
    xmlAttrPtr attribute = xmlHasNsProp(asNode(m_node), asXml(name), nullptr);
    if (attribute == nullptr) return;
    // The cast works because xmlUnlinkNode recognises attributes and repairs the element's
    // attribute list instead of its child list.
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(attribute));
    m_state->detached.push_back(reinterpret_cast<xmlNodePtr>(attribute));
}

std::vector<Node> Node::childElements() const {
    std::vector<Node> children;
    if (!isElement()) return children;
    for (xmlNodePtr child = asNode(m_node)->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) children.push_back(Node(m_state, child));
    }
    return children;
}

// The root's parent is the document node, which is no element, so climbing with parent() ends with
// a null Node after the root.
Node Node::parent() const {
    if (m_node == nullptr) return Node();
    xmlNodePtr up = asNode(m_node)->parent;
    if (up == nullptr || up->type != XML_ELEMENT_NODE) return Node();
    return Node(m_state, up);
}

Node Node::appendElement(const char* name) {
    if (!isElement() || name == nullptr) return Node();
    // Created without a namespace whatever the parent has, so namespaceUri() of the new element is
    // empty.
    xmlNodePtr element = xmlNewDocNode(asNode(m_node)->doc, nullptr, asXml(name), nullptr);
    if (element == nullptr) return Node();
    xmlAddChild(asNode(m_node), element);
    return Node(m_state, element);
}

Node Node::appendCopy(const Node& source) {
    if (!isElement() || source.isNull()) return Node();
    // An attribute cannot join a child list, so it is set on this element under its local name.
    // There is no new child to return.
    if (source.isAttribute()) {
        setAttribute(source.name().c_str(), source.text());
        return Node();
    }
    xmlNodePtr copy = xmlDocCopyNode(asNode(source.m_node), asNode(m_node)->doc, 1);
    if (copy == nullptr) return Node();
    xmlAddChild(asNode(m_node), copy);
    return Node(m_state, copy);
}

namespace {

// The next node of the subtree under `top` after `node`, in document order; null at the end.
xmlNodePtr nextInSubtree(xmlNodePtr node, xmlNodePtr top) {
    // The child of an entity reference is the entity's declaration, which is shared and lies
    // outside the subtree.
    if (node->type != XML_ENTITY_REF_NODE && node->children != nullptr) return node->children;
    // Climbs until an ancestor has a next sibling, and stops at top before looking at its
    // siblings. In <a><b><c/></b><d/></a> with top a, the step from c climbs to b and finds d;
    // from d it reaches a and ends.
    while (node != top) {
        if (node->next != nullptr) return node->next;
        node = node->parent;
    }
    return nullptr;
}

// Whether the subtree under `top` moves to another document as it is: no namespaces (which a
// copy declares again), no entity references (whose declarations stay behind) and no ID
// attributes (which their document indexes).
bool isPlainSubtree(xmlNodePtr top) {
    for (xmlNodePtr node = top; node != nullptr; node = nextInSubtree(node, top)) {
        if (node->type == XML_ENTITY_REF_NODE) return false;
        if (node->type != XML_ELEMENT_NODE) continue;
        // The namespace may be declared on an ancestor outside the subtree, and a move would leave
        // that declaration behind.
        if (node->ns != nullptr || node->nsDef != nullptr) return false;
        for (xmlAttrPtr attribute = node->properties; attribute != nullptr;
             attribute = attribute->next) {
            if (attribute->ns != nullptr || attribute->atype != 0) return false;
            for (xmlNodePtr text = attribute->children; text != nullptr; text = text->next) {
                if (text->type != XML_TEXT_NODE) return false;
            }
        }
    }
    return true;
}

// A string that `from` owns, as one that `to` owns or, without a dictionary, a block of its own.
const xmlChar* forDictionary(const xmlChar* text, xmlDictPtr from, xmlDictPtr to) {
    // xmlDictOwns compares addresses, not spelling. When a node is freed, strings outside its
    // document's dictionary are released as separate blocks, so a pointer into the old dictionary
    // must not move along.
    if (text == nullptr || from == nullptr || from == to || !xmlDictOwns(from, text)) return text;
    return to != nullptr ? xmlDictLookup(to, text, -1) : xmlStrdup(text);
}

xmlChar* contentForDictionary(xmlNodePtr node, xmlDictPtr from) {
    xmlChar* content = node->content;
    // XML_PARSE_COMPACT stores short texts in the space of the node's unused properties field.
    // Such a text travels with its node.
    if (content == nullptr || content == reinterpret_cast<xmlChar*>(&node->properties) ||
        from == nullptr || !xmlDictOwns(from, content)) {
        return content;  // kept inside the node, or a block of its own
    }
    // A separate block suits a document with or without a dictionary, so the target is not needed
    // here.
    return xmlStrdup(content);
}

// Names and texts that the old document's dictionary holds are taken over by the new one's, so
// that the new document frees them as its own.
void adoptStrings(xmlNodePtr top, xmlDictPtr from, xmlDictPtr to) {
    for (xmlNodePtr node = top; node != nullptr; node = nextInSubtree(node, top)) {
        if (node->type == XML_ELEMENT_NODE) {
            node->name = forDictionary(node->name, from, to);
            for (xmlAttrPtr attribute = node->properties; attribute != nullptr;
                 attribute = attribute->next) {
                attribute->name = forDictionary(attribute->name, from, to);
                for (xmlNodePtr text = attribute->children; text != nullptr; text = text->next) {
                    text->content = contentForDictionary(text, from);
                }
            }
        } else if (node->type == XML_PI_NODE) {
            node->name = forDictionary(node->name, from, to);
            node->content = contentForDictionary(node, from);
        } else {
            // Names of text and comment nodes are constants of the library, so only their content
            // is adopted.
            node->content = contentForDictionary(node, from);
        }
    }
}

}  // namespace

// Relinks the node itself where that is possible and otherwise falls back to appendCopy, which
// leaves the source in place. Continue with the returned handle: it shares the state of the
// document that now owns the node, while source still holds the old one.
Node Node::appendMoved(const Node& source) {
    if (!isElement() || !source.isElement()) return appendCopy(source);
    xmlNodePtr moved = asNode(source.m_node);
    // A node without a parent may already be in a detached list, and moving it would have it freed
    // twice, once by the list and once by its new tree.
    if (moved->parent == nullptr || !isPlainSubtree(moved)) return appendCopy(source);
    xmlNodePtr parent = asNode(m_node);
    // Starts at the target itself, since a node placed under itself or its own descendant would
    // form a loop.
    for (xmlNodePtr up = parent; up != nullptr; up = up->parent) {
        if (up == moved) return appendCopy(source);  // into itself
    }
    // Both dictionaries are read before the move, because xmlAddChild points the subtree at its
    // new document.
    const xmlDictPtr from = moved->doc == nullptr ? nullptr : moved->doc->dict;
    const xmlDictPtr to = parent->doc == nullptr ? nullptr : parent->doc->dict;
    adoptStrings(moved, from, to);
    xmlUnlinkNode(moved);
    xmlAddChild(parent, moved);
    return Node(m_state, moved);
}

// The handle keeps its node, which stays readable until the document state goes. The parent check
// also prevents a second entry in detached, which would mean a second free.
void Node::remove() {
    if (m_node == nullptr) return;
    xmlNodePtr node = asNode(m_node);
    if (node->parent == nullptr) return;  // already detached
    xmlUnlinkNode(node);
    m_state->detached.push_back(node);
}

// Frees the subtree now instead of with the document. Only this handle is reset, so no other
// handle to the node or anything below it may be used afterwards.
void Node::destroy() {
    if (m_node == nullptr) return;
    xmlNodePtr node = asNode(m_node);
    if (node->parent == nullptr) return;  // detached: its document frees it
    xmlUnlinkNode(node);
    xmlFreeNode(node);
    m_node = nullptr;
}

std::string Node::toText() const {
    if (m_node == nullptr) return {};
    if (isAttribute()) return text();
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) return {};
    // Indent level and formatting are both zero, so the output has just the whitespace of the
    // tree.
    xmlNodeDump(buffer, asNode(m_node)->doc, asNode(m_node), 0, 0);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return text;
}

}  // namespace platform::xml
