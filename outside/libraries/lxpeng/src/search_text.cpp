/*
 * Builds a plain, case-folded copy of an entry's marked-up text and finds whole words in it. The
 * SearchText constructor adds one unit to four parallel arrays for each character, tag or
 * reference, and find uses one index in all of them to turn a match back into a range of the entry
 * text. Terms must go through foldTerm first, since find compares units as they are.
 */
#include "search_text.h"

#include <tuple>

#include "lxpeng/book.h"

namespace lxpeng {

namespace {

// The character a reference at `text[i]` ("&...;") stands for, and its length; a stray "&" is
// itself.
std::pair<char16_t, std::size_t> reference(std::u16string_view text, std::size_t i) {
    const std::size_t end = text.find(u';', i);
    // The name is thus at most 9 units, which keeps value within 32 bits: at most #x and 7 hex
    // digits, or # and 8 decimal ones.
    if (end == std::u16string_view::npos || end - i > 10) {
        return {u'&', 1};
    }
    const std::u16string_view name = text.substr(i + 1, end - i - 1);
    const std::size_t length = end - i + 1;
    struct Named {
        std::u16string_view name;
        char16_t character;
    };
    static constexpr Named named[] = {
        {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}};
    for (const Named& entry : named) {
        if (name == entry.name) {
            return {entry.character, length};
        }
    }
    if (name.size() >= 2 && name[0] == u'#') {
        const bool hex = name[1] == u'x' || name[1] == u'X';
        std::uint32_t value = 0;
        const std::size_t first = hex ? 2 : 1;
        for (std::size_t k = first; k < name.size(); ++k) {
            const char16_t c = name[k];
            std::uint32_t digit = 0;
            if (c >= u'0' && c <= u'9') {
                digit = c - u'0';
            } else if (hex && ((c | 0x20) >= u'a' && (c | 0x20) <= u'f')) {
                digit = (c | 0x20) - u'a' + 10;
            } else {
                return {u' ', length};
            }
            value = value * (hex ? 16 : 10) + digit;
        }
        // The result is a single unit, so values above 0xFFFF read as a space, as zero does.
        // "&#233;" gives 233 and length 6.
        return {value > 0 && value <= 0xFFFF ? static_cast<char16_t>(value) : u' ', length};
    }
    return {u' ', length};
}

}  // namespace

std::u16string foldTerm(std::u16string_view term) {
    std::u16string folded(term);
    for (char16_t& c : folded) {
        c = foldCase(c);
    }
    return folded;
}

SearchText::SearchText(std::u16string_view entry) {
    folded_.reserve(entry.size());
    start_.reserve(entry.size());
    end_.reserve(entry.size());
    tag_.reserve(entry.size());
    std::size_t i = 0;
    while (i < entry.size()) {
        char16_t unit = entry[i];
        std::size_t length = 1;
        if (unit == u'<') {
            const std::size_t close = entry.find(u'>', i);
            length = (close == std::u16string_view::npos ? entry.size() : close + 1) - i;
            unit = u' ';
        } else if (unit == u'&') {
            std::tie(unit, length) = reference(entry, i);
        }
        // Tests the entry, not unit: "&lt;" also gives < but is no tag. For "a<b>c" the folded
        // text is "a c", with starts 0, 1, 4 and ends 1, 4, 5.
        tag_.push_back(entry[i] == u'<');
        folded_.push_back(foldCase(unit));
        start_.push_back(static_cast<std::int32_t>(i));
        end_.push_back(static_cast<std::int32_t>(i + length));
        i += length;
    }
}

void SearchText::find(std::u16string_view term, std::vector<Occurrence>& marks, bool& found) const {
    // found is set to true but not cleared here, so the caller must start it at false.
    if (term.empty()) {
        return;
    }
    const std::u16string_view text = folded_;
    for (std::size_t at = text.find(term); at != std::u16string_view::npos;
         at = text.find(term, at + 1)) {
        const std::size_t last = at + term.size() - 1;
        if ((at > 0 && isWordUnit(text[at - 1])) ||
            (last + 1 < text.size() && isWordUnit(text[last + 1]))) {
            continue;
        }
        found = true;
        bool contiguous = true;
        for (std::size_t k = at; k <= last; ++k) {
            contiguous = contiguous && !tag_[k];
        }
        // The range is measured in the entry: "r&d" found in "R&amp;D" has position 0 and length
        // 7.
        if (contiguous) {
            marks.push_back({start_[at], end_[last] - start_[at]});
        }
    }
}

}  // namespace lxpeng
