#pragma once
// Helpers shared by the key wrapper and the link resolver.
#include <string_view>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/base/unique_handle.h"
#include "platform/registry/registry.h"

namespace foundation {

struct RegistryKeyTraits {
    static HKEY empty() { return nullptr; }
    static void close(HKEY key) { RegCloseKey(key); }
};
using UniqueKey = platform::UniqueHandle<RegistryKeyTraits>;

// Link data: little-endian UTF-16 up to the first NUL or the end (an odd last byte is ignored).
std::u16string decodeUtf16(const BYTE* data, std::size_t size);
// Little-endian UTF-16 bytes of `text` with a NUL terminator.
std::vector<BYTE> encodeUtf16(std::u16string_view text);

}  // namespace foundation
