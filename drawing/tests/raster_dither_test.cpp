/*
 * Checks the ordered-dither tables, then the functions that turn a colour and a cell of the 8 by 8
 * pattern into a palette index. The 16- and 256-colour tests walk k through all 64 cells as row k
 * / 8 and column k % 8, since a wrong threshold may show in a single cell.
 */
#include <gtest/gtest.h>

#include "raster/dither_matrices.h"

namespace drawkit {
namespace {

TEST(RasterDither, MatricesHoldEveryThresholdOnce) {
    bool seen64[64] = {};
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            // An ASSERT, because the value indexes seen64 next. 64 values below 64 with no repeat
            // must be exactly 0 to 63.
            ASSERT_LT(kDitherMatrix64[i][j], 64);
            EXPECT_FALSE(seen64[kDitherMatrix64[i][j]]);
            seen64[kDitherMatrix64[i][j]] = true;
            EXPECT_EQ(kDitherMatrix128[i][j], 2 * kDitherMatrix64[i][j]);
        }
    }
    EXPECT_EQ(kDitherMatrixGray[5][1], 118);
}

TEST(RasterDither, SixteenColourCells) {
    for (int k = 0; k < 64; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ditherIndex16(128, 128, 128, k / 8, k % 8), 8);
        EXPECT_EQ(ditherIndex16(255, 255, 255, k / 8, k % 8), 15);
        EXPECT_EQ(ditherIndex16(0, 0, 0, k / 8, k % 8), 0);
    }
}

TEST(RasterDither, TwoHundredFiftySixColourCells) {
    int white = 0;
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(ditherIndex256(0, 0, 0, k / 8, k % 8), 15);
        const int index = ditherIndex256(255, 255, 255, k / 8, k % 8);
        // White gives 240 except at k = 8 and k = 44, cells (1,0) and (5,4).
        if (index == 240) {
            ++white;
        } else {
            EXPECT_EQ(index, 245) << k;
            EXPECT_TRUE(k == 8 || k == 44) << k;
        }
    }
    EXPECT_EQ(white, 62);
    // Pure red lies on the cube: no dithering into a neighbour.
    EXPECT_EQ(ditherIndex256(255, 0, 0, 0, 0), 15 + 45 * 4 + 1);
}

TEST(RasterDither, MonochromeFollowsLuminance) {
    EXPECT_EQ(ditherIndexMono(255, 255, 255, 0, 0), 1);
    EXPECT_EQ(ditherIndexMono(0, 0, 0, 0, 4), 0);
    // Luminance 11 beats threshold 10 at (0,0) but not 138 at (0,1).
    EXPECT_EQ(ditherIndexMono(11, 11, 11, 0, 0), 1);
    EXPECT_EQ(ditherIndexMono(11, 11, 11, 0, 1), 0);
}

}  // namespace
}  // namespace drawkit
