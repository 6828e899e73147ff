/*
 * Serialises UTF-16 text low byte first and closes it with two zero bytes, so "A" becomes 41 00 00
 * 00.
 */
#include "registry_text.h"

namespace foundation {

std::vector<BYTE> encodeUtf16(std::u16string_view text) {
    std::vector<BYTE> bytes;
    bytes.reserve(text.size() * 2 + 2);
    for (const char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

}  // namespace foundation
