// The raster operations drawn through a drawing object onto the memory raster.
#include "core_support.h"

#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "raster/raster_types.h"

#include <gtest/gtest.h>

#include <random>

namespace drawkit {
namespace {

using drawkit_test::TestRaster;

class RasterObject : public ::testing::Test {
public:
    explicit RasterObject(DKULONG w = 64, DKULONG h = 64) : raster(w, h) {}
    void SetUp() override {
        raster.PageSetUnits(1);
        ASSERT_EQ(raster.Initialize(), 1);
        // Coordinates are device pixels, y downward.
        raster.FlagsSet(1, DKF_DEVICECOORDS);
        drawkit_test::setFill(raster, 255, 0, 0);
        raster.ColorSetRgbt(0, 0, 255, 0, 1, 2, 0);
    }
    void clear() { ASSERT_EQ(raster.FillSolidColor(0, 0, raster.width(), raster.height(), 0xFFFFFF, 0), 0); }
    bool red(int x, int y) {
        const unsigned char* p = raster.pixel(x, y);
        return p[0] == 255 && p[1] == 0 && p[2] == 0;
    }
    bool blue(int x, int y) {
        const unsigned char* p = raster.pixel(x, y);
        return p[0] == 0 && p[1] == 0 && p[2] == 255;
    }
    int count(bool (RasterObject::*test)(int, int)) {
        int n = 0;
        for (DKULONG y = 0; y < raster.height(); ++y) {
            for (DKULONG x = 0; x < raster.width(); ++x) {
                n += (this->*test)(static_cast<int>(x), static_cast<int>(y));
            }
        }
        return n;
    }
    TestRaster raster;
};

TEST_F(RasterObject, FilledRectangleIsInclusive) {
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 10, 12, 20, 15), 0);
    EXPECT_TRUE(red(10, 12));
    EXPECT_TRUE(red(20, 15));
    EXPECT_FALSE(red(21, 15));
    EXPECT_FALSE(red(20, 16));
    EXPECT_EQ(count(&RasterObject::red), 11 * 4);
}

TEST_F(RasterObject, PolylineFillEqualsRegionDraw) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coord(-10, 74);
    for (int round = 0; round < 20; ++round) {
        std::vector<tagWTFMPOINT> pts(3 + round % 9);
        for (auto& p : pts) {
            p = tagWTFMPOINT{coord(rng), coord(rng)};
        }
        raster.FillMethodSet(static_cast<unsigned char>(round % 2), 0);
        clear();
        ASSERT_EQ(raster.Polyline(DKPRIM_FILL, pts.data(), static_cast<DKULONG>(pts.size())), 0);
        const auto direct = raster.pixels();
        clear();
        ASSERT_EQ(raster.RgnOpen(), 0);
        ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, pts.data(), static_cast<DKULONG>(pts.size())), 0);
        ASSERT_EQ(raster.RgnDraw(DKPRIM_FILL), 0);
        EXPECT_EQ(raster.pixels(), direct) << "round " << round;
    }
}

TEST_F(RasterObject, ClipLimitsFillsAndPopRestores) {
    ASSERT_EQ(raster.RgnOpen(), 0);
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 0, 0, 9, 9), 0);
    ASSERT_EQ(raster.RgnSetClip(), 0);
    ASSERT_EQ(raster.ClipPush(), 0);
    ASSERT_EQ(raster.ClipPop(), 0);
    ASSERT_EQ(raster.ClipPush(), 0);
    tagWDKREGION* small = nullptr;
    ASSERT_EQ(raster.ClipQueryRgn(&small), 0);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(raster.RgnSetThisClip(nullptr), 0);
    ASSERT_EQ(raster.ClipPop(), 0);
    EXPECT_EQ(raster.ClipPop(), DKERR_STACKEMPTY);
    tagWTFMPOINT tri[] = {{0, 0}, {40, 5}, {5, 40}};
    ASSERT_EQ(raster.Polyline(DKPRIM_FILL, tri, 3), 0);
    EXPECT_TRUE(red(5, 5));
    EXPECT_FALSE(red(12, 5));
    EXPECT_FALSE(red(5, 12));
    dkRgnDelete(small);
    ASSERT_EQ(raster.RgnSetThisClip(nullptr), 0);
    ASSERT_EQ(raster.Polyline(DKPRIM_FILL, tri, 3), 0);
    EXPECT_TRUE(red(12, 5));
}

TEST_F(RasterObject, WideLineCoversItsWidth) {
    ASSERT_EQ(raster.PenSetSize(5, 5, 2), 0);
    const int w = raster.ps()->line->device_pen_width;
    ASSERT_GE(w, 2);
    tagWTFMPOINT line[] = {{10, 30}, {50, 30}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
    // Flat ends; the extra row of an even width lies below the centre line.
    const int top = 30 - (w - 1) / 2;
    const int bottom = top + w - 1;
    for (int y = top; y <= bottom; ++y) {
        EXPECT_TRUE(blue(10, y)) << y;
        EXPECT_TRUE(blue(50, y)) << y;
    }
    EXPECT_FALSE(blue(30, top - 1));
    EXPECT_FALSE(blue(30, bottom + 1));
    EXPECT_FALSE(blue(9, 30));
    EXPECT_EQ(count(&RasterObject::blue), 41 * w);
    // A square cap adds half the width at both ends.
    clear();
    raster.LineSetEnds(2, 2, 2);
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
    EXPECT_TRUE(blue(10 - (w - 1) / 2, 30));
    EXPECT_FALSE(blue(10 - (w - 1) / 2 - 2, 30));
}

TEST_F(RasterObject, WideJoinsDifferAtTheOuterCorner) {
    tagWTFMPOINT corner[] = {{10, 10}, {40, 10}, {40, 50}};
    int painted[4] = {};
    for (unsigned char join = 0; join < 4; ++join) {
        clear();
        ASSERT_EQ(raster.PenSetSize(15, 15, 2), 0);
        raster.LineSetJoin(join, 2);
        ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, corner, 3), 0);
        painted[join] = count(&RasterObject::blue);
        EXPECT_EQ(blue(46, 4), join == 2) << int(join);
        EXPECT_TRUE(blue(40, 10)) << int(join);
        EXPECT_TRUE(blue(25, 14)) << int(join);
        EXPECT_TRUE(blue(36, 30)) << int(join);
    }
    // The miter fills the whole outer square; the bevel cuts it; round lies in between.
    EXPECT_GT(painted[2], painted[3]) << painted[0] << " " << painted[1] << " " << painted[2] << " " << painted[3];
    EXPECT_GT(painted[3], painted[1]);
}

TEST_F(RasterObject, DashedWidePolylineLeavesGaps) {
    ASSERT_EQ(raster.PenSetSize(3, 3, 2), 0);
    const unsigned short dashes[] = {8, 8};
    ASSERT_EQ(raster.LineSetStyle(dashes, 2, 0, 0, 2), 0);
    tagWTFMPOINT line[] = {{0, 20}, {63, 20}, {63, 40}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 3), 0);
    int on = 0;
    for (int x = 0; x < 60; ++x) {
        on += blue(x, 20);
    }
    EXPECT_GT(on, 15);
    EXPECT_LT(on, 45);
}

TEST_F(RasterObject, LinearGradientRunsDownTheRectangle) {
    const unsigned short colours[] = {0, 0, 0, 0, 255, 255, 255, 0};
    const unsigned short bands[] = {64};
    ASSERT_EQ(raster.ColorSetGradient(1, colours, 2, bands, 0, 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(raster.ColorQueryIsGradient(0), 1);
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 0, 0, 63, 63), 0);
    int previous = -1;
    for (int y = 0; y < 64; ++y) {
        const int v = raster.pixel(10, y)[0];
        EXPECT_GE(v, previous) << y;
        EXPECT_EQ(raster.pixel(50, y)[0], v);
        previous = v;
    }
    EXPECT_EQ(raster.pixel(0, 0)[0], 0);
    EXPECT_GT(raster.pixel(0, 63)[0], 240);
    // Kind 0 removes the gradient and makes the first colour the fill colour.
    ASSERT_EQ(raster.ColorSetGradient(0, colours, 2, bands, 0, 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(raster.ColorQueryIsGradient(0), 0);
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 0, 0, 3, 3), 0);
    EXPECT_EQ(raster.pixel(2, 2)[0], 0);
}

TEST_F(RasterObject, RadialAndRectangularGradientsFillEveryPixel) {
    const unsigned short colours[] = {0, 0, 0, 0, 0, 255, 0, 0};
    const unsigned short bands[] = {32};
    for (unsigned char kind : {4, 2}) {
        clear();
        ASSERT_EQ(raster.ColorSetGradient(kind, colours, 2, bands, 30, 0x8000, 0x8000, 0, nullptr, 0), 0);
        ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 0, 0, 63, 63), 0);
        int untouched = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                untouched += raster.pixel(x, y)[0] == 255;
            }
        }
        EXPECT_EQ(untouched, 0) << int(kind);
        EXPECT_LT(raster.pixel(32, 32)[1], 40) << int(kind);
    }
}

TEST_F(RasterObject, TextPathPlacesCharactersAlongThePath) {
    ASSERT_EQ(raster.TextPathOpen(nullptr), 0);
    tagWTFMPOINT path[] = {{0, 0}, {100, 0}, {100, 50}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, path, 3), 0);
    ASSERT_EQ(raster.TextPathClose(), 0);
    EXPECT_EQ(raster.TextPathLength(), 101u + 50u);
    tagWTFMPOINT at{};
    float angle = -1;
    ASSERT_EQ(raster.TextPathChar(10, 20, 0, 1, &at, &angle), 0);
    EXPECT_EQ(at.x, 20);
    EXPECT_EQ(at.y, 0);
    EXPECT_FLOAT_EQ(angle, 0);
    ASSERT_EQ(raster.TextPathChar(10, 120, 0, 1, &at, &angle), 0);
    EXPECT_EQ(at.x, 100);
    EXPECT_FLOAT_EQ(angle, 90);
    EXPECT_EQ(raster.TextPathChar(10, 400, 0, 1, &at, &angle), 10);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(raster.TextPathChar(0, 1, 0, 1, &at, &angle), DKERR_BADARG);
    raster.TextPathDelete();
    EXPECT_EQ(raster.TextPathLength(), 0u);
    EXPECT_EQ(raster.TextPathClose(), DKERR_BADSTATE);
}

TEST_F(RasterObject, CharBltTakesAnyWidth) {
    const unsigned char glyph[] = {0xA8, 0x50, 0xF8}; // 5 pixels wide, 3 rows
    const tagWDKRECT rect{20, 20, 24, 22};
    ASSERT_EQ(raster.CharBlt(&rect, glyph), 0);
    EXPECT_TRUE(red(20, 20));
    EXPECT_FALSE(red(21, 20));
    EXPECT_TRUE(red(22, 20));
    EXPECT_TRUE(red(21, 21));
    EXPECT_EQ(count(&RasterObject::red), 3 + 2 + 5);
}

TEST_F(RasterObject, CharBltPaintsClearBitsWithTheBackground) {
    const unsigned char glyph[] = {0xA8, 0x50, 0xF8};  // 5 pixels wide, 3 rows
    const tagWDKRECT rect{20, 20, 24, 22};
    const auto green = [this](int x, int y) {
        const unsigned char* p = raster.pixel(x, y);
        return p[0] == 0 && p[1] == 255 && p[2] == 0;
    };
    const auto greens = [&] {
        int n = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                n += green(x, y);
            }
        }
        return n;
    };
    raster.ColorSetRgbt(0, 255, 0, 0, 0, 0, 0);  // opaque green background
    ASSERT_EQ(raster.CharBlt(&rect, glyph), 0);
    EXPECT_EQ(count(&RasterObject::red), 10);
    EXPECT_EQ(greens(), 15 - 10);
    EXPECT_TRUE(green(21, 20));
    EXPECT_TRUE(green(20, 21));
    // A transparent foreground leaves the set bits alone and still paints the clear ones.
    clear();
    raster.ColorSetRgbt(255, 0, 0, 255, 1, 0, 0);
    ASSERT_EQ(raster.CharBlt(&rect, glyph), 0);
    EXPECT_EQ(count(&RasterObject::red), 0);
    EXPECT_EQ(greens(), 5);
    // A transparent background paints only the set bits.
    clear();
    raster.ColorSetRgbt(255, 0, 0, 0, 1, 0, 0);
    raster.ColorSetRgbt(0, 255, 0, 255, 0, 0, 0);
    ASSERT_EQ(raster.CharBlt(&rect, glyph), 0);
    EXPECT_EQ(count(&RasterObject::red), 10);
    EXPECT_EQ(greens(), 0);
}

TEST_F(RasterObject, ArcsAndCurvesDraw) {
    ASSERT_EQ(raster.Arc(DKPRIM_FILL, 32, 32, 20, 10, 0, 360, 0, 0), 0);
    EXPECT_TRUE(red(32, 32));
    EXPECT_TRUE(red(50, 32));
    EXPECT_FALSE(red(32, 44));
    tagWTFMPOINT spline[] = {{0, 60}, {30, 0}, {63, 60}};
    ASSERT_EQ(raster.BSpline(DKPRIM_OUTLINE, spline, 3), 0);
    EXPECT_TRUE(blue(0, 60));
    EXPECT_TRUE(blue(63, 60));
    tagWDKRECT extent{};
    ASSERT_EQ(raster.ArcToDeviceExtent(0, 32, 32, 20, 10, 0, 360, 0, 0, &extent), 0);
    EXPECT_EQ(extent.xmin, 12);
    EXPECT_EQ(extent.xmax, 52);
    tagWTFMPOINT* poly = nullptr;
    DKULONG n = 0;
    ASSERT_EQ(raster.ArcToDevicePolyline(0, 32, 32, 20, 10, 0, 180, 0, 0, &poly, &n), 0);
    EXPECT_GT(n, 4u);
    dkWinMemFree(poly);
}

} // namespace
} // namespace drawkit

namespace drawkit {
namespace {

TEST(RasterRoundRect, PathStartsAtTheLeftMiddle) {
    tagWTFMPOINT* path = nullptr;
    DKULONG count = 0;
    ASSERT_EQ(dkRectRndToCurve(10, 20, 110, 80, 10, 6, 0, &path, &count), 0);
    ASSERT_EQ(count, 27u);
    EXPECT_EQ(path[1], (tagWTFMPOINT{10, 50}));
    EXPECT_EQ(path[4], (tagWTFMPOINT{10, 80 - 6}));
    EXPECT_EQ(path[5], (tagWTFMPOINT{10, 80 - 6 + 3})); // ky = round(6 * 0.552141)
    dkWinMemFree(path);
    ASSERT_EQ(dkRectRndToCurve(10, 20, 110, 81, 0, 6, 0, &path, &count), 0);
    ASSERT_EQ(count, 18u);
    EXPECT_EQ(path[1], (tagWTFMPOINT{10, 51})); // (T + B + 1) / 2 for the plain rectangle
    EXPECT_EQ(path[4], (tagWTFMPOINT{10, 81}));
    dkWinMemFree(path);
}

TEST_F(RasterObject, RoundRectWithoutRadiusIsTheRectangle) {
    ASSERT_EQ(raster.RectSqr(DKPRIM_FILL | DKPRIM_OUTLINE, 5, 5, 40, 30), 0);
    const auto square = raster.pixels();
    clear();
    ASSERT_EQ(raster.RectRnd(DKPRIM_FILL | DKPRIM_OUTLINE, 5, 5, 40, 30, 0, 7), 0);
    EXPECT_EQ(raster.pixels(), square);
    clear();
    ASSERT_EQ(raster.RectRnd(DKPRIM_FILL, 5, 5, 40, 30, 8, 8), 0);
    EXPECT_TRUE(red(20, 20));
    EXPECT_FALSE(red(5, 5)); // the corner is cut
    EXPECT_TRUE(red(5, 18));
}

TEST_F(RasterObject, LineToAndRules) {
    ASSERT_EQ(raster.MoveTo(2, 2), 0);
    ASSERT_EQ(raster.LineTo(20, 2), 0);
    EXPECT_TRUE(blue(2, 2));
    EXPECT_TRUE(blue(20, 2));
    tagWTFMPOINT at{};
    raster.PositionQuery(&at);
    EXPECT_EQ(at.x, 20);
    ASSERT_EQ(raster.LineRect(5, 10, 30, 13, 0), 0);
    EXPECT_TRUE(blue(5, 10));
    EXPECT_TRUE(blue(30, 13));
    EXPECT_FALSE(blue(31, 13));
    const unsigned short dashes[] = {4, 4};
    ASSERT_EQ(raster.LineSetStyle(dashes, 2, 0, 0, 2), 0);
    clear();
    ASSERT_EQ(raster.LineRect(5, 20, 60, 25, 0), 0);
    int on = 0;
    for (int x = 5; x <= 60; ++x) {
        on += blue(x, 22);
    }
    EXPECT_GT(on, 15);
    EXPECT_LT(on, 45);
    EXPECT_EQ(raster.RgnOpen(), 0);
    EXPECT_EQ(raster.LineRect(0, 0, 5, 5, 0), DKERR_BADSTATE);
    dkRgnDelete(raster.RgnClose());
}

} // namespace
} // namespace drawkit

namespace drawkit {
namespace {

// On a device whose pixels are twice as tall as wide (aspect 0.5 along y), a horizontal wide
// line covers about twice as many rows as its width.
TEST_F(RasterObject, WidePenFollowsNonSquarePixels) {
    ASSERT_EQ(raster.PenSetSize(5, 5, 2), 0);
    const int w = raster.ps()->line->device_pen_width;
    raster.ps()->flags |= DKF_ASPECT;
    raster.ps()->flags &= ~DKF_ASPECT_Y;
    raster.ps()->aspect = 0.5f;
    tagWTFMPOINT line[] = {{10, 30}, {50, 30}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
    int rows = 0;
    for (int y = 0; y < 64; ++y) {
        rows += blue(30, y);
    }
    EXPECT_GE(rows, 2 * w - 2);
    EXPECT_LE(rows, 2 * w + 2);
}

} // namespace
} // namespace drawkit

namespace drawkit {
namespace {

// Rules and wide outlines are painted with the line's colour even while the fill has a gradient.
TEST_F(RasterObject, RulesIgnoreTheFillGradient) {
    const unsigned short colours[] = {0, 0, 0, 0, 255, 255, 255, 0};
    const unsigned short bands[] = {16};
    ASSERT_EQ(raster.ColorSetGradient(1, colours, 2, bands, 0, 0, 0, 0, nullptr, 0), 0);
    const tagWDKREGION* none = nullptr;
    ASSERT_EQ(raster.RgnSetThisClip(none), 0);
    ASSERT_EQ(raster.LineRect(4, 4, 40, 9, 0), 0);
    ASSERT_EQ(raster.PenSetSize(5, 5, 2), 0);
    tagWTFMPOINT line[] = {{4, 30}, {50, 50}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 2), 0);
    EXPECT_TRUE(blue(4, 4));
    EXPECT_TRUE(blue(40, 9));
    EXPECT_TRUE(blue(27, 40));
}

} // namespace
} // namespace drawkit
