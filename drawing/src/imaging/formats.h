#pragma once
// Pixel format codes and the byte arithmetic of bitmap rows.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "drawkit/records.h"

namespace drawkit::imaging {

// Largest block the library allocator hands out (its sizes are 32-bit).
inline constexpr std::uint64_t kMaxBlock = 0xFFFFFFFFu;

// Bytes of one unpadded row: the public helper, named here for the imaging code.
using drawkit::rowBytes;

constexpr bool isKnownFormat(std::uint8_t format) {
    return format == DKBMF_PAL1 || format == DKBMF_PAL4 || format == DKBMF_PAL8 ||
           format == DKBMF_RGB24 || format == DKBMF_GRAY8;
}

// rows × row bytes of an unpadded bitmap, or nothing when the format has no rows or the product
// passes what one block can hold.
constexpr std::optional<std::size_t> bitmapBytes(std::uint32_t width, std::uint32_t height,
                                                 std::uint8_t format) {
    const std::uint64_t row = rowBytes(width, format);
    if (!isKnownFormat(format)) return std::nullopt;
    if (row != 0 && height > kMaxBlock / row) return std::nullopt;
    return static_cast<std::size_t>(row * height);
}

// rows × stride with the same checks; the stride is taken without its sign.
constexpr std::optional<std::size_t> spanBytes(std::uint64_t stride, std::uint64_t rows) {
    if (stride != 0 && rows > kMaxBlock / stride) return std::nullopt;
    return static_cast<std::size_t>(stride * rows);
}

}  // namespace drawkit::imaging
