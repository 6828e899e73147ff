/*
 * Checks 32.32 arithmetic against fixed boundary cases and against wider or floating-point
 * calculations on random operands. The boundary cases pin down saturation, rounding and the pair
 * form of negative numbers. The random test requires exact sums and products but allows small
 * tolerances for quotients and trigonometry.
 */
#include "fixmath/fix64.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace fixmath;

namespace {
double toDouble(Fix64 v) { return static_cast<double>(fix64Raw(v)) / 4294967296.0; }
}  // namespace

TEST(Fix64, EdgeCases) {
    EXPECT_EQ(Fix64Add(kFix64Max, Fix64{0, 1}), kFix64Max);
    EXPECT_EQ(Fix64Add(kFix64Min, Fix64{-1, 0xFFFFFFFFu}), kFix64Min);
    EXPECT_EQ(Fix64Mul(kFix64Max, Fix64{2, 0}), kFix64Max);
    EXPECT_EQ(Fix64Div(kFix64One, Fix64{}), kFix64Max);
    // 65536 divided by the smallest unit is 2^48, far beyond the integer word, so the quotient
    // must saturate.
    EXPECT_EQ(Fix64Div(Fix64{0x10000, 0}, Fix64{0, 1}), kFix64Max);
    // The integer word is rounded down and the fraction is added to it: -1.5 is stored as -2 plus
    // one half.
    EXPECT_EQ(FixToFix64(-0x18000), (Fix64{-2, 0x80000000u}));
    EXPECT_EQ(Fix64ToFix(Fix64{-2, 0x80000000u}), -0x18000);
    EXPECT_EQ(Fix64ToFix(Fix64{0x10000, 0}), 0x7FFFFFFF);
    EXPECT_EQ(Fix64ToFix(Fix64{-0x10000, 0}), static_cast<Fix>(0x80000001));
    EXPECT_EQ(Fix64RoundToInt(Fix64{2, 0x80000000u}), (Fix64{3, 0}));
    EXPECT_EQ(Fix64RoundToInt(Fix64{-3, 0x80000000u}), (Fix64{-3, 0}));  // -2.5 away from zero
    EXPECT_EQ(Fix64Compare(Fix64{-1, 5}, Fix64{0, 0}), 1);
    EXPECT_EQ(Fix64Compare(kFix64One, kFix64One), 2);
    EXPECT_EQ(Fix64Compare(Fix64{0, 0x80000000u}, Fix64{0, 1}), 4);
    EXPECT_EQ(Fix64NormAngle(Fix64Neg(kFix64HalfPi)), Fix64Sub(kFix64TwoPi, kFix64HalfPi));
    EXPECT_NEAR(toDouble(Fix64Sin(kFix64HalfPi)), 1.0, 1e-6);
    EXPECT_NEAR(toDouble(Fix64Dad(kFix64Pi)), -1.0, 1e-6);
}

TEST(Fix64, AgreesWithReferences) {
    std::mt19937_64 rng(99);
    // Raw values within ±2^50 cannot overflow when added or subtracted, so the plain 64-bit
    // results below are valid references.
    std::uniform_int_distribution<std::int64_t> raw(-(std::int64_t{1} << 50),
                                                    std::int64_t{1} << 50);
    for (int i = 0; i < 20000; ++i) {
        // The varying shift makes b up to 2^19 times smaller, which spreads the quotients over
        // many sizes.
        const Fix64 a = fix64FromRaw(raw(rng)), b = fix64FromRaw(raw(rng) >> (i % 20));
        SCOPED_TRACE(testing::Message() << fix64Raw(a) << " " << fix64Raw(b));
        ASSERT_EQ(fix64Raw(Fix64Add(a, b)), fix64Raw(a) + fix64Raw(b));
        ASSERT_EQ(fix64Raw(Fix64Sub(a, b)), fix64Raw(a) - fix64Raw(b));
        const __int128 product = static_cast<__int128>(fix64Raw(a)) * fix64Raw(b);
        // Shifts the magnitude rather than the signed product, matching the truncation toward zero
        // in Fix64Mul. Products here can reach 2^68 after the shift, so the limit is needed too.
        const __int128 mag = (product < 0 ? -product : product) >> 32;
        const __int128 limit = INT64_MAX;
        const __int128 want = mag > limit ? limit : mag;
        ASSERT_EQ(fix64Raw(Fix64Mul(a, b)), static_cast<std::int64_t>(product < 0 ? -want : want));
        if (fix64Raw(b) != 0) {
            const long double want =
                static_cast<long double>(fix64Raw(a)) / fix64Raw(b) * 4294967296.0L;
            // Stays just below 2^63, about 9.22e18, to leave out quotients that saturate.
            if (std::fabs(want) < 9.0e18L) {
                ASSERT_LE(std::fabs(static_cast<long double>(fix64Raw(Fix64Div(a, b))) - want),
                          1.0L);
            }
        }
        // Gives angles within about ±262 radians, so reduction is tested over many turns in both
        // directions.
        const double angle = toDouble(a) / 1e3;
        const Fix64 fa = fix64FromRaw(static_cast<std::int64_t>(angle * 4294967296.0));
        ASSERT_NEAR(toDouble(Fix64Sin(fa)), std::sin(angle), 1e-6);
        ASSERT_NEAR(toDouble(Fix64Dad(fa)), std::cos(angle), 1e-6);
    }
}

TEST(Fix64, Mul32To64IsTheFullProduct) {
    EXPECT_EQ(Mul32To64(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFE00000001ull);
    EXPECT_EQ(Mul32To64(0x10000u, 0x10000u), 0x100000000ull);
}
