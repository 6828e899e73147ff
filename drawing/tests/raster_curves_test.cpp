/*
 * Checks the conversion of arcs and B-splines to Bezier paths and the flattening of those paths to
 * polylines. A path stores three points per node: incoming control, anchor, outgoing control, so
 * its length is a multiple of 3 and anchors sit at indexes 1, 4, 7 and so on. The arc and spline
 * converters produce such paths, and bezierToPolyline and bezierExtent consume them. The
 * converters and the flattener replace what the output vector held, so tests reuse one vector
 * across calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raster/curves.h"
#include "testing/as_code.h"

namespace drawkit {
namespace {

using Points = std::vector<RasterPoint>;

// The centre is fixed at (100, 200), and the expected coordinates in the arc tests are offsets
// from it.
ArcParams arc(std::uint32_t rx, std::uint32_t ry, float start, float end, std::uint16_t flags = 0,
              std::uint16_t kind = 0) {
    ArcParams a;
    a.cx = 100;
    a.cy = 200;
    a.rx = rx;
    a.ry = ry;
    a.start = start;
    a.end = end;
    a.flags = flags;
    a.kind = kind;
    return a;
}

TEST(RasterArc, SegmentAndPointCounts) {
    struct Case {
        float start, end;
        std::uint16_t flags, kind;
        std::size_t points;
    };
    // An open arc of n segments has n + 1 nodes, so 3n + 3 points. Closing a pie adds two nodes,
    // the centre and a return to the start; closing a chord adds only the return.
    const Case cases[] = {
        {0, 360, 0, 0, 4 * 3 + 3},  // full ellipse, 4 segments
        {30, 30, kPrimClosed, 0,
         5 * 3 + 3},                     // equal angles: full ellipse of 5 segments, never a pie
        {350, 10, 0, 0, 2 * 3 + 3},      // through 0 in two segments
        {0, 90, kPrimClosed, 0, 3 + 9},  // pie
        {0, 90, kPrimClosed, 1, 3 + 6},  // chord
        {-720, 45, 0, 0, 3 + 3},         // large negative angle reduces in one step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        Points out;
        ASSERT_EQ(arcToBezier(arc(50, 50, c.start, c.end, c.flags, c.kind), true, nullptr, out), 0);
        EXPECT_EQ(out.size(), c.points);
        EXPECT_EQ(out.size() % 3, 0u);
    }
}

TEST(RasterArc, QuarterCircleUsesArcConstant) {
    Points out;
    // The inner controls lie k along the tangents: (1100, 200 + 552) and (100 + 552, 1200). The
    // unused outer controls of the first and last node repeat their anchors.
    ASSERT_EQ(arcToBezier(arc(1000, 1000, 0, 90), true, nullptr, out), 0);
    // k = round(1000 * 0.552141) = 552.
    const Points want{{1100, 200}, {1100, 200}, {1100, 752}, {652, 1200}, {100, 1200}, {100, 1200}};
    EXPECT_EQ(out, want);
}

TEST(RasterArc, ReversedOrderAndClosures) {
    Points out;
    // Passing false walks the arc from its end angle back to its start. The 12 points are four
    // nodes: end, start, centre, and the end again.
    ASSERT_EQ(arcToBezier(arc(1000, 1000, 0, 90, kPrimClosed), false, nullptr, out), 0);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[1], (RasterPoint{100, 1200}));  // starts at the end angle
    EXPECT_EQ(out[4], (RasterPoint{1100, 200}));
    EXPECT_EQ(out[7], (RasterPoint{100, 200}));  // pie centre node
    EXPECT_EQ(out[10], out[1]);
}

TEST(RasterArc, DegenerateRadiiAndAngles) {
    Points out;
    // Zero radii are accepted and put every point on the centre. With only the horizontal radius
    // at zero, the arc collapses onto the line x = 100.
    ASSERT_EQ(arcToBezier(arc(0, 0, 0, 90), true, nullptr, out), 0);
    EXPECT_EQ(out, Points(6, RasterPoint{100, 200}));
    ASSERT_EQ(arcToBezier(arc(0, 40, 0, 180), true, nullptr, out), 0);
    for (const RasterPoint& p : out) {
        EXPECT_EQ(p.x, 100);
    }
    EXPECT_EQ(arcToBezier(arc(10, 10, NAN, 90), true, nullptr, out), DKERR_BADARG);
    EXPECT_EQ(arcToBezier(arc(10, 10, 0, INFINITY), true, nullptr, out), DKERR_BADARG);
    // Huge finite angles are valid, unlike NaN and infinity, although their difference of 6e38
    // does not fit in a float.
    ASSERT_EQ(arcToBezier(arc(10, 10, 3e38f, -3e38f), true, nullptr, out), 0);
    // A sweep below 1/64 degree is a straight segment.
    ASSERT_EQ(arcToBezier(arc(1000000, 1000000, 10.0f, 10.01f), true, nullptr, out), 0);
    // The sweep is about 0.01 degree, under 1/64 = 0.015625, so both inner controls sit on their
    // anchors.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[2], out[1]);
    EXPECT_EQ(out[3], out[4]);
}

TEST(RasterBSpline, Cases) {
    std::uint16_t flags = 0;
    Points out;
    // The flags are passed by reference and can change. Going out to one point and back encloses
    // nothing, so the closed flag is cleared and a single straight segment remains.
    const Points closed_line{{0, 0}, {10, 0}, {0, 0}};
    flags = kPrimClosed;
    ASSERT_EQ(bsplineToBezier(flags, closed_line.data(), 3, out), 0);
    EXPECT_EQ(flags & kPrimClosed, 0);
    EXPECT_EQ(out, (Points{{0, 0}, {0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 0}}));

    flags = 0;
    // The middle point acts as a quadratic control, and the cubic controls lie two thirds of the
    // way to it: (20, 20) from the start and (40, 20) from the end.
    const Points open{{0, 0}, {30, 30}, {60, 0}};
    ASSERT_EQ(bsplineToBezier(flags, open.data(), 3, out), 0);
    EXPECT_EQ(out, (Points{{0, 0}, {0, 0}, {20, 20}, {40, 20}, {60, 0}, {60, 0}}));

    flags = 0;
    // Equal first and last points set the closed flag even though it was not given. The path then
    // starts at the midpoint of the first side, (15, 0), and has four nodes.
    const Points square{{0, 0}, {30, 0}, {30, 30}, {0, 30}, {0, 0}};
    ASSERT_EQ(bsplineToBezier(flags, square.data(), 5, out), 0);
    EXPECT_NE(flags & kPrimClosed, 0);
    EXPECT_EQ(out.size(), 12u);
    EXPECT_EQ(out[1], (RasterPoint{15, 0}));
    EXPECT_EQ(bsplineToBezier(flags, square.data(), 0, out), DKERR_BADARG);
}

TEST(RasterFlatten, PolylineRules) {
    Points out;
    // A single node still gives a two-point polyline. Counts that are not a multiple of 3 must be
    // refused before the points are read, as the vector holds only three.
    const Points one{{5, 5}, {5, 5}, {5, 5}};
    ASSERT_EQ(bezierToPolyline(0, one.data(), 3, 0x8000, out), 0);
    EXPECT_EQ(out, (Points{{5, 5}, {5, 5}}));
    EXPECT_EQ(bezierToPolyline(0, one.data(), 4, 0x8000, out), DKERR_BADARG);
    EXPECT_EQ(bezierToPolyline(0, one.data(), 5, 0x8000, out), DKERR_BADARG);

    // Controls on their anchors: exactly the polyline of the anchors.
    const Points straight{{0, 0},  {0, 0},  {0, 0},  {10, 0}, {10, 0},
                          {10, 0}, {10, 7}, {10, 7}, {10, 7}};
    ASSERT_EQ(bezierToPolyline(0, straight.data(), 9, 0x8000, out), 0);
    EXPECT_EQ(out, (Points{{0, 0}, {10, 0}, {10, 7}}));

    // A flat curved segment still yields both halves' end points.
    const Points flat{{0, 0}, {0, 0}, {10, 0}, {20, 0}, {30, 1}, {30, 1}};
    ASSERT_EQ(bezierToPolyline(0, flat.data(), 6, 0x8000, out), 0);
    EXPECT_EQ(out.size(), 3u);
    EXPECT_EQ(out.back(), (RasterPoint{30, 1}));
}

TEST(RasterFlatten, CircleStaysWithinTolerance) {
    Points path;
    ASSERT_EQ(arcToBezier(arc(400, 400, 0, 360), true, nullptr, path), 0);
    Points poly;
    ASSERT_EQ(
        bezierToPolyline(0, path.data(), static_cast<std::uint32_t>(path.size()), 0x8000, poly), 0);
    // The lower bound rules out a coarse polygon, whose vertices could also lie on the circle. The
    // extent is the centre plus and minus 400 on each axis.
    EXPECT_GT(poly.size(), 40u);
    for (const RasterPoint& p : poly) {
        const double r = std::hypot(p.x - 100.0, p.y - 200.0);
        EXPECT_NEAR(r, 400.0, 2.0);
    }
    RasterRect extent{};
    ASSERT_EQ(bezierExtent(0, path.data(), static_cast<std::uint32_t>(path.size()), 0x8000, extent),
              0);
    EXPECT_EQ(extent, (RasterRect{-300, -200, 500, 600}));
}

TEST(RasterFlatten, RandomPathsWithHugeCoordinates) {
    std::mt19937 rng(77);
    // Differences between such coordinates can need 33 bits, so this exercises the flattening
    // arithmetic at its limits.
    std::uniform_int_distribution<std::int32_t> coord(INT32_MIN, INT32_MAX);
    for (int round = 0; round < 50; ++round) {
        Points path(9);
        for (RasterPoint& p : path) {
            p = RasterPoint{coord(rng), coord(rng)};
        }
        SCOPED_TRACE("path " + testing_support::asCode(path));
        Points poly;
        ASSERT_EQ(bezierToPolyline(kPrimClosed, path.data(), 9, 0x8000, poly), 0);
        // Three nodes in a closed path make three segments, each giving at most 1024 points, plus
        // the starting point: 3073.
        EXPECT_LE(poly.size(), 1u + 3 * 1024);
    }
}

}  // namespace
}  // namespace drawkit
