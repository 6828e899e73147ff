#pragma once
// Pictures decoded the way the suite's picture loader hands them on: as a 24-bit
// device-independent bitmap. PNG (through libpng), JPEG (through libjpeg), GIF (through giflib,
// its first image) and TIFF (through libtiff, its first page) are read; transparency is laid over
// white, as a picture drawn on an empty page shows it.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/expected.h"
#include "platform/pictures/export.h"

namespace platform::pictures {

enum class PictureFormat { Png, Jpeg, Gif, Tiff };

// The format a picture's first bytes announce; nothing for one not read here. Eight bytes are
// enough to tell.
PLATFORM_PICTURES_EXPORT std::optional<PictureFormat> recognisePicture(
    std::span<const std::uint8_t> head);

// Pictures larger than this are refused before anything is allocated for their pixels.
struct PictureLimits {
    std::uint32_t max_side = 32767;
    std::uint64_t max_pixels = std::uint64_t{16} << 20;
};

// Rows bottom-up, each pixel blue, green, red, each row padded with zeros to a multiple of 4
// bytes: bits.size() == stride * height.
struct Dib24 {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    std::vector<std::uint8_t> bits;
};

enum class PictureError {
    Unrecognised,  // none of the formats read here
    TooLarge,      // beyond the limits, or empty
    Unsupported,   // a JPEG in CMYK or YCCK, a TIFF layout libtiff cannot turn into colours
    Malformed,     // the decoder gave up on the data
};

PLATFORM_PICTURES_EXPORT Expected<Dib24, PictureError> decodePicture(
    std::span<const std::uint8_t> bytes, const PictureLimits& limits = {});

}  // namespace platform::pictures
