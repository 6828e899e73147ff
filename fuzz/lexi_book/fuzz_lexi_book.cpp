// The dictionary engine's book loader and the dictd readers of the book builder.
//
// Input: the first byte picks the reader (0 book, 1 dictd index, 2 gzip data, 3 WordNet entry
// text); the rest is the file. A book that loads is sorted; a gzip reader never passes its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lxpeng/book.h"
#include "lxpeng/dictd.h"
#include "lxpeng/wordnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: {
            std::string error;
            const auto book = lxpeng::parseBook(text, &error);
            if (!book && error.empty()) std::abort();
            if (book) {
                for (std::size_t i = 1; i < book->entries.size(); ++i) {
                    if (!lxpeng::entryLess(book->entries[i - 1], book->entries[i])) std::abort();
                }
            }
            break;
        }
        case 1: {
            std::size_t bad = 0;
            lxpeng::parseDictdIndex(text, &bad);
            break;
        }
        case 2: {
            const auto out = lxpeng::gunzip(text, 1 << 20);
            if (out && out->size() > (1 << 20)) std::abort();
            break;
        }
        default: {
            if (const auto entry = lxpeng::mapWordNet(text)) {
                lxpeng::resolveLinks(entry->body, [](std::string_view word) {
                    return word.size() % 2 ? std::optional<std::int32_t>(7) : std::nullopt;
                });
            }
        }
    }
    return 0;
}
