#pragma once
// Conditions that decide whether a message is valid and whether it may show now.
//
// A condition is a chain of XPath queries joined by " OR ", " | " and " AND " (AND binds
// tighter; no parentheses; operators only in upper case). A query looks into the product
// manifest, the system information or the registry, which is turned into a small document per
// query. Dates are 64-bit seconds since 1970, so dates after 2038 work.
#include <cstdint>
#include <optional>

#include "system_functions.h"
#include "xml_functions.h"

namespace VTRQMX {

class CMsgFilter {
public:
    CMsgFilter() = default;
    virtual ~CMsgFilter() = default;
    CMsgFilter(const CMsgFilter&) = delete;
    CMsgFilter& operator=(const CMsgFilter&) = delete;

    // `now`: seconds since 1970 (UTC); absent: the wall clock.
    virtual bool IsMessageValid(const XmlNode& message,
                                std::optional<std::int64_t> now = std::nullopt);
    virtual bool IsMessageVisible(const XmlNode& message);

    bool SetProductManifest(const char* text);
    bool SetSystemInfo(const char* text);
    bool SetOnline(bool online);
    bool GetOnline();

    // The parts of the condition language; used by the operations above.
    bool EvaluateCondition(const char* text);
    XmlNode EvaluateQuery(const char* query);
    XmlNode EvaluateRegistryQuery(const char* query);
    // The registry document for a lower-cased registry query; none when a key step names
    // neither "hklm" nor "hkcu".
    std::optional<XmlDocument> BuildRegistryDocument(const char* query);
    static XmlNode SelectNode(const XmlDocument* document, const char* query);

private:
    bool evaluateWithoutOr(const std::string& text);
    static bool loadXPathDocument(std::optional<XmlDocument>& document, const char* text);

    CQMXCriticalSection m_lock;  // guards the two documents
    std::optional<XmlDocument> m_manifest;
    std::optional<XmlDocument> m_system_info;
};

// The first ten characters of a date attribute as seconds since 1970; none when it is shorter.
std::optional<std::int64_t> ReadFilterDate(const WStringEx& text);

}  // namespace VTRQMX
