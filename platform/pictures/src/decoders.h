#pragma once
// The decoders behind decodePicture, one per outside library. They live in the codec module,
// loaded with the first picture, so a program that links platform_pictures but decodes nothing
// does not load the image libraries.
#include "platform/pictures/picture.h"

namespace platform::pictures {

// The module's file, in the folder of platform_pictures' own library.
inline constexpr const char* kCodecModuleFile = "libflarion_picture_codecs.so";

using DecodeFunction = Expected<Dib24, PictureError>(std::span<const std::uint8_t> bytes,
                                                     const PictureLimits& limits);
// The module's decoders, one per format, answered by its one entry point.
struct Decoders {
    DecodeFunction* png;
    DecodeFunction* jpeg;
    DecodeFunction* gif;
    DecodeFunction* tiff;
};
inline constexpr const char* kDecodersSymbol = "flarionPictureDecoders";
using DecodersFunction = const Decoders*();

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
