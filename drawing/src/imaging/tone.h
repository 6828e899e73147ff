#pragma once
// Tone operations on whole bitmaps: grey, invert, threshold, brightness and contrast.
//
// With a palette the palette is transformed (reserved entries, flag 128 or more, copied) and the
// bits copied as they are; without one the bits are decompressed and every pixel transformed.
// 24-bit pixels of the marker colour (254, 253, 252) are never changed.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/block.h"

namespace drawkit::imaging {

struct ToneInput {
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t format;
    std::uint8_t compression;
    std::span<const std::uint8_t> bits;  // `size` bytes of the caller
    const std::uint8_t* palette;         // palette_count entries of 4 bytes, or null
    std::uint16_t palette_count;
};

struct ToneOutput {
    std::uint8_t format = 0;
    std::uint8_t compression = 0;
    Block bits;
    std::size_t size = 0;
    Block palette;
    std::uint16_t palette_count = 0;
};

[[nodiscard]] int toneGray(const ToneInput& in, ToneOutput& out);
[[nodiscard]] int toneInvert(const ToneInput& in, ToneOutput& out);
[[nodiscard]] int toneThreshold(std::uint8_t level, const ToneInput& in, ToneOutput& out);
[[nodiscard]] int toneBrightness(const ToneInput& in, int amount, ToneOutput& out);
[[nodiscard]] int toneContrast(const ToneInput& in, int amount, ToneOutput& out);

// Row form of the threshold: 24-bit or grey pixels of `src` to 255/0 pixels, or to bits when
// `packed_width` is non-zero (each row of that many pixels starting a new byte).
[[nodiscard]] int thresholdRow(std::span<const std::uint8_t> src, std::uint8_t format,
                               std::uint8_t level, std::size_t packed_width,
                               std::span<std::uint8_t> dst);

// Single-colour steps, exposed for their tests.
void brightnessColour(int amount, std::uint8_t* rgb);
std::uint8_t brightnessGrey(int amount, std::uint8_t v);
std::uint8_t contrastChannel(int amount, std::uint8_t c);

}  // namespace drawkit::imaging
