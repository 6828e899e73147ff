#pragma once
// Little-endian fields inside byte-exact shared records. The records of the job server start
// many integers at odd offsets, so they are kept as bytes and read and written through these
// helpers (over platform/base's codec) rather than through members of natural alignment.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/base/byte_io.h"
#include "platform/base/types.h"

namespace printing {

inline DWORD loadLe32(const BYTE* at) {
    return static_cast<DWORD>(platform::loadLittle({at, 4}, 0, 4));
}
inline void storeLe32(BYTE* at, DWORD value) { platform::storeLittle({at, 4}, 0, value, 4); }
inline WORD loadLe16(const BYTE* at) {
    return static_cast<WORD>(platform::loadLittle({at, 2}, 0, 2));
}
inline void storeLe16(BYTE* at, WORD value) { platform::storeLittle({at, 2}, 0, value, 2); }
inline double loadLeDouble(const BYTE* at) {
    const std::uint64_t bits = platform::loadLittle({at, 8}, 0, 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline void storeLeDouble(BYTE* at, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    platform::storeLittle({at, 8}, 0, bits, 8);
}

// A text field of `width` bytes: the text ends at its first zero or at the field's end, so an
// unterminated field from another process is cut rather than read past.
template <std::size_t N>
std::string loadText(const BYTE (&field)[N]) {
    const auto* begin = reinterpret_cast<const char*>(field);
    return std::string(begin, std::find(begin, begin + N, '\0'));
}
// Writes at most N - 1 bytes and a terminating zero; the rest of the field is zeroed.
template <std::size_t N>
void storeText(BYTE (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}
// 16-bit characters, little-endian, up to the first zero or the field's end.
using platform::loadText16;
// Writes at most N / 2 - 1 characters and a 16-bit zero; the rest of the field is zeroed.
template <std::size_t N>
void storeText16(BYTE (&field)[N], std::u16string_view text) {
    std::memset(field, 0, N);
    const std::size_t count = std::min(text.size(), N / 2 - 1);
    for (std::size_t i = 0; i < count; ++i) storeLe16(field + 2 * i, static_cast<WORD>(text[i]));
}

}  // namespace printing
