#include "platform/pictures/picture.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "decoders.h"

namespace platform::pictures {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 3> kJpegStart{0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 6> kGif87{'G', 'I', 'F', '8', '7', 'a'};
constexpr std::array<std::uint8_t, 6> kGif89{'G', 'I', 'F', '8', '9', 'a'};
constexpr std::array<std::uint8_t, 4> kTiffLittle{'I', 'I', 42, 0};
constexpr std::array<std::uint8_t, 4> kTiffBig{'M', 'M', 0, 42};

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& magic) {
    return bytes.size() >= N && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

std::optional<PictureFormat> recognisePicture(std::span<const std::uint8_t> head) {
    if (startsWith(head, kPngSignature)) return PictureFormat::Png;
    if (startsWith(head, kJpegStart)) return PictureFormat::Jpeg;
    if (startsWith(head, kGif87) || startsWith(head, kGif89)) return PictureFormat::Gif;
    if (startsWith(head, kTiffLittle) || startsWith(head, kTiffBig)) return PictureFormat::Tiff;
    return std::nullopt;
}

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

Expected<Dib24, PictureError> decodePicture(std::span<const std::uint8_t> bytes,
                                            const PictureLimits& limits) {
    const auto format = recognisePicture(bytes);
    if (!format) return Unexpected{PictureError::Unrecognised};
    switch (*format) {
        case PictureFormat::Png:
            return decodePng(bytes, limits);
        case PictureFormat::Jpeg:
            return decodeJpeg(bytes, limits);
        case PictureFormat::Gif:
            return decodeGif(bytes, limits);
        case PictureFormat::Tiff:
            return decodeTiff(bytes, limits);
    }
    return Unexpected{PictureError::Unrecognised};
}

}  // namespace platform::pictures
