#pragma once
// What the dictionary lists ask of the engine, apart from their windows. Every engine answer is
// outside input: counts, ranges and numbers are checked before use.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lexitool/dictionary/lxp_eng.h"
#include "search_condition.h"

namespace lexitool::dictionary {

// The most occurrences a search hit marks.
inline constexpr std::int32_t kMarkCapacity = 1000;

// An entry's text by the engine's two-call protocol; `status` gets the failing call's status.
std::optional<std::u16string> FetchEntryText(CLxpEng& engine, std::int32_t entry,
                                             LXP_STATUS* status);
// Browse style: the entry of the first hit of the longest prefix of `text` that finds one,
// each prefix followed by "*"; 0 for an empty text.
std::int32_t BrowseTarget(CLxpEng& engine, std::u16string_view text);
// The entry of a headword's homograph (0 counts as 1) by an exact look-up.
std::optional<std::u16string> HomographEntry(CLxpEng& engine, std::u16string_view headword,
                                             std::int32_t homograph, LXP_STATUS* status);
// A search hit's entry with its occurrences wrapped in "sel" elements.
std::optional<std::u16string> MarkedSearchEntry(CLxpEng& engine, std::int32_t hit,
                                                LXP_STATUS* status);
// A link's target as an entry number of a book of `entries` entries.
std::optional<std::int32_t> LinkTarget(std::u16string_view target, std::int32_t entries);

}  // namespace lexitool::dictionary
