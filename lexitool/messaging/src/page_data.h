#pragma once
// The data a page hands its dialog in its "qmx_data" element: blank-separated "name:value" pairs
// (values hold no blanks). "PageDimension:W,H" sets the dialog's client size.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace VTRQMX {

inline constexpr const char* kPageDataElementId = "qmx_data";
inline constexpr const char* kPageDimensionName = "PageDimension";

using PageDataMap = std::map<std::string, std::string>;

// Empties `data` and fills it from `text`; a repeated name replaces the earlier value. Parsing ends
// at a name without ":" or at an empty value. True when at least one pair was stored.
bool ParsePageData(std::string_view text, PageDataMap& data);

struct PageDimension {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// "W,H" as two decimal 32-bit integers (blanks before each number allowed, anything after the
// second ignored); no value otherwise.
std::optional<PageDimension> ParsePageDimension(std::string_view value);

}  // namespace VTRQMX
