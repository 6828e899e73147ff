#pragma once
// Searching and editing the engine's element markup: elements are "<name>" ... "</name>" with
// lower-case names, matched exactly (no attributes), case-sensitive. Status numbers follow the
// engine's: 0 done, 1 not found, 7 out of memory.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lexitool::dictionary {

inline constexpr int kFound = 0;
inline constexpr int kNotFound = 1;
inline constexpr int kOutOfMemory = 7;

// The n-th (from 1) opening tag of `name` and the first closing tag after it: with `withTags` the
// range covers both tags, else only the content.
int FindElement(std::u16string_view text, std::u16string_view name, int occurrence, bool withTags,
                std::size_t* start, std::size_t* end);
int ElementContent(std::u16string_view text, std::u16string_view name, int occurrence,
                   std::u16string* content);
// Blank: outside angle-bracketed runs only spaces; an empty range is blank. Runs of the
// transform's own tags (kMadeOpen ... kMadeClose) count as bracketed too.
bool IsBlank(std::u16string_view range);
// Keeps only the ranges of the listed elements, earliest first, with everything inside them.
int KeepKnownElements(std::u16string& text, std::span<const std::u16string_view> names);
// Removes every range from an opening tag to the next closing tag of each name, tags included.
int RemoveElements(std::u16string& text, std::span<const std::u16string_view> names);
// Wraps each range in `name`'s tags. Ranges that are empty, negative or pass the end of the text
// are skipped: they come from the engine.
int MarkRanges(std::u16string& text, std::u16string_view name, std::int32_t count,
               const std::int32_t* positions, const std::int32_t* lengths);

// Brackets of the tags the transform makes itself, told apart from the entry's own until the
// very end, when the entry's are escaped as text.
inline constexpr char16_t kMadeOpen = 0xE000;
inline constexpr char16_t kMadeClose = 0xE001;

}  // namespace lexitool::dictionary
