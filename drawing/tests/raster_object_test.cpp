// The raster operations drawn through a drawing object onto the memory raster.
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core_support.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "raster/raster_types.h"
#include "testing/as_code.h"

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
    void clear() {
        ASSERT_EQ(raster.FillSolidColor(0, 0, raster.width(), raster.height(), 0xFFFFFF, 0), 0);
    }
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
    // Rows y0 to y1 of the raster as text: '#' for the line colour (blue), '.' for anything else.
    std::string grid(int y0, int y1) {
        std::string out;
        for (int y = y0; y <= y1; ++y) {
            for (DKULONG x = 0; x < raster.width(); ++x)
                out += blue(static_cast<int>(x), y) ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    TestRaster raster;
};

std::string rows(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines) (out += line) += '\n';
    return out;
}

// The actual grid with every place that the expected grid marks '?' (either way) set to '?'.
std::string masked(std::string actual, const std::string& expected) {
    for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        if (expected[i] == '?') actual[i] = '?';
    }
    return actual;
}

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
        EXPECT_EQ(raster.pixels(), direct)
            << "points " << testing_support::asCode(pts) << " fill method " << round % 2;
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

// A pen of 15 pixels is 16 device pixels wide: the horizontal leg spans rows 3 to 18 (7 above the
// centre line, 8 below), the vertical leg columns 16 to 31. The turn is a right angle, so the whole
// corner is one polygon. The polygon filler drops the bottom row of the left edge at the inner
// step (two upward edges meet across the horizontal edge there), so row 18 holds only the vertical
// leg.
class RasterJoins : public RasterObject {
public:
    RasterJoins() : RasterObject(34, 30) {}
};

TEST_F(RasterJoins, WideJoinsShapeTheOuterCorner) {
    struct Case {
        unsigned char join;
        std::string corner;  // rows 2 to 10; the legs below are the same for every join
    };
    // clang-format off
    const Case cases[] = {
        // None: the wedge outside the vertex (24, 10) stays open.
        {0, rows({"..................................",
                  "....#####################.........",
                  "....#####################.........",
                  "....#####################.........",
                  "....#####################.........",
                  "....#####################.........",
                  "....#####################.........",
                  "....#####################.........",
                  "....############################.."})},
        // Bevel: a straight edge from (24, 3) to (31, 10).
        {1, rows({"..................................",
                  "....#####################.........",
                  "....######################........",
                  "....#######################.......",
                  "....########################......",
                  "....#########################.....",
                  "....##########################....",
                  "....###########################...",
                  "....############################.."})},
        // Miter: the outer edges meet at (31, 3).
        {2, rows({"..................................",
                  "....############################..",
                  "....############################..",
                  "....############################..",
                  "....############################..",
                  "....############################..",
                  "....############################..",
                  "....############################..",
                  "....############################.."})},
        // Round: an arc of radius 7 about the vertex; how its flattened chords fall on the pixels
        // 6 to 7.5 pixels from the vertex is the curve flattener's, so those may go either way.
        {3, rows({"..................................",
                  "....#####################??.......",
                  "....#####################????.....",
                  "....########################??....",
                  "....#########################??...",
                  "....##########################?...",
                  "....##########################??..",
                  "....##########################??..",
                  "....############################.."})},
    };
    const std::string legs =
        rows({"....############################..",  // rows 11 to 17
              "....############################..",
              "....############################..",
              "....############################..",
              "....############################..",
              "....############################..",
              "....############################..",
              "................################..",  // row 18
              "................################..",
              "................################..",
              "................################..",
              "................################..",
              "................################..",
              "................################..",
              "................################..",
              "................################..",
              "................################..",  // row 27
              "..................................",
              ".................................."});
    // clang-format on
    tagWTFMPOINT corner[] = {{4, 10}, {24, 10}, {24, 27}};
    for (const Case& c : cases) {
        clear();
        ASSERT_EQ(raster.PenSetSize(15, 15, 2), 0);
        ASSERT_EQ(raster.ps()->line->device_pen_width, 16);
        raster.LineSetJoin(c.join, 2);
        ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, corner, 3), 0);
        EXPECT_EQ(grid(0, 1), rows({"..................................",
                                    ".................................."}))
            << int(c.join);
        EXPECT_EQ(masked(grid(2, 10), c.corner), c.corner) << int(c.join);
        EXPECT_EQ(grid(11, 29), legs) << int(c.join);
    }
}

// A turn back sharper than 28 degrees ends the outline at the vertex: the two legs are separate
// polygons that overlap around it. Replacing paints their union; exclusive-or paints each leg on
// its own, so the overlap is inverted twice and comes back white (one outline around both legs
// would invert it once).
TEST_F(RasterObject, ExclusiveOrWideLineInvertsEachPieceOnItsOwn) {
    ASSERT_EQ(raster.PenSetSize(7, 7, 2), 0);
    tagWTFMPOINT vee[] = {{26, 54}, {32, 10}, {38, 54}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, vee, 3), 0);
    std::vector<bool> replaced;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) replaced.push_back(blue(x, y));
    }
    clear();
    raster.MixSet(1, 2);
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, vee, 3), 0);
    int inverted_once = 0;
    int inverted_twice = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const unsigned char* p = raster.pixel(x, y);
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            const bool painted = replaced[static_cast<std::size_t>(y * 64 + x)];
            EXPECT_TRUE(painted || white) << x << "," << y;
            inverted_once += painted && !white;
            inverted_twice += painted && white;
        }
    }
    EXPECT_GT(inverted_once, 300);
    EXPECT_GT(inverted_twice, 10);
}

TEST_F(RasterObject, DashedWidePolylineContinuesThePattern) {
    // A pen of 3 pixels is 4 wide (rows 19 to 22 for the line at y 20), and its dashes grow by one
    // pixel: 9 on, 8 off. The vertical segment starts again at the shared vertex pixel, 64 pixels
    // into the pattern (64 mod 17 = 13, the fifth pixel of a gap), so it has 4 more gap pixels and
    // then a dash over rows 24 to 32, in columns 61 to 63 of the pen's 61 to 64.
    ASSERT_EQ(raster.PenSetSize(3, 3, 2), 0);
    ASSERT_EQ(raster.ps()->line->device_pen_width, 4);
    const unsigned short dashes[] = {8, 8};
    ASSERT_EQ(raster.LineSetStyle(dashes, 2, 0, 0, 2), 0);
    tagWTFMPOINT line[] = {{0, 20}, {63, 20}, {63, 40}};
    ASSERT_EQ(raster.Polyline(DKPRIM_OUTLINE, line, 3), 0);
    const std::string expected =
        rows({"................................................................",  // row 18
              "#########........#########........#########........#########....",
              "#########........#########........#########........#########....",
              "#########........#########........#########........#########....",
              "#########........#########........#########........#########....",
              "................................................................",  // row 23
              ".............................................................###",
              ".............................................................###",
              ".............................................................###",
              ".............................................................###",
              ".............................................................###",
              ".............................................................###",
              ".............................................................###",
              ".............................................................###",
              ".............................................................###",  // row 32
              "................................................................"});
    EXPECT_EQ(grid(18, 33), expected);
    EXPECT_EQ(count(&RasterObject::blue), 4 * 4 * 9 + 9 * 3);  // nothing outside those rows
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
        ASSERT_EQ(
            raster.ColorSetGradient(kind, colours, 2, bands, 30, 0x8000, 0x8000, 0, nullptr, 0), 0);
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
    const unsigned char glyph[] = {0xA8, 0x50, 0xF8};  // 5 pixels wide, 3 rows
    const tagWDKRECT rect{20, 20, 24, 22};
    ASSERT_EQ(raster.CharBlt(&rect, glyph), 0);
    EXPECT_TRUE(red(20, 20));
    EXPECT_FALSE(red(21, 20));
    EXPECT_TRUE(red(22, 20));
    EXPECT_TRUE(red(21, 21));
    EXPECT_EQ(count(&RasterObject::red), 3 + 2 + 5);
}

std::vector<std::string>* g_glyph_calls = nullptr;

int glyphPatternHook(DKPS*, unsigned char slot, const unsigned char* bits, DKULONG width,
                     DKULONG height, unsigned char, unsigned char) {
    g_glyph_calls->push_back("PatternSet " + std::to_string(slot) + " " + std::to_string(width) +
                             "x" + std::to_string(height) + " " +
                             (bits != nullptr ? std::to_string(bits[0]) : "none"));
    return 0;
}

int glyphRectHook(DKPS*, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    g_glyph_calls->push_back("RectSqr " + std::to_string(flags) + " " + std::to_string(x1) + " " +
                             std::to_string(y1) + " " + std::to_string(x2) + " " +
                             std::to_string(y2));
    return 0;
}

// An object whose pattern and rectangle operations are hooked sees a glyph as a pattern fill
// of its rectangle, and the slot keeps its own pattern.
TEST_F(RasterObject, CharBltReachesThePatternAndRectangleHooks) {
    const unsigned char tile[8] = {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    ASSERT_EQ(raster.PatternSet(tile, 8, 8, 0, 0, 0), 0);
    std::vector<std::string> calls;
    g_glyph_calls = &calls;
    void* functions[2] = {reinterpret_cast<void*>(&glyphPatternHook),
                          reinterpret_cast<void*>(&glyphRectHook)};
    unsigned short ids[2] = {DKINFUNC_PATTERNSET, DKINFUNC_RECTSQR};
    raster._InFuncsSet(functions, ids, 2);
    const unsigned char glyph[] = {0xA8, 0x50, 0xF8};  // 5 pixels wide, 3 rows
    const tagWDKRECT rect{20, 20, 24, 22};
    EXPECT_EQ(raster.CharBlt(&rect, glyph), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"PatternSet 0 5x3 168", "RectSqr 8192 20 20 24 22",
                                               "PatternSet 0 0x0 none"}));
    EXPECT_EQ(count(&RasterObject::red), 0);  // the hooks drew, not the raster
    EXPECT_EQ(raster.PatternQueryIs(0), 1);
    // With the rectangle hooked alone, a glyph of whole bytes becomes the library's own pattern
    // for the rectangle; a narrower one is painted directly rather than lost.
    void* none[2] = {nullptr, nullptr};
    raster._InFuncsSet(none, ids, 1);
    calls.clear();
    const unsigned char wide_glyph[] = {0xFF, 0x81, 0xFF};  // 8 pixels wide, 3 rows
    const tagWDKRECT wide_rect{30, 30, 37, 32};
    EXPECT_EQ(raster.CharBlt(&wide_rect, wide_glyph), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"RectSqr 8192 30 30 37 32"}));
    ASSERT_EQ(raster.PatternSet(nullptr, 0, 0, 0, 0, 0), 0);
    calls.clear();
    EXPECT_EQ(raster.CharBlt(&rect, glyph), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(count(&RasterObject::red), 3 + 2 + 5);
    raster._InFuncsSet(none, ids, 2);
    g_glyph_calls = nullptr;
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

std::vector<tagWTFMPOINT>* g_curve_points = nullptr;

int curvePointsHook(DKPS*, unsigned short, tagWTFMPOINT* points, DKULONG count) {
    g_curve_points->assign(points, points + count);
    return 0;
}

// A B-spline becomes a Bezier path drawn by the Curve operation: where curves are hooked (an
// object that draws them itself), the hook gets the path, and the raster nothing.
TEST_F(RasterObject, ABSplineReachesTheCurveHook) {
    std::vector<tagWTFMPOINT> points;
    g_curve_points = &points;
    void* functions[1] = {reinterpret_cast<void*>(&curvePointsHook)};
    unsigned short ids[1] = {DKINFUNC_CURVE};
    raster._InFuncsSet(functions, ids, 1);
    tagWTFMPOINT spline[] = {{0, 60}, {30, 0}, {63, 60}};
    ASSERT_EQ(raster.BSpline(DKPRIM_OUTLINE, spline, 3), 0);
    void* none[1] = {nullptr};
    raster._InFuncsSet(none, ids, 1);
    g_curve_points = nullptr;
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.size() % 3, 0u);
    EXPECT_EQ(points[1].x, 0);  // the first anchor: the spline's first point
    EXPECT_EQ(points[1].y, 60);
    EXPECT_EQ(points[points.size() - 2].x, 63);
    EXPECT_FALSE(blue(0, 60));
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

TEST(RasterRoundRect, PathStartsAtTheLeftMiddle) {
    tagWTFMPOINT* path = nullptr;
    DKULONG count = 0;
    ASSERT_EQ(dkRectRndToCurve(10, 20, 110, 80, 10, 6, 0, &path, &count), 0);
    ASSERT_EQ(count, 27u);
    EXPECT_EQ(path[1], (tagWTFMPOINT{10, 50}));
    EXPECT_EQ(path[4], (tagWTFMPOINT{10, 80 - 6}));
    EXPECT_EQ(path[5], (tagWTFMPOINT{10, 80 - 6 + 3}));  // ky = round(6 * 0.552141)
    dkWinMemFree(path);
    ASSERT_EQ(dkRectRndToCurve(10, 20, 110, 81, 0, 6, 0, &path, &count), 0);
    ASSERT_EQ(count, 18u);
    EXPECT_EQ(path[1], (tagWTFMPOINT{10, 51}));  // (T + B + 1) / 2 for the plain rectangle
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
    EXPECT_FALSE(red(5, 5));  // the corner is cut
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
    // A dashed rule restarts the pattern at its start (x 5): 4 on, 4 off, over all six rows.
    const std::string dashed_row =
        ".....####....####....####....####....####....####....####.......";
    EXPECT_EQ(grid(19, 26), rows({std::string(64, '.'), dashed_row, dashed_row, dashed_row,
                                  dashed_row, dashed_row, dashed_row, std::string(64, '.')}));
    EXPECT_EQ(count(&RasterObject::blue), 6 * 7 * 4);  // nothing outside those rows
    EXPECT_EQ(raster.RgnOpen(), 0);
    EXPECT_EQ(raster.LineRect(0, 0, 5, 5, 0), DKERR_BADSTATE);
    dkRgnDelete(raster.RgnClose());
}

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

}  // namespace
}  // namespace drawkit
