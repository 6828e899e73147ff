#pragma once

#include <cstdint>

// Plain geometry types of the software rasteriser. Device coordinates are signed 32-bit; every
// intermediate that can exceed them (differences, products, error terms) is carried in 64 bits.
namespace drawkit {

struct RasterPoint {
    std::int32_t x;
    std::int32_t y;
    friend bool operator==(const RasterPoint&, const RasterPoint&) = default;
};

// Inclusive rectangle: min x, min y, max x, max y.
struct RasterRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    friend bool operator==(const RasterRect&, const RasterRect&) = default;
};

inline constexpr int kRasterOk = 0;
inline constexpr int kRasterFailed = 0x02010001;
inline constexpr int kRasterNoMemory = 0x02010002;
inline constexpr int kRasterDevice = 0x02010003;
inline constexpr int kRasterBadArg = 0x02010007;
inline constexpr int kRasterBadState = 0x02010008;
inline constexpr int kRasterTooLarge = 0x02010009;
inline constexpr int kRasterAborted = 0x0201000D;

} // namespace drawkit
