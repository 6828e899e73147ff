/*
 * Gathers name/value settings from an XML file and from an invocation text into one sorted map and
 * writes them out as XML again. Load and AddParameters both add to the map without clearing it,
 * and a later value replaces an earlier one of the same name, so the source read last wins. ToXml
 * gives the element form that Load reads.
 */
#include "resource_center_data.h"

#include <optional>

#include "platform/xml/xml.h"
#include "trackers.h"

namespace VTRQMX {

namespace {

// Hands out the parts of a text before each separator; the last part once when it is not empty.
class Tokenizer {
public:
    Tokenizer(std::string_view text, char separator) : m_rest(text), m_separator(separator) {}

    // "a||b" gives "a", an empty part and "b"; "a|" gives only "a". The done flag is needed
    // because the last part is not cut from the rest.
    std::optional<std::string_view> next() {
        if (m_done) return std::nullopt;
        const auto at = m_rest.find(m_separator);
        if (at == std::string_view::npos) {
            m_done = true;
            if (m_rest.empty()) return std::nullopt;
            return m_rest;
        }
        const auto part = m_rest.substr(0, at);
        m_rest.remove_prefix(at + 1);
        return part;
    }

private:
    std::string_view m_rest;
    char m_separator;
    bool m_done = false;
};

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool CResourceCenterData::Load(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return false;
    auto document = platform::xml::Document::loadFile(file);
    if (!document) return false;
    for (const auto& node : document->select("/rc_datas/rc_data")) {
        const auto name = node.attribute("name");
        if (!name || name->empty()) continue;
        // A node without a value attribute stores an empty text, which GetValue cannot tell from a
        // missing name.
        m_values[*name] = node.attribute("value").value_or(std::string());
    }
    return true;
}

void CResourceCenterData::AddParameters(std::string_view text) {
    if (text.empty()) return;
    Tokenizer items(text, '|');
    // One "=" anywhere puts the whole text in the named form: "Update|x=1" stores "Update" with an
    // empty value and x as "1".
    if (text.find('=') != std::string_view::npos) {
        while (const auto item = items.next()) {
            if (item->empty()) continue;
            const auto equals = item->find('=');
            const auto name = item->substr(0, equals);
            if (name.empty()) continue;
            std::string_view value =
                equals == std::string_view::npos ? std::string_view() : item->substr(equals + 1);
            // The length test keeps a lone quote from counting as both ends.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            m_values[std::string(name)] = std::string(value);
        }
        return;
    }
    static constexpr const char* kNames[] = {"subtypelevel1", "subtypelevel2", "msgid"};
    for (const char* name : kNames) {
        const auto item = items.next();
        if (!item) break;
        const auto value = trimmedBlanks(*item);
        // An empty part keeps its place but stores nothing: "A||42" sets subtypelevel1 and msgid
        // and leaves subtypelevel2 as it was.
        if (!value.empty()) m_values[name] = std::string(value);
    }
}

std::string CResourceCenterData::GetValue(const std::string& name) const {
    const auto found = m_values.find(name);
    return found == m_values.end() ? std::string() : found->second;
}

std::string CResourceCenterData::ToXml() const {
    std::string items;
    for (const auto& [name, value] : m_values) {
        items += "<rc_data name=\"" + EscapeXmlAttribute(name) + "\" value=\"" +
                 EscapeXmlAttribute(value) + "\" />";
    }
    return "<rc_datas>" + items + "</rc_datas>";
}

}  // namespace VTRQMX
