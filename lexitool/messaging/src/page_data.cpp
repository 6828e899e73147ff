/*
 * Turns the text a page supplies into a name-to-value map and reads a width and height out of one
 * such value. ParsePageData splits at the first colon and then at the next blank, while
 * ParsePageDimension runs readInteger twice over a view that shrinks as numbers are consumed.
 * Malformed input ends the parse or gives no value.
 */
#include "page_data.h"

#include <charconv>

namespace VTRQMX {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// One decimal integer as "%d" reads it: leading blanks, an optional sign, digits.
std::optional<std::int32_t> readInteger(std::string_view& text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Tested here because from_chars accepts a minus of its own, which would let "+-5" through.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    // 64 bits hold the magnitude 2147483648, so "-2147483648" passes the range test after
    // negation.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return std::nullopt;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    text.remove_prefix(std::size_t(end - text.data()));
    return std::int32_t(value);
}

}  // namespace

bool ParsePageData(std::string_view text, PageDataMap& data) {
    data.clear();
    bool stored = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto colon = text.find(':', pos);
        if (colon == std::string_view::npos) break;
        const auto name = trimmed(text.substr(pos, colon - pos));
        std::size_t start = colon + 1;
        while (start < text.size() && isBlank(text[start])) ++start;
        std::size_t end = start;
        while (end < text.size() && !isBlank(text[end])) ++end;
        const auto value = text.substr(start, end - start);
        // Pairs stored before a malformed one stay: "a:1 b:" keeps a and returns true.
        if (value.empty()) break;
        data[std::string(name)] = std::string(value);
        stored = true;
        pos = end + 1;
    }
    return stored;
}

// The comma must follow the first number directly: "640, 480px" gives 640 and 480, while "640
// ,480" gives no value.
std::optional<PageDimension> ParsePageDimension(std::string_view value) {
    const auto width = readInteger(value);
    if (!width || value.empty() || value.front() != ',') return std::nullopt;
    value.remove_prefix(1);
    const auto height = readInteger(value);
    if (!height) return std::nullopt;
    return PageDimension{*width, *height};
}

}  // namespace VTRQMX
