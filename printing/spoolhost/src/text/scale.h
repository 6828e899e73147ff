#pragma once
// Conversions between 1/1200 inch (or another unit) and device units with the job server's own
// rounding: half up on magnitudes, the sign put back afterwards.
#include <cstdint>
#include <cstdlib>

namespace spoolhost {

// |a| × d, divided by c when c > 1 (truncating), then by b (16-bit) rounding half up; a's sign.
inline std::int32_t ScaleToDevice(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    const std::uint16_t divisor = static_cast<std::uint16_t>(b);
    if (divisor == 0) return 0;
    std::int64_t v = std::llabs(static_cast<std::int64_t>(a)) * d;
    if (c > 1) v /= c;
    v = (v + divisor / 2) / divisor;
    return static_cast<std::int32_t>(a < 0 ? -v : v);
}

// |a| (× c when c ≥ 2) × b (16-bit), divided by d (16-bit unsigned) rounding half up; a's sign.
// A d of 0 gives |a|.
inline std::int32_t ScaleFromDevice(std::int32_t a, std::int32_t b, std::int32_t c,
                                    std::int32_t d) {
    const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(a));
    const std::uint16_t divisor = static_cast<std::uint16_t>(d);
    if (divisor == 0) return static_cast<std::int32_t>(magnitude);
    std::int64_t v = magnitude;
    if (c >= 2) v *= c;
    v *= static_cast<std::uint16_t>(b);
    v = (v + divisor / 2) / divisor;
    return static_cast<std::int32_t>(a < 0 ? -v : v);
}

}  // namespace spoolhost
