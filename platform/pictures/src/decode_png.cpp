// PNG through libpng's simplified reader, which keeps its own error handling inside libpng.
#include <png.h>

#include "decoders.h"

namespace platform::pictures {

Expected<Dib24, PictureError> decodePng(std::span<const std::uint8_t> bytes,
                                        const PictureLimits& limits) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return Unexpected{PictureError::Malformed};
    auto dib = blankDib(image.width, image.height, limits);
    if (!dib) {
        png_image_free(&image);
        return dib;
    }
    image.format = PNG_FORMAT_BGR;
    const png_color white{0xFF, 0xFF, 0xFF};
    // A negative stride asks libpng for the bottom row first.
    if (!png_image_finish_read(&image, &white, dib->bits.data(),
                               -static_cast<png_int_32>(dib->stride), nullptr)) {
        png_image_free(&image);
        return Unexpected{PictureError::Malformed};
    }
    return dib;
}

}  // namespace platform::pictures
