#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/resources.h"
#include "templates.h"

namespace platform {
namespace {

constexpr std::uint32_t kMaxStringId = kMaxResourceId;
// Template sections deeper than this are refused: no template needs it, and it bounds the work
// of reading a hostile file.
constexpr std::size_t kMaxSectionDepth = 24;

// Reads the events of the JSON reader. The "strings" object is kept as it streams by; the
// template sections are gathered into documents and read when they end (unless only the texts
// are wanted: then they are only checked for syntax and noted); every other value is checked for
// syntax and skipped, so unknown keys cost nothing.
class BundleReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    BundleReader(std::string_view name, bool texts_only) : m_name(name), m_texts_only(texts_only) {}

    BundleData data;
    bool has_templates = false;
    std::string fault;   // content fault: names the entry
    std::string syntax;  // syntax fault from the reader, with its line and column

    bool null() override { return scalar("null", nullptr); }
    bool boolean(bool value) override { return scalar("a truth value", value); }
    bool number_integer(number_integer_t value) override { return scalar("a number", value); }
    bool number_unsigned(number_unsigned_t value) override { return scalar("a number", value); }
    bool number_float(number_float_t value, const string_t&) override {
        return scalar("a number", value);
    }
    bool binary(binary_t&) override { return scalar("binary data", nullptr); }

    bool string(string_t& value) override {
        if (m_depth == 0) return refuse("the bundle is not a JSON object");
        if (m_section_depth > 0) return gather(nlohmann::json(std::move(value)));
        if (m_depth == 1 && !m_section.empty())
            return refuse("\"" + m_section + "\" is text, not an object");
        if (m_depth == 2 && m_in_strings) {
            std::uint32_t id = 0;
            if (!parseId(m_key, id))
                return refuse("strings entry \"" + m_key + "\": the id is not a number from 0 to " +
                              std::to_string(kMaxStringId));
            data.strings[id] = std::move(value);
        }
        return true;
    }

    bool start_object(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }

    bool key(string_t& value) override {
        if (m_depth == 1) {
            const bool section = isTemplateSection(value);
            has_templates = has_templates || section;
            m_section = section && !m_texts_only ? value : std::string();
            m_in_strings = value == "strings";
            if (m_in_strings && m_seen_strings) return refuse("\"strings\" appears twice");
            m_seen_strings = m_seen_strings || m_in_strings;
        }
        m_key = std::move(value);
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        // "[json.exception.parse_error.101] parse error at line 2, column 7: ..." without the tag.
        std::string_view what = error.what();
        if (const auto tag_end = what.find("] "); tag_end != std::string_view::npos)
            what.remove_prefix(tag_end + 2);
        syntax = what;
        return false;
    }

private:
    bool scalar(const char* what, nlohmann::json value) {
        if (m_depth == 0) return refuse("the bundle is not a JSON object");
        if (m_section_depth > 0) return gather(std::move(value));
        if (m_depth == 1 && !m_section.empty())
            return refuse("\"" + m_section + "\" is " + what + ", not an object");
        if (m_depth == 1 && m_in_strings) return refuse(std::string("\"strings\" is ") + what);
        if (m_depth == 2 && m_in_strings)
            return refuse("strings entry \"" + m_key + "\" is " + what + ", not text");
        return true;
    }
    // Adds a value to the section document being gathered, under the current key or at the end
    // of the current list.
    bool gather(nlohmann::json value) {
        nlohmann::json* parent = m_open.back();
        if (parent->is_array()) {
            parent->push_back(std::move(value));
        } else {
            (*parent)[m_key] = std::move(value);
        }
        return true;
    }
    bool openSection(bool array) {
        nlohmann::json fresh = array ? nlohmann::json::array() : nlohmann::json::object();
        if (m_section_depth == 0) {
            m_document = std::move(fresh);
            m_open.assign(1, &m_document);
        } else {
            if (m_section_depth >= kMaxSectionDepth)
                return refuse("\"" + m_section + "\" nests too deeply");
            nlohmann::json* parent = m_open.back();
            nlohmann::json* child = nullptr;
            if (parent->is_array()) {
                parent->push_back(std::move(fresh));
                child = &parent->back();
            } else {
                child = &((*parent)[m_key] = std::move(fresh));
            }
            m_open.push_back(child);
        }
        ++m_section_depth;
        ++m_depth;
        return true;
    }
    bool open(bool array) {
        if (m_depth == 0 && array) return refuse("the bundle is not a JSON object");
        if (m_section_depth > 0 || (m_depth == 1 && !m_section.empty())) return openSection(array);
        if (m_depth == 1 && m_in_strings && array) return refuse("\"strings\" is an array");
        if (m_depth == 2 && m_in_strings)
            return refuse("strings entry \"" + m_key + "\" is " +
                          (array ? "an array" : "an object") + ", not text");
        ++m_depth;
        return true;
    }
    bool close() {
        --m_depth;
        if (m_section_depth > 0) {
            --m_section_depth;
            m_open.pop_back();
            if (m_section_depth == 0) {
                std::string why = readSection(m_section, m_document, data);
                m_document = nullptr;
                if (!why.empty()) return refuse(std::move(why));
            }
            return true;
        }
        if (m_depth == 1) m_in_strings = false;
        return true;
    }
    bool refuse(std::string why) {
        fault = std::move(why);
        return false;
    }

    std::string_view m_name;
    bool m_texts_only;
    std::string m_key;
    int m_depth = 0;
    bool m_in_strings = false;
    std::string m_section;  // the template section the current top-level key names
    std::size_t m_section_depth = 0;
    nlohmann::json m_document;
    std::vector<nlohmann::json*> m_open;  // the open objects and lists of the document
    bool m_seen_strings = false;
};

// Walks the top-level object by its brackets and quotes alone and copies it to `out` with the
// value of each template section replaced by "{}" and the line ends and spaces it held, so that
// the JSON reader skips the templates cheaply and every place after them keeps its line and
// column. False (out unusable) when the text is not shaped like an object of keys and values.
bool blankTemplateSections(std::string_view text, std::string& out) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    const auto spaces = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    const auto skipString = [&] {  // at the opening quote
        for (++i; i < n;) {
            const char c = text[i++];
            if (c == '"') return true;
            if (c == '\\') ++i;
        }
        return false;
    };
    // The bytes the bracket walk stops at; it steps over every other byte in a tight loop.
    static constexpr auto kStops = [] {
        std::array<bool, 256> stops{};
        for (const unsigned char c : std::string_view("\"{}[]")) stops[c] = true;
        return stops;
    }();
    const auto skipValue = [&] {
        if (i >= n) return false;
        if (text[i] == '"') return skipString();
        if (text[i] != '{' && text[i] != '[') {
            const std::size_t start = i;
            while (i < n && std::string_view(",}] \t\n\r").find(text[i]) == std::string_view::npos)
                ++i;
            return i > start;
        }
        std::string closers;  // the brackets still open, as the ones that close them
        while (i < n) {
            while (i < n && !kStops[static_cast<unsigned char>(text[i])]) ++i;
            if (i >= n) break;
            const char c = text[i];
            if (c == '"') {
                if (!skipString()) return false;
                continue;
            }
            ++i;
            if (c == '{' || c == '[') {
                closers.push_back(c == '{' ? '}' : ']');
            } else if (c == '}' || c == ']') {
                if (closers.empty() || closers.back() != c) return false;
                closers.pop_back();
                if (closers.empty()) return true;
            }
        }
        return false;
    };

    out.clear();
    out.reserve(n);
    std::size_t copied = 0;
    spaces();
    if (i >= n || text[i] != '{') return false;
    ++i;
    spaces();
    if (i < n && text[i] == '}') return false;  // nothing to blank
    for (;;) {
        spaces();
        const std::size_t key = i;
        if (i >= n || text[i] != '"' || !skipString()) return false;
        const std::string name(text.substr(key + 1, i - key - 2));
        spaces();
        if (i >= n || text[i] != ':') return false;
        ++i;
        spaces();
        const std::size_t value = i;
        if (!skipValue()) return false;
        if (text[value] == '{' && isTemplateSection(name)) {
            const std::string_view held = text.substr(value, i - value);
            const auto lines = static_cast<std::size_t>(std::count(held.begin(), held.end(), '\n'));
            out.append(text.substr(copied, value - copied)).append("{}");
            if (lines == 0) {
                out.append(held.size() - 2, ' ');
            } else {
                out.append(lines, '\n').append(held.size() - held.rfind('\n') - 1, ' ');
            }
            copied = i;
        }
        spaces();
        if (i < n && text[i] == ',') {
            ++i;
            continue;
        }
        if (i < n && text[i] == '}') break;
        return false;
    }
    out.append(text.substr(copied));
    return true;
}

Expected<BundleData, BundleError> readText(std::string_view text, std::string_view name,
                                           bool texts_only, bool* has_templates) {
    BundleReader reader(name, texts_only);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                       nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& error) {  // the reader's own faults (out of memory)
        return Unexpected<BundleError>{BundleError{std::string(name) + ": " + error.what()}};
    }
    if (has_templates != nullptr) *has_templates = reader.has_templates;
    if (ok) return std::move(reader.data);
    if (!reader.fault.empty())
        return Unexpected<BundleError>{BundleError{std::string(name) + ": " + reader.fault}};
    return Unexpected<BundleError>{BundleError{std::string(name) + ": " + reader.syntax}};
}

}  // namespace

Expected<BundleData, BundleError> readBundle(std::string_view text, std::string_view name,
                                             bool texts_only, bool* has_templates) {
    // For the texts alone the templates are only looked at for their brackets (their syntax is
    // checked when they are read). A text of another shape, or one whose rest is refused, is
    // read whole, so that its fault is told at its place.
    if (std::string skeleton; texts_only && blankTemplateSections(text, skeleton)) {
        auto read = readText(skeleton, name, true, has_templates);
        if (read) return read;
    }
    return readText(text, name, texts_only, has_templates);
}

Expected<BundleData, BundleError> parseBundle(std::string_view text, std::string_view name) {
    return readBundle(text, name, false, nullptr);
}

}  // namespace platform
