#pragma once
// Colour quantisation of 24-bit images: a median cut over a 32 × 64 × 32 histogram that keeps
// images of few colours exact, an inverse colour map filled block by block on demand, and
// serpentine Floyd-Steinberg dithering.
#include <cstdint>
#include <optional>
#include <span>

#include "imaging/block.h"

namespace drawkit::imaging {

struct QuantizeImage {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t stride;  // a stride below 3 × width counts as 3 × width
    std::span<const std::uint8_t> bits;
    bool bgr_input;
};

struct QuantizeOptions {
    const std::uint8_t* transparent = nullptr;  // 3 bytes in input order, or null
    std::uint8_t trans_index = 0;
    std::uint8_t first_index = 0;
    std::uint16_t count = 0;  // colours wanted; 0: all from first_index up
    bool sort = false;
    bool bgr_palette = false;
};

struct QuantizePalette {
    Block entries;            // 1024 bytes
    std::uint16_t count = 0;  // entries written, the transparent one included
    bool reduced = false;     // the image had more colours than the palette holds
};

// Chooses a palette. DKERR_BADARG for an empty image, a colour count outside 1..256 or bits that
// do not cover the rows.
[[nodiscard]] int quantizeCreatePalette(const QuantizeImage& image, const QuantizeOptions& options,
                                        QuantizePalette& palette);

// Maps the image to 8-bit indexes: rows of |out_stride| bytes in `out` (the first image row last
// when out_stride is negative). With `given` the palette's `options.count` colours from
// first_index are used as they are; otherwise one is chosen into `chosen`.
[[nodiscard]] int quantizeMap(const QuantizeImage& image, const QuantizeOptions& options,
                              bool dither, bool keep_transparent, const std::uint8_t* given,
                              QuantizePalette& chosen, std::int32_t out_stride,
                              std::span<std::uint8_t> out);

}  // namespace drawkit::imaging
