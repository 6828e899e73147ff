#include <charconv>
#include <cstddef>
#include <nlohmann/json.hpp>

#include "platform/resources/resources.h"

namespace platform {
namespace {

constexpr std::uint32_t kMaxStringId = 65535;

bool parseId(std::string_view key, std::uint32_t& id) {
    if (key.empty() || key.size() > 5) return false;
    const auto* end = key.data() + key.size();
    const auto result = std::from_chars(key.data(), end, id);
    return result.ec == std::errc{} && result.ptr == end && id <= kMaxStringId;
}

// Reads the events of the JSON reader without building a document: only the "strings" object
// of the top level is kept; every other value is checked for syntax and skipped, so the keys
// that later modules add cost nothing here.
class BundleReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit BundleReader(std::string_view name) : m_name(name) {}

    BundleData data;
    std::string fault;   // content fault: names the entry
    std::string syntax;  // syntax fault from the reader, with its line and column

    bool null() override { return scalar("null"); }
    bool boolean(bool) override { return scalar("a truth value"); }
    bool number_integer(number_integer_t) override { return scalar("a number"); }
    bool number_unsigned(number_unsigned_t) override { return scalar("a number"); }
    bool number_float(number_float_t, const string_t&) override { return scalar("a number"); }
    bool binary(binary_t&) override { return scalar("binary data"); }

    bool string(string_t& value) override {
        if (m_depth == 0) return refuse("the bundle is not a JSON object");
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
    bool scalar(const char* what) {
        if (m_depth == 0) return refuse("the bundle is not a JSON object");
        if (m_depth == 1 && m_in_strings) return refuse(std::string("\"strings\" is ") + what);
        if (m_depth == 2 && m_in_strings)
            return refuse("strings entry \"" + m_key + "\" is " + what + ", not text");
        return true;
    }
    bool open(bool array) {
        if (m_depth == 0 && array) return refuse("the bundle is not a JSON object");
        if (m_depth == 1 && m_in_strings && array) return refuse("\"strings\" is an array");
        if (m_depth == 2 && m_in_strings)
            return refuse("strings entry \"" + m_key + "\" is " +
                          (array ? "an array" : "an object") + ", not text");
        ++m_depth;
        return true;
    }
    bool close() {
        --m_depth;
        if (m_depth == 1) m_in_strings = false;
        return true;
    }
    bool refuse(std::string why) {
        fault = std::move(why);
        return false;
    }

    std::string_view m_name;
    std::string m_key;
    int m_depth = 0;
    bool m_in_strings = false;
    bool m_seen_strings = false;
};

}  // namespace

Expected<BundleData, BundleError> parseBundle(std::string_view text, std::string_view name) {
    BundleReader reader(name);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                       nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& error) {  // the reader's own faults (out of memory)
        return Unexpected<BundleError>{BundleError{std::string(name) + ": " + error.what()}};
    }
    if (ok) return std::move(reader.data);
    if (!reader.fault.empty())
        return Unexpected<BundleError>{BundleError{std::string(name) + ": " + reader.fault}};
    return Unexpected<BundleError>{BundleError{std::string(name) + ": " + reader.syntax}};
}

}  // namespace platform
