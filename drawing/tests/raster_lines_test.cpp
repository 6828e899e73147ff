/*
 * Checks one-pixel line drawing and the line arithmetic beside it, on a small in-memory bitmap.
 * Each drawing test builds a fake context, hands its state to the rasterizer and reads the pixels
 * back as text, single values or a sum. Clip and dash pattern are attached to that state before
 * drawing, and the dash phase carries over from one call to the next. The geometry test needs no
 * context and compares results with fixed values.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/areas.h"
#include "drawkit/geometry.h"
#include "raster/lines.h"
#include "raster/region.h"
#include "raster_fake_context.h"

namespace drawkit {
namespace {

using testing_raster::FakeContext;

TEST(RasterHairline, SetsOnePixelPerMajorStep) {
    FakeContext ctx(8, 4);
    ASSERT_EQ(hairline(ctx.ps(), 0, 0, 7, 3), 0);
    EXPECT_EQ(ctx.picture(),
              "##......\n"
              "..##....\n"
              "....##..\n"
              "......##\n");
    ctx.clear();
    // Drawn right to left: the major distance is 5, and counting both end points gives 6 pixels.
    ASSERT_EQ(hairline(ctx.ps(), 6, 3, 1, 0), 0);
    int lit = 0;
    for (unsigned char p : ctx.pixels()) {
        lit += p;
    }
    EXPECT_EQ(lit, 6);
}

TEST(RasterHairline, ClippedLineMatchesUnclippedInsideClip) {
    std::mt19937 rng(5);
    // The range exceeds the 40 by 34 device on every side, so lines also start, end or lie wholly
    // outside it.
    std::uniform_int_distribution<int> coord(-20, 60);
    tagWDKREGION* clip = regionCreate(2, 8);
    const tagWTFMPOINT rect[] = {{7, 5}, {31, 5}, {31, 27}, {7, 27}, {7, 5}};
    ASSERT_EQ(regionRecord(clip, rect, 5, false), 0);
    for (int i = 0; i < 300; ++i) {
        FakeContext plain(40, 34);
        FakeContext clipped(40, 34);
        ASSERT_EQ(softwareClip(clipped.ps(), clip), 0);
        const int x1 = coord(rng), y1 = coord(rng), x2 = coord(rng), y2 = coord(rng);
        ASSERT_EQ(hairline(plain.ps(), x1, y1, x2, y2), 0);
        ASSERT_EQ(hairline(clipped.ps(), x1, y1, x2, y2), 0);
        for (int y = 0; y < 34; ++y) {
            for (int x = 0; x < 40; ++x) {
                // The clip's right and bottom edges are inclusive: column 31 and row 27 still get
                // painted.
                const bool inside = x >= 7 && x <= 31 && y >= 5 && y <= 27;
                // Exact equality means clipping may not shift the stepping; a line entering the
                // clip midway must hit the same pixels as the unclipped one.
                ASSERT_EQ(clipped.at(x, y), inside ? plain.at(x, y) : 0)
                    << x1 << "," << y1 << "-" << x2 << "," << y2 << " at " << x << "," << y;
            }
        }
        // Detach the clip while the context still exists; the one region serves all rounds and is
        // deleted only after the loop.
        EXPECT_EQ(softwareClip(clipped.ps(), nullptr), 0);
    }
    regionDelete(clip);
}

TEST(RasterHairline, HugeCoordinatesOnlyWalkTheDevice) {
    FakeContext ctx(16, 16);
    // The x distance here is 2^32 - 1, which overflows a 32-bit int.
    ASSERT_EQ(hairline(ctx.ps(), -2147483647 - 1, 8, 2147483647, 8), 0);
    ASSERT_EQ(hairline(ctx.ps(), -2000000000, -2000000000, 2000000000, 2000000000), 0);
    EXPECT_EQ(ctx.at(0, 8), 1);
    EXPECT_EQ(ctx.at(15, 8), 1);
    EXPECT_EQ(ctx.at(5, 5), 1);
}

// Owns the lengths that its dash points to, so a copy would still point into the original. The
// list may hold at most six values.
struct DashFixture {
    std::uint16_t lengths[6];
    DKDASH dash{};
    explicit DashFixture(std::initializer_list<std::uint16_t> device) {
        int i = 0;
        for (std::uint16_t v : device) {
            lengths[i++] = v;
        }
        dash.device = lengths;
        dash.count = static_cast<std::uint16_t>(device.size());
    }
};

TEST(RasterDash, PatternContinuesFromLineToLine) {
    FakeContext ctx(20, 2);
    DashFixture f{3, 2};
    ctx.ps()->line->dash = &f.dash;
    ASSERT_EQ(dashedHairline(ctx.ps(), 0, 0, 6, 0), 0);
    // Seven pixels into a pattern of 3 + 2 leave 7 mod 5 = 2, so the next line opens with the
    // dash's last pixel.
    EXPECT_EQ(f.dash.phase, 2);
    ASSERT_EQ(dashedHairline(ctx.ps(), 7, 0, 19, 0), 0);
    EXPECT_EQ(ctx.picture(),
              "###..###..###..###..\n"
              "....................\n");
}

TEST(RasterDash, ZeroProjectedLengthsDrawSolid) {
    FakeContext ctx(20, 20);
    DashFixture f{0, 0};
    ctx.ps()->line->dash = &f.dash;
    ASSERT_EQ(dashedHairline(ctx.ps(), 0, 0, 19, 19), 0);
    EXPECT_EQ(ctx.at(10, 10), 1);
    DashFixture tiny{1, 1};
    ctx.ps()->line->dash = &tiny.dash;
    // Steep line: 1 pixel times |sin| rounds to 1; a shallow 1-unit length on a steep diagonal
    // still works.
    ASSERT_EQ(dashedHairline(ctx.ps(), 0, 0, 1, 19), 0);
}

TEST(RasterLineGeometry, LengthSlopeIntersect) {
    EXPECT_EQ(dkLineLength(0, 0, 0, 0), 1u);
    // The distance 5 plus one, as both end points count.
    EXPECT_EQ(dkLineLength(0, 0, 3, 4), 6u);
    float slope = 0;
    // A vertical line returns a nonzero code yet still sets the slope, whose sign follows the y
    // direction.
    EXPECT_EQ(dkLineSlope(1, 1, 1, 5, &slope), 0x60003);
    EXPECT_FLOAT_EQ(slope, 3.4e38f);
    EXPECT_EQ(dkLineSlope(1, 5, 1, 1, &slope), 0x60003);
    EXPECT_FLOAT_EQ(slope, -3.4e38f);
    EXPECT_EQ(dkLineSlope(0, 0, 4, 2, &slope), 0);
    EXPECT_FLOAT_EQ(slope, 0.5f);

    struct Case {
        tagWTFMPOINT a1, a2, b1, b2;
        int result;
        tagWTFMPOINT out;
    };
    // Segments count as endless lines: (4, 0)-(4, 1) stops short of (4, 4) but still meets the
    // diagonal there. Parallel lines must fail and set both coordinates to 32767.
    const Case cases[] = {
        {{0, 5}, {10, 5}, {3, 0}, {3, 9}, 0, {3, 5}},     // horizontal and vertical
        {{3, 0}, {3, 9}, {0, 5}, {10, 5}, 0, {3, 5}},     // vertical and horizontal
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 0, {5, 5}},  // both general
        {{0, 0}, {10, 10}, {4, 0}, {4, 1}, 0, {4, 4}},    // general and vertical
        {{0, 0}, {10, 10}, {0, 7}, {1, 7}, 0, {7, 7}},    // general and horizontal
        {{0, 0}, {10, 0}, {0, 3}, {10, 3}, DKERR_FAILED, {32767, 32767}},
        {{2, 0}, {2, 10}, {5, 0}, {5, 3}, DKERR_FAILED, {32767, 32767}},
        {{0, 0}, {2, 2}, {0, 3}, {2, 5}, DKERR_FAILED, {32767, 32767}},
    };
    for (const Case& c : cases) {
        tagWTFMPOINT out{};
        EXPECT_EQ(dkLineIntersect(c.a1, c.a2, c.b1, c.b2, &out), c.result);
        EXPECT_EQ(out, c.out);
    }
}

}  // namespace
}  // namespace drawkit
