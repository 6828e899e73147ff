// Small text functions of the messaging library.
#include <cstring>
#include <limits>
#include <string>

#include "system_functions.h"

namespace {

bool isNameCharacter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
}

// The first "title=" that is a whole attribute name, not the end of a longer name or a part of
// another attribute's value such as "url=x?title=y".
std::size_t findTitleAttribute(const std::string& text) {
    for (std::size_t at = text.find("title="); at != std::string::npos;
         at = text.find("title=", at + 1)) {
        // In "subtitle=x title=y" the match at 3 follows the letter b and is passed over; the one
        // at 11 follows a space and is taken.
        if (at == 0 || (!isNameCharacter(text[at - 1]) && text[at - 1] != '?' &&
                        text[at - 1] != '&' && text[at - 1] != '=')) {
            return at;
        }
    }
    return std::string::npos;
}

}  // namespace

// Puts quotes around an unquoted title value and copies the line, changed or not. *size receives
// the length needed, and the buffer must be larger than that by at least one byte.
bool QuoteTitleArgument(const char* command_line, char* buffer, DWORD* size) {
    if (command_line == nullptr || size == nullptr) return false;
    std::string text(command_line);
    const std::size_t at = findTitleAttribute(text);
    if (at != std::string::npos) {
        const std::size_t value = at + 6;
        if (value >= text.size() || (text[value] != '"' && text[value] != '\'')) {
            // An unquoted value ends at the first space: title=Hello page=1 becomes title="Hello"
            // page=1. The closing quote goes in first, because inserting the opening one would
            // shift the position of the space.
            const std::size_t space = text.find(' ', value);
            if (space == std::string::npos) {
                text += '"';
            } else {
                text.insert(space, 1, '"');
            }
            text.insert(value, 1, '"');
        }
    }
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    const bool copy = buffer != nullptr && needed < *size;
    if (copy) std::memcpy(buffer, text.c_str(), needed);
    *size = needed;
    return copy;
}

// Fills three slots of 4 bytes, so target must hold 12. A null code leaves its slot zero.
bool PackCodes(char* target, const char* a, const char* b, const char* c) {
    if (target == nullptr) return false;
    const char* codes[3] = {a, b, c};
    for (int slot = 0; slot < 3; ++slot) {
        char* out = target + 4 * slot;
        std::memset(out, 0, 4);
        // A code of four or more characters fills the slot without a terminator; readers must not
        // treat a slot as a C string.
        if (codes[slot] != nullptr) std::strncpy(out, codes[slot], 4);
    }
    return true;
}

// Skips leading white space, takes one sign and reads digits up to the first other character. Null
// or no digits give 0; values out of range stop at the nearest limit.
std::int64_t ParseDecimal(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f') {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::uint64_t magnitude = 0;
    // The negative range reaches one further than the positive one, 2^63 against 2^63 - 1.
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    for (; *text >= '0' && *text <= '9'; ++text) {
        const auto digit = static_cast<std::uint64_t>(*text - '0');
        // Tests before multiplying, so the product cannot wrap; once at the limit, further digits
        // keep it there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (negative) {
        // Negating 2^63 as a signed number is impossible, so the minimum is returned directly.
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
}
