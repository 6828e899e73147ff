#pragma once
// WordNet's dictd text as entry markup: for each part of speech a group "se" of the part of
// speech "ps" and its senses "s2 num=N", each holding the definition "df", the examples "ex" and
// the synonym and antonym lists "sy", whose "{word}" references become links.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lxpeng {

// "&", "<" and ">" as character references.
std::string escapeMarkup(std::string_view text);

struct WordNetEntry {
    std::string headword;  // escaped
    std::string body;      // markup after the headword; links still as "\x01word\x02"
};

// nullopt when the text has no headword line.
std::optional<WordNetEntry> mapWordNet(std::string_view text);

// Each "\x01word\x02" of `body` as "<x targ=N>word</x>" when `find` knows the entry number of
// that headword, else as the plain word.
std::string resolveLinks(std::string_view body,
                         const std::function<std::optional<std::int32_t>(std::string_view)>& find);

}  // namespace lxpeng
