/*
 * Brings doubles and 64-bit integers into the 32-bit coordinate range by clamping rather than
 * wrapping, and supplies the factor from degrees to radians.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace drawkit {

// Nearest integer, halves away from zero, saturated to the 32-bit coordinate range (NaN gives 0).
inline std::int32_t roundToCoordinate(double v) {
    // Only NaN differs from itself; it would pass both range checks below and reach the cast.
    if (!(v == v)) {
        return 0;
    }
    const double r = std::round(v);
    // Clamping comes before the cast, which is undefined for values out of range: 3e9 gives
    // 2147483647.
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(r);
}

inline std::int32_t saturate32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (v < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(v);
}

inline constexpr double kPi = 3.14159265359;
inline constexpr double kDegreesToRadians = kPi / 180.0;

}  // namespace drawkit
