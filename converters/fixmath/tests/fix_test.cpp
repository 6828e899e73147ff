/*
 * Checks the 16.16 fixed-point functions in two ways. A table of single calls pins exact results
 * at the limits, such as saturation, division by zero and rounding at a half. A random sweep then
 * compares multiplication, division and the angle and root functions with wide-integer and double
 * references, within a tolerance where the result is rounded.
 */
#include "fixmath/fix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

using namespace fixmath;

TEST(Fix, EdgeCases) {
    struct Case {
        const char* name;
        Fix got;
        Fix want;
    };
    // Saturation is symmetric: the low limit is 0x80000001, the negative of 0x7FFFFFFF. Division
    // rounds to nearest: 1/3 is 21845.33 units and gives 0x5555, 2/3 is 43690.67 and gives 0xAAAB.
    // FixAtan2 takes x before y and answers in positive angles, so straight down is 308831, three
    // quarters of a turn.
    const Case cases[] = {
        {"add", FixAdd(0x10000, -0x30000), -0x20000},
        {"add saturates", FixAdd(0x7FFFFFFF, 0x10000), 0x7FFFFFFF},
        {"add saturates negative", FixAdd(static_cast<Fix>(0x80000001), -0x10000),
         static_cast<Fix>(0x80000001)},
        {"mul saturates", FixMul(0x7FFF0000, 0x20000), 0x7FFFFFFF},
        {"mul saturates negative", FixMul(-0x7FFF0000, 0x20000), static_cast<Fix>(0x80000001)},
        {"mul by zero", FixMul(0, 0x7FFFFFFF), 0},
        {"mul truncates", FixMul(0x18000, 0x18000), 0x24000},
        {"div one third", FixDiv(0x10000, 0x30000), 0x5555},
        {"div by zero", FixDiv(0x10000, 0), 0x7FFFFFFF},
        {"div negative by zero", FixDiv(-0x10000, 0), static_cast<Fix>(0x80000001)},
        {"div zero by zero", FixDiv(0, 0), 0x7FFFFFFF},
        {"div overflow saturates", FixDiv(0x7FFF0000, 0x100), 0x7FFFFFFF},
        {"div overflow saturates negative", FixDiv(0x7FFF0000, -0x100),
         static_cast<Fix>(0x80000001)},
        {"div rounds up", FixDiv(0x20000, 0x30000), 0xAAAB},
        {"round half up", FixRound(0x18000), 0x20000},
        {"round negative half away", FixRound(-0x18000), -0x20000},
        {"round negative below half", FixRound(-0x14000), -0x10000},
        {"abs", FixAbs(-0x12345), 0x12345},
        {"norm -1", FixNormAngle(-1), 411774},
        {"norm 2pi", FixNormAngle(kFixTwoPi), 0},
        {"norm large negative", FixNormAngle(-kFixTwoPi), 0},
        {"sin pi", FixSin(kFixPi), 0},
        {"atan2 down", FixAtan2(0, -0x10000), 308831},
        {"atan2 left", FixAtan2(-0x10000, 0), kFixPi},
        {"atan2 up", FixAtan2(0, 0x10000), kFixHalfPi},
        {"sqrt nonpositive", FixSqrt(-5), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    EXPECT_NEAR(FixSin(102944), 0x10000, 1);
}

// Fix operations against exact integer and double references, with a fixed seed.
TEST(Fix, AgreesWithReferences) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN + 1, INT32_MAX);
    std::uniform_int_distribution<std::int32_t> small(-0x01000000, 0x01000000);
    for (int i = 0; i < 20000; ++i) {
        const Fix a = any(rng), b = small(rng);
        SCOPED_TRACE(testing::Message() << "a=" << a << " b=" << b);
        // The shift works on magnitudes and the sign is put back afterwards, so the reference
        // truncates toward zero; shifting a negative product would round down instead.
        const __int128 product = static_cast<__int128>(std::llabs(a)) * std::llabs(b) >> 16;
        const bool negative = (a < 0) != (b < 0);
        const __int128 want_mul = product > 0x7FFFFFFF ? (negative ? -0x7FFFFFFF : 0x7FFFFFFF)
                                                       : (negative ? -product : product);
        ASSERT_EQ(FixMul(a, b), static_cast<Fix>(want_mul));
        if (b != 0) {
            const double q = static_cast<double>(a) / b * 65536.0;
            // Quotients near or beyond the 32-bit limit saturate, so they have no plain double
            // counterpart.
            if (std::fabs(q) < 2.0e9) {
                ASSERT_NEAR(FixDiv(a, b), q, 1.0);
            }
        }
    }
    for (int i = 0; i < 2000; ++i) {
        const Fix angle = any(rng);
        // The reference uses the already reduced angle. A full turn rounded to 16.16 is slightly
        // off, and over thousands of turns that would exceed the tolerance.
        const double rad = FixNormAngle(angle) / 65536.0;
        ASSERT_NEAR(FixSin(angle) / 65536.0, std::sin(rad), 0.0005) << angle;
        ASSERT_NEAR(FixDad(angle) / 65536.0, std::cos(rad), 0.0005) << angle;
        const Fix positive = std::abs(small(rng)) + 1;
        ASSERT_NEAR(FixSqrt(positive) / 65536.0, std::sqrt(positive / 65536.0), 0.002) << positive;
        const Fix x = small(rng), y = small(rng);
        if (x != 0 && y != 0) {
            double want = std::atan2(y / 65536.0, x / 65536.0);
            // std::atan2 answers from -pi to pi, so negative angles move up a turn.
            if (want < 0) want += 2 * M_PI;
            const double got = FixAtan2(x, y) / 65536.0;
            // The remainder makes angles just below a full turn and just above zero count as
            // close.
            ASSERT_NEAR(std::remainder(got - want, 2 * M_PI), 0.0, 0.001) << x << "," << y;
        }
    }
    EXPECT_NEAR(FixRadToDeg(kFixPi) / 65536.0, 180.0, 0.01);
}
