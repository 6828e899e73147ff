#pragma once
// Text conversion at the boundaries of formats that carry UTF-16 or Windows-1252 ("ANSI") text.
// Never depends on the process locale.
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/export.h"

namespace platform {

// Invalid UTF-8 sequences (overlong, surrogates, past U+10FFFF, truncated) become U+FFFD each.
PLATFORM_BASE_EXPORT std::u16string utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
PLATFORM_BASE_EXPORT std::string utf16ToUtf8(std::u16string_view text);
// The length of the longest start of UTF-8 text that has at most `limit` bytes and does not end
// inside a character (for copies into fixed buffers).
PLATFORM_BASE_EXPORT std::size_t utf8PrefixLength(std::string_view text, std::size_t limit);
// UTF-8 text as a JSON string literal, quotes included (quote, backslash and controls escaped),
// for the tools' --json output.
PLATFORM_BASE_EXPORT std::string jsonString(std::string_view text);

// Windows-1252 by its fixed table; the five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 controls of the same value, as Windows does.
PLATFORM_BASE_EXPORT char16_t cp1252ToUnicode(unsigned char byte);
PLATFORM_BASE_EXPORT std::u16string cp1252ToUtf16(std::string_view bytes);
// Characters without a Windows-1252 byte become `replacement`.
PLATFORM_BASE_EXPORT std::string utf16ToCp1252(std::u16string_view text, char replacement = '?');
PLATFORM_BASE_EXPORT std::string cp1252ToUtf8(std::string_view bytes);
PLATFORM_BASE_EXPORT std::string utf8ToCp1252(std::string_view text, char replacement = '?');

// Comparisons that ignore the case of ASCII letters only (names, schemes, page actions).
PLATFORM_BASE_EXPORT bool asciiEqualIgnoringCase(std::string_view a, std::string_view b);
PLATFORM_BASE_EXPORT bool asciiEqualIgnoringCase(std::u16string_view a, std::u16string_view b);
PLATFORM_BASE_EXPORT bool asciiStartsWithIgnoringCase(std::string_view text,
                                                      std::string_view prefix);

// "%XX" escapes decoded once; a "%" not followed by two hex digits stays as it is. No value when
// an escape decodes to a zero byte (the text would end there for a C reader).
PLATFORM_BASE_EXPORT std::optional<std::string> urlUnescape(std::string_view text);
}  // namespace platform
