// Decodes a window datagram; a decoded frame must encode back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto frame = platform::window::decodeFrame(data, size);
    if (!frame) return 0;
    const auto bytes = platform::window::encodeFrame(*frame);
    if (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data)) std::abort();
    return 0;
}
