#pragma once
// An entry in the engine's element markup as an HTML fragment: text outside known elements is
// dropped, hidden sections removed, cross-references made links to entry numbers, sense numbers
// made text, and each known element styled in its section's colour. Only tags the transform
// makes reach the page; every other tag of the entry is shown as text.
#include <optional>
#include <string>
#include <string_view>

#include "sections.h"

namespace lexitool::dictionary {

struct ElementStyle {
    std::u16string_view name;
    std::string_view styleWords;  // space-separated
    std::u16string_view prefix;   // HTML
    std::u16string_view suffix;
};

// nullopt when memory ran out.
std::optional<std::u16string> TransformEntry(std::u16string_view entry,
                                             const SectionSettings& sections);
// The fragment at (step + 10) x 10 percent of the view's text size.
std::u16string WrapEntryHtml(std::u16string_view fragment, int fontSizeStep);

}  // namespace lexitool::dictionary
