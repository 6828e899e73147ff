#pragma once

#include "drawkit/context.h"

// Software span functions: dither brushes, two-colour patterns and tiled bitmaps.
namespace drawkit {

[[nodiscard]] int brushSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y);
[[nodiscard]] int patternSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y);
[[nodiscard]] int tileSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y);

// 8 x 8 ordered-dither brush of a colour for the context's palette, aligned to the reference point.
int buildDitherBrush(DKPS* ps, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                     std::uint8_t brush[64]);

// Non-negative remainder.
inline std::int64_t wrap(std::int64_t v, std::int64_t m) {
    const std::int64_t r = v % m;
    return r < 0 ? r + m : r;
}

}  // namespace drawkit
