// Arrowhead sizes, shapes, placement and polyline trimming.
#include <gtest/gtest.h>

#include <vector>

#include "core_support.h"
#include "drawkit/memory.h"
#include "imaging/arrowheads.h"
#include "imaging/result.h"

namespace drawkit::imaging {
namespace {

// Passing -1 as the second argument gives the size straight from the table. Types 9 and 25 lie
// just outside the known range of 10 to 24 and give a size of zero.
TEST(Arrowheads, SizeTable) {
    const struct {
        int type;
        int a, b;
    } cases[] = {{10, 7, 9}, {11, 11, 13}, {12, 5, 8},  {17, 5, 8},  {13, 8, 8},  {14, 11, 11},
                 {15, 5, 9}, {16, 4, 9},   {18, 3, 10}, {20, 3, 10}, {21, 3, 10}, {19, 9, 10},
                 {22, 3, 6}, {23, 5, 10},  {24, 9, 9},  {9, 0, 0},   {25, 0, 0}};
    for (const auto& c : cases) {
        const ArrowSize size = arrowSize(2.0f, -1, c.type);
        EXPECT_EQ(size.a, c.a) << c.type;
        EXPECT_EQ(size.b, c.b) << c.type;
    }
    // A short line shrinks the head, never below 5 pixels.
    const ArrowSize small = arrowSize(2.0f, 1, 10);
    EXPECT_EQ(small.b, 5);
    EXPECT_EQ(small.a, 4);  // 5 / 9 × 7, rounded
    // A length of 100 leaves room for the head, so b stays at the 9 that the table gives for type
    // 10.
    const ArrowSize fits = arrowSize(2.0f, 100, 10);
    EXPECT_EQ(fits.b, 9);
}

TEST(Arrowheads, PointCountsWithTheClosingPoint) {
    const struct {
        int type;
        std::size_t count;
    } cases[] = {{10, 5}, {11, 5},  {12, 14}, {17, 22}, {13, 9},  {14, 9},  {15, 8}, {16, 8},
                 {18, 7}, {19, 15}, {20, 15}, {21, 31}, {22, 25}, {23, 25}, {24, 43}};
    // The point count must depend on the type alone, so it is checked at three stroke widths. The
    // 30 degree turn also shows that rounding to whole pixels leaves the first and last points
    // equal.
    for (const float s : {1.5f, 3.0f, 8.0f}) {
        for (const auto& c : cases) {
            const auto head =
                placeHead(headPolygon(c.type, arrowSize(s, -1, c.type), s), 30.0f, 100, 50);
            // This must stop the test on a mismatch, because front() and back() below need a
            // non-empty polygon.
            ASSERT_EQ(head.size(), c.count) << "type " << c.type << " s " << s;
            EXPECT_EQ(head.front().x, head.back().x);
            EXPECT_EQ(head.front().y, head.back().y);
        }
    }
    // The tip of an arrow lies on the end point, and the head extends back along the line.
    const auto arrow = placeHead(headPolygon(10, arrowSize(2, -1, 10), 2), 0.0f, 100, 50);
    // The size here is a = 7, b = 9. The tip sits at x 100, the first barb 9 behind it at 91, and
    // the next point, at 93, is a notch 2 pixels nearer the tip.
    EXPECT_EQ(arrow[0].x, 100);
    EXPECT_EQ(arrow[0].y, 50);
    EXPECT_EQ(arrow[1].x, 91);
    EXPECT_EQ(arrow[2].x, 93);
}

TEST(Arrowheads, PathRecordModeStoresTheHeads) {
    drawkit_test::TestRaster raster(50, 50);
    ASSERT_EQ(raster.Initialize(), 1);
    DKPS* ps = raster.ps();
    ps->flags |= DKF_CAPTURE;
    ASSERT_EQ(pathRecordSetUp(ps, 2, true, true), kOk);
    // The two heads point away from each other, 180 degrees at x 10 and 0 degrees at x 40. The
    // stored counts, 43 and 5, are those of types 24 and 10, closing point included.
    ASSERT_EQ(arrowhead(ps, 24, 180.0f, 10, 10, arrowSize(3, -1, 24), 3, kInitEnd), kOk);
    ASSERT_EQ(arrowhead(ps, 10, 0.0f, 40, 10, arrowSize(3, -1, 10), 3, kTermEnd), kOk);
    EXPECT_EQ(ps->captured->init_head_count, 43);
    EXPECT_EQ(ps->captured->term_head_count, 5);
    EXPECT_EQ(ps->captured->term_head_points[0].x, 40);
    ps->flags &= ~DKF_CAPTURE;
}

TEST(Arrowheads, TrimmingPolylines) {
    // The points within 5 of either end go; the end points stay.
    std::vector<tagWTFMPOINT> points = {{0, 0}, {2, 0}, {4, 0}, {12, 0}, {20, 0}, {22, 0}, {24, 0}};
    // From x 0 the points at 2 and 4 are too close, from x 24 those at 20 and 22. The point at 12
    // is 12 away from both ends and survives.
    trimPolyline(5, 5, true, true, points);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points.front().x, 0);
    EXPECT_EQ(points[1].x, 12);
    EXPECT_EQ(points.back().x, 24);
    // All points within the heads: first and last remain.
    std::vector<tagWTFMPOINT> short_line = {{0, 0}, {1, 1}, {2, 2}};
    trimPolyline(10, 10, true, true, short_line);
    ASSERT_EQ(short_line.size(), 2u);
    EXPECT_EQ(short_line.back().x, 2);
    tagWTFMPOINT p{0, 0};
    // The point is changed in place. An angle of 90 degrees leads towards larger y.
    moveAlong(10, 90.0f, p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 10);
}

}  // namespace
}  // namespace drawkit::imaging
