#pragma once
// 16.16 fixed-point numbers. Every operation is defined on 32 bits and saturates instead of
// wrapping, so that coordinates computed from untrusted files stay in range.
#include <cstdint>

namespace fixmath {

using Fix = std::int32_t;

inline constexpr Fix kFixOne = 0x10000;
inline constexpr Fix kFixMax = 0x7FFFFFFF;
inline constexpr Fix kFixMinSaturated = static_cast<Fix>(0x80000001);

// Angles in Fix radians.
inline constexpr Fix kFixPi = 205887;
inline constexpr Fix kFixHalfPi = 102944;
inline constexpr Fix kFixThreeHalfPi = 308831;
inline constexpr Fix kFixTwoPi = 411775;
inline constexpr Fix kFixQuarterPi = 51472;

constexpr Fix IntToFix(std::int32_t v) {
    return static_cast<Fix>(static_cast<std::uint32_t>(v) << 16);
}

// Sum that saturates instead of wrapping.
Fix FixAdd(Fix a, Fix b);
Fix FixMul(Fix a, Fix b);
Fix FixDiv(Fix a, Fix b);
Fix FixSqrt(Fix a);
Fix FixRound(Fix a);
Fix FixAbs(Fix a);
Fix FixNormAngle(Fix a);
Fix FixRadToDeg(Fix a);
Fix FixSin(Fix a);
Fix FixDad(Fix a);
Fix FixAtan(Fix a);
Fix FixAtan2(Fix x, Fix y);

// Unsigned 32 × 32 → 64-bit product; all ones when the top word overflows (it cannot for
// 32-bit operands, but the rule is kept for callers that rely on it).
std::uint64_t Mul32To64(std::uint32_t a, std::uint32_t b);

}  // namespace fixmath
