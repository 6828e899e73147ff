#pragma once
// Conversion of bitmap rows into the pixel format and colours a device takes: no conversion,
// ordered dither anchored to device pixels, table-driven error diffusion that runs on from band
// to band, or the nearest device colour.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "imaging/block.h"

namespace drawkit::imaging {

struct ConvertSettings {
    std::uint8_t target_format = 0;
    std::uint8_t depth_class = 0;
    std::uint8_t mode = 0;                  // 1 (or 2) ordered, 3 diffusion, 4 nearest
    const std::uint8_t* palette = nullptr;  // effective palette: 256 × (red, green, blue, flag)
    const std::uint8_t* combined_maps = nullptr;  // 3 × 256 (red, green, blue maps), or null
    const std::uint8_t* dix_maps = nullptr;       // device-independent maps, or null
    const std::uint8_t* ddx_maps = nullptr;       // device-dependent maps, or null
    std::uint8_t dither_bytes[2] = {0, 0};        // dot gain: [0] 1-bit targets, [1] 4- and 8-bit
    bool pad_rows = false;
    bool bgr = false;
    bool bottom_up = false;
    std::function<bool()> abort;  // answers true to stop
};

// Error rows and dot counts of error diffusion, carried from one band to the next.
struct DiffusionState {
    explicit DiffusionState(std::uint32_t n);
    std::uint32_t n;
    std::vector<std::int16_t> current;  // 3 × (n + 2): channel c at c (n + 2), pixel x at x + 1
    std::vector<std::int16_t> next;
    std::vector<std::uint8_t> dots;  // n + 2 dot counts
};

struct ConvertSource {
    std::uint8_t format;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t stride;
    std::int32_t x;  // device position of the first pixel: anchors the ordered dither
    std::int32_t y;
    std::span<const std::uint8_t> bits;  // rows from the first on
};

struct ConvertedBitmap {
    Block bits;  // the rows; with bottom_up the first row lies last in memory
    std::uint32_t stride = 0;
    std::uint32_t flags = 0;  // DKBM_INDEXED, DKBM_PADDED, DKBM_BGR, DKBM_BOTTOMUP
};

// Converts every row of `src`. DKERR_NOTINIT for a target, depth class and mode without a
// converter, DKERR_BADARG for unknown formats or bits that do not cover the rows,
// DKERR_ABORTED when the abort callback asks (polled every 8 rows).
[[nodiscard]] int convertBitmap(const ConvertSettings& settings, const ConvertSource& src,
                                DiffusionState* diffusion, ConvertedBitmap& out);

}  // namespace drawkit::imaging
