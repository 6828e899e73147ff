#pragma once
// Picture analysis of the texture store: the CRC-16 that recognises a picture added twice, its
// bytes for comparison after a CRC match, and the dominant colour.
#include <cstdint>
#include <optional>
#include <span>

#include "imaging/block.h"

namespace drawkit::imaging {

struct Picture {
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t format;
    std::uint8_t compression;
    std::span<const std::uint8_t> data;
    const std::uint8_t* palette;  // palette_count entries of 4 bytes, or null
    std::uint16_t palette_count;
};

// The picture's pixels, decompressed into `owned` when compressed; nothing on failure.
std::optional<std::span<const std::uint8_t>> picturePixels(const Picture& p, Block& owned);

// CRC-16 (polynomial 0x1021) starting at the width, over the palette (formats below 5) and the
// pixels; 0 answers 1; nothing when the pixels cannot be decoded.
std::optional<std::uint16_t> pictureCrc(const Picture& p);

// Whether two pictures hold the same palette and pixels.
bool samePicture(const Picture& a, const Picture& b);

// Dominant colour 0x00BBGGRR by a hue histogram; 0xFFFFFF for an empty one, 0 without a
// palette for indexed formats.
std::uint32_t dominantColour(const Picture& p);

}  // namespace drawkit::imaging
