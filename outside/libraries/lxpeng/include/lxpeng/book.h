#pragma once
// The dictionary engine's book: UTF-8 text, a header of three lines ("LXBOOK 1", "dialect US" or
// "dialect UK", "entries N"), then N entries, one a line, in element markup. Every entry starts
// with its headword element "<hw>...</hw>", optionally followed at once by a homograph number
// "<hm>N</hm>". Entries are sorted by headword key (leading characters that are not letters or
// digits skipped, letters folded to lower case), then by headword, then by homograph number;
// two equal entries, or entries out of order, make the book unreadable.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"

namespace lxpeng {

struct BookEntry {
    std::string text;      // the entry line, element markup in UTF-8
    std::string headword;  // the content of its "hw" element
    std::int32_t homograph = 0;
    std::u16string key;  // headword key, see bookKey()
};

struct Book {
    std::string dialect;  // "US" or "UK"
    std::vector<BookEntry> entries;
};

// Lower-case folding of one UTF-16 unit: ASCII and the Latin-1 capitals.
char16_t foldCase(char16_t c);
// True for units that count as letters or digits in keys and in whole-word search: ASCII letters
// and digits, the underscore, and every unit from U+00C0 up except the multiplication and
// division signs and the general punctuation block.
bool isWordUnit(char16_t c);
std::u16string bookKey(std::string_view headword);

// The headword and homograph number of an entry line; nullopt when the line does not start with
// a non-empty "hw" element or the homograph number is not a decimal number from 1 to 99.
std::optional<BookEntry> parseEntry(std::string_view line);
bool entryLess(const BookEntry& a, const BookEntry& b);

// Books and dictionary data are read whole, up to this size (many times what they hold).
inline constexpr std::uint64_t kMaxBookFileBytes = std::uint64_t{256} << 20;

// The whole file, or why it cannot be read: only a regular file up to kMaxBookFileBytes is read.
platform::Expected<std::string, std::string> readFileBytes(const std::string& path);

// nullopt, with the reason in `error`, for any fault of the format above.
std::optional<Book> parseBook(std::string_view bytes, std::string* error);
// Sorts the entries and writes the book; equal entries are kept once.
std::string formatBook(std::string_view dialect, std::vector<BookEntry> entries);

}  // namespace lxpeng
