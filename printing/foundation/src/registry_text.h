#pragma once
// Helpers shared by the key wrapper and the link resolver.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/registry/registry.h"

namespace foundation {

using platform::registry::UniqueKey;

// Link data: little-endian UTF-16 up to the first NUL or the end (an odd last byte is ignored).
std::u16string decodeUtf16(const BYTE* data, std::size_t size);
// Little-endian UTF-16 bytes of `text` with a NUL terminator.
std::vector<BYTE> encodeUtf16(std::u16string_view text);

}  // namespace foundation
