#pragma once

#include <cstdint>

#include "drawkit/types.h"

inline bool operator==(const tagWTFMPOINT& l, const tagWTFMPOINT& r) {
    return l.x == r.x && l.y == r.y;
}

// Plain geometry types of the software rasteriser. Device coordinates are signed 32-bit; every
// intermediate that can exceed them (differences, products, error terms) is carried in 64 bits.
namespace drawkit {

using RasterPoint = tagWTFMPOINT;

// Inclusive rectangle: min x, min y, max x, max y.
struct RasterRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    friend bool operator==(const RasterRect&, const RasterRect&) = default;
};

}  // namespace drawkit
