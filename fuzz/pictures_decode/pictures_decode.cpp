#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/pictures/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Limits well below the defaults keep each run short; the refusals are exercised as well.
    const platform::pictures::PictureLimits limits{2048, std::uint64_t{1} << 20};
    const auto dib = platform::pictures::decodePicture(std::span(data, size), limits);
    if (dib && (dib->bits.size() != std::size_t{dib->stride} * dib->height ||
                dib->stride < dib->width * 3))
        std::abort();
    return 0;
}
