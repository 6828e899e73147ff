// Page range texts as a user types them.
//
// Input: the text. A valid text gives a sorted list of ranges that neither overlap nor touch,
// each within 0 and the last page; an invalid one an empty list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/page_ranges.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pressroom;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CDiapasonList list;
    const BOOL valid = ParsePageRanges(text, &list);
    if (!valid && !list.empty()) std::abort();
    const CDiapason* previous = nullptr;
    for (const CDiapason& range : list) {
        if (!range.IsValid() || range.to() > kLastPage) std::abort();
        if (previous && std::uint64_t{previous->to()} + 1 >= range.from()) std::abort();
        previous = &range;
    }
    ClassifyToken(text);
    DWORD value = 0;
    if (ParseRoman(text, &value) && (value == 0 || value > kLastPage)) std::abort();
    if (ParseDecimal(text, &value) && value > kLastPage) std::abort();
    return 0;
}
