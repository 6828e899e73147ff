// Solid shapes and arrows: the vertices handed to GDI, and the objects put back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "canvas.h"
#include "skinbrush/skinbrush.h"

using skinbrush_test::Canvas;
using namespace VtrTheming;

namespace {

// Draws arrows and solid shapes on small canvases and compares the journaled vertices, a few
// pixels and the DC state with fixed expectations. The tables pin the exact integer rounding,
// negative coordinates included, so a change to the midpoint or centring arithmetic shows up here.
// Pens, brushes and the current position are read before drawing and compared afterwards, because
// the functions promise to put them back. PerfectArrowBoundingRect needs no canvas, being pure
// arithmetic on rectangles.
TEST(DrawArrow, TrianglesPerTypeIncludingNegativeCoordinates) {
    struct Case {
        const char* name;
        RECT rect;
        int type;
        std::optional<std::string> polygon;
    };
    // Vertices are listed in the order given to Polygon, base first and tip last for the plain
    // arrows. In the negative down case the tip's column is (-4 - 12 + 1) / 2 = -7, one to the
    // right of the true middle -8. A type without a triangle has no expected polygon.
    const Case cases[] = {
        {"down", {0, 0, 9, 5}, kArrowDown, "Polygon([0,0],[8,0],[4,4])"},
        {"left", {0, 0, 5, 9}, kArrowLeft, "Polygon([4,0],[4,8],[0,4])"},
        {"up", {0, 0, 9, 5}, kArrowUp, "Polygon([8,4],[0,4],[4,0])"},
        {"right", {0, 0, 5, 9}, kArrowRight, "Polygon([0,8],[0,0],[4,4])"},
        // Midpoints truncate toward zero: (-4 + -4 + 1) / 2 is -3, one more than the coordinate.
        {"down, negative", {-12, -8, -3, -3}, kArrowDown, "Polygon([-12,-8],[-4,-8],[-7,-3])"},
        {"left, negative column", {-5, 0, 0, 9}, kArrowLeft, "Polygon([-1,0],[-1,8],[-4,4])"},
        {"inset left", {0, 0, 8, 12}, kArrowInsetLeft, "Polygon([2,3],[6,3],[2,9])"},
        {"inset right", {0, 0, 8, 12}, kArrowInsetRight, "Polygon([2,3],[6,3],[6,9])"},
        {"corner", {0, 0, 10, 10}, kArrowCorner, "Polygon([9,9],[0,5],[5,0])"},
        {"size grip", {0, 0, 10, 10}, kArrowSizeGrip, "Polygon([9,0],[9,9],[0,9])"},
        {"unknown type", {0, 0, 10, 10}, 8, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 16, 24);
        const HGDIOBJ pen = GetCurrentObject(canvas.dc, OBJ_PEN);
        const HGDIOBJ brush = GetCurrentObject(canvas.dc, OBJ_BRUSH);
        EXPECT_EQ(DrawArrow(canvas.dc, &c.rect, c.type, RGB(0, 0, 255)), S_OK);
        const std::vector<std::string> polygons = canvas.callsOf("Polygon");
        if (c.polygon) {
            // An ASSERT, as polygons[0] would otherwise be read from an empty list.
            ASSERT_EQ(polygons.size(), 1u);
            EXPECT_EQ(polygons[0], *c.polygon);
        } else {
            EXPECT_TRUE(polygons.empty());
        }
        EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), pen);
        EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BRUSH), brush);
    }
}

TEST(DrawArrow, OnePixelRectanglesAreLines) {
    // One rectangle is a single pixel wide, the other a single pixel high, so each half of the
    // condition in DrawArrow is met on its own.
    for (const RECT rect : {RECT{3, 2, 4, 12}, RECT{2, 5, 14, 6}}) {
        Canvas canvas(16, 16, 24);
        // Neither line starts or ends at (7,7), so finding the position there afterwards proves
        // that it was restored.
        MoveToEx(canvas.dc, 7, 7, nullptr);
        EXPECT_EQ(DrawArrow(canvas.dc, &rect, kArrowDown, RGB(255, 0, 0)), S_OK);
        EXPECT_TRUE(canvas.callsOf("Polygon").empty());
        const std::vector<std::string> lines = canvas.callsOf("LineTo");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0],
                  "LineTo(" + std::to_string(rect.right) + "," + std::to_string(rect.bottom) + ")");
        // The start pixel is the one to sample, since LineTo does not draw its end point.
        EXPECT_EQ(canvas.at(rect.left, rect.top), RGB(255, 0, 0));
        POINT position{};
        GetCurrentPositionEx(canvas.dc, &position);
        EXPECT_EQ(position.x, 7);
        EXPECT_EQ(position.y, 7);
    }
}

TEST(DrawArrow, RefusesMissingArguments) {
    Canvas canvas(4, 4, 24);
    const RECT rect{0, 0, 4, 4};
    EXPECT_EQ(DrawArrow(nullptr, &rect, 0, 0), E_INVALIDARG);
    EXPECT_EQ(DrawArrow(canvas.dc, nullptr, 0, 0), E_INVALIDARG);
}

TEST(PerfectArrowBoundingRect, LargestArrowCentred) {
    struct Case {
        const char* name;
        RECT in;
        int type;
        RECT want;
        HRESULT result;
    };
    // The flat up arrow has 2 * 4 - 1 = 7 as its base and starts at (20 - 7) / 2 = 6, so it spans
    // 6 to 13. The narrow right arrow has 2 * 3 - 1 = 5 as its height and starts at (11 - 5) / 2 =
    // 3. In the negative case the top is (-10 + 0 - 5) / 2 = -7, truncated toward zero. The
    // unsupported type still fills the output, with the input's own rectangle, beside E_NOTIMPL.
    const Case cases[] = {
        {"down 10x10: 9x5", {0, 0, 10, 10}, kArrowDown, {0, 2, 9, 7}, S_OK},
        {"up, flat: base 2h - 1", {0, 0, 20, 4}, kArrowUp, {6, 0, 13, 4}, S_OK},
        {"left 10x10: 5x9", {0, 0, 10, 10}, kArrowLeft, {2, 0, 7, 9}, S_OK},
        {"right, narrow: base 2w - 1", {0, 0, 3, 11}, kArrowRight, {0, 3, 3, 8}, S_OK},
        {"down, negative", {-10, -10, 0, 0}, kArrowDown, {-9, -7, 0, -2}, S_OK},
        {"size grip, tall: square at the bottom",
         {0, 0, 4, 10},
         kArrowSizeGrip,
         {0, 6, 4, 10},
         S_OK},
        {"size grip, wide: unchanged", {1, 1, 9, 5}, kArrowSizeGrip, {1, 1, 9, 5}, S_OK},
        {"other type: same size", {0, 0, 7, 5}, kArrowCorner, {0, 0, 7, 5}, E_NOTIMPL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT out{};
        EXPECT_EQ(PerfectArrowBoundingRect(&c.in, &out, c.type), c.result);
        EXPECT_EQ(out.left, c.want.left);
        EXPECT_EQ(out.top, c.want.top);
        EXPECT_EQ(out.right, c.want.right);
        EXPECT_EQ(out.bottom, c.want.bottom);
    }
    RECT out{};
    EXPECT_EQ(PerfectArrowBoundingRect(nullptr, &out, 0), E_INVALIDARG);
}

TEST(SolidShapes, DrawAndPutTheDcBack) {
    Canvas canvas(20, 20, 24);
    const HGDIOBJ pen = GetCurrentObject(canvas.dc, OBJ_PEN);
    const HGDIOBJ brush = GetCurrentObject(canvas.dc, OBJ_BRUSH);
    // A position other than the default (0,0), so that a reset could not pass for a restore.
    MoveToEx(canvas.dc, 1, 1, nullptr);

    // Four columns from 2 and three rows from 2 cover up to (5,4); (6,4) is the first pixel
    // outside.
    EXPECT_EQ(FillSolidRect(canvas.dc, 2, 2, 4, 3, RGB(10, 20, 30)), S_OK);
    EXPECT_EQ(canvas.at(2, 2), RGB(10, 20, 30));
    EXPECT_EQ(canvas.at(5, 4), RGB(10, 20, 30));
    EXPECT_EQ(canvas.at(6, 4), RGB(255, 255, 255));

    // Goes through the POINT overload, which forwards to the one taking separate coordinates, so
    // both are covered.
    EXPECT_EQ(DrawSolidLine(canvas.dc, POINT{0, 10}, POINT{19, 10}, RGB(255, 0, 0), 1), S_OK);
    EXPECT_EQ(canvas.at(12, 10), RGB(255, 0, 0));
    POINT position{};
    GetCurrentPositionEx(canvas.dc, &position);
    EXPECT_EQ(position.x, 1);
    EXPECT_EQ(position.y, 1);

    POINT square[] = {{10, 12}, {18, 12}, {18, 18}, {10, 18}};
    EXPECT_EQ(DrawSolidPloygon(canvas.dc, square, 4, RGB(0, 128, 0)), S_OK);
    // A point well inside the square, coloured by the brush and not by the outline pen.
    EXPECT_EQ(canvas.at(14, 15), RGB(0, 128, 0));

    // Compared once after all three shapes, so a leftover pen or brush from whichever call shows
    // here.
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BRUSH), brush);

    EXPECT_EQ(FillSolidRect(nullptr, 0, 0, 1, 1, 0), E_INVALIDARG);
    EXPECT_EQ(DrawSolidLine(nullptr, 0, 0, 1, 1, 0, 1), E_INVALIDARG);
    EXPECT_EQ(DrawSolidPloygon(canvas.dc, nullptr, 3, 0), E_INVALIDARG);
}

}  // namespace
