// The same scene drawn by the memory raster and by the printer device on a 24-bit stand-in
// printer gives the same pixels.
#include <gtest/gtest.h>

#include <cstdio>

#include "core_support.h"
#include "win_support.h"

namespace {

using namespace win_test;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

void line(CDKBASE& d, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    tagWTFMPOINT points[2] = {{x1, y1}, {x2, y2}};
    EXPECT_EQ(d.Polyline(DKPRIM_OUTLINE, points, 2), 0);
}

// Draws the scene in device pixels: rectangles, patterns, polygons, lines of several kinds.
void drawScene(CDKBASE& d) {
    d.FlagsSet(1, DKF_DEVICECOORDS);
    d.ColorSetRgbt(200, 30, 30, 0, 1, 0, 0);
    EXPECT_EQ(d.RectSqr(DKPRIM_FILL, 5, 5, 60, 40), 0);
    // An opaque two-colour pattern and a pattern with a transparent background.
    const unsigned char checks[8] = {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33};
    d.ColorSetRgbt(20, 20, 160, 0, 1, 0, 0);
    d.ColorSetRgbt(240, 220, 0, 0, 0, 0, 0);
    EXPECT_EQ(d.PatternSet(checks, 8, 8, 0, 0, 0), 0);
    EXPECT_EQ(d.RectSqr(DKPRIM_FILL, 70, 5, 150, 40), 0);
    d.ColorSetRgbt(0, 0, 0, 255, 0, 0, 0);
    EXPECT_EQ(d.RectSqr(DKPRIM_FILL, 30, 20, 100, 60), 0);
    EXPECT_EQ(d.PatternSet(nullptr, 0, 0, 0, 0, 0), 0);
    d.ColorSetRgbt(0, 0, 0, 0, 0, 0, 0);
    // A filled polygon.
    d.ColorSetRgbt(30, 160, 60, 0, 1, 0, 0);
    tagWTFMPOINT triangle[4] = {{10, 70}, {70, 70}, {10, 110}, {10, 70}};
    EXPECT_EQ(d.Polyline(DKPRIM_FILL | DKPRIM_CLOSED, triangle, 4), 0);
    // Axis-parallel lines, thin and dashed.
    d.ColorSetRgbt(0, 0, 0, 0, 1, 2, 0);
    line(d, 80, 80, 150, 80);
    line(d, 150, 85, 150, 115);
    const unsigned short dashes[2] = {4, 2};
    EXPECT_EQ(d.LineSetStyle(dashes, 2, 0, 0, 2), 0);
    line(d, 80, 100, 140, 100);
}

TEST(WinScene, PrinterAndMemoryRasterAgree) {
    drawkit_test::TestRaster raster(kWidth, kHeight, 300);
    raster.PageSetUnits(1);
    ASSERT_EQ(raster.Initialize(), 1);
    drawScene(raster);

    Dc dc(smallPrinter(24, kWidth, kHeight));
    TestPrinter printer(0);
    printer.PageSetUnits(1);
    ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
    drawScene(printer);

    // GDI fills polygons without their right and bottom edges and ends lines before their last
    // pixel, where the library's own fill and lines cover them: the two may differ on the edge
    // pixels of the polygon and the end pixels of the GDI lines, and nowhere else.
    auto colour = [&](int x, int y) {
        const unsigned char* p = raster.pixel(x, y);
        return RGB(p[0], p[1], p[2]);
    };
    auto polygonEdge = [&](int x, int y) {
        if (colour(x, y) != RGB(30, 160, 60)) return false;
        return colour(x + 1, y) != colour(x, y) || colour(x + 2, y) != colour(x, y) ||
               colour(x, y + 1) != colour(x, y);
    };
    auto lineEnd = [](int x, int y) { return (x == 150 && y == 80) || (x == 150 && y == 115); };
    int differ = 0, edge = 0, inked = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const COLORREF want = colour(x, y);
            inked += want != RGB(255, 255, 255);
            if (pixelAt(dc.get(), x, y) == want) continue;
            if ((polygonEdge(x, y) || lineEnd(x, y)) &&
                pixelAt(dc.get(), x, y) == RGB(255, 255, 255)) {
                ++edge;
                continue;
            }
            if (++differ <= 10) {
                ADD_FAILURE() << "(" << x << "," << y << ") raster " << std::hex << want
                              << " printer " << pixelAt(dc.get(), x, y);
            }
        }
    }
    EXPECT_GT(inked, 4000);
    EXPECT_EQ(differ, 0);
    // At most two pixels a row of the triangle, its bottom row and the two line ends.
    EXPECT_LE(edge, 2 * 41 + 61 + 2);
}

}  // namespace
