/*
 * Decides whether a message is valid and may show, from its condition attributes and its date
 * limits. A condition is cut into single XPath queries, and the beginning of each query picks what
 * it runs against: the product manifest, the system information, or a registry document built on
 * the spot from the keys the query names. A query holds when it selects a node, so a document that
 * was never set makes its queries fail. The setters replace the two stored documents under the
 * same lock that a query holds while it runs.
 */
#include "msg_filter.h"

#include <string>

#include "platform/base/byte_io.h"
#include "platform/base/wall_clock.h"

namespace VTRQMX {
namespace {

// Bounds both a value's name and its data; a longer one makes RegEnumValueA fail, which ends the
// enumeration in appendValues.
constexpr DWORD kRegistryBufferBytes = 4096;

std::string lowerAscii(std::string text) {
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return text;
}

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    const std::string wanted(prefix);
    return text.size() >= wanted.size() &&
           lowerAscii(text.substr(0, wanted.size())) == lowerAscii(wanted);
}

// Lets a step written as "regkey [ @name =" match the compact pattern in BuildRegistryDocument.
std::string withoutSpaces(const std::string& text) {
    std::string result;
    for (char ch : text) {
        if (ch != ' ') result += ch;
    }
    return result;
}

// The values of an opened key as lower-cased regval elements: REG_SZ as text, REG_DWORD as a
// signed decimal; other types skipped; the enumeration ends at the first value it cannot read.
void appendValues(HKEY key, XmlNode& regkey) {
    for (DWORD index = 0;; ++index) {
        char name[kRegistryBufferBytes + 1] = {};
        BYTE data[kRegistryBufferBytes + 1] = {};
        DWORD name_size = kRegistryBufferBytes;
        DWORD data_size = kRegistryBufferBytes;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &name_size, nullptr, &type, data, &data_size) !=
            ERROR_SUCCESS) {
            return;
        }
        std::string text;
        if (type == REG_SZ) {
            // Registry text need not end in a null, so one is put after the data; the array's
            // spare byte keeps index 4096 inside it.
            data[data_size < kRegistryBufferBytes ? data_size : kRegistryBufferBytes] = 0;
            text = reinterpret_cast<const char*>(data);
        } else if (type == REG_DWORD && data_size == 4) {
            // A stored 0xFFFFFFFF becomes "-1", so a query has to compare with the signed form.
            const std::int32_t value = platform::i32At(data, 0);
            text = std::to_string(value);
        } else {
            continue;
        }
        XmlNode regval = regkey.appendElement("regval");
        // XPath compares case-sensitively, and EvaluateRegistryQuery lowers the whole query, so
        // names and values are lowered to match it.
        regval.setAttribute("name", lowerAscii(name));
        regval.setAttribute("value", lowerAscii(text));
    }
}

}  // namespace

// Anything after the tenth character is ignored: "1700000000123" gives 1700000000. Callers take an
// absent result as "no limit".
std::optional<std::int64_t> ReadFilterDate(const WStringEx& text) {
    if (text.GetLength() < 10) return std::nullopt;
    return ParseDecimal(text.Left(10).c_str());
}

bool CMsgFilter::loadXPathDocument(std::optional<XmlDocument>& document, const char* text) {
    if (!document) document.emplace();
    // Null keeps a document loaded earlier, while text that fails to parse empties it; both return
    // false.
    if (text == nullptr) return false;
    auto loaded = XmlDocument::loadText(text);
    if (!loaded) {
        // A failed load leaves the document empty: later queries find nothing.
        document.emplace();
        return false;
    }
    document = std::move(*loaded);
    return true;
}

bool CMsgFilter::SetProductManifest(const char* text) {
    CQMXLock lock(m_lock);
    return loadXPathDocument(m_manifest, text);
}

bool CMsgFilter::SetSystemInfo(const char* text) {
    CQMXLock lock(m_lock);
    return loadXPathDocument(m_system_info, text);
}

// Changes only an attribute that is already there, so it has to follow SetSystemInfo, and a later
// SetSystemInfo replaces what was set here.
bool CMsgFilter::SetOnline(bool online) {
    CQMXLock lock(m_lock);
    if (!m_system_info) return false;
    auto nodes = m_system_info->select("/systeminfo/@online");
    for (auto& node : nodes) node.setText(online ? "true" : "false");
    return !nodes.empty();
}

bool CMsgFilter::GetOnline() {
    CQMXLock lock(m_lock);
    if (!m_system_info) return false;
    const XmlNode node = m_system_info->selectFirst("/systeminfo/@online");
    return !node.isNull() && node.text() == "true";
}

bool CMsgFilter::IsMessageValid(const XmlNode& message, std::optional<std::int64_t> now) {
    if (!EvaluateCondition(GetNodeAttribute(message, "validity").c_str())) return false;
    const auto valid_to = ReadFilterDate(GetNodeAttribute(message, "valid-to"));
    if (!valid_to) return true;
    // The last second still counts: a valid-to of 1700000000 passes at 1700000000 and fails at
    // 1700000001.
    return now.value_or(platform::wallClockSeconds()) <= *valid_to;
}

bool CMsgFilter::IsMessageVisible(const XmlNode& message) {
    if (!EvaluateCondition(GetNodeAttribute(message, "visibility").c_str())) return false;
    const auto valid_from = ReadFilterDate(GetNodeAttribute(message, "valid-from"));
    const auto valid_to = ReadFilterDate(GetNodeAttribute(message, "valid-to"));
    // The window applies only when both dates can be read; with one of them missing, the other is
    // ignored too.
    if (!valid_from || !valid_to) return true;
    const std::int64_t now = platform::wallClockSeconds();
    // The start is exclusive and the end inclusive: from 1700000000 to 1700000100 the message
    // shows at 1700000001 through 1700000100.
    return *valid_from < now && now <= *valid_to;
}

// The left part of an OR split holds no " OR ", and the left part of any split holds none of the
// operators split before it, so only the right parts nest: they are walked in a loop.
bool CMsgFilter::EvaluateCondition(const char* text) {
    std::string rest = text == nullptr ? std::string() : std::string(text);
    for (;;) {
        // In "A OR B AND C", A is tested first; if it fails, the rest becomes "B AND C". The
        // blanks belong to the operator, so "or" inside a name does not split.
        if (const auto at = rest.find(" OR "); at != std::string::npos) {
            if (evaluateWithoutOr(rest.substr(0, at))) return true;
            rest.erase(0, at + 4);
            continue;
        }
        return evaluateWithoutOr(rest);
    }
}

bool CMsgFilter::evaluateWithoutOr(const std::string& text) {
    std::string rest = text;
    for (;;) {
        // Split before " AND ", so "A AND B | C" means (A AND B) or C. The left part holds no " |
        // " any more, so this recursion goes one level deep.
        if (const auto at = rest.find(" | "); at != std::string::npos) {
            if (evaluateWithoutOr(rest.substr(0, at))) return true;
            rest.erase(0, at + 3);
            continue;
        }
        if (const auto at = rest.find(" AND "); at != std::string::npos) {
            const std::string left = rest.substr(0, at);
            // An empty operand counts as true, as does an empty condition as a whole; the first
            // query that selects nothing ends the chain.
            if (!left.empty() && EvaluateQuery(left.c_str()).isNull()) return false;
            rest.erase(0, at + 5);
            continue;
        }
        return rest.empty() || !EvaluateQuery(rest.c_str()).isNull();
    }
}

XmlNode CMsgFilter::EvaluateQuery(const char* query) {
    const std::string text = query == nullptr ? std::string() : std::string(query);
    CQMXLock lock(m_lock);
    const XmlDocument* manifest = m_manifest ? &*m_manifest : nullptr;
    // The prefix is matched without regard to case, but manifest and system queries then run as
    // written. A query with none of these prefixes goes to the manifest.
    if (!text.empty() && text[0] == '/') {
        if (startsWithIgnoringCase(text, "/ProductManifest")) return SelectNode(manifest, query);
        if (startsWithIgnoringCase(text, "/registry")) return EvaluateRegistryQuery(query);
        if (startsWithIgnoringCase(text, "/systeminfo")) {
            return SelectNode(m_system_info ? &*m_system_info : nullptr, query);
        }
    }
    return SelectNode(manifest, query);
}

XmlNode CMsgFilter::EvaluateRegistryQuery(const char* query) {
    auto document = BuildRegistryDocument(query);
    if (!document) return XmlNode();
    return SelectNode(&*document, lowerAscii(query == nullptr ? "" : query).c_str());
}

// Handles one "regkey" step per pass and adds an element for it if the registry agrees with the
// step. A step of another form ends the walk, and what was built so far is returned.
std::optional<XmlDocument> CMsgFilter::BuildRegistryDocument(const char* query) {
    XmlDocument document;
    XmlNode registry = document.createRoot("registry");
    if (registry.isNull()) return std::nullopt;
    std::string q = lowerAscii(query == nullptr ? "" : query);
    for (;;) {
        const std::size_t regkey = q.find("regkey");
        if (regkey == std::string::npos) break;
        const std::size_t bracket = q.find('[', regkey);
        if (bracket == std::string::npos) break;
        const std::size_t at = q.find('@', bracket);
        if (at == std::string::npos) break;
        bool presence = true;
        std::size_t equals = std::string::npos;
        if (const std::size_t name = q.find("name", at); name != std::string::npos) {
            equals = q.find('=', name);
        } else if (const std::size_t absent = q.find("notexist", at); absent != std::string::npos) {
            presence = false;
            equals = q.find('=', absent);
        }
        if (equals == std::string::npos) break;
        const std::string pattern = presence ? "regkey[@name=" : "regkey[@notexist=";
        // The searches above only found the words in order; this makes sure they form one step.
        // "regkey[1]/x[@name=" gets this far and is turned down here.
        if (withoutSpaces(q.substr(regkey, equals - regkey + 1)).find(pattern) ==
            std::string::npos) {
            break;
        }
        q.erase(0, regkey);
        // The text before the step is gone, so the index has to move with it.
        equals -= regkey;

        // The key path runs from after "='" to before the quote that precedes "]"; a step with
        // nothing between them names no key.
        std::string path;
        // Skips "=" and the opening quote. In "regkey[@name='hklm/soft']" the "=" is at 12, the
        // path starts at 14 and "]" is at 24, so 24 - 1 - 14 = 9 characters are taken:
        // "hklm/soft".
        const std::size_t start = equals + 2;
        if (const std::size_t close = q.find(']', equals); close != std::string::npos) {
            if (close >= 1 && start < close - 1) path = q.substr(start, close - 1 - start);
        }
        HKEY root = nullptr;
        std::size_t root_at = path.find("hklm");
        if (root_at != std::string::npos) {
            root = HKEY_LOCAL_MACHINE;
        } else if (root_at = path.find("hkcu"); root_at != std::string::npos) {
            root = HKEY_CURRENT_USER;
        } else {
            return std::nullopt;
        }
        std::string subkey = path;
        for (char& ch : subkey) {
            if (ch == '/') ch = '\\';
        }
        // Drops the root's four letters and the separator: "hklm/soft" leaves "soft". A bare
        // "hklm" leaves an empty subkey, which opens the root itself.
        subkey = root_at + 5 <= subkey.size() ? subkey.substr(root_at + 5) : std::string();

        HKEY opened = nullptr;
        // Any failure to open counts as absence, a denied access included.
        const bool exists =
            RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS;
        const platform::registry::UniqueKey key(exists ? opened : nullptr);
        // A "name" step needs the key to exist and a "notexist" step needs it missing; otherwise
        // no element is added and the step selects nothing.
        if (presence == exists) {
            XmlNode element = registry.appendElement("regkey");
            element.setAttribute(presence ? "name" : "notexist", path);
            // Values are read only if the rest of the query mentions "regval"; a missing key has
            // no handle to read from.
            if (exists && q.find("regval") != std::string::npos) appendValues(key.get(), element);
        }
        // Removes "regkey" and the character after it, so that the next search finds the following
        // step; otherwise the same step would be found forever.
        q.erase(0, q.size() < 7 ? q.size() : 7);
    }
    return document;
}

XmlNode CMsgFilter::SelectNode(const XmlDocument* document, const char* query) {
    if (document == nullptr || query == nullptr) return XmlNode();
    return document->selectFirst(query);
}

}  // namespace VTRQMX
