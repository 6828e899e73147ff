// Search conditions as typed, and "sel" marks placed where an engine says.
//
// Input: one byte n (marks), then n pairs of 32-bit little-endian position and length, then
// UTF-8 text used both as the condition and as the entry. Exactly the marks that lie inside the
// text are placed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "element_search.h"
#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "search_condition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lexitool::dictionary;
    if (size < 1) {
        return 0;
    }
    const std::size_t marks = data[0];
    if (size < 1 + marks * 8) {
        return 0;
    }
    const std::span<const std::uint8_t> input(data, size);
    std::vector<std::int32_t> positions, lengths;
    for (std::size_t i = 0; i < marks; ++i) {
        positions.push_back(platform::i32At(input, 1 + i * 8));
        lengths.push_back(platform::i32At(input, 5 + i * 8));
    }
    const std::size_t header = 1 + marks * 8;
    const std::u16string text = platform::utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(data) + header, size - header));
    ParseSearchCondition(text);
    std::u16string marked = text;
    if (MarkRanges(marked, u"sel", static_cast<std::int32_t>(marks), positions.data(),
                   lengths.data()) != kFound) {
        return 0;
    }
    std::size_t placed = 0;
    for (std::size_t i = 0; i < marks; ++i) {
        const std::int64_t end = std::int64_t{positions[i]} + lengths[i];
        placed += positions[i] >= 0 && lengths[i] > 0 && end <= std::int64_t(text.size());
    }
    const std::size_t tags = std::u16string_view(u"<sel></sel>").size();
    if (marked.size() != text.size() + placed * tags) std::abort();
    return 0;
}
