// GDI's own fill and edge rules, and polygon fills checked against cairo without antialiasing.
#include <cairo.h>

#include <cstdlib>
#include <random>
#include <string>

#include "gdi_fixture.h"

using gdi_test::MemoryDc;
using gdi_test::rows;

// The right and bottom arguments are exclusive, and the null pen gives up one further column and
// row where the frame would have run. Rectangle(1, 1, 6, 3) therefore fills only columns 1..4 of
// row 1.
TEST(Rectangle, NullPenLeavesOutRightAndBottomEdgeAndOneMore) {
    MemoryDc m(8, 6);
    SelectObject(m.dc, GetStockObject(NULL_PEN));
    SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
    // Rectangle(x1, y, x2 + 2, y + 2) with the null pen covers x1..x2 on row y.
    ASSERT_TRUE(Rectangle(m.dc, 1, 1, 6, 3));
    ASSERT_TRUE(Rectangle(m.dc, 2, 4, 4, 6));
    // clang-format off
    EXPECT_EQ(m.grid(), rows({
        "........",
        ".####...",
        "........",
        "........",
        "..#.....",
        "........"}));
    // clang-format on
}

// With a one-pixel pen the box 1, 1, 7, 6 is framed on columns 1 and 6 and rows 1 and 5. The null
// brush keeps the interior white, so the grid shows the frame alone.
TEST(Rectangle, PenDrawsTheFrameInsideTheBox) {
    MemoryDc m(8, 7);
    SelectObject(m.dc, GetStockObject(BLACK_PEN));
    SelectObject(m.dc, GetStockObject(NULL_BRUSH));
    ASSERT_TRUE(Rectangle(m.dc, 1, 1, 7, 6));
    // clang-format off
    EXPECT_EQ(m.grid(), rows({
        "........",
        ".######.",
        ".#....#.",
        ".#....#.",
        ".#....#.",
        ".######.",
        "........"}));
    // clang-format on
}

// A wide solid pen runs centred on the outline, half its width outside the box; only
// PS_INSIDEFRAME keeps the whole pen inside.
TEST(Rectangle, AWidePenIsCentredOnTheOutlineUnlessItIsAnInsideFrame) {
    // The outline of box 3, 3, 11, 9 lies on columns 3..10 and rows 3..8. A solid pen of width 3
    // reaches one pixel to either side, so it covers 2..11 by 2..9 around a 4 by 2 gap. Kept
    // inside, its two 3-pixel bands use up all six rows and no gap is left.
    struct Case {
        UINT style;
        std::string want;
    };
    // clang-format off
    const Case cases[] = {
        {PS_SOLID, rows({
            "..............",
            "..............",
            "..##########..",
            "..##########..",
            "..##########..",
            "..###....###..",
            "..###....###..",
            "..##########..",
            "..##########..",
            "..##########..",
            "..............",
            ".............."})},
        {PS_INSIDEFRAME, rows({
            "..............",
            "..............",
            "..............",
            "...########...",
            "...########...",
            "...########...",
            "...########...",
            "...########...",
            "...########...",
            "..............",
            "..............",
            ".............."})}};
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        MemoryDc m(14, 12);
        HPEN pen = CreatePen(static_cast<int>(c.style), 3, RGB(0, 0, 0));
        const HGDIOBJ old = SelectObject(m.dc, pen);
        SelectObject(m.dc, GetStockObject(NULL_BRUSH));
        ASSERT_TRUE(Rectangle(m.dc, 3, 3, 11, 9));
        EXPECT_EQ(m.grid(), c.want);
        // The pen must leave the DC before DeleteObject, because GDI does not delete a pen that is
        // still selected.
        SelectObject(m.dc, old);
        DeleteObject(pen);
    }
}

TEST(Rectangle, FillOnlyElevenByElevenAndXorPaintsEachPixelOnce) {
    MemoryDc m(40, 40);
    SelectObject(m.dc, GetStockObject(NULL_PEN));
    SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(m.dc, 10, 10, 22, 22);
    const auto image = platform::gdi::surfaceImage(m.dc);
    int black = 0;
    for (COLORREF c : image.pixels) black += c == 0;
    EXPECT_EQ(black, 11 * 11);
    // A pen and brush in XOR: frame and interior do not overlap, so drawing twice restores.
    SelectObject(m.dc, GetStockObject(WHITE_PEN));
    SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
    // XOR with white inverts each colour, so the second identical call has to undo the first, both
    // over the black square and over the white around it.
    SetROP2(m.dc, R2_XORPEN);
    Rectangle(m.dc, 5, 5, 30, 30);
    Rectangle(m.dc, 5, 5, 30, 30);
    EXPECT_EQ(platform::gdi::surfaceImage(m.dc).pixels, image.pixels);
}

TEST(RoundRect, SmallCornersAndEllipseStayInsideTheirBox) {
    MemoryDc m(30, 30);
    SelectObject(m.dc, GetStockObject(BLACK_PEN));
    SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
    Ellipse(m.dc, 3, 4, 23, 20);
    // The bounds start inside out, so the first black pixel sets all four sides and an empty
    // picture fails the checks. The x + 1 and y + 1 make right and bottom exclusive, like
    // Ellipse's arguments.
    RECT box{30, 30, 0, 0};
    const auto image = platform::gdi::surfaceImage(m.dc);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            if (image.at(x, y) == 0)
                box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                           std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.top, 4);
    EXPECT_EQ(box.right, 23);
    EXPECT_EQ(box.bottom, 20);

    MemoryDc a(12, 12), b(12, 12);
    for (HDC dc : {a.dc, b.dc}) SelectObject(dc, GetStockObject(BLACK_BRUSH));
    RoundRect(a.dc, 1, 1, 11, 11, 6, 6);
    Rectangle(b.dc, 1, 1, 11, 11);
    EXPECT_NE(a.grid(), b.grid());
    // Each grid row takes 13 characters, 12 pixels and a separator, so this index is column 1 of
    // row 1.
    EXPECT_EQ(a.grid()[1 * 13 + 1], '.');  // the corner pixel is cut off
}

// A segment paints its start but not its end. The first covers columns 1..5 of row 1, the second
// starts at (6, 1) and covers rows 1..2, so (6, 3) stays white although the position ends there.
TEST(Lines, LineToLeavesOutTheLastPixelAndMovesThePosition) {
    MemoryDc m(8, 4);
    MoveToEx(m.dc, 1, 1, nullptr);
    LineTo(m.dc, 6, 1);
    LineTo(m.dc, 6, 3);
    POINT at{};
    GetCurrentPositionEx(m.dc, &at);
    EXPECT_EQ(at.x, 6);
    EXPECT_EQ(at.y, 3);
    // clang-format off
    EXPECT_EQ(m.grid(), rows({
        "........",
        ".######.",
        "......#.",
        "........"}));
    // clang-format on
    const POINT pts[] = {{0, 3}, {3, 3}};
    Polyline(m.dc, pts, 2);
    // Rows are 9 characters apart here, so 27 starts row 3. Polyline also leaves out its last
    // point, (3, 3).
    EXPECT_EQ(m.grid().substr(27, 8), "###.....");
}

TEST(Pixels, SetPixelVRespectsTheClipAndGetPixelReads) {
    MemoryDc m(4, 4);
    HRGN clip = CreateRectRgn(0, 0, 2, 4);
    SelectClipRgn(m.dc, clip);
    DeleteObject(clip);
    EXPECT_TRUE(SetPixelV(m.dc, 1, 1, RGB(10, 20, 30)));
    EXPECT_FALSE(SetPixelV(m.dc, 3, 1, RGB(10, 20, 30)));
    // The clip has to be lifted before reading, because GetPixel gives CLR_INVALID for a point
    // outside the clip, just as it does for (9, 9) outside the bitmap.
    SelectClipRgn(m.dc, nullptr);
    EXPECT_EQ(GetPixel(m.dc, 1, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(m.dc, 3, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(m.dc, 9, 9), CLR_INVALID);
}

namespace {

// The pixels cairo paints for the same polygons without antialiasing, as a black-or-not mask.
std::vector<bool> cairoFill(int w, int h, const std::vector<std::vector<POINT>>& polys, int mode) {
    // An A8 surface starts out fully transparent and holds one alpha byte per pixel; cairo's
    // default opaque source then makes painted bytes nonzero.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, mode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    // All polygons join one path ahead of a single fill, so that the fill rule counts them
    // together; filled one by one, nested squares could never leave a hole.
    for (const auto& p : polys) {
        cairo_move_to(cr, p[0].x, p[0].y);
        for (std::size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].x, p[i].y);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_surface_flush(s);
    std::vector<bool> out(static_cast<std::size_t>(w) * h);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Rows may be padded, so offsets use the stride and not w.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[static_cast<std::size_t>(y) * w + x] = data[y * stride + x] != 0;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

// Pixels that differ and have no pixel of the other's value within one pixel.
int differencesOutsideBand(const std::vector<bool>& a, const std::vector<bool>& b, int w, int h) {
    // The measure is one-sided: it looks in b for the value a has, so callers run it both ways to
    // catch specks present in one picture only. If a fills columns up to 10 and b up to 9, nothing
    // counts; with b ending at 8, column 10 does.
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool va = a[static_cast<std::size_t>(y) * w + x];
            if (va == b[static_cast<std::size_t>(y) * w + x]) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h &&
                        b[static_cast<std::size_t>(ny) * w + nx] == va)
                        near = true;
                }
            if (!near) ++bad;
        }
    return bad;
}

}  // namespace

TEST(Polygon, AlternateAndWindingAgreeWithCairoWithinOnePixel) {
    const int w = 120, h = 100;
    const std::vector<std::vector<POINT>> star = {
        {{60, 5}, {95, 95}, {5, 35}, {115, 35}, {25, 95}}};
    // Both squares run in the same direction, so the winding number in the inner one is 2: WINDING
    // fills it, ALTERNATE leaves a hole.
    const std::vector<std::vector<POINT>> nested = {{{10, 10}, {110, 10}, {110, 90}, {10, 90}},
                                                    {{30, 30}, {90, 30}, {90, 70}, {30, 70}}};
    // The fixed seed gives the same scribble on every run, and the braces below evaluate x before
    // y, so the points do not depend on the compiler.
    std::mt19937 random(20261214);
    std::vector<POINT> scribble;
    for (int i = 0; i < 12; ++i)
        scribble.push_back(POINT{static_cast<LONG>(random() % w), static_cast<LONG>(random() % h)});
    struct Case {
        const char* name;
        std::vector<std::vector<POINT>> polys;
    };
    const Case cases[] = {
        {"star", star}, {"nested squares", nested}, {"random scribble", {scribble}}};
    for (const Case& c : cases) {
        for (int mode : {ALTERNATE, WINDING}) {
            SCOPED_TRACE(std::string(c.name) + (mode == WINDING ? " winding" : " alternate"));
            MemoryDc m(w, h);
            // Cairo only fills here, so GDI's outline must be off; a pen would darken the border
            // pixels as well.
            SelectObject(m.dc, GetStockObject(NULL_PEN));
            SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
            SetPolyFillMode(m.dc, mode);
            std::vector<POINT> all;
            std::vector<INT> counts;
            for (const auto& p : c.polys) {
                all.insert(all.end(), p.begin(), p.end());
                counts.push_back(static_cast<INT>(p.size()));
            }
            ASSERT_TRUE(
                PolyPolygon(m.dc, all.data(), counts.data(), static_cast<int>(counts.size())));
            const auto image = platform::gdi::surfaceImage(m.dc);
            std::vector<bool> ours(image.pixels.size());
            for (std::size_t i = 0; i < ours.size(); ++i) ours[i] = image.pixels[i] == 0;
            const auto theirs = cairoFill(w, h, c.polys, mode);
            EXPECT_EQ(differencesOutsideBand(ours, theirs, w, h), 0);
            EXPECT_EQ(differencesOutsideBand(theirs, ours, w, h), 0);
        }
    }
}

// Going right from (60, 50), the edges at x = 77.5 and 92.5 both run downward, so the winding
// number is 2 while the crossing count is even. a.dc keeps GDI's default mode, ALTERNATE.
TEST(Polygon, WindingFillsTheCentreOfAStarThatAlternateLeavesOpen) {
    const POINT star[] = {{60, 5}, {95, 95}, {5, 35}, {115, 35}, {25, 95}};
    MemoryDc a(120, 100), b(120, 100);
    for (HDC dc : {a.dc, b.dc}) {
        SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
    }
    SetPolyFillMode(b.dc, WINDING);
    Polygon(a.dc, star, 5);
    Polygon(b.dc, star, 5);
    EXPECT_EQ(GetPixel(a.dc, 60, 50), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(b.dc, 60, 50), RGB(0, 0, 0));
}

TEST(Paths, FillPathMatchesPolygonAndClipPathLimitsDrawing) {
    const POINT tri[] = {{10, 20}, {30, 20}, {20, 40}};
    MemoryDc direct(50, 50), path(50, 50);
    for (HDC dc : {direct.dc, path.dc}) {
        SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
    }
    Polygon(direct.dc, tri, 3);
    // Between BeginPath and EndPath the Polygon call is recorded and paints nothing; FillPath does
    // the painting and uses the path up.
    ASSERT_TRUE(BeginPath(path.dc));
    Polygon(path.dc, tri, 3);
    ASSERT_TRUE(EndPath(path.dc));
    ASSERT_TRUE(FillPath(path.dc));
    EXPECT_EQ(direct.grid(), path.grid());
    EXPECT_FALSE(FillPath(path.dc));  // the path is gone

    MemoryDc clipped(50, 50);
    BeginPath(clipped.dc);
    Polygon(clipped.dc, tri, 3);
    EndPath(clipped.dc);
    // SelectClipPath turns the path into the clip, so filling the whole surface must leave just
    // the triangle that Polygon painted.
    ASSERT_TRUE(SelectClipPath(clipped.dc, RGN_COPY));
    RECT all{0, 0, 50, 50};
    FillRect(clipped.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(clipped.grid(), direct.grid());
}

// At t = 0.5 the curve is at x = (5 + 3 * 20 + 3 * 40 + 55) / 8 = 30 and y = (30 + 30) / 8 = 7.5,
// hence the check at row 8. The figure is not closed, so the chord between its ends, on row 30,
// stays white.
TEST(Paths, BezierPathStrokesThroughItsEnds) {
    MemoryDc m(60, 40);
    const POINT curve[] = {{5, 30}, {20, 0}, {40, 0}, {55, 30}};
    BeginPath(m.dc);
    PolyBezier(m.dc, curve, 4);
    EndPath(m.dc);
    ASSERT_TRUE(StrokePath(m.dc));
    EXPECT_EQ(GetPixel(m.dc, 5, 30), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(m.dc, 30, 8), RGB(0, 0, 0));  // the top of the arch
    EXPECT_EQ(GetPixel(m.dc, 30, 30), RGB(255, 255, 255));
}
