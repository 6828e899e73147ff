#pragma once
// Whole-word, case-insensitive matching on the text of an entry with its markup taken out: each
// tag reads as one space, each character reference as the character it stands for. Positions
// map back to the entry text with its markup.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lxpeng {

struct Occurrence {
    std::int32_t position;  // UTF-16 units into the entry text
    std::int32_t length;
};

class SearchText {
public:
    explicit SearchText(std::u16string_view entry);
    // Occurrences of `term` (already folded) as whole words; `found` is set by every match; a match
    // across a tag makes the entry a hit but is not marked, which would break its markup.
    void find(std::u16string_view term, std::vector<Occurrence>& marks, bool& found) const;

private:
    std::u16string folded_;
    std::vector<std::int32_t> start_;  // entry position of each unit of folded_
    std::vector<std::int32_t> end_;
    std::vector<bool> tag_;  // the unit stands for a tag
};

std::u16string foldTerm(std::u16string_view term);

}  // namespace lxpeng
