#pragma once
// Device-independent bitmaps inside metafile records, decoded into the rows the host takes:
// bottom row first, no row padding, 1, 4 or 8 bits with a colour table, or 24-bit RGB.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "state.h"

namespace wmfreader {

struct DecodedDib {
    std::uint16_t width = 0, height = 0;
    std::uint16_t bits = 0;    // 1, 4, 8 or 24
    std::vector<Rgb> colours;  // for 1, 4 and 8 bits
    std::uint32_t row_bytes = 0;
    std::vector<std::uint8_t> pixels;  // height rows of row_bytes, bottom row first
    std::uint16_t x_dpi = 72, y_dpi = 72;
};

// Nothing when the bitmap uses a form this reader does not take (it is then skipped whole).
// `palette` resolves colour tables of palette indices (`palette_indices`).
std::optional<DecodedDib> decodeDib(std::span<const std::uint8_t> dib, bool palette_indices,
                                    const std::optional<std::vector<Rgb>>& palette);

}  // namespace wmfreader
