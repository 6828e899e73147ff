/*
 * Allocates, measures and frees strings that carry their length in front of the text. Callers hold
 * a pointer to the text while the heap block starts a prefix earlier, so reading the count or
 * freeing a string has to step back through prefixOf first.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The count sits in the four bytes before the text; the block starts there.
constexpr std::size_t kPrefix = sizeof(DWORD);

DWORD* prefixOf(BSTR text) {
    return reinterpret_cast<DWORD*>(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

}  // namespace

BSTR SysAllocStringLen(const WCHAR* text, UINT length) {
    // Leaves room for the prefix and the terminator, so the byte count fits the DWORD stored
    // below.
    if (length > (std::numeric_limits<DWORD>::max() - kPrefix) / sizeof(WCHAR) - 1) return nullptr;
    const std::size_t bytes = std::size_t{length} * sizeof(WCHAR);
    // Zeroed memory supplies the terminator, and the whole text when none is given.
    auto* block = static_cast<unsigned char*>(std::calloc(1, kPrefix + bytes + sizeof(WCHAR)));
    if (!block) return nullptr;
    const DWORD count = static_cast<DWORD>(bytes);
    std::memcpy(block, &count, sizeof count);
    auto* out = reinterpret_cast<BSTR>(block + kPrefix);
    if (text) std::memcpy(out, text, bytes);
    return out;
}

BSTR SysAllocString(const WCHAR* text) {
    if (!text) return nullptr;
    UINT length = 0;
    while (text[length]) ++length;
    return SysAllocStringLen(text, length);
}

void SysFreeString(BSTR text) {
    if (text) std::free(prefixOf(text));
}

UINT SysStringLen(BSTR text) {
    if (!text) return 0;
    DWORD count = 0;
    std::memcpy(&count, prefixOf(text), sizeof count);
    return count / sizeof(WCHAR);
}
