// Region arithmetic and the clip of a DC.
#include "gdi_fixture.h"

using gdi_test::MemoryDc;

// Both sources are 10 by 10 squares that overlap in (5,5)-(10,10). AND and COPY leave one
// rectangle, so they report SIMPLEREGION; the other modes leave stepped shapes. DIFF cuts only the
// lower right corner from the first square, so its box is still the whole of that square.
TEST(Regions, CombineGivesGdiResultsAndBoxes) {
    struct Case {
        const char* name;
        int mode;
        int complexity;
        RECT box;
    };
    const Case cases[] = {
        {"and", RGN_AND, SIMPLEREGION, {5, 5, 10, 10}},
        {"or", RGN_OR, COMPLEXREGION, {0, 0, 15, 15}},
        {"xor", RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}},
        {"diff", RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}},
        {"copy", RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15),
             d = CreateRectRgn(0, 0, 0, 0);
        // The destination must already be a region, which is why d is created empty; its old
        // contents are replaced.
        EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.complexity);
        RECT box{};
        GetRgnBox(d, &box);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
        // (7,7) lies in the overlap, which XOR and DIFF remove.
        EXPECT_EQ(PtInRegion(d, 7, 7), c.mode == RGN_AND || c.mode == RGN_OR || c.mode == RGN_COPY);
        for (HRGN r : {a, b, d}) DeleteObject(r);
    }
    // Left equals right, so the region holds no pixels although it is 6 high.
    HRGN empty = CreateRectRgn(3, 3, 3, 9);
    RECT box{};
    EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
    DeleteObject(empty);
}

TEST(Regions, RectangleRegionsLeaveOutRightAndBottomAndOffsetMoves) {
    HRGN r = CreateRectRgn(2, 3, 6, 8);
    EXPECT_TRUE(PtInRegion(r, 5, 7));
    EXPECT_FALSE(PtInRegion(r, 6, 7));
    EXPECT_FALSE(PtInRegion(r, 5, 8));
    // (2,3)-(6,8) moved by (10,-3) becomes (12,0)-(16,5).
    EXPECT_EQ(OffsetRgn(r, 10, -3), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(r, 12, 0));
    HRGN same = CreateRectRgn(12, 0, 16, 5);
    EXPECT_TRUE(EqualRgn(r, same));
    DeleteObject(r);
    DeleteObject(same);
}

TEST(Regions, PolygonRegionCoversWhatAPolygonFillPaints) {
    const POINT star[] = {{30, 2}, {48, 48}, {2, 18}, {58, 18}, {12, 48}};
    // The star crosses itself, so the modes differ in its centre: ALTERNATE leaves the inner
    // pentagon empty, WINDING fills it.
    for (int mode : {ALTERNATE, WINDING}) {
        SCOPED_TRACE(mode);
        MemoryDc m(60, 50);
        // A pen would ink the outline too, including pixels that the region does not hold.
        SelectObject(m.dc, GetStockObject(NULL_PEN));
        SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
        SetPolyFillMode(m.dc, mode);
        Polygon(m.dc, star, 5);
        HRGN r = CreatePolygonRgn(star, 5, mode);
        const auto image = platform::gdi::surfaceImage(m.dc);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ(PtInRegion(r, x, y) != 0, image.at(x, y) == 0) << x << "," << y;
        DeleteObject(r);
    }
}

TEST(Clip, ExtSelectClipRgnCombinesAndGetClipBoxIsLogical) {
    MemoryDc m(100, 100);
    EXPECT_EQ(GetClipRgn(m.dc, nullptr), -1);
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    // 0 means that no clip region is set, in contrast to -1 for an error.
    EXPECT_EQ(GetClipRgn(m.dc, probe), 0);
    RECT box{};
    EXPECT_EQ(GetClipBox(m.dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 100);

    HRGN a = CreateRectRgn(10, 10, 50, 50);
    EXPECT_EQ(SelectClipRgn(m.dc, a), SIMPLEREGION);
    HRGN b = CreateRectRgn(30, 30, 80, 80);
    // 10..50 and 30..80 intersect in 30..50 on both axes.
    EXPECT_EQ(ExtSelectClipRgn(m.dc, b, RGN_AND), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(m.dc, probe), 1);
    GetRgnBox(probe, &box);
    EXPECT_EQ(box.left, 30);
    EXPECT_EQ(box.right, 50);
    // Clip regions are in device pixels; the clip box answers in logical units.
    SetViewportOrgEx(m.dc, 5, 7, nullptr);
    // Device (30,30) less the viewport origin (5,7) gives logical (25,23).
    GetClipBox(m.dc, &box);
    EXPECT_EQ(box.left, 25);
    EXPECT_EQ(box.top, 23);
    // A null region is accepted only with RGN_COPY, where it removes the clip.
    EXPECT_EQ(ExtSelectClipRgn(m.dc, nullptr, RGN_AND), RGN_ERROR);

    // SaveDC keeps the clip; RestoreDC brings it back.
    const int level = SaveDC(m.dc);
    SelectClipRgn(m.dc, nullptr);
    EXPECT_EQ(GetClipRgn(m.dc, probe), 0);
    EXPECT_TRUE(RestoreDC(m.dc, level));
    EXPECT_EQ(GetClipRgn(m.dc, probe), 1);
    for (HRGN r : {a, b, probe}) DeleteObject(r);
}

TEST(Clip, DrawingStaysInsideAComplexClip) {
    MemoryDc m(20, 4);
    HRGN left = CreateRectRgn(0, 0, 5, 4), right = CreateRectRgn(15, 0, 20, 4);
    // The destination may also be a source: left ends up holding both bands with a gap at x 5..14.
    CombineRgn(left, left, right, RGN_OR);
    SelectClipRgn(m.dc, left);
    SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
    SelectObject(m.dc, GetStockObject(NULL_PEN));
    // Without a pen the fill stops one pixel short at right and bottom, so 21 by 5 covers the 20
    // by 4 surface exactly.
    Rectangle(m.dc, 0, 0, 21, 5);
    // clang-format off
    EXPECT_EQ(m.grid(), gdi_test::rows({
        "#####..........#####",
        "#####..........#####",
        "#####..........#####",
        "#####..........#####"}));
    // clang-format on
    DeleteObject(left);
    DeleteObject(right);
}

TEST(MapModes, AnisotropicScalesAndLPtoDPRoundTrips) {
    MemoryDc m(100, 100);
    // The extents set below take effect only in a scalable mode; MM_TEXT ignores them.
    SetMapMode(m.dc, MM_ANISOTROPIC);
    SetWindowExtEx(m.dc, 10, 10, nullptr);
    SetViewportExtEx(m.dc, 40, 20, nullptr);
    SetWindowOrgEx(m.dc, 1, 1, nullptr);
    POINT p{6, 6};
    // x is (6 - 1) × 40 / 10 = 20 and y is (6 - 1) × 20 / 10 = 10.
    LPtoDP(m.dc, &p, 1);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 10);
    DPtoLP(m.dc, &p, 1);
    EXPECT_EQ(p.x, 6);
    EXPECT_EQ(p.y, 6);
    SelectObject(m.dc, GetStockObject(NULL_PEN));
    SelectObject(m.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(m.dc, 1, 1, 3, 3);  // device 0..8 × 0..4, less the right and bottom pixel
    const auto image = platform::gdi::surfaceImage(m.dc);
    EXPECT_EQ(image.at(0, 0), 0u);
    EXPECT_EQ(image.at(6, 2), 0u);
    // Column 7 and row 3 are the ones the null pen leaves out, so the fill ends at (6,2).
    EXPECT_EQ(image.at(7, 2), RGB(255, 255, 255));
    EXPECT_EQ(image.at(6, 3), RGB(255, 255, 255));
}
