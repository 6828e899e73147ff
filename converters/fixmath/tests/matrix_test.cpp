/*
 * Checks how 16.16 matrices are built and applied to points and vectors, with results that are
 * exact except after a rotation.
 */
#include "fixmath/matrix.h"

#include <gtest/gtest.h>

using namespace fixmath;

TEST(FixMatrix, ComposesTranslateScaleRotate) {
    FixMatrix m;
    FixMatrixScale(m, FixToFix64(0x20000), FixToFix64(0x30000));
    FixMatrixTranslate(m, FixToFix64(0x50000), FixToFix64(-0x10000));
    // The translation acts after the scale: (1, 1) becomes (2, 3), then (7, 2). A vector takes the
    // scale alone.
    EXPECT_EQ(FixTransformPoint(m, 0x10000, 0x10000), (FixPoint{0x70000, 0x20000}));
    EXPECT_EQ(FixTransformVector(m, 0x10000, 0x10000), (FixPoint{0x20000, 0x30000}));

    FixMatrix r;
    FixMatrixRotate(r, kFix64HalfPi);
    const FixPoint p = FixTransformPoint(r, 0x10000, 0);
    EXPECT_NEAR(p.x, 0, 2);
    EXPECT_NEAR(p.y, 0x10000, 2);

    FixMatrix product;
    FixMatrixMultiply(m, FixMatrix{}, product);
    EXPECT_EQ(product, m);
}

TEST(FixMatrix, MapRect) {
    FixMatrix m;
    const FixRect a{0, 0, 0x10000, 0x10000};
    EXPECT_EQ(FixMatrixMapRect(a, a, m), 0);
    EXPECT_EQ(m, FixMatrix{});
    const FixRect b{0x10000, 0x20000, 0x50000, 0x40000};
    // The unit square maps to a 4 by 2 rectangle at (1, 2), so both corners are checked.
    EXPECT_EQ(FixMatrixMapRect(a, b, m), 0xFF);
    EXPECT_EQ(FixTransformPoint(m, 0, 0), (FixPoint{0x10000, 0x20000}));
    EXPECT_EQ(FixTransformPoint(m, 0x10000, 0x10000), (FixPoint{0x50000, 0x40000}));
}
