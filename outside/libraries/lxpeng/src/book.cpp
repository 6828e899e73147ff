/*
 * Reads and writes books and defines the order of their entries. parseBook checks the header, then
 * turns each remaining line into an entry with parseEntry and accepts it only if it sorts strictly
 * after the one before. formatBook sorts and removes duplicates with the same entryLess, so both
 * sides agree on the order. That comparison uses the key stored in each entry, which parseEntry
 * fills through bookKey; a change to the folding or word rules therefore changes which books are
 * accepted.
 */
#include "lxpeng/book.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "platform/base/checked_io.h"
#include "platform/base/text.h"

namespace lxpeng {

char16_t foldCase(char16_t c) {
    // Capitals lie 0x20 below their small letters: U+00C9 becomes U+00E9. U+00D7 is left out
    // because it is the multiplication sign and would turn into the division sign.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<char16_t>(c + 0x20);
    }
    return c;
}

bool isWordUnit(char16_t c) {
    if (c < 0x80) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_';
    }
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) {
        return false;
    }
    // Surrogates lie above the excluded block, so both halves of a character outside the basic
    // plane count as word units.
    return c < 0x2000 || c > 0x206F;
}

std::u16string bookKey(std::string_view headword) {
    std::u16string wide = platform::utf8ToUtf16(headword);
    std::size_t start = 0;
    // Only leading units are skipped; later punctuation stays: "'Tis" gives "tis", but "-A-b"
    // gives "a-b". A headword without any word unit gets an empty key, which sorts first.
    while (start < wide.size() && !isWordUnit(wide[start])) {
        ++start;
    }
    std::u16string key;
    key.reserve(wide.size() - start);
    for (std::size_t i = start; i < wide.size(); ++i) {
        key.push_back(foldCase(wide[i]));
    }
    return key;
}

std::optional<BookEntry> parseEntry(std::string_view line) {
    constexpr std::string_view open = "<hw>", close = "</hw>", hmOpen = "<hm>", hmClose = "</hm>";
    if (!line.starts_with(open)) {
        return std::nullopt;
    }
    const std::size_t end = line.find(close);
    // The line starts with the opening tag, so `end` is at least 4 and the subtraction below
    // cannot wrap; exactly 4 means an empty headword.
    if (end == std::string_view::npos || end == open.size()) {
        return std::nullopt;
    }
    BookEntry entry;
    entry.headword = std::string(line.substr(open.size(), end - open.size()));
    // A headword holds plain text only; markup nested in it makes the entry invalid.
    if (entry.headword.find('<') != std::string::npos) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(end + close.size());
    // Without a number directly after the headword, `homograph` stays 0, which sorts before 1.
    if (rest.starts_with(hmOpen)) {
        const std::size_t hmEnd = rest.find(hmClose);
        if (hmEnd == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view digits = rest.substr(hmOpen.size(), hmEnd - hmOpen.size());
        const auto [ptr, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), entry.homograph);
        // from_chars stops at the first character that is not a digit, so the end pointer must be
        // checked as well: "2a" is refused, as are an empty text, "0" and "100".
        if (ec != std::errc() || ptr != digits.data() + digits.size() || entry.homograph < 1 ||
            entry.homograph > 99) {
            return std::nullopt;
        }
    }
    entry.text = std::string(line);
    entry.key = bookKey(entry.headword);
    return entry;
}

bool entryLess(const BookEntry& a, const BookEntry& b) {
    // The key decides first, so "Polish" and "polish" stand together under "polish"; the headword
    // then puts the capital first, and the homograph number settles what is left.
    return std::tie(a.key, a.headword, a.homograph) < std::tie(b.key, b.headword, b.homograph);
}

namespace {

// Cuts the next line off the front of `bytes`. A final line break adds no empty line: "a\nb" and
// "a\nb\n" both give two lines. An empty line in between is returned as such, and parseEntry then
// refuses it.
bool nextLine(std::string_view& bytes, std::string_view& line) {
    if (bytes.empty()) {
        return false;
    }
    const std::size_t end = bytes.find('\n');
    line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    return true;
}

bool fail(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

bool readHeader(std::string_view& bytes, Book& book, std::size_t& count, std::string* error) {
    std::string_view magic, dialect, entries;
    if (!nextLine(bytes, magic) || magic != "LXBOOK 1") {
        return fail(error, "not a book (first line is not \"LXBOOK 1\")");
    }
    if (!nextLine(bytes, dialect) || (dialect != "dialect US" && dialect != "dialect UK")) {
        return fail(error, "second line is not \"dialect US\" or \"dialect UK\"");
    }
    // 8 is the length of "dialect ", which leaves "US" or "UK".
    book.dialect = std::string(dialect.substr(8));
    constexpr std::string_view prefix = "entries ";
    if (!nextLine(bytes, entries) || !entries.starts_with(prefix)) {
        return fail(error, "third line is not \"entries N\"");
    }
    const std::string_view digits = entries.substr(prefix.size());
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || digits.empty()) {
        return fail(error, "bad entry count");
    }
    // Every entry needs at least "<hw>x</hw>" and a line break: a count above that is a lie,
    // and reserving for it would let a short file ask for any amount of memory.
    if (count > bytes.size() / 11) {
        // `bytes` now starts after the header, so only entry text is measured: 33 bytes left allow
        // a count of at most 3.
        return fail(error, "entry count exceeds the file");
    }
    return true;
}

}  // namespace

platform::Expected<std::string, std::string> readFileBytes(const std::string& path) {
    return platform::readInputFile(path, kMaxBookFileBytes);
}

std::optional<Book> parseBook(std::string_view bytes, std::string* error) {
    Book book;
    std::size_t count = 0;
    if (!readHeader(bytes, book, count, error)) {
        return std::nullopt;
    }
    book.entries.reserve(count);
    std::string_view line;
    while (nextLine(bytes, line)) {
        const std::size_t number = book.entries.size();
        // Tested before parsing, so a surplus line is reported as one too many even if it is
        // malformed.
        if (number == count) {
            fail(error, "more entries than the header counts");
            return std::nullopt;
        }
        std::optional<BookEntry> entry = parseEntry(line);
        if (!entry) {
            fail(error, "entry " + std::to_string(number) + " has no headword element");
            return std::nullopt;
        }
        // Strictly less is required, so an equal neighbour fails just like a misplaced one.
        // Comparing neighbours is enough to prove the whole list sorted and free of repeats.
        if (!book.entries.empty() && !entryLess(book.entries.back(), *entry)) {
            fail(error, "entry " + std::to_string(number) + " is out of order or repeated");
            return std::nullopt;
        }
        book.entries.push_back(std::move(*entry));
    }
    if (book.entries.size() != count) {
        fail(error, "fewer entries than the header counts");
        return std::nullopt;
    }
    return book;
}

std::string formatBook(std::string_view dialect, std::vector<BookEntry> entries) {
    std::sort(entries.begin(), entries.end(), entryLess);
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const BookEntry& a, const BookEntry& b) {
                                  // std::unique compares neighbours only and so relies on the sort
                                  // above. Equal means the same key, headword and homograph
                                  // number; the text is not compared, and std::sort does not fix
                                  // which of two differing texts is kept.
                                  return !entryLess(a, b) && !entryLess(b, a);
                              }),
                  entries.end());
    // The count is taken after the duplicates are gone, because parseBook refuses a book whose
    // count does not match its lines.
    std::string out = "LXBOOK 1\ndialect " + std::string(dialect) + "\nentries " +
                      std::to_string(entries.size()) + "\n";
    for (const BookEntry& entry : entries) {
        out += entry.text;
        out += '\n';
    }
    return out;
}

}  // namespace lxpeng
