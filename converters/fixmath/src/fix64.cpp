/*
 * Does signed 32.32 arithmetic and trigonometry by turning each pair into one 64-bit number and
 * back. Products and quotients are formed from magnitudes in 128 bits, so nothing is lost before
 * the final narrowing, which saturates. Addition detects overflow itself, and subtraction goes
 * through it. Sine is built from these operations, and the functions share no state.
 */
#include "fixmath/fix64.h"

#include <limits>

namespace fixmath {
namespace {

using u128 = unsigned __int128;

constexpr std::int64_t kRawMax = std::numeric_limits<std::int64_t>::max();

constexpr std::uint64_t magnitude(std::int64_t raw) {
    return raw < 0 ? 0u - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
}

// A magnitude with its sign applied; magnitudes past the largest value saturate to it.
Fix64 withSign(u128 mag, bool negative) {
    // Capping at the largest positive value means the negation below can't overflow.
    const std::int64_t v =
        mag > static_cast<u128>(kRawMax) ? kRawMax : static_cast<std::int64_t>(mag);
    return fix64FromRaw(negative ? -v : v);
}

}  // namespace

Fix64 FixToFix64(Fix a) { return fix64FromRaw(static_cast<std::int64_t>(a) * 0x10000); }

Fix Fix64ToFix(Fix64 v) {
    const std::int64_t raw = fix64Raw(v);
    // Dropping bits from the magnitude truncates toward zero; shifting the signed value would
    // round negatives down.
    const std::uint64_t mag = magnitude(raw) >> 16;
    if (mag > 0x7FFFFFFFu) return raw < 0 ? kFixMinSaturated : kFixMax;
    const auto fix = static_cast<Fix>(mag);
    return raw < 0 ? -fix : fix;
}

Fix64 Fix64RoundToInt(Fix64 v) {
    const std::int64_t raw = fix64Raw(v);
    const u128 mag = magnitude(raw);
    const u128 rounded = ((mag + 0x80000000u) >> 32) << 32;
    // If rounding up would leave the range, the whole part is kept instead: 0x7FFFFFFF.FFFFFFFF
    // becomes 0x7FFFFFFF.0.
    return withSign(rounded > static_cast<u128>(kRawMax) ? (mag >> 32) << 32 : rounded, raw < 0);
}

Fix64 Fix64Neg(Fix64 v) {
    return fix64FromRaw(static_cast<std::int64_t>(0u - static_cast<std::uint64_t>(fix64Raw(v))));
}

Fix64 Fix64Abs(Fix64 v) { return withSign(magnitude(fix64Raw(v)), false); }

Fix64 Fix64Add(Fix64 a, Fix64 b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(fix64Raw(a), fix64Raw(b), &sum))
        return fix64Raw(a) < 0 ? kFix64Min : kFix64Max;
    // The most negative pair has no magnitude; keep the symmetric range.
    return sum == std::numeric_limits<std::int64_t>::min() ? kFix64Min : fix64FromRaw(sum);
}

Fix64 Fix64Sub(Fix64 a, Fix64 b) { return Fix64Add(a, Fix64Neg(b)); }

Fix64 Fix64Mul(Fix64 a, Fix64 b) {
    const std::int64_t ra = fix64Raw(a), rb = fix64Raw(b);
    const u128 product = static_cast<u128>(magnitude(ra)) * magnitude(rb);
    return withSign(product >> 32, (ra < 0) != (rb < 0));
}

Fix64 Fix64Div(Fix64 a, Fix64 b) {
    const std::int64_t ra = fix64Raw(a), rb = fix64Raw(b);
    const bool negative = (ra < 0) != (rb < 0);
    // A zero divisor gives the limit with the dividend's sign, and 0 / 0 gives the positive one.
    if (rb == 0) return negative ? Fix64Neg(kFix64Max) : kFix64Max;
    const u128 dividend = static_cast<u128>(magnitude(ra)) << 32;
    const u128 divisor = magnitude(rb);
    u128 quotient = dividend / divisor;
    if (2 * (dividend % divisor) >= divisor) ++quotient;
    return withSign(quotient, negative);
}

int Fix64Compare(Fix64 a, Fix64 b) {
    const std::int64_t ra = fix64Raw(a), rb = fix64Raw(b);
    return ra < rb ? 1 : ra == rb ? 2 : 4;
}

Fix64 Fix64NormAngle(Fix64 a) {
    const std::int64_t two_pi = fix64Raw(kFix64TwoPi);
    std::int64_t r = fix64Raw(a) % two_pi;
    // The remainder takes the dividend's sign, so a negative angle needs one more turn to land in
    // 0 to 2π.
    if (r < 0) r += two_pi;
    return fix64FromRaw(r);
}

Fix64 Fix64Sin(Fix64 a) {
    Fix64 x = Fix64NormAngle(a);
    const bool lower_half = Fix64Compare(x, kFix64Pi) != 1;
    if (lower_half) x = Fix64Sub(x, kFix64Pi);
    // Folds the second quarter onto the first. For 300°, the half turn removed above leaves 120°,
    // this leaves 60°, u is about 2/3, and the final negation gives about -0.866.
    if (Fix64Compare(x, kFix64HalfPi) == 4) x = Fix64Sub(kFix64Pi, x);
    const Fix64 u = Fix64Mul(x, kFix64TwoOverPi);
    const Fix64 e = Fix64Mul(u, u);
    // Horner coefficients in e from high to low order, ending in π/2. Negative ones are two's
    // complement pairs, so {-1, -15457} means -15457 units of 2^-32.
    static constexpr Fix64 kCoefficients[] = {{-1, static_cast<std::uint32_t>(-15457)},
                                              {0, 689090},
                                              {-1, 0xFECD2D33u},
                                              {0, 342277223u},
                                              {-1, 1520572623u},
                                              {1, 0x921FB544u}};
    Fix64 poly{0, 244};
    for (const Fix64& c : kCoefficients) poly = Fix64Add(Fix64Mul(poly, e), c);
    const Fix64 s = Fix64Mul(poly, u);
    return lower_half ? Fix64Neg(s) : s;
}

// The angle is reduced before the quarter turn is added; otherwise the sum could saturate near the
// limit and lose the phase.
Fix64 Fix64Dad(Fix64 a) { return Fix64Sin(Fix64Add(Fix64NormAngle(a), kFix64HalfPi)); }

}  // namespace fixmath
