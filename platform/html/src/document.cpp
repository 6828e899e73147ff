/*
 * Wraps libxml2's HTML parser and tree so that the rest of the program can look up and change
 * elements. Parsing yields a document that owns the whole tree, while an element is just a pointer
 * to one node in it, so elements must not be used after their document is gone. Lookups go through
 * one depth-first walk that calls back for each element, and the tag, id, frame and form searches
 * are built on it. Names are compared without regard to ASCII case, ids and form or frame names
 * exactly.
 */
#include "platform/html/document.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <functional>

#include "platform/base/text.h"

namespace platform::html {
namespace {

xmlNodePtr nodeOf(void* node) { return static_cast<xmlNodePtr>(node); }

std::string_view nameOf(xmlNodePtr node) {
    return node->name ? std::string_view(reinterpret_cast<const char*>(node->name))
                      : std::string_view();
}

// An attribute written without a value, such as a bare checked, gives an empty string, while
// nullopt means it is absent. Element::checked relies on that difference.
std::optional<std::string> attributeOf(xmlNodePtr node, std::string_view name) {
    for (xmlAttrPtr attribute = node->properties; attribute; attribute = attribute->next) {
        if (!attribute->name || !platform::asciiEqualIgnoringCase(
                                    reinterpret_cast<const char*>(attribute->name), name)) {
            continue;
        }
        // libxml2 allocates this string, so it is copied and then released with xmlFree.
        xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
        std::string text = value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
        return text;
    }
    return std::nullopt;
}

// Depth-first, document order; stops when `visit` returns true.
bool walk(xmlNodePtr node, const std::function<bool(xmlNodePtr)>& visit) {
    // The starting node itself is not passed to `visit`, only what lies below it. A document can
    // be the start because libxml2 gives xmlDoc and xmlNode the same leading fields, children
    // among them.
    for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (visit(child) || walk(child, visit)) return true;
    }
    return false;
}

std::vector<Element> byTag(xmlNodePtr root, std::string_view tag,
                           const std::function<Element(xmlNodePtr)>& make) {
    std::vector<Element> found;
    // The callback returns false even on a match, so the walk goes on through the whole tree and
    // the result is in document order. The tag "*" takes every element.
    walk(root, [&](xmlNodePtr node) {
        if (tag == "*" || platform::asciiEqualIgnoringCase(nameOf(node), tag))
            found.push_back(make(node));
        return false;
    });
    return found;
}

htmlDocPtr parseHtml(std::string_view bytes) {
    constexpr int kOptions =
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    // libxml2 takes the length as an int, so a larger input is refused before the cast could wrap
    // it.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
    // Naming the encoding makes libxml2 read the bytes as UTF-8 whatever charset the page
    // declares; callers must convert first, as loadStream does from code page 1252.
    return htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", kOptions);
}

}  // namespace

std::string Element::tagName() const { return m_node ? std::string(nameOf(nodeOf(m_node))) : ""; }

// A missing id and an empty one both come back as an empty string here; use attribute("id") to
// tell them apart.
std::string Element::id() const { return attribute("id").value_or(""); }

std::optional<std::string> Element::attribute(std::string_view name) const {
    if (!m_node) return std::nullopt;
    return attributeOf(nodeOf(m_node), name);
}

void Element::setAttribute(std::string_view name, std::string_view value) {
    if (!m_node) return;
    // A string_view need not end in a zero byte, which xmlSetProp expects, so both are copied into
    // strings first.
    const std::string name_text(name), value_text(value);
    xmlSetProp(nodeOf(m_node), reinterpret_cast<const xmlChar*>(name_text.c_str()),
               reinterpret_cast<const xmlChar*>(value_text.c_str()));
}

std::string Element::innerText() const {
    if (!m_node) return {};
    xmlChar* content = xmlNodeGetContent(nodeOf(m_node));
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// Serializes each child in turn, so the element's own tags are left out. The buffer is emptied for
// each child because its content has already been appended to the result.
std::string Element::innerHtml() const {
    if (!m_node) return {};
    std::string html;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return {};
    for (xmlNodePtr child = nodeOf(m_node)->children; child; child = child->next) {
        xmlBufferEmpty(buffer);
        if (htmlNodeDump(buffer, child->doc, child) >= 0) {
            html.append(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                        static_cast<std::size_t>(xmlBufferLength(buffer)));
        }
    }
    xmlBufferFree(buffer);
    return html;
}

// The old children are freed at once, so elements that point at them become invalid. This happens
// before the new markup is parsed; if that yields no tree, the element stays empty.
void Element::setInnerHtml(std::string_view html) {
    if (!m_node) return;
    xmlNodePtr node = nodeOf(m_node);
    while (xmlNodePtr child = node->children) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
    }
    // The wrapper gives the parser a body to put the markup in. Only the children of that body are
    // taken over, so "<b>x</b>" adds one b element and no html or body.
    const std::string wrapped = "<html><body>" + std::string(html) + "</body></html>";
    htmlDocPtr fragment = parseHtml(wrapped);
    if (!fragment) return;
    xmlNodePtr body = nullptr;
    walk(reinterpret_cast<xmlNodePtr>(fragment), [&](xmlNodePtr found) {
        if (!platform::asciiEqualIgnoringCase(nameOf(found), "body")) return false;
        body = found;
        return true;
    });
    for (xmlNodePtr child = body ? body->children : nullptr; child; child = child->next) {
        // The nodes are copied into the target's document because the fragment, with all its
        // nodes, is freed below.
        if (xmlNodePtr copy = xmlDocCopyNode(child, node->doc, 1)) xmlAddChild(node, copy);
    }
    xmlFreeDoc(fragment);
}

bool Element::checked() const { return m_node && attribute("checked").has_value(); }

void Element::setChecked(bool checked) {
    if (!m_node) return;
    if (checked) {
        setAttribute("checked", "checked");
    } else {
        xmlUnsetProp(nodeOf(m_node), reinterpret_cast<const xmlChar*>("checked"));
    }
}

std::vector<Element> Element::elementsByTagName(std::string_view tag) const {
    if (!m_node) return {};
    return byTag(nodeOf(m_node), tag, [](xmlNodePtr node) { return Element(node); });
}

// Input that yields no tree is replaced by an empty document, so null is returned only when that
// cannot be created either.
std::unique_ptr<Document> Document::parse(std::string_view bytes, std::string url) {
    htmlDocPtr document = parseHtml(bytes);
    if (!document) document = htmlNewDocNoDtD(nullptr, nullptr);
    if (!document) return nullptr;
    try {
        return std::unique_ptr<Document>(new Document(document, std::move(url)));
    } catch (...) {
        xmlFreeDoc(document);  // not yet the object's to free
        throw;
    }
}

Document::~Document() { xmlFreeDoc(static_cast<xmlDocPtr>(m_document)); }

std::string Document::title() const {
    const auto titles = elementsByTagName("title");
    return titles.empty() ? std::string() : titles.front().innerText();
}

// Reads the attribute directly, so an element without an id does not match even an empty `id`. The
// first match in document order wins, and an empty Element means none was found.
Element Document::elementById(std::string_view id) const {
    Element found;
    walk(static_cast<xmlNodePtr>(m_document), [&](xmlNodePtr node) {
        const auto value = attributeOf(node, "id");
        if (!value || *value != id) return false;
        found = Element(node);
        return true;
    });
    return found;
}

std::vector<Element> Document::elementsByTagName(std::string_view tag) const {
    return byTag(static_cast<xmlNodePtr>(m_document), tag,
                 [](xmlNodePtr node) { return Element(node); });
}

// A match by name beats a match by id, wherever they stand: with <frame id="a"> and <iframe
// name="a">, asking for "a" returns the iframe. The first id match is kept and returned only after
// both tags were searched for a name.
Element Document::frame(std::string_view name) const {
    Element by_id;
    for (const char* tag : {"frame", "iframe"}) {
        for (const auto& element : elementsByTagName(tag)) {
            if (element.attribute("name") == std::optional<std::string>(name)) return element;
            if (!by_id && element.id() == name) by_id = element;
        }
    }
    return by_id;
}

// Id and name rank equally here, unlike in frame: the first form in document order that matches by
// either is returned.
Element Document::form(std::string_view id) const {
    for (const auto& element : elementsByTagName("form")) {
        if (element.id() == id || element.attribute("name") == std::optional<std::string>(id)) {
            return element;
        }
    }
    return {};
}

std::vector<Element> Document::checkBoxes(const Element& form) const {
    std::vector<Element> boxes;
    for (const auto& input : form.elementsByTagName("input")) {
        const auto type = input.attribute("type");
        if (type && platform::asciiEqualIgnoringCase(*type, "checkbox")) boxes.push_back(input);
    }
    return boxes;
}

}  // namespace platform::html
