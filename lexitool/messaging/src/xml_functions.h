#pragma once
// The messaging library's XML files and message nodes.
//
// Documents always query with the message namespaces (dm, wm). Every query that holds outside
// text quotes it as an XPath literal, so an id or a context can never change what a query does.
#include <cstdint>
#include <vector>

#include "messaging/exchange_result.h"
#include "messaging/interfaces.h"
#include "stringex/WStringEx.h"

ExchangeResult CreateAndLoadXmlFile(XmlDocument& document, const char* path);
ExchangeResult LoadXmlFile(XmlDocument& document, const char* path);
// `written`, when given, receives the bytes written.
ExchangeResult SaveXmlFile(const XmlDocument& document, const char* path,
                           std::string* written = nullptr);
ExchangeResult SaveNodeAsXmlFile(const XmlNode& node, const char* path);
WStringEx SelectNodeText(const XmlNode& node, const char* xpath);
void SetNodeText(const XmlNode& node, const char* xpath, const char* text);

// "[@name=literal]" with the value quoted as an XPath literal.
WStringEx MakeAttributePredicate(const char* name, const char* value);
WStringEx GetNodeAttribute(const XmlNode& node, const char* name);
WStringEx GetMessageId(const XmlNode& node);
WStringEx GetMessageType(const XmlNode& node);
std::int32_t GetMessagePriority(const XmlNode& node);
std::int64_t GetModifiedTimestamp(const XmlNode& node);
WStringEx GetLatestTimestamp(const XmlDocument* document);
XmlNode FindMessage(const XmlDocument& document, const char* id);
bool GetMessageContexts(const XmlNode& node, std::vector<WStringEx>& contexts);
bool MessageHasContext(const XmlNode& node, const char* context);
bool MessageMatchesContext(const XmlNode& node, const char* context);

// Cuts `text` at any of `delimiters`, trims each piece of blanks and appends it to `pieces`;
// answers the number of pieces.
int SplitTokens(const char* text, const char* delimiters, std::vector<WStringEx>& pieces);
