#pragma once
// An operator search as the user types it: up to three terms joined by "+" (both), "*" (either)
// and "-" (the first without the second).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lexitool::dictionary {

struct SearchCondition {
    std::array<std::optional<std::u16string>, 3> terms;  // missing terms are null
    std::array<std::int32_t, 2> operators{};             // "+" 0, "*" 1, "-" 2; missing 0
};

// The text cut at its operators, each piece trimmed of white space; empty pieces stay as empty
// terms. nullopt for three or more operators (a bad condition). The text passes through the
// Windows-1252 code page both ways, as the engine reads it.
std::optional<SearchCondition> ParseSearchCondition(std::u16string_view text);

// The headword (content of the first "hw" element) and homograph number (the first "hm"
// element's content when the entry holds "</hw><hm>", else 0) of an entry.
struct EntryHeadword {
    std::u16string headword;
    std::int32_t homograph = 0;
};
std::optional<EntryHeadword> ReadEntryHeadword(std::u16string_view entry);

}  // namespace lexitool::dictionary
