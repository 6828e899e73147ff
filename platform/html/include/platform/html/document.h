#pragma once
// A parsed HTML page: the part of the document object model that dialogs and their drivers use.
// Pages are parsed by libxml2's forgiving HTML parser, so any bytes give a document (perhaps an
// empty one). An Element is a view of one node; it stays valid while its document lives and no
// set-inner-HTML call removed the node.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/html/export.h"

namespace platform::html {

class PLATFORM_HTML_EXPORT Element {
public:
    Element() = default;
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const Element& other) const { return m_node == other.m_node; }

    // Lower case, as the parser gives it.
    std::string tagName() const;
    std::string id() const;
    std::optional<std::string> attribute(std::string_view name) const;
    void setAttribute(std::string_view name, std::string_view value);
    // The text of the element and everything in it, tags left out.
    std::string innerText() const;
    // The element's children as HTML markup.
    std::string innerHtml() const;
    // Replaces the element's children by the parsed fragment (markup in `html` stays markup).
    void setInnerHtml(std::string_view html);
    // Check boxes and radio buttons.
    bool checked() const;
    void setChecked(bool checked);
    std::vector<Element> elementsByTagName(std::string_view tag) const;

private:
    friend class Document;
    explicit Element(void* node) : m_node(node) {}
    void* m_node = nullptr;
};

class PLATFORM_HTML_EXPORT Document {
public:
    // Parses `bytes` as HTML (UTF-8 unless the page declares another encoding); `url` is the
    // address the page came from.
    static std::unique_ptr<Document> parse(std::string_view bytes, std::string url);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::string& url() const { return m_url; }
    // The text of the first <title>, spaces kept as written.
    std::string title() const;
    Element elementById(std::string_view id) const;
    std::vector<Element> elementsByTagName(std::string_view tag) const;
    // A <frame> or <iframe> by its name, else by its id.
    Element frame(std::string_view name) const;
    // A <form> by id (or name).
    Element form(std::string_view id) const;
    // The <input type="checkbox"> elements inside `form`, in document order.
    std::vector<Element> checkBoxes(const Element& form) const;

private:
    Document(void* document, std::string url) : m_document(document), m_url(std::move(url)) {}
    void* m_document;
    std::string m_url;
};

}  // namespace platform::html
