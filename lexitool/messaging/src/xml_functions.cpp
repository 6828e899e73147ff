/*
 * Wraps XML loading, saving and querying in calls that answer unusable input with an error result,
 * empty text or a null node. The readers of message attributes all go through GetNodeAttribute,
 * and the numeric ones pass its text on to ParseDecimal. The context checks start from a message's
 * id and query its whole document again. Nothing is kept between calls.
 */
#include "xml_functions.h"

#include <cstring>
#include <limits>
#include <string>

#include "system_functions.h"

namespace {

// Only absolute paths are accepted, so the file meant does not depend on the working directory; ""
// fails as well.
bool usablePath(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

ExchangeResult CreateAndLoadXmlFile(XmlDocument& document, const char* path) {
    return LoadXmlFile(document, path);
}

ExchangeResult LoadXmlFile(XmlDocument& document, const char* path) {
    if (!usablePath(path)) return ExchangeResult(ExchangeResult::kInvalidXml);
    // Loading into a separate object first leaves the caller's `document` unchanged when the file
    // cannot be read or parsed.
    auto loaded = XmlDocument::loadFile(path);
    if (!loaded) return ExchangeResult(ExchangeResult::kInvalidXml);
    document = std::move(*loaded);
    return ExchangeResult();
}

ExchangeResult SaveXmlFile(const XmlDocument& document, const char* path, std::string* written) {
    if (!usablePath(path) || !document.saveFile(path, written)) {
        return ExchangeResult(ExchangeResult::kInvalidXml);
    }
    return ExchangeResult();
}

// The node is copied into a document of its own, which leaves its source tree alone. A null node
// or a failed copy gives kExtractionFailed, a failed write kInvalidXml.
ExchangeResult SaveNodeAsXmlFile(const XmlNode& node, const char* path) {
    XmlDocument document;
    if (node.isNull() || document.setRootCopy(node).isNull()) {
        return ExchangeResult(ExchangeResult::kExtractionFailed);
    }
    return SaveXmlFile(document, path);
}

// Empty text can mean a null argument, no match, or a match that has no text.
WStringEx SelectNodeText(const XmlNode& node, const char* xpath) {
    if (node.isNull() || xpath == nullptr) return WStringEx();
    const XmlNode found = node.selectFirst(xpath);
    return found.isNull() ? WStringEx() : WStringEx(found.text().c_str());
}

// Changes only the first match and creates nothing when there is none; a null `text` empties the
// node.
void SetNodeText(const XmlNode& node, const char* xpath, const char* text) {
    if (node.isNull() || xpath == nullptr) return;
    XmlNode found = node.selectFirst(xpath);
    if (!found.isNull()) found.setText(text == nullptr ? "" : text);
}

// The name goes in unquoted and so has to be a fixed attribute name; only the value may come from
// outside. "id" and "a7" give [@id="a7"], in whichever quotes xpathLiteral picks.
WStringEx MakeAttributePredicate(const char* name, const char* value) {
    WStringEx result("[@");
    result.Append(name);
    result.Append('=');
    result.Append(platform::xml::xpathLiteral(value == nullptr ? "" : value).c_str());
    result.Append(']');
    return result;
}

WStringEx GetNodeAttribute(const XmlNode& node, const char* name) {
    if (node.isNull() || name == nullptr) return WStringEx();
    // A plain name is read directly: the same text as the query "@name", without compiling one.
    if (node.isElement() && std::strchr(name, ':') == nullptr && *name != '\0') {
        return node.attribute(name).value_or("").c_str();
    }
    // Prefixed names such as "wm:name" need the query, which resolves the namespace. Nodes that
    // are not elements end up here too.
    return SelectNodeText(node, (std::string("@") + name).c_str());
}

WStringEx GetMessageId(const XmlNode& node) { return GetNodeAttribute(node, "id"); }

WStringEx GetMessageType(const XmlNode& node) { return GetNodeAttribute(node, "type"); }

std::int32_t GetMessagePriority(const XmlNode& node) {
    const std::int64_t value = ParseDecimal(GetNodeAttribute(node, "priority").c_str());
    // Limits the value before the cast, which would keep only the low 32 bits: 4294967297 would
    // turn into 1, but becomes 2147483647 here.
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int64_t GetModifiedTimestamp(const XmlNode& node) {
    return ParseDecimal(GetNodeAttribute(node, "modified-timestamp").c_str());
}

WStringEx GetLatestTimestamp(const XmlDocument* document) {
    WStringEx result("0");
    if (document == nullptr) return result;
    bool found = false;
    std::int64_t latest = 0;
    for (const auto& stamp : document->select("/messages/message/@modified-timestamp")) {
        const std::int64_t value = ParseDecimal(stamp.text().c_str());
        // `found` lets the first value in even when it is below 0: values of -5 and -3 give "-3",
        // while a document without timestamps gives "0".
        if (!found || value > latest) latest = value;
        found = true;
    }
    if (found) result.Format("%lld", static_cast<long long>(latest));
    return result;
}

XmlNode FindMessage(const XmlDocument& document, const char* id) {
    WStringEx xpath("//messages/message");
    // Without an id the predicate is left out, and the first message of the document is the
    // answer.
    if (id != nullptr && *id != '\0') xpath.Append(MakeAttributePredicate("id", id));
    return document.selectFirst(xpath.c_str());
}

// The leading "//" starts at the document root, so the contexts of all messages sharing this id
// are collected. They are appended to `contexts`. False means the message has no id; true with
// nothing added means it has no contexts.
bool GetMessageContexts(const XmlNode& node, std::vector<WStringEx>& contexts) {
    const WStringEx id = GetMessageId(node);
    if (id.IsEmpty()) return false;
    WStringEx xpath("//messages/message");
    xpath.Append(MakeAttributePredicate("id", id.c_str()));
    xpath.Append("//contexts/context");
    for (const auto& context : node.select(xpath.c_str())) {
        contexts.emplace_back(context.attribute("id").value_or("").c_str());
    }
    return true;
}

bool MessageHasContext(const XmlNode& node, const char* context) {
    // An empty context asks for nothing and matches before the node is looked at, even a null one.
    if (context == nullptr || *context == '\0') return true;
    if (node.isNull()) return false;
    std::vector<WStringEx> contexts;
    GetMessageContexts(node, contexts);
    for (const auto& each : contexts) {
        if (each == context) return true;
    }
    return false;
}

// Differs from MessageHasContext at the edges: a message without an id does not match even an
// empty context, and one without contexts matches whatever is asked.
bool MessageMatchesContext(const XmlNode& node, const char* context) {
    std::vector<WStringEx> contexts;
    if (!GetMessageContexts(node, contexts)) return false;
    if (contexts.empty()) return true;
    return MessageHasContext(node, context);
}

// Empty pieces count too: "a, b,,c" cut at "," appends "a", "b", "" and "c" and answers 4. Null or
// empty delimiters cut nowhere, so the whole text is one piece.
int SplitTokens(const char* text, const char* delimiters, std::vector<WStringEx>& pieces) {
    if (text == nullptr || *text == '\0') return 0;
    const std::string all(text);
    const char* cut = delimiters == nullptr ? "" : delimiters;
    int count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = all.find_first_of(cut, start);
        WStringEx piece(
            all.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
        piece.Trim();
        pieces.push_back(piece);
        ++count;
        if (end == std::string::npos) break;
        // After a delimiter at the very end, `start` equals the length, which substr still
        // accepts: "a," gives "a" and "".
        start = end + 1;
    }
    return count;
}
