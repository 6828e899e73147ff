// XPath 1.0 selections with the message namespaces bound to dm and wm.
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "platform/xml/xml.h"
#include "state.h"

namespace platform::xml {
namespace {

// Runs XPath queries from a document or a node and returns the nodes found as handles. Every
// select goes through evaluate, which takes the context from contextOf and the query from
// compiledOf. Both are kept in the DocumentState that all handles share, so even a const select
// changes it, and threads must not query one document at the same time. Errors are dropped: a bad
// query gives an empty result.
void ignoreError(void*, xmlErrorPtr) {}

xmlXPathContextPtr contextOf(DocumentState& state) {
    if (state.xpath != nullptr) return state.xpath;
    xmlXPathContextPtr context = xmlXPathNewContext(state.doc);
    if (context == nullptr) return nullptr;
    context->error = ignoreError;
    // In XPath 1.0 an unprefixed name matches only elements without a namespace, so queries need
    // these prefixes to reach the message elements.
    xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>("dm"),
                       reinterpret_cast<const xmlChar*>(kDynamicMessagesNamespace));
    xmlXPathRegisterNs(context, reinterpret_cast<const xmlChar*>("wm"),
                       reinterpret_cast<const xmlChar*>(kWorkflowMessagesNamespace));
    state.xpath = context;
    return context;
}

constexpr std::size_t kMaxCompiledQueries = 64;

xmlXPathCompExprPtr compiledOf(DocumentState& state, xmlXPathContextPtr context,
                               const std::string& xpath) {
    if (const auto found = state.compiled.find(xpath); found != state.compiled.end()) {
        return found->second;
    }
    // With 64 queries stored, a 65th new text empties the cache and is then stored alone. Pointers
    // returned earlier die with it, so evaluate uses its query before asking for another.
    if (state.compiled.size() >= kMaxCompiledQueries) {
        for (const auto& [text, query] : state.compiled) xmlXPathFreeCompExpr(query);
        state.compiled.clear();
    }
    xmlXPathCompExprPtr query =
        xmlXPathCtxtCompile(context, reinterpret_cast<const xmlChar*>(xpath.c_str()));
    state.compiled.emplace(xpath, query);
    return query;
}

std::vector<void*> evaluate(DocumentState& state, xmlNodePtr context_node,
                            const std::string& xpath) {
    std::vector<void*> nodes;
    if (state.doc == nullptr || xpath.empty()) return nodes;
    xmlXPathContextPtr context = contextOf(state);
    if (context == nullptr) return nodes;
    xmlXPathCompExprPtr query = compiledOf(state, context, xpath);
    if (query == nullptr) return nodes;
    // A query leaves its own position behind: every query starts from a fresh one.
    context->node = context_node;
    // The values a new context starts with, meaning that no size or position is set.
    context->contextSize = -1;
    context->proximityPosition = -1;
    xmlXPathObjectPtr result = xmlXPathCompiledEval(query, context);
    // A query such as count(*) gives a number, not a node set, and so returns nothing.
    if (result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr node = result->nodesetval->nodeTab[i];
            // Namespace nodes are copies owned by the result: they cannot be handed out.
            if (node == nullptr || node->type == XML_NAMESPACE_DECL) continue;
            if (node->type == XML_DOCUMENT_NODE) continue;
            nodes.push_back(node);
        }
    }
    // Frees the result and its table; the nodes themselves belong to the tree and stay valid.
    if (result != nullptr) xmlXPathFreeObject(result);
    return nodes;
}

}  // namespace

std::vector<Node> Node::select(const std::string& xpath) const {
    std::vector<Node> nodes;
    if (m_node == nullptr) return nodes;
    for (void* node : evaluate(*m_state, static_cast<xmlNodePtr>(m_node), xpath)) {
        nodes.push_back(Node(m_state, node));
    }
    return nodes;
}

// Runs the whole query and then takes the first node, so it costs as much as select.
Node Node::selectFirst(const std::string& xpath) const {
    auto nodes = select(xpath);
    return nodes.empty() ? Node() : nodes.front();
}

std::vector<Node> Document::select(const std::string& xpath) const {
    std::vector<Node> nodes;
    for (void* node : evaluate(*m_state, reinterpret_cast<xmlNodePtr>(m_state->doc), xpath)) {
        nodes.push_back(Node(m_state, node));
    }
    return nodes;
}

Node Document::selectFirst(const std::string& xpath) const {
    auto nodes = select(xpath);
    return nodes.empty() ? Node() : nodes.front();
}

// XPath 1.0 literals have no escapes, so the text is put in whichever quote it does not contain.
std::string xpathLiteral(std::string_view text) {
    const auto quoted = [text](char quote) {
        std::string literal(1, quote);
        literal.append(text);
        literal += quote;
        return literal;
    };
    if (text.find('\'') == std::string_view::npos) return quoted('\'');
    if (text.find('"') == std::string_view::npos) return quoted('"');
    // Both quotes: concat('…', "'", '…') around every single quote.
    std::string result = "concat(";
    // For a'b"c the pieces give concat('a', "'", 'b"c'). Empty pieces are skipped. The text holds
    // both kinds of quote here, so there are at least two arguments, as concat requires.
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const std::size_t quote = text.find('\'', start);
        const std::string_view piece = text.substr(
            start, quote == std::string_view::npos ? std::string_view::npos : quote - start);
        if (!piece.empty()) {
            result += first ? "'" : ", '";
            result += piece;
            result += '\'';
            first = false;
        }
        if (quote == std::string_view::npos) break;
        result += first ? "\"'\"" : ", \"'\"";
        first = false;
        start = quote + 1;
    }
    result += ')';
    return result;
}

}  // namespace platform::xml
