// Line ends with arrowheads and shaped pens, drawn through a drawing object onto the memory raster.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "core_support.h"
#include "drawkit/memory.h"
#include "imaging/arrowheads.h"
#include "raster/raster_types.h"

namespace drawkit {
namespace {

using drawkit_test::TestRaster;

class LineEnds : public ::testing::Test {
public:
    LineEnds() : raster(96, 64) {}
    void SetUp() override {
        raster.PageSetUnits(1);
        ASSERT_EQ(raster.Initialize(), 1);
        raster.FlagsSet(1, DKF_DEVICECOORDS);
        raster.ColorSetRgbt(0, 0, 255, 0, 1, 2, 0);
        ASSERT_EQ(raster.PenSetSize(0, 0, 2), 0);
    }
    void clear() {
        ASSERT_EQ(raster.FillSolidColor(0, 0, raster.width(), raster.height(), 0xFFFFFF, 0), 0);
    }
    bool blue(int x, int y) {
        if (x < 0 || y < 0 || x >= static_cast<int>(raster.width()) ||
            y >= static_cast<int>(raster.height())) {
            return false;
        }
        const unsigned char* p = raster.pixel(static_cast<DKULONG>(x), static_cast<DKULONG>(y));
        return p[0] == 0 && p[1] == 0 && p[2] == 255;
    }
    int blueCount() {
        int n = 0;
        for (int y = 0; y < static_cast<int>(raster.height()); ++y) {
            for (int x = 0; x < static_cast<int>(raster.width()); ++x) {
                n += blue(x, y);
            }
        }
        return n;
    }
    // Blue pixels off the row of a horizontal line: what the heads add.
    int offRow(int row) { return blueCount() - rowCount(row); }
    int rowCount(int row) {
        int n = 0;
        for (int x = 0; x < static_cast<int>(raster.width()); ++x) {
            n += blue(x, row);
        }
        return n;
    }
    float arrowSize() { return raster.ps()->line->arrow_size; }
    TestRaster raster;
};

TEST_F(LineEnds, ThinLineGetsItsHeadAndStopsUnderAClosedOne) {
    // Hollow triangle (13) at the end: the body stops A - 1 before the tip, so the axis inside
    // the triangle's hole stays white; an open arrow (10) lets the body run to the tip.
    const imaging::ArrowSize size = imaging::arrowSize(arrowSize(), -1, 13);
    raster.LineSetEnds(0, 13, 2);
    tagWTFMPOINT line[] = {{10, 30}, {80, 30}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
    EXPECT_GT(offRow(30), 20);
    EXPECT_FALSE(blue(80 - 6, 30));
    EXPECT_FALSE(blue(80 - 7, 30));
    EXPECT_TRUE(blue(80 - size.a - 2, 30));
    EXPECT_TRUE(blue(10, 30));
    EXPECT_FALSE(blue(9, 30));

    clear();
    raster.LineSetEnds(10, 10, 2);
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
    EXPECT_TRUE(blue(79, 30));
    EXPECT_TRUE(blue(11, 30));
    // Both heads: barbs above and below each end.
    EXPECT_TRUE(blue(80 - 8, 30 - 3) || blue(80 - 9, 30 - 3));
    EXPECT_TRUE(blue(10 + 8, 30 + 3) || blue(10 + 9, 30 + 3));
}

TEST_F(LineEnds, ThinPolylineHeadsFollowTheEndSegments) {
    raster.LineSetEnds(22, 22, 2);  // dots
    tagWTFMPOINT pts[] = {{10, 50}, {10, 10}, {80, 10}, {80, 50}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, pts, 4), 0);
    // The dots sit on the vertical end segments, around x = 10 and x = 80 below y = 40.
    int left = 0, right = 0;
    for (int y = 40; y < 60; ++y) {
        for (int dx = -4; dx <= 4; ++dx) {
            if (dx != 0) {
                left += blue(10 + dx, y);
                right += blue(80 + dx, y);
            }
        }
    }
    EXPECT_GT(left, 8);
    EXPECT_GT(right, 8);
    // A closed polyline has no heads.
    clear();
    tagWTFMPOINT closed[] = {{20, 20}, {60, 20}, {60, 40}, {20, 20}};
    raster.LineSetEnds(24, 24, 2);
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, closed, 4), 0);
    EXPECT_FALSE(blue(17, 18));
    EXPECT_FALSE(blue(17, 22));
}

TEST_F(LineEnds, WideLineIsShortenedForEveryHead) {
    ASSERT_EQ(raster.PenSetSize(4, 4, 2), 0);
    const int w = raster.ps()->line->device_pen_width;
    ASSERT_GE(w, 2);
    // Hollow triangle at the end: the wide body is cut back by A - 1, so the hole of the
    // triangle stays white across the whole width of the pen.
    raster.LineSetEnds(0, 13, 2);
    const imaging::ArrowSize size = imaging::arrowSize(arrowSize(), -1, 13);
    tagWTFMPOINT line[] = {{10, 30}, {80, 30}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
    const int top = 30 - (w - 1) / 2;
    EXPECT_TRUE(blue(80 - size.a - 2, top));
    EXPECT_TRUE(blue(80 - size.a - 2, top + w - 1));
    EXPECT_FALSE(blue(80 - 2 * size.a / 3, 30));
    EXPECT_FALSE(blue(80 - 2 * size.a / 3, top));
    EXPECT_FALSE(blue(80 - 2 * size.a / 3, top + w - 1));
    EXPECT_TRUE(blue(79, 30));
    EXPECT_GT(offRow(30), 20);
}

TEST_F(LineEnds, EveryHeadKindDrawsOnThinAndWidePens) {
    for (unsigned char pen : {0, 3}) {
        ASSERT_EQ(raster.PenSetSize(pen, pen, 2), 0);
        for (unsigned char type = 10; type <= 24; ++type) {
            SCOPED_TRACE(testing::Message() << "pen " << int(pen) << " type " << int(type));
            raster.LineSetEnds(type, type, 2);
            clear();
            tagWTFMPOINT line[] = {{20, 32}, {76, 20}};
            ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
            const int single = blueCount();
            clear();
            tagWTFMPOINT poly[] = {{8, 56}, {30, 10}, {60, 50}, {90, 8}};
            ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, poly, 4), 0);
            clear();
            // Heads larger than the line shrink to fit it (never below 5 pixels) through LineTo.
            ASSERT_EQ(raster.MoveTo(40, 30), 0);
            ASSERT_EQ(raster.LineTo(43, 30), 0);
            EXPECT_GT(blueCount(), 4);
            raster.LineSetEnds(0, 0, 2);
            clear();
            ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
            EXPECT_GT(single, blueCount() / 2);
        }
    }
}

TEST_F(LineEnds, OddArrowScalesDrawNoNonsense) {
    // A negative or enormous scale reaches the head geometry through PenSetSize: no head at all,
    // or one held to a size the integer geometry can take.
    for (float scale : {-3.0f, 0.0001f, 1e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(scale);
        raster.LineSetArrowScale(scale);
        ASSERT_EQ(raster.PenSetSize(2, 2, 2), 0);
        ASSERT_EQ(raster.PenSetSize(0, 0, 2), 0);
        for (unsigned char type : {13, 15, 19, 21, 24}) {
            raster.LineSetEnds(type, type, 2);
            tagWTFMPOINT line[] = {{20, 32}, {76, 20}};
            EXPECT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
        }
    }
}

TEST_F(LineEnds, PathRecordHoldsTheShortenedLineAndTheHeads) {
    raster.LineSetEnds(24, 10, 2);
    raster.FlagsSet(1, DKF_CAPTURE);
    tagWTFMPOINT pts[] = {{10, 30}, {40, 30}, {80, 30}, {80, 60}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, pts, 4), 0);
    tagWDKPOLYLINEINFO* record = nullptr;
    raster.PolylineQuery(&record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->init_head_count, 43);  // the ring with its closing point
    EXPECT_GT(record->term_head_count, 0);
    ASSERT_GE(record->line_point_count, 2u);
    // The ring is a closed shape: the first point moved toward the second; the open arrow
    // leaves the last point at the tip.
    EXPECT_GT(record->line_points[0].x, 10);
    EXPECT_EQ(record->line_points[0].y, 30);
    const tagWTFMPOINT last = record->line_points[record->line_point_count - 1];
    EXPECT_EQ(last.x, 80);
    EXPECT_EQ(last.y, 60);
    EXPECT_EQ(record->init_head_points[0], record->init_head_points[record->init_head_count - 1]);
    dkWinMemFree(record);
    // Nothing was drawn; a second query finds no record.
    EXPECT_EQ(blueCount(), 0);
    record = nullptr;
    raster.PolylineQuery(&record);
    EXPECT_EQ(record, nullptr);

    // A wide line records its two points and its heads as well.
    ASSERT_EQ(raster.PenSetSize(4, 4, 2), 0);
    tagWTFMPOINT line[] = {{10, 30}, {80, 30}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
    raster.PolylineQuery(&record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->line_point_count, 2u);
    EXPECT_GT(record->line_points[0].x, 10);
    EXPECT_LT(record->line_points[1].x, 80);
    EXPECT_GT(record->term_head_count, 0);
    dkWinMemFree(record);
    EXPECT_EQ(blueCount(), 0);
}

// Shaped pens: the pen's outline swept along each segment.
class ShapedPens : public LineEnds {
public:
    struct Box {
        int min_x, min_y, max_x, max_y;
    };
    Box penBox() {
        const DKLINE* line = raster.ps()->line;
        Box b{0x7FFF, 0x7FFF, -0x8000, -0x8000};
        for (DKULONG i = 0; i < line->pen_point_count; ++i) {
            b.min_x = std::min<int>(b.min_x, line->device_pen[i].x);
            b.min_y = std::min<int>(b.min_y, line->device_pen[i].y);
            b.max_x = std::max<int>(b.max_x, line->device_pen[i].x);
            b.max_y = std::max<int>(b.max_y, line->device_pen[i].y);
        }
        return b;
    }
};

TEST_F(ShapedPens, RectanglePenSweepsItsBox) {
    ASSERT_EQ(raster.PenSetShape(2, nullptr, 0, 2), 0);
    ASSERT_EQ(raster.PenSetSize(6, 4, 2), 0);
    ASSERT_NE(raster.ps()->state & DKS_SHAPEDPEN, 0u);
    const Box b = penBox();
    ASSERT_GT(b.max_y - b.min_y, 1);
    tagWTFMPOINT line[] = {{20, 30}, {60, 30}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
    const int width = 60 + b.max_x - (20 + b.min_x) + 1;
    const int height = b.max_y - b.min_y + 1;
    EXPECT_EQ(blueCount(), width * height);
    EXPECT_TRUE(blue(20 + b.min_x, 30 + b.min_y));
    EXPECT_TRUE(blue(60 + b.max_x, 30 + b.max_y));
}

TEST_F(ShapedPens, DiamondAndRoundPensDrawTheirWidth) {
    struct Case {
        unsigned char kind;
        const char* name;
    };
    for (const Case c : {Case{3, "diamond"}, Case{4, "round"}, Case{1, "bar"}}) {
        SCOPED_TRACE(c.name);
        clear();
        ASSERT_EQ(raster.PenSetShape(c.kind, nullptr, 0, 2), 0);
        ASSERT_EQ(raster.PenSetSize(8, 8, 2), 0);
        const Box b = penBox();
        // A vertical line: the sweep is as wide as the pen at every row between the ends.
        tagWTFMPOINT line[] = {{48, 10}, {48, 50}};
        ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
        EXPECT_TRUE(blue(48 + b.min_x, 30));
        EXPECT_TRUE(blue(48 + b.max_x, 30));
        EXPECT_FALSE(blue(48 + b.min_x - 1, 30));
        EXPECT_FALSE(blue(48 + b.max_x + 1, 30));
        // Polylines, dashes and a closed figure take the same path.
        tagWTFMPOINT poly[] = {{10, 10}, {30, 50}, {50, 10}, {10, 10}};
        ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, poly, 4), 0);
        const unsigned short dashes[] = {6, 4};
        ASSERT_EQ(raster.LineSetStyle(dashes, 2, 0, 0, 2), 0);
        ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, poly, 3), 0);
        ASSERT_EQ(raster.LineSetStyle(nullptr, 0, 0, 0, 2), 0);
    }
}

TEST_F(ShapedPens, PolygonPenIsSweptAlongADiagonal) {
    const tagWTFMPOINT triangle[] = {{0, -4}, {4, 4}, {-4, 4}};
    ASSERT_EQ(raster.PenSetShape(5, triangle, 3, 2), 0);
    ASSERT_EQ(raster.PenSetSize(8, 8, 2), 0);
    tagWTFMPOINT line[] = {{20, 10}, {60, 50}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
    // Off the centre line on both sides, and both end placements of the pen.
    EXPECT_TRUE(blue(40 + 2, 30 - 2));
    EXPECT_TRUE(blue(40 - 2, 30 + 2));
    const Box b = penBox();
    EXPECT_TRUE(blue(20, 10 + b.min_y + 1));
    EXPECT_TRUE(blue(60, 50 + b.max_y - 1));
}

// A raster twice as fine across as down: dashes keep their length on both axes.
class WideDpiRaster : public CDKMEMRGB {
public:
    WideDpiRaster() : CDKMEMRGB(160, 80, 200, 100, nullptr, nullptr, 0) {}
    bool on(int x, int y) {
        return static_cast<unsigned char*>(m_ps->device_handle)[(y * 160 + x) * 3] == 0;
    }
};

TEST(NonSquarePixels, DashesKeepTheirLengthOnBothAxes) {
    WideDpiRaster raster;
    raster.PageSetUnits(1);
    ASSERT_EQ(raster.Initialize(), 1);
    raster.FlagsSet(1, DKF_DEVICECOORDS);
    const unsigned short dashes[] = {20, 20};
    ASSERT_EQ(raster.LineSetStyle(dashes, 2, 0, 0, 2), 0);
    const auto first_dash = [](auto&& on, int limit) {
        int n = 0;
        while (n < limit && on(n)) {
            ++n;
        }
        return n;
    };
    tagWTFMPOINT across[] = {{0, 5}, {150, 5}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, across, 2), 0);
    tagWTFMPOINT down[] = {{100, 10}, {100, 75}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, down, 2), 0);
    const int horizontal = first_dash([&](int i) { return raster.on(i, 5); }, 150);
    const int vertical = first_dash([&](int i) { return raster.on(100, 10 + i); }, 60);
    EXPECT_GT(horizontal, 10);
    EXPECT_NEAR(vertical * 2, horizontal, 2);
    EXPECT_FALSE(raster.on(100, 10 + vertical + 1));
}

}  // namespace
}  // namespace drawkit
