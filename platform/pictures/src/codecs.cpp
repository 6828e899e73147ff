// The codec module's entry point, and the bitmap every decoder fills.
#include <cstdint>

#include "decoders.h"

namespace platform::pictures {

Expected<Dib24, PictureError> blankDib(std::uint32_t width, std::uint32_t height,
                                       const PictureLimits& limits) {
    if (width == 0 || height == 0 || width > limits.max_side || height > limits.max_side ||
        std::uint64_t{width} * height > limits.max_pixels)
        return Unexpected{PictureError::TooLarge};
    Dib24 dib;
    dib.width = width;
    dib.height = height;
    // A bitmap's sizes are signed 32-bit numbers, whatever limits the caller sets.
    const std::uint64_t stride = (std::uint64_t{width} * 3 + 3) & ~std::uint64_t{3};
    if (stride > INT32_MAX || stride * height > INT32_MAX)
        return Unexpected{PictureError::TooLarge};
    dib.stride = static_cast<std::uint32_t>(stride);
    dib.bits.assign(static_cast<std::size_t>(stride * height), 0);
    return dib;
}

}  // namespace platform::pictures

extern "C" [[gnu::visibility("default")]] const platform::pictures::Decoders*
flarionPictureDecoders() {
    using namespace platform::pictures;
    static constexpr Decoders kDecoders{&decodePng, &decodeJpeg, &decodeGif, &decodeTiff};
    return &kDecoders;
}
