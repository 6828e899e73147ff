// Arcs, chords and pies against cairo; dashed and dotted cosmetic pens; hatch brushes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "platform/gdi/gdi.h"
#include "raster.h"

using gdi_test::MemoryDc;

namespace {

// Non-white pixels as a mask.
std::vector<bool> inked(HDC dc) {
    // The mask is row-major: entry i is pixel (i % width, i / width), so with a width of 120 entry
    // 125 is (5, 1). cairoArcFill lays its mask out the same way, which is what lets outsideBand
    // compare the two by index.
    const auto image = platform::gdi::surfaceImage(dc);
    std::vector<bool> out(image.pixels.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = image.at(static_cast<int>(i % image.width), static_cast<int>(i / image.width)) !=
                 RGB(255, 255, 255);
    return out;
}

// The wedge or segment cairo fills without antialiasing, from angle `from` counter-clockwise
// on the page to `to` (radians, y-up sense), as a mask.
std::vector<bool> cairoArcFill(int w, int h, double cx, double cy, double rx, double ry,
                               double from, double to, bool pie) {
    // One byte per pixel is enough for a mask, and with antialiasing off below each byte is either
    // zero or full, so turning it into a bool loses no partial coverage.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The translation comes before the scale so that the unit circle at the origin lands on the
    // ellipse's centre with radii rx and ry. The angles therefore belong to the unit circle, not
    // to the stretched page: a caller must divide x by rx and y by ry before taking an angle.
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    // With a current point set, the arc first draws a line from the centre to its start, and
    // closing the path adds the second radial. Without it the path begins on the arc, and closing
    // it draws the chord.
    if (pie) cairo_move_to(cr, 0, 0);
    // A y-down page turns the counter-clockwise sweep into cairo's negative direction.
    cairo_arc_negative(cr, 0, 0, 1, -from, -to);
    cairo_close_path(cr);
    // The path was transformed while it was being built, so resetting the matrix here does not
    // move it.
    cairo_identity_matrix(cr);
    cairo_fill(cr);
    // Drawing must be flushed before the bytes are read directly, and the rows are then stepped by
    // cairo's stride, which may be larger than w because rows are padded. The bytes belong to the
    // surface, so they are copied out before it is destroyed.
    cairo_surface_flush(s);
    std::vector<bool> out(static_cast<std::size_t>(w) * h);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out[static_cast<std::size_t>(y) * w + x] = data[y * stride + x];
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

// Pixels of `a` that differ from `b` with no pixel of the same value in `b` within one pixel.
int outsideBand(const std::vector<bool>& a, const std::vector<bool>& b, int w, int h) {
    // The check runs one way: it walks the pixels of `a` and looks for their value in `b`. A hole
    // of one pixel in `b` passes, since its neighbours are set, but with the arguments swapped the
    // hole finds no clear pixel nearby and is counted. Callers that need both outlines to agree
    // call it twice.
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool v = a[static_cast<std::size_t>(y) * w + x];
            if (v == b[static_cast<std::size_t>(y) * w + x]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Neighbours beyond the edge count as no match, so a differing pixel on the
                    // border has to find its value inside the image.
                    near = near || (nx >= 0 && ny >= 0 && nx < w && ny < h &&
                                    b[static_cast<std::size_t>(ny) * w + nx] == v);
                }
            bad += near ? 0 : 1;
        }
    return bad;
}

int count(const std::vector<bool>& mask) {
    int n = 0;
    for (bool b : mask) n += b ? 1 : 0;
    return n;
}

}  // namespace

// Each figure is drawn by GDI from two radial points and by cairo from two angles, and the masks
// may differ only in a band of one pixel along the outline, where rasterisers round differently.
TEST(ArcFigures, PiesAndChordsFillLikeCairoWithinOnePixel) {
    const int w = 120, h = 100;
    constexpr double kPi = 3.14159265358979;
    // `start` and `end` go to GDI and only give directions from the centre; `from` and `to` are
    // the same directions as unit-circle angles. For the radials off the ellipse, (200, 0) is 140
    // right of and 50 above the centre, so the angle is atan2(50/40, 140/50), about 0.42. The end
    // angle comes out negative, about -2.34, and 2 pi is added so that `to` stays greater than
    // `from`.
    struct Case {
        const char* name;
        bool pie;
        POINT start, end;
        double from, to;
    };
    // clang-format on
    // Box (10, 10)-(110, 90): centre (60, 50), radii 50 and 40.
    const Case cases[] = {
        {"pie, upper right quarter", true, {110, 50}, {60, 0}, 0, kPi / 2},
        {"pie, three quarters through the left", true, {60, 0}, {110, 50}, kPi / 2, 2 * kPi},
        {"pie, radials off the ellipse",
         true,
         {200, 0},
         {0, 100},
         std::atan2(50.0 / 40, 140.0 / 50),
         std::atan2(-50.0 / 40, -60.0 / 50) + 2 * kPi},
        {"chord, lower half", false, {0, 50}, {120, 50}, kPi, 2 * kPi},
        {"whole ellipse", false, {110, 50}, {110, 50}, 0, 2 * kPi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDc m(w, h);
        // The outline is switched off because cairo only fills; a pen would add border pixels that
        // the reference does not have.
        SelectObject(m.dc, GetStockObject(NULL_PEN));
        SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
        auto* figure = c.pie ? Pie : Chord;
        ASSERT_TRUE(figure(m.dc, 10, 10, 110, 90, c.start.x, c.start.y, c.end.x, c.end.y));
        const auto ours = inked(m.dc);
        const auto theirs = cairoArcFill(w, h, 60, 50, 50, 40, c.from, c.to, c.pie);
        // Two blank masks would agree in both directions, so the reference must hold a real
        // figure. The smallest one, the quarter pie, covers about pi * 50 * 40 / 4 = 1571 pixels.
        EXPECT_GT(count(theirs), 500);
        EXPECT_EQ(outsideBand(ours, theirs, w, h), 0);
        EXPECT_EQ(outsideBand(theirs, ours, w, h), 0);
    }
}

TEST(ArcFigures, ArcStrokesOnlyTheCounterClockwisePart) {
    // No pen is selected, so the arc is drawn with the DC's default, a solid black pen one pixel
    // wide.
    MemoryDc m(60, 60);
    // From the right end of the circle counter-clockwise to its top: the upper right quarter.
    ASSERT_TRUE(Arc(m.dc, 10, 10, 50, 50, 50, 30, 30, 10));
    const auto mask = inked(m.dc);
    int upper_right = 0, elsewhere = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            // The circle's centre is (30, 30), so the quarter lies at x >= 30 and y <= 30; the
            // bounds below allow one more pixel on each side for rounding at the two ends.
            if (!mask[static_cast<std::size_t>(y) * 60 + x]) continue;
            (x >= 29 && y <= 31 ? upper_right : elsewhere) += 1;
        }
    EXPECT_GT(upper_right, 25);  // a quarter of a circle of radius 20 is about 31 pixels long
    EXPECT_EQ(elsewhere, 0);
}

TEST(ArcFigures, MetafileRecordsPlayBackTheSameFigures) {
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recorder, nullptr);
    // Selecting the brush is recorded along with the figures. `played` never gets a brush of its
    // own, so its fills come out black only if that record is played back.
    SelectObject(recorder, GetStockObject(BLACK_BRUSH));
    Pie(recorder, 10, 10, 50, 50, 50, 30, 30, 10);
    Chord(recorder, 10, 10, 50, 50, 10, 30, 50, 30);
    Arc(recorder, 0, 0, 60, 60, 0, 30, 60, 30);
    // The picture frame is the whole reference device: played onto that many pixels.
    const RECT frame{0, 0, GetDeviceCaps(recorder, HORZRES), GetDeviceCaps(recorder, VERTRES)};
    // Closing the metafile ends the recorder DC, so the device size for the frame has to be read
    // before this call.
    HENHMETAFILE metafile = CloseEnhMetaFile(recorder);
    ASSERT_NE(metafile, nullptr);

    MemoryDc direct(60, 60), played(60, 60);
    SelectObject(direct.dc, GetStockObject(BLACK_BRUSH));
    Pie(direct.dc, 10, 10, 50, 50, 50, 30, 30, 10);
    Chord(direct.dc, 10, 10, 50, 50, 10, 30, 50, 30);
    Arc(direct.dc, 0, 0, 60, 60, 0, 30, 60, 30);
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, metafile, &frame));
    // Unlike the comparison with cairo, this one is exact: playback may not shift a single pixel.
    EXPECT_EQ(played.grid(), direct.grid());
    DeleteEnhMetaFile(metafile);
}

TEST(StyledPens, CosmeticDashesAndDotsLeaveGapsInTheBackgroundMode) {
    struct Case {
        const char* name;
        int style;
        int width;
        int bk_mode;
        std::string row;  // the first 40 pixels of a line from x = 0: # pen, o background
    };
    // A dash is 18 pixels on and 6 off. Two periods make 48 characters, cut to the 40 that are
    // read: 18 on, 6 off, 16 on.
    const std::string dash = std::string(18, '#') + std::string(6, 'o');
    const Case cases[] = {
        {"dash, opaque", PS_DASH, 1, OPAQUE, (dash + dash).substr(0, 40)},
        {"dot, opaque", PS_DOT, 1, OPAQUE, "###ooo###ooo###ooo###ooo###ooo###ooo###o"},
        {"dash dot, transparent", PS_DASHDOT, 1, TRANSPARENT,
         "#########......###......#########......#"},
        {"dash dot dot, opaque", PS_DASHDOTDOT, 1, OPAQUE,
         "#########ooo###ooo###ooo#########ooo###o"},
        {"wide dashed pen draws solid", PS_DASH, 3, OPAQUE, std::string(40, '#')},
        {"solid", PS_SOLID, 1, OPAQUE, std::string(40, '#')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDc m(50, 5);
        HPEN pen = CreatePen(c.style, c.width, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(m.dc, pen);
        SetBkMode(m.dc, c.bk_mode);
        // Red differs from both the black pen and the white surface, so a gap filled with the
        // background can be told from one left alone. In the row string any colour other than
        // black and red reads as '.'.
        SetBkColor(m.dc, RGB(255, 0, 0));
        MoveToEx(m.dc, 0, 2, nullptr);
        // The line runs past the 40 pixels that are read, so the way its end point is treated
        // cannot affect the result.
        LineTo(m.dc, 45, 2);
        const auto image = platform::gdi::surfaceImage(m.dc);
        std::string row;
        for (int x = 0; x < 40; ++x) {
            const COLORREF v = image.at(x, 2);
            row += v == RGB(0, 0, 0) ? '#' : v == RGB(255, 0, 0) ? 'o' : '.';
        }
        EXPECT_EQ(row, c.row);
        // The pen must be out of the DC before it is deleted, as GDI does not delete a pen that is
        // still selected.
        SelectObject(m.dc, old);
        DeleteObject(pen);
    }
}

TEST(StyledPens, ThePatternRunsOnAcrossTheCornersOfAPolyline) {
    MemoryDc m(20, 20);
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(m.dc, pen);
    SetBkMode(m.dc, TRANSPARENT);
    // Pixel n along the path is on when n % 6 < 3. The corner (4, 0) is step 4, so (4, 2) is step
    // 6 and on, and (4, 5) is step 9 and off. A pattern that restarted at the corner would paint
    // (4, 1) and leave (4, 4) white, so those two pixels tell the cases apart.
    const POINT points[] = {{0, 0}, {4, 0}, {4, 10}};
    ASSERT_TRUE(Polyline(m.dc, points, 3));
    // Dots of 3 with gaps of 3: x 0-2 on, 3 off, then down the side y 0-1 off, 2-4 on, 5-7 off.
    EXPECT_EQ(GetPixel(m.dc, 2, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(m.dc, 3, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(m.dc, 4, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(m.dc, 4, 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(m.dc, 4, 4), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(m.dc, 4, 5), RGB(255, 255, 255));
    SelectObject(m.dc, old);
    DeleteObject(pen);
}

// The band of a wide line is clipped to the limits widened by the pen: for the widest width
// the margin must not overflow.
TEST(WidePens, TheClipMarginOfTheWidestBandDoesNotOverflow) {
    using platform::gdi::Coverage;
    using platform::gdi::Limits;
    // The width used below is the largest 32-bit signed value, so adding a limit such as 20 to it
    // in int arithmetic would overflow. A band lost to a wrapped margin would leave the coverage
    // empty.
    Coverage out(Limits{0, 0, 20, 20});
    platform::gdi::strokeLine(out, 2, 10, 17, 10, 0x7FFFFFFF, false);
    out.normalise();
    EXPECT_FALSE(out.empty());
}

// The bitmap is ten pixels each way, two more than the tile, so columns and rows 8 and 9 show the
// pattern starting again from 0 and 1.
TEST(HatchBrushes, TilesOfEightInTheBrushColourOverTheBackground) {
    struct Case {
        const char* name;
        int style;
        int bk_mode;
        std::vector<std::string> rows;  // # brush colour, o background, . untouched
    };
    // clang-format off
    const Case cases[] = {
        {"horizontal",
         HS_HORIZONTAL,
         OPAQUE,
         {"##########",
          "oooooooooo",
          "oooooooooo",
          "oooooooooo",
          "oooooooooo",
          "oooooooooo",
          "oooooooooo",
          "oooooooooo",
          "##########",
          "oooooooooo"}},
        {"vertical, transparent",
         HS_VERTICAL,
         TRANSPARENT,
         {"#.......#.",
          "#.......#.",
          "#.......#.",
          "#.......#.",
          "#.......#.",
          "#.......#.",
          "#.......#.",
          "#.......#.",
          "#.......#.",
          "#.......#."}},
        {"forward diagonal falls to the right",
         HS_FDIAGONAL,
         TRANSPARENT,
         {"#.......#.",
          ".#.......#",
          "..#.......",
          "...#......",
          "....#.....",
          ".....#....",
          "......#...",
          ".......#..",
          "#.......#.",
          ".#.......#"}},
        {"diagonal cross",
         HS_DIAGCROSS,
         TRANSPARENT,
         {"#......##.",
          ".#....#..#",
          "..#..#....",
          "...##.....",
          "...##.....",
          "..#..#....",
          ".#....#..#",
          "#......##.",
          "#......##.",
          ".#....#..#"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDc m(10, 10);
        HBRUSH brush = CreateHatchBrush(c.style, RGB(0, 0, 255));
        ASSERT_NE(brush, nullptr);
        SetBkMode(m.dc, c.bk_mode);
        SetBkColor(m.dc, RGB(255, 0, 0));
        const RECT all{0, 0, 10, 10};
        FillRect(m.dc, &all, brush);
        const auto image = platform::gdi::surfaceImage(m.dc);
        for (int y = 0; y < 10; ++y) {
            std::string row;
            for (int x = 0; x < 10; ++x) {
                const COLORREF v = image.at(x, y);
                row += v == RGB(0, 0, 255) ? '#' : v == RGB(255, 0, 0) ? 'o' : '.';
            }
            EXPECT_EQ(row, c.rows[static_cast<std::size_t>(y)]) << "row " << y;
        }
        DeleteObject(brush);
    }
    // Hatch styles end at HS_DIAGCROSS, which is 5, so 6 is the first value that has to be
    // refused.
    EXPECT_EQ(CreateHatchBrush(6, RGB(0, 0, 0)), nullptr);
    // The same kind of brush made through a LOGBRUSH: with BS_HATCHED the third member carries the
    // hatch style.
    const LOGBRUSH indirect{BS_HATCHED, RGB(0, 0, 0), HS_CROSS};
    HBRUSH cross = CreateBrushIndirect(&indirect);
    EXPECT_NE(cross, nullptr);
    DeleteObject(cross);
}
