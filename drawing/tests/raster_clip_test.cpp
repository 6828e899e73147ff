/*
 * Checks clipping and region recording, from single lines up to whole fills. Lines are clipped
 * against a rectangular window, by worked examples and then by random segments. For fills,
 * polygons are recorded into a region, its bounds are computed, and softwareClip turns it into
 * bands of rows stored in a context, which later fills in that context obey. Passing a null region
 * to softwareClip removes the clip again. The last test follows how touching polylines grow into
 * one closed polygon and how a region is copied.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/areas.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "raster/clip.h"
#include "raster/region.h"
#include "raster_fake_context.h"

namespace drawkit {
namespace {

using testing_raster::FakeContext;

// The defaulted comparison lets a test check all four coordinates at once.
struct Segment {
    DKLONG x1, y1, x2, y2;
    friend bool operator==(const Segment&, const Segment&) = default;
};

TEST(RasterClipLine, WorkedExamples) {
    tagWDKCLIPTESL* tess = nullptr;
    // The corners are given high to low, yet the window is 0..10 on both axes. Cut lines end one
    // pixel outside it, at -1 or 11.
    ASSERT_EQ(dkClipRectCreate(10, 10, 0, 0, &tess), 0);
    struct Case {
        Segment in;
        int result;
        Segment out;
    };
    // The result is 0 when nothing remains, 1 when the line is wholly inside and -1 otherwise,
    // even if no coordinate changes. In the first case y rises 3 over 20 columns: at x = -1 it is
    // 0.6, expected as 1, and at x = 11 it is 2.4, expected as 2. In the fifth case the exact y at
    // x = 11 is 8.6 and 8 is expected, so do not assume rounding to nearest.
    const Case cases[] = {
        {{-5, 0, 15, 3}, -1, {-1, 1, 11, 2}},
        {{5, 5, 20, 5}, -1, {5, 5, 11, 5}},
        {{2, 3, 8, 9}, 1, {2, 3, 8, 9}},
        {{-1, -1, 11, 11}, -1, {-1, -1, 11, 11}},  // inside the window, but not inside one cell
        {{5, 5, 30, 20}, -1, {5, 5, 11, 8}},       // leaves through the right edge first
        {{5, 5, 20, 30}, -1, {5, 5, 8, 11}},       // leaves through the bottom edge first
        {{-10, 20, 20, -10}, -1, {-1, 11, 11, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.in.x1 << "," << c.in.y1 << " " << c.in.x2 << "," << c.in.y2);
        // No case expects 777, so a call that leaves an output unwritten is noticed, also for a
        // line that needs no cutting.
        Segment out{777, 777, 777, 777};
        EXPECT_EQ(dkClipLine(tess, c.in.x1, c.in.y1, c.in.x2, c.in.y2, &out.x1, &out.y1, &out.x2,
                             &out.y2),
                  c.result);
        EXPECT_EQ(out, c.out);
    }
    // Both ends beyond the same edge: 0, outputs untouched.
    Segment out{777, 777, 777, 777};
    EXPECT_EQ(dkClipLine(tess, -5, 0, -2, 9, &out.x1, &out.y1, &out.x2, &out.y2), 0);
    EXPECT_EQ(out, (Segment{777, 777, 777, 777}));
    dkClipDelete(tess);
}

// Every clipped segment lies inside the window and on the original line (within rounding).
TEST(RasterClipLine, RandomSegmentsEndOnTheWindow) {
    // The limits checked below are this window widened by one pixel on each side, where cut ends
    // are placed.
    tagWDKCLIPTESL* tess = nullptr;
    ASSERT_EQ(dkClipRectCreate(-50, -30, 70, 40, &tess), 0);
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> coord(-400, 400);
    for (int i = 0; i < 5000; ++i) {
        const Segment s{coord(rng), coord(rng), coord(rng), coord(rng)};
        Segment o{};
        const int r = dkClipLine(tess, s.x1, s.y1, s.x2, s.y2, &o.x1, &o.y1, &o.x2, &o.y2);
        if (r == 0) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << s.x1 << "," << s.y1 << " " << s.x2 << "," << s.y2);
        for (const auto& [x, y] : {std::pair{o.x1, o.y1}, std::pair{o.x2, o.y2}}) {
            EXPECT_GE(x, -51);
            EXPECT_LE(x, 71);
            EXPECT_GE(y, -31);
            EXPECT_LE(y, 41);
            // The cross product divided by the segment's length is the distance of the clipped end
            // from the original line, in pixels.
            const double cross =
                double(s.x2 - s.x1) * (y - s.y1) - double(s.y2 - s.y1) * (x - s.x1);
            const double len = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
            EXPECT_LE(std::fabs(cross) / len, 1.5);
        }
    }
    dkClipDelete(tess);
}

// The rectangles share rows 5 to 8 but no columns. Each outline repeats its first point to close
// itself, and the bounds are computed once both are recorded. The caller owns the region and must
// release it with regionDelete.
tagWDKREGION* twoRectangles() {
    tagWDKREGION* region = regionCreate(4, 16);
    const tagWTFMPOINT a[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}, {2, 2}};
    const tagWTFMPOINT b[] = {{12, 5}, {18, 5}, {18, 12}, {12, 12}, {12, 5}};
    EXPECT_EQ(regionRecord(region, a, 5, false), 0);
    EXPECT_EQ(regionRecord(region, b, 5, false), 0);
    regionComputeBounds(region);
    return region;
}

TEST(RasterClip, TessellationOfTwoRectangles) {
    FakeContext ctx(24, 16);
    tagWDKREGION* region = twoRectangles();
    ASSERT_EQ(softwareClip(ctx.ps(), region), 0);
    const tagWDKCLIPTESL* tess = ctx.ps()->clip->tessellation;
    ASSERT_NE(tess, nullptr);
    EXPECT_NE(ctx.ps()->state & DKS_CLIPREGION, 0u);
    // Band limits are inclusive, and a new band starts wherever the set of spans changes: rows
    // 2..4 hold the first rectangle, 5..8 both, and 9..12 the second. Each span takes two values,
    // so the middle band has four.
    ASSERT_EQ(tess->row_band_count, 3u);
    EXPECT_EQ(tess->row_bands[0].low, 2);
    EXPECT_EQ(tess->row_bands[0].high, 4);
    EXPECT_EQ(tess->row_bands[0].value_count, 2u);
    EXPECT_EQ(tess->row_bands[1].low, 5);
    EXPECT_EQ(tess->row_bands[1].high, 8);
    EXPECT_EQ(tess->row_bands[1].value_count, 4u);
    EXPECT_EQ(tess->column_band_count, 2u);
    EXPECT_EQ(tess->bounds.xmin, 2);
    EXPECT_EQ(tess->bounds.ymax, 12);
    // Removing the clip must both drop the tessellation and clear the state flag.
    ASSERT_EQ(softwareClip(ctx.ps(), nullptr), 0);
    EXPECT_EQ(ctx.ps()->clip->tessellation, nullptr);
    EXPECT_EQ(ctx.ps()->state & DKS_CLIPREGION, 0u);
    regionDelete(region);
}

// A fill drawn through a clip sets exactly the pixels of the unclipped fill that lie in the clip.
TEST(RasterClip, ClippedFillEqualsUnclippedInsideClip) {
    // One context gets the star without a clip, one the star through the clip, and one the clip
    // shape itself, which then serves as the mask.
    FakeContext plain(40, 30);
    FakeContext clipped(40, 30);
    FakeContext clip_only(40, 30);
    const tagWTFMPOINT star[] = {{20, 0}, {31, 29}, {2, 10}, {38, 10}, {9, 29}, {20, 0}};
    tagWDKREGION* clip_region = regionCreate(4, 16);
    const tagWTFMPOINT c1[] = {{5, 3}, {25, 3}, {25, 14}, {5, 14}, {5, 3}};
    const tagWTFMPOINT c2[] = {{18, 12}, {36, 20}, {22, 28}, {18, 12}};
    ASSERT_EQ(regionRecord(clip_region, c1, 5, false), 0);
    ASSERT_EQ(regionRecord(clip_region, c2, 4, false), 0);
    regionComputeBounds(clip_region);
    ASSERT_EQ(softwareClip(clipped.ps(), clip_region), 0);
    for (FakeContext* c : {&plain, &clipped}) {
        // This region only points at local arrays and does not come from regionCreate, so it is
        // not passed to regionDelete.
        tagWDKREGION one{};
        tagWTFMPOINT pts[6];
        std::copy(std::begin(star), std::end(star), pts);
        DKULONG count = 6;
        DKULONG start = 0;
        one.points = pts;
        one.counts = &count;
        one.starts = &start;
        one.polygon_count = 1;
        ASSERT_EQ(softwareRegionFill(c->ps(), &one), 0);
    }
    // The two clip polygons overlap from row 12 on, so the mask agrees with the clip only if
    // filling and clipping treat overlaps alike.
    ASSERT_EQ(softwareRegionFill(clip_only.ps(), clip_region), 0);
    int inside = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool in_clip = clip_only.at(x, y) != 0;
            EXPECT_EQ(clipped.at(x, y), in_clip ? plain.at(x, y) : 0) << x << "," << y;
            inside += in_clip && plain.at(x, y);
        }
    }
    // Guards against a pass in which star and clip never meet.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(softwareClip(clipped.ps(), nullptr), 0);
    regionDelete(clip_region);
}

// A polyline that starts where the last one ended extends the same polygon, and the shared point
// is stored once: 2 + 3 + 2 points less two joints leaves 5. Returning to the first point marks
// the polygon closed.
TEST(RasterRegion, RecordingJoinsTouchingPolylines) {
    tagWDKREGION* region = regionCreate(16, 64);
    const tagWTFMPOINT a[] = {{0, 0}, {10, 0}};
    const tagWTFMPOINT b[] = {{10, 0}, {10, 10}, {0, 10}};
    const tagWTFMPOINT c[] = {{0, 10}, {0, 0}};
    ASSERT_EQ(regionRecord(region, a, 2, false), 0);
    ASSERT_EQ(regionRecord(region, b, 3, false), 0);
    EXPECT_EQ(region->polygon_count, 1u);
    EXPECT_EQ(region->last_closed, 0);
    ASSERT_EQ(regionRecord(region, c, 2, false), 0);
    EXPECT_EQ(region->polygon_count, 1u);
    EXPECT_EQ(region->counts[0], 5u);
    EXPECT_EQ(region->last_closed, 1);

    tagWDKREGION* copy = nullptr;
    ASSERT_EQ(dkRgnCopy(region, &copy), 0);
    ASSERT_NE(copy, nullptr);
    // The copy is sized to its content, not to the 16 polygons and 64 points the original was
    // created with.
    EXPECT_EQ(copy->polygon_capacity, 1u);
    EXPECT_EQ(copy->point_capacity, 5u);
    EXPECT_EQ(copy->points[2], (tagWTFMPOINT{10, 10}));
    dkRgnDelete(copy);
    // Starts non-null to show that copying a null region succeeds and clears the output. The
    // region itself is still released through its own pointer.
    tagWDKREGION* none = region;
    EXPECT_EQ(dkRgnCopy(nullptr, &none), 0);
    EXPECT_EQ(none, nullptr);
    dkRgnDelete(region);
}

}  // namespace
}  // namespace drawkit
