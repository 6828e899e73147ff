/*
 * Turns a typed search into terms and operator codes, and reads the headword and homograph number
 * out of an entry's markup. Both parsers answer nullopt for input they cannot use.
 */
#include "search_condition.h"

#include <vector>

#include "element_search.h"
#include "platform/base/text.h"

namespace lexitool::dictionary {

namespace {

// The result is a view into the argument's memory, and is empty when the text is all blanks.
std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<SearchCondition> ParseSearchCondition(std::u16string_view text) {
    const std::string narrow = platform::utf16ToCp1252(text);
    constexpr std::string_view operators = "+*-";
    // Positions of the operators: "cat + dog - cow" gives 4 and 10, hence three terms and the
    // codes 0 and 2. A hyphen inside a word cuts as well.
    std::vector<std::size_t> cuts;
    for (std::size_t at = narrow.find_first_of(operators); at != std::string::npos;
         at = narrow.find_first_of(operators, at + 1)) {
        cuts.push_back(at);
    }
    // Must come before the loop: three cuts would make four pieces and overrun both arrays.
    if (cuts.size() >= 3) {
        return std::nullopt;
    }
    SearchCondition condition;
    std::size_t start = 0;
    for (std::size_t piece = 0; piece <= cuts.size(); ++piece) {
        const std::size_t end = piece < cuts.size() ? cuts[piece] : narrow.size();
        condition.terms[piece] =
            platform::cp1252ToUtf16(trim(std::string_view(narrow).substr(start, end - start)));
        if (piece < cuts.size()) {
            // The code is the character's position in "+*-".
            condition.operators[piece] =
                static_cast<std::int32_t>(operators.find(narrow[cuts[piece]]));
            start = end + 1;
        }
    }
    return condition;
}

std::optional<EntryHeadword> ReadEntryHeadword(std::u16string_view entry) {
    EntryHeadword result;
    if (ElementContent(entry, u"hw", 1, &result.headword) != kFound) {
        return std::nullopt;
    }
    std::u16string number;
    if (entry.find(u"</hw><hm>") != std::u16string_view::npos &&
        ElementContent(entry, u"hm", 1, &number) == kFound) {
        // A string-to-integer conversion: leading digits, anything else ends it.
        std::int64_t value = 0;
        for (const char16_t c : number) {
            // The limit stops the value at six digits, so "1234567" gives 123456 and the cast
            // below cannot overflow; "2a" gives 2.
            if (c < u'0' || c > u'9' || value > 99999) {
                break;
            }
            value = value * 10 + (c - u'0');
        }
        result.homograph = static_cast<std::int32_t>(value);
    }
    return result;
}

}  // namespace lexitool::dictionary
