/*
 * Pins the arithmetic behind gradient fills without drawing anything. computeBands turns requested
 * counts into band counts and a colour table, reduceAngle folds a float into whole degrees, and
 * spreadBands lays bands over a pixel length that bandAt then looks up.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>

#include "raster/gradient.h"

namespace drawkit {
namespace {

// Fills colour_bytes in list order and leaves the rest zero; the caller keeps the list within that
// array.
DKGRADIENT withColours(std::initializer_list<std::array<int, 3>> colours) {
    DKGRADIENT g{};
    int i = 0;
    for (const auto& c : colours) {
        g.colour_bytes[i][0] = static_cast<std::uint8_t>(c[0]);
        g.colour_bytes[i][1] = static_cast<std::uint8_t>(c[1]);
        g.colour_bytes[i][2] = static_cast<std::uint8_t>(c[2]);
        ++i;
    }
    return g;
}

TEST(RasterGradient, BandCounts) {
    const std::uint16_t counts[] = {60, 70};
    DKGRADIENT g = withColours({{0, 0, 0}, {255, 0, 0}, {0, 0, 255}});
    // The same counts are refused with the flag false and scaled with it true: 130 requested bands
    // become 59 + 68 steps plus the starting colour, table entries 0 to 127.
    EXPECT_EQ(computeBands(g, counts, 2, false, 0), DKERR_BADARG);
    ASSERT_EQ(computeBands(g, counts, 2, true, 0), 0);
    EXPECT_EQ(g.band_counts[0], 59);
    EXPECT_EQ(g.band_counts[1], 68);
    EXPECT_EQ(g.band_total, 59 + 68 + 1);
    EXPECT_EQ(g.segment_count, 3);
    // The last band of each segment is the segment's end colour.
    EXPECT_EQ(g.table[59][0], 255);
    EXPECT_EQ(g.table[127][2], 255);

    const std::uint16_t one[] = {1};
    DKGRADIENT red = withColours({{0, 0, 0}, {255, 0, 0}});
    ASSERT_EQ(computeBands(red, one, 1, true, 0), 0);
    // A lone count of 1 acts as a share, so it grows to 128 bands, or to the limit of 20 below.
    EXPECT_EQ(red.band_total, 128);
    ASSERT_EQ(computeBands(red, one, 1, true, 20), 0);
    EXPECT_EQ(red.band_total, 20);
    EXPECT_EQ(red.table[0][0], 0);
    EXPECT_EQ(red.table[19][0], 255);
    // start + 0.5 + j * difference / c, truncated.
    EXPECT_EQ(red.table[1][0], static_cast<int>(0.5f + 255.0f / 19.0f));

    // No colour change at all: a solid colour.
    DKGRADIENT flat = withColours({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    EXPECT_EQ(computeBands(flat, counts, 2, true, 0), 1);
}

// A band limit compresses absolute counts: every colour of a multi-colour gradient is reached.
TEST(RasterGradient, BandLimitCompressesAbsoluteCounts) {
    const std::uint16_t counts[] = {40, 40, 40};
    DKGRADIENT g = withColours({{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    ASSERT_EQ(computeBands(g, counts, 3, false, 64), 0);
    EXPECT_LE(g.band_total, 64);
    const int last = g.band_total - 1;
    EXPECT_EQ(g.table[last][0], 0);
    EXPECT_EQ(g.table[last][1], 0);
    EXPECT_EQ(g.table[last][2], 255);
}

TEST(RasterGradient, AngleReduction) {
    EXPECT_EQ(reduceAngle(-30.0f), 330);
    EXPECT_EQ(reduceAngle(725.0f), 5);
    EXPECT_EQ(reduceAngle(-720.0f), 0);
    EXPECT_EQ(reduceAngle(-360.0f), 0);
    // For huge inputs the exact angle is left open; only repeatability and range are checked.
    EXPECT_EQ(reduceAngle(-1e30f), reduceAngle(-1e30f));
    EXPECT_GE(reduceAngle(-1e30f), 0);
    EXPECT_LT(reduceAngle(3e38f), 360);
    EXPECT_EQ(reduceAngle(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(RasterGradient, SpreadOneSide) {
    DKGRADIENTRUNS runs{};
    spreadBands(4, 8, 1, runs);
    ASSERT_EQ(runs.count, 4);
    EXPECT_EQ(runs.length[0], 2);
    EXPECT_EQ(runs.length[1], 2);
    EXPECT_EQ(runs.length[2], 2);
    // The last run is open-ended, so position 100000, past the sum of all lengths, still finds
    // band 3. Position 5 lies in the third run, pixels 4 to 5.
    EXPECT_EQ(runs.length[3], 0x7FFF);
    EXPECT_EQ(bandAt(runs, 0), 0);
    EXPECT_EQ(bandAt(runs, 5), 2);
    EXPECT_EQ(bandAt(runs, 100000), 3);
    // More bands than pixels: one run per pixel.
    spreadBands(10, 3, 1, runs);
    ASSERT_EQ(runs.count, 3);
    // Bands are skipped evenly: 1 * 10 / 3 truncates to 3.
    EXPECT_EQ(runs.band[1], 3);
    spreadBands(10, 0, 1, runs);
    EXPECT_EQ(runs.count, 0);
}

}  // namespace
}  // namespace drawkit
