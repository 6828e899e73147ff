// Walks over the elements of a tree, for the selections that run over every message of a
// document: the same nodes as the XPath they stand for, without building and sorting XPath's
// node sets of every node in the document.
#include <libxml/tree.h>

#include "platform/xml/xml.h"
#include "state.h"

namespace platform::xml {
namespace {

const xmlChar* asXml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

bool isNamed(const xmlNode* node, const ElementName& name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE ||
        !xmlStrEqual(node->name, asXml(name.local))) {
        return false;
    }
    if (name.namespace_uri == nullptr) return node->ns == nullptr;
    return node->ns != nullptr && xmlStrEqual(node->ns->href, asXml(name.namespace_uri));
}

xmlNodePtr firstElement(xmlNodePtr node) {
    while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
}

// The element after `element` in document order within the subtree under `top`; null at its
// end. Only elements are entered: nothing else holds elements that XPath's descendant axis
// reaches (it does not enter entity references either).
xmlNodePtr nextElement(xmlNodePtr element, xmlNodePtr top) {
    if (xmlNodePtr child = firstElement(element->children)) return child;
    for (xmlNodePtr node = element; node != top && node != nullptr; node = node->parent) {
        if (xmlNodePtr sibling = firstElement(node->next)) return sibling;
    }
    return nullptr;
}

std::vector<xmlNodePtr> walk(xmlNodePtr top, const ElementName& name,
                             const std::optional<ElementName>& parent) {
    std::vector<xmlNodePtr> found;
    if (top == nullptr || (top->type != XML_ELEMENT_NODE && top->type != XML_DOCUMENT_NODE)) {
        return found;
    }
    for (xmlNodePtr element = firstElement(top->children); element != nullptr;
         element = nextElement(element, top)) {
        if (isNamed(element, name) && (!parent || isNamed(element->parent, *parent))) {
            found.push_back(element);
        }
    }
    return found;
}

}  // namespace

bool Node::hasAttribute(const char* name) const {
    if (!isElement() || name == nullptr) return false;
    for (xmlAttrPtr attribute = static_cast<xmlNodePtr>(m_node)->properties; attribute != nullptr;
         attribute = attribute->next) {
        if (attribute->ns == nullptr && xmlStrEqual(attribute->name, asXml(name))) return true;
    }
    return false;
}

std::vector<Node> Node::elementsBelow(ElementName name, std::optional<ElementName> parent) const {
    std::vector<Node> nodes;
    if (m_node == nullptr) return nodes;
    for (xmlNodePtr element : walk(static_cast<xmlNodePtr>(m_node), name, parent)) {
        nodes.push_back(Node(m_state, element));
    }
    return nodes;
}

Document Node::document() const { return m_state ? Document(m_state) : Document(); }

std::vector<Node> Document::elements(ElementName name, std::optional<ElementName> parent) const {
    std::vector<Node> nodes;
    for (xmlNodePtr element : walk(reinterpret_cast<xmlNodePtr>(m_state->doc), name, parent)) {
        nodes.push_back(Node(m_state, element));
    }
    return nodes;
}

}  // namespace platform::xml
