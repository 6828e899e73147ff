// The poster sizes: solving from any of width, height, scale and sheet counts, and stored or
// typed values that leave a range empty or a page without size.
#include "ui/poster_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using pressroom::PosterGeometry;
using pressroom::RoundPosterValue;
using pressroom::tagFORM;

// A4 in 1/1200 inch, and one display step of 0.01 inch in 1/10000 mm.
constexpr int kA4Width = 9921;
constexpr int kA4Height = 14031;
constexpr double kInchStep = 2540;

tagFORM sheet(int width, int height, int orientation = 1) {
    tagFORM f{};
    f.width = width;
    f.height = height;
    f.orientation = orientation;
    return f;
}

void expectWithinRanges(const PosterGeometry& g) {
    EXPECT_LE(g.MinWidth(), g.MaxWidth());
    EXPECT_LE(g.MinHeight(), g.MaxHeight());
    EXPECT_TRUE(g.PosterWidth() >= g.MinWidth() && g.PosterWidth() <= g.MaxWidth());
    EXPECT_TRUE(g.PosterHeight() >= g.MinHeight() && g.PosterHeight() <= g.MaxHeight());
    EXPECT_TRUE(g.ScaleX() >= g.MinScaleX() && g.ScaleX() <= g.MaxScaleX());
    EXPECT_TRUE(g.ScaleY() >= g.MinScaleY() && g.ScaleY() <= g.MaxScaleY());
    EXPECT_GE(g.SheetsAcross(), 1);
    EXPECT_GE(g.SheetsDown(), 1);
}

TEST(PosterGeometry, SolvesFromEachValueKeepingProportions) {
    PosterGeometry g;
    g.Init(kA4Width, kA4Height, kInchStep, 100, 100, TRUE, sheet(kA4Width, kA4Height));
    EXPECT_EQ(g.SheetsAcross(), 1);

    g.Solve(2 * g.PageWidth(), 0, 0, 0);
    EXPECT_NEAR(g.ScaleX(), 200, 1e-9);
    EXPECT_NEAR(g.ScaleY(), 200, 1e-9);
    EXPECT_NEAR(g.PosterHeight(), 2 * g.PageHeight(), 1e-6);
    EXPECT_EQ(g.SheetsAcross(), 2);
    EXPECT_EQ(g.SheetsDown(), 2);

    // The scale for a sheet count is truncated: 299.99... becomes 299, still three sheets.
    g.SetSheetsDown(3);
    const double down_scale = g.ScaleY();
    EXPECT_TRUE(down_scale >= 299 && down_scale <= 300) << down_scale;
    EXPECT_DOUBLE_EQ(g.ScaleX(), down_scale);
    EXPECT_EQ(g.SheetsAcross(), 3);
    EXPECT_EQ(g.SheetsDown(), 3);

    // Without proportions the other side stays; a landscape sheet swaps its sides.
    g.SetKeepProportions(FALSE);
    g.SetSheet(sheet(kA4Width, kA4Height, 2));
    g.Solve(0, 0, 150, 0);
    EXPECT_NEAR(g.ScaleX(), 150, 1e-9);
    EXPECT_DOUBLE_EQ(g.ScaleY(), down_scale);
    EXPECT_EQ(g.SheetsAcross(), 2);  // 1.5 portrait widths on a landscape sheet of 1.41
    EXPECT_EQ(g.SheetsDown(), 5);    // 3 heights on sheets of 0.707
    expectWithinRanges(g);
}

TEST(PosterGeometry, ValuesOutsideTheRangesSolveFromTheBound) {
    PosterGeometry g;
    g.Init(kA4Width, kA4Height, kInchStep, 100, 100, TRUE, sheet(kA4Width, kA4Height));
    g.Solve(0, 0, 5000, 0);
    EXPECT_NEAR(g.ScaleX(), 1000, 1e-9);
    g.Solve(0, 0, 2, 0);
    EXPECT_NEAR(g.ScaleX(), 10, 1e-9);
    g.Solve(1e12, 0, 0, 0);
    EXPECT_NEAR(g.ScaleX(), 1000, 1e-9);
    EXPECT_EQ(g.MinSheetsAcross(), 1);
    EXPECT_EQ(g.MaxSheetsAcross(), 10);
    expectWithinRanges(g);
}

// Page sizes and scales straight from stored settings. A thin page with kept proportions has
// minimum scales above the other side's maximum: solving once looped between the two bounds
// forever, and a page width of 0 divided by zero.
TEST(PosterGeometry, HostileSizesEndInsideTheRanges) {
    struct Case {
        int page_width, page_height, scale;
        int sheet_width, sheet_height;
    };
    const Case cases[] = {
        {0, 0, 100, kA4Width, kA4Height},          {-5, kA4Height, 100, kA4Width, kA4Height},
        {1, 472440, 100, kA4Width, kA4Height},     {472440, 1, 500, 0, 0},
        {INT_MAX, INT_MAX, INT_MAX, -1, INT_MIN},  {kA4Width, kA4Height, -7, 1, 1},
        {12, kA4Height, 1000, kA4Width, kA4Height}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page_width << "x" << c.page_height);
        for (BOOL keep : {FALSE, TRUE}) {
            PosterGeometry g;
            g.Init(c.page_width, c.page_height, kInchStep, c.scale, c.scale, keep,
                   sheet(c.sheet_width, c.sheet_height));
            expectWithinRanges(g);
            for (const double value : {0.5, 2.0, 1e9, double{NAN}, double{INFINITY}}) {
                g.Solve(value, 0, 0, 0);
                expectWithinRanges(g);
                g.Solve(0, 0, 0, value);
                expectWithinRanges(g);
            }
            g.SetSheetsAcross(INT64_MAX);
            g.SetSheetsDown(-3);
            expectWithinRanges(g);
        }
    }
    PosterGeometry none;
    none.Init(0, -1, kInchStep, 100, 100, FALSE, sheet(kA4Width, kA4Height));
    EXPECT_DOUBLE_EQ(none.PageWidth(), pressroom::BaseFromTwelveHundredths(472440));
    EXPECT_DOUBLE_EQ(none.PageHeight(), none.PageWidth());
}

TEST(PosterGeometry, RoundsHalvesUp) {
    const struct {
        double value;
        long long expected;
    } cases[] = {{2.5, 3},         {2.49, 2},         {-2.5, -2},          {NAN, 0},
                 {1e300, INT_MAX}, {-1e300, INT_MIN}, {99999800, 99999800}};
    for (const auto& c : cases) EXPECT_EQ(RoundPosterValue(c.value), c.expected) << c.value;
}

}  // namespace
