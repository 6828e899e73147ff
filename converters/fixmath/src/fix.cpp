/*
 * Does signed 16.16 arithmetic, roots, rounding and trigonometry with integers alone. Most
 * operations work on unsigned magnitudes or 64-bit intermediates, then narrow through helpers that
 * limit the result to the symmetric range ±0x7FFFFFFF. Multiplication drops the low bits, while
 * division rounds to nearest. Sine and degree conversion first reduce the angle to one turn, and
 * no function keeps state between calls.
 */
#include "fixmath/fix.h"

#include <algorithm>
#include <cstdlib>

namespace fixmath {
namespace {

constexpr std::uint32_t magnitude(Fix a) {
    return a < 0 ? 0u - static_cast<std::uint32_t>(a) : static_cast<std::uint32_t>(a);
}

// A magnitude with its sign applied, saturating like FixMul when it does not fit.
Fix withSign(std::uint64_t mag, bool negative) {
    if (mag > 0x7FFFFFFFu) return negative ? kFixMinSaturated : kFixMax;
    const auto v = static_cast<Fix>(mag);
    return negative ? -v : v;
}

Fix clampToFix(std::int64_t v) {
    return static_cast<Fix>(std::clamp<std::int64_t>(v, kFixMinSaturated, kFixMax));
}

}  // namespace

Fix FixAdd(Fix a, Fix b) { return clampToFix(std::int64_t(a) + b); }

Fix FixMul(Fix a, Fix b) {
    if (a == 0 || b == 0) return 0;
    const std::uint64_t product = static_cast<std::uint64_t>(magnitude(a)) * magnitude(b);
    return withSign(product >> 16, (a < 0) != (b < 0));
}

Fix FixDiv(Fix a, Fix b) {
    if (b == 0) return a >= 0 ? kFixMax : kFixMinSaturated;
    if (a == 0) return 0;
    const std::uint64_t dividend = static_cast<std::uint64_t>(magnitude(a)) << 16;
    const std::uint64_t divisor = magnitude(b);
    std::uint64_t quotient = dividend / divisor;
    // Halves round away from zero: 2.0 / 3.0 gives 43690 with remainder 131072 of 196608, so the
    // result is 43691.
    if (2 * (dividend % divisor) >= divisor) ++quotient;
    return withSign(quotient, (a < 0) != (b < 0));
}

Fix FixSqrt(Fix a) {
    if (a <= 0) return 0;
    Fix root = 0x20000;
    // Newton's method converges in a handful of steps; the cap only guards against a cycle.
    for (int i = 0; i < 64; ++i) {
        const Fix next = static_cast<Fix>((static_cast<std::int64_t>(root) + FixDiv(a, root)) / 2);
        const std::int64_t step = std::llabs(static_cast<std::int64_t>(next) - root);
        root = next;
        if (step <= 15 || root <= 0) break;
    }
    return root;
}

Fix FixRound(Fix a) {
    const std::int64_t biased = static_cast<std::int64_t>(a) + (a < 0 ? 0x7FFF : 0x8000);
    // Clearing the low 16 bits rounds down, so the smaller bias for negatives sends halves away
    // from zero: -1.5 becomes -2.0, not -1.0.
    const std::int64_t rounded = biased - (biased & 0xFFFF);
    return static_cast<Fix>(std::clamp<std::int64_t>(rounded, INT32_MIN, 0x7FFF0000));
}

Fix FixAbs(Fix a) { return withSign(magnitude(a), false); }

Fix FixNormAngle(Fix a) {
    if (a >= 0) return a % kFixTwoPi;
    // The remainder is taken on a non-negative number, keeping the result in 0 to kFixTwoPi - 1:
    // -1 gives 411774 and -411775 gives 0.
    return static_cast<Fix>(kFixTwoPi - 1 - ((-static_cast<std::int64_t>(a) - 1) % kFixTwoPi));
}

Fix FixRadToDeg(Fix a) { return FixMul(FixNormAngle(a), 3754936); }

Fix FixSin(Fix a) {
    const Fix n = FixNormAngle(a);
    const bool lower_half = n >= kFixPi;
    const Fix c = lower_half ? n - kFixPi : n;
    // Folds the half turn onto its first quarter and scales that to 0..1 for the odd polynomial
    // below. At kFixHalfPi, u and t both come to 65536, so the sine is exactly 1.0.
    const Fix u = FixMul(std::min(c, kFixPi - c), 41722);
    const Fix e = FixMul(u, u);
    Fix t = FixMul(-284, e) + 5205;
    t = FixMul(t, e) - 42329;
    t = FixMul(t, e) + 102944;
    const Fix s = FixMul(u, t);
    return lower_half ? -s : s;
}

Fix FixDad(Fix a) { return FixSin(FixNormAngle(a) + kFixHalfPi); }

Fix FixAtan(Fix a) {
    const std::int64_t m = magnitude(a);
    // Uses atan(m) = π/4 + atan((m - 1) / (m + 1)), which keeps the series argument within ±1 for
    // any magnitude.
    const Fix t = FixDiv(clampToFix(m - kFixOne), clampToFix(m + kFixOne));
    const Fix s = FixMul(t, t);
    static constexpr Fix kCoefficients[] = {1433, -3665, 6319, -9116, 13073, -21844, 65536};
    Fix poly = -266;
    for (Fix c : kCoefficients) poly = clampToFix(static_cast<std::int64_t>(FixMul(poly, s)) + c);
    const Fix r = clampToFix(static_cast<std::int64_t>(FixMul(t, poly)) + kFixQuarterPi);
    return a < 0 ? -r : r;
}

Fix FixAtan2(Fix x, Fix y) {
    if (x == 0 || y == 0) {
        // The axes are answered without dividing; the origin yields kFixHalfPi.
        if (x != 0) return x < 0 ? kFixPi : 0;
        return y < 0 ? kFixThreeHalfPi : kFixHalfPi;
    }
    std::int64_t angle = FixAtan(FixDiv(y, x));
    if (x < 0)
        angle += kFixPi;
    else if (y < 0)
        angle += kFixTwoPi;
    return FixNormAngle(clampToFix(angle));
}

std::uint64_t Mul32To64(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint64_t>(a) * b;
}

}  // namespace fixmath
