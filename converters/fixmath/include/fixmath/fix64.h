#pragma once
// 32.32 fixed-point numbers: a signed integer word and an unsigned fraction word. A negative
// value is the two's complement of the 64-bit pair.
#include <cstdint>

#include "fixmath/fix.h"

namespace fixmath {

struct Fix64 {
    std::int32_t integer = 0;
    std::uint32_t fraction = 0;
    friend bool operator==(const Fix64&, const Fix64&) = default;
};

inline constexpr Fix64 kFix64Max{0x7FFFFFFF, 0xFFFFFFFFu};
inline constexpr Fix64 kFix64Min{static_cast<std::int32_t>(0x80000000u), 1};
inline constexpr Fix64 kFix64One{1, 0};
inline constexpr Fix64 kFix64Pi{3, 0x243F6A89u};
inline constexpr Fix64 kFix64HalfPi{1, 0x921FB544u};
inline constexpr Fix64 kFix64TwoPi{6, 0x487ED511u};
inline constexpr Fix64 kFix64TwoOverPi{0, 0xA2F9836Eu};

// The pair as one signed 64-bit number of 2^-32 units, and back.
constexpr std::int64_t fix64Raw(Fix64 v) {
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(v.integer)) << 32) | v.fraction);
}
constexpr Fix64 fix64FromRaw(std::int64_t raw) {
    const auto bits = static_cast<std::uint64_t>(raw);
    return Fix64{static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)),
                 static_cast<std::uint32_t>(bits)};
}

Fix64 FixToFix64(Fix a);
Fix Fix64ToFix(Fix64 v);
Fix64 Fix64RoundToInt(Fix64 v);
Fix64 Fix64Neg(Fix64 v);
Fix64 Fix64Abs(Fix64 v);
Fix64 Fix64Add(Fix64 a, Fix64 b);
Fix64 Fix64Sub(Fix64 a, Fix64 b);
Fix64 Fix64Mul(Fix64 a, Fix64 b);
Fix64 Fix64Div(Fix64 a, Fix64 b);
// 1 when a < b, 2 when equal, 4 when a > b.
int Fix64Compare(Fix64 a, Fix64 b);
Fix64 Fix64NormAngle(Fix64 a);
Fix64 Fix64Sin(Fix64 a);
Fix64 Fix64Dad(Fix64 a);

}  // namespace fixmath
