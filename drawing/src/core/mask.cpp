// Span-to-mask functions.
#include "core/mask.h"

#include <algorithm>

namespace drawkit {

void maskSetBits(std::uint8_t* mask, const DKMASKTARGET& target, DKLONG x1, DKLONG x2, DKLONG y) {
    maskFillBits(mask, target, x1, x2, y, y);
}

void maskFillBits(std::uint8_t* mask, const DKMASKTARGET& target, DKLONG x1, DKLONG x2, DKLONG y1,
                  DKLONG y2) {
    if (!mask || target.width == 0 || target.height == 0) return;
    // Both ends are inclusive and may come in either order.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    std::int64_t lo = std::max<std::int64_t>(x1, 0);
    // Signed 64-bit arithmetic lets the unsigned size be compared with signed coordinates by
    // value.
    std::int64_t hi = std::min<std::int64_t>(x2, std::int64_t(target.width) - 1);
    std::int64_t top = std::max<std::int64_t>(y1, 0);
    std::int64_t bottom = std::min<std::int64_t>(y2, std::int64_t(target.height) - 1);
    if (lo > hi || top > bottom) return;
    for (std::int64_t y = top; y <= bottom; ++y) {
        std::uint8_t* row = mask + std::size_t(y) * target.stride;
        std::int64_t x = lo;
        // Single bits up to a byte boundary, then whole bytes, then the tail. For 3..20 that is
        // bits 3 to 7, byte 1 at once, then bits 16 to 20.
        for (; x <= hi && (x & 7); ++x) row[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
        for (; x + 7 <= hi; x += 8) row[x >> 3] = 0xFF;
        for (; x <= hi; ++x) row[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
    }
}

int maskSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) { return maskRect(ps, x1, y, x2, y); }

int maskRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    const auto* target = static_cast<const DKMASKTARGET*>(ps->device_data);
    if (!target) return 0;
    // Subtracts in 64 bits and saturates. Position 2147483647 with origin -10 gives 2147483657,
    // which becomes 2147483647 and stays beyond the mask, where a wrapped value would turn
    // negative and swap the ends of the span.
    auto shift = [](DKLONG v, DKLONG origin) {
        return static_cast<DKLONG>(
            std::clamp<std::int64_t>(std::int64_t(v) - origin, INT32_MIN, INT32_MAX));
    };
    maskFillBits(static_cast<std::uint8_t*>(ps->device_handle), *target,
                 shift(x1, target->origin_x), shift(x2, target->origin_x),
                 shift(y1, target->origin_y), shift(y2, target->origin_y));
    return 0;
}

}  // namespace drawkit
