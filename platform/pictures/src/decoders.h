#pragma once
// The decoders behind decodePicture, one per outside library.
#include "platform/pictures/picture.h"

namespace platform::pictures {

// A zeroed bitmap of width × height, or TooLarge when that is empty or beyond the limits. Every
// decoder gets its pixel buffer from here, after the picture's header and before its pixels.
Expected<Dib24, PictureError> blankDib(std::uint32_t width, std::uint32_t height,
                                       const PictureLimits& limits);

Expected<Dib24, PictureError> decodePng(std::span<const std::uint8_t> bytes,
                                        const PictureLimits& limits);
Expected<Dib24, PictureError> decodeJpeg(std::span<const std::uint8_t> bytes,
                                         const PictureLimits& limits);
Expected<Dib24, PictureError> decodeGif(std::span<const std::uint8_t> bytes,
                                        const PictureLimits& limits);
Expected<Dib24, PictureError> decodeTiff(std::span<const std::uint8_t> bytes,
                                         const PictureLimits& limits);

}  // namespace platform::pictures
