// Decodes a window's published facts; decoded facts must encode back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "published.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto info = platform::window::decodeInfo(data, size);
    if (!info) return 0;
    const auto bytes = platform::window::encodeInfo(*info);
    if (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data)) std::abort();
    return 0;
}
