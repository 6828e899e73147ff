/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, with helpers for URL escapes, JSON strings
 * and comparison without case. Conversions from Unicode go one code point at a time: decodeUtf8 or
 * decodeUtf16 takes it from the input and moves pos on, then an append function or unicodeToCp1252
 * gives its new form. Malformed input does not fail but becomes U+FFFD, which Windows-1252 lacks,
 * so there it ends as the caller's replacement.
 */
#include "platform/base/text.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// 0x80..0x9F of Windows-1252; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Above 0xFFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper bits give
// D83D and lower ten bits DE00. The caller must pass no surrogate and nothing above 0x10FFFF,
// which the decoders here ensure.
void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// The lead byte tells the length and each further byte carries six bits: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one code point at `pos`, advancing it; malformed input yields U+FFFD and consumes the
// longest prefix that could have started a valid sequence (at least one byte).
char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong forms and F5 upwards only values above 0x10FFFF, so they
    // fall to the last branch, as does a continuation byte without a lead.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    std::size_t i = 1;
    for (; i < static_cast<std::size_t>(length); ++i) {
        if (pos + i >= text.size()) break;
        const auto b = static_cast<unsigned char>(text[pos + i]);
        // The byte that does not fit is left for the next call: E2 82 41 gives one U+FFFD and then
        // the letter A.
        if ((b & 0xC0) != 0x80) break;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (i < static_cast<std::size_t>(length)) {
        pos += i;
        return kReplacement;
    }
    pos += i;
    // Refuses values written longer than needed, such as E0 80 80 with cp 0 below 0x800, and
    // surrogates, which UTF-8 may not carry.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

char32_t decodeUtf16(std::u16string_view text, std::size_t& pos) {
    const char16_t u = text[pos++];
    if (u >= 0xD800 && u <= 0xDBFF) {
        // The second unit is consumed only when it completes the pair, so a character after a lone
        // high surrogate is kept. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (pos < text.size() && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF) {
            const char16_t low = text[pos++];
            return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00);
        }
        return kReplacement;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
    return u;
}

// Returns the byte, or -1 where the code page has none. U+20AC is found at index 0 and gives 0x80,
// while U+0080 itself is not in the table and gives -1.
int unicodeToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for the whole result: no sequence makes more UTF-16 units than it has bytes.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) appendUtf16(out, decodeUtf8(text, pos));
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Only a first guess, as one unit can take three bytes.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) appendUtf8(out, decodeUtf16(text, pos));
    return out;
}

char16_t cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kCp1252High[byte - 0x80];
    return byte;
}

std::u16string cp1252ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) out.push_back(cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf16ToCp1252(std::u16string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        // A surrogate pair is decoded as one character, so it costs one replacement, not two.
        const int byte = unicodeToCp1252(decodeUtf16(text, pos));
        out.push_back(byte < 0 ? replacement : static_cast<char>(byte));
    }
    return out;
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToCp1252(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const int byte = unicodeToCp1252(decodeUtf8(text, pos));
        out.push_back(byte < 0 ? replacement : static_cast<char>(byte));
    }
    return out;
}

std::size_t utf8PrefixLength(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // In range, since the text is longer than limit. For 61 E2 82 AC and limit 3, n steps back
    // over AC and 82 and stops at E2, so 1 is returned.
    std::size_t n = limit;
    // text[n] is the first byte left out: when it continues a character, that character goes.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> urlUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits after it is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            const char decoded = char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            if (decoded == 0) return std::nullopt;
            out.push_back(decoded);
            // The loop's own step passes the third character. The decoded one is not looked at
            // again, so %2541 becomes %41.
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would count as below 0x20
        // and be escaped. They are copied unchanged, so the result is UTF-8 only if the text was.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

template <typename Char>
bool equalIgnoringCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    if (a.size() != b.size()) return false;
    // Folds A to Z alone, whatever the locale: accented letters must match exactly.
    const auto lower = [](Char c) { return (c >= 'A' && c <= 'Z') ? Char(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
    return equalIgnoringCase(a, b);
}

bool asciiEqualIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return equalIgnoringCase(a, b);
}

bool asciiStartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace platform
