#pragma once
// Helpers shared by the key wrapper and the link resolver.
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/registry/registry.h"

namespace foundation {

using platform::registry::UniqueKey;

// Little-endian UTF-16 bytes of `text` with a NUL terminator.
std::vector<BYTE> encodeUtf16(std::u16string_view text);

}  // namespace foundation
