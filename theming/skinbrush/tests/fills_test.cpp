// Gradients and blended backgrounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "canvas.h"
#include "skinbrush/skinbrush.h"

using skinbrush_test::Canvas;
using namespace VtrTheming;

namespace {

// Checks gradients and blended backgrounds by two routes: the journal shows which GDI call was
// made with which arguments, and sampled pixels show the colours that came out. Since
// interpolation and blending round, colours are compared per channel within a tolerance, and the
// top byte of the COLORREF is ignored. Alpha needs a 32-bit surface, so its test builds a DIB
// section by hand instead of using a Canvas.
void expectNear(COLORREF got, COLORREF want, int tolerance = 1) {
    for (int shift : {0, 8, 16})
        EXPECT_LE(std::abs(static_cast<int>((got >> shift) & 0xFF) -
                           static_cast<int>((want >> shift) & 0xFF)),
                  tolerance)
            << std::hex << got << " vs " << want;
}

TEST(FillGradient, DirectionPerType) {
    const COLORREF first = RGB(0, 0, 0);
    const COLORREF second = RGB(255, 255, 255);
    {
        Canvas canvas(16, 64, 24);
        FillGradient(canvas.dc, first, second, RECT{0, 0, 16, 64}, kGradientVertical);
        // The journal gives the vertex count, the mesh count and the mode: one rectangle in mode
        // 1, GRADIENT_FILL_RECT_V. The horizontal case below has mode 0, and the last has two
        // triangles in mode 2.
        EXPECT_EQ(canvas.callsOf("GradientFill"), std::vector<std::string>{"GradientFill(4,1,1)"});
        expectNear(canvas.at(0, 0), first, 3);
        expectNear(canvas.at(15, 63), second, 3);
        // Equal colours at both ends of a row show that nothing varies across the gradient's
        // direction.
        EXPECT_EQ(canvas.at(0, 32), canvas.at(15, 32));
    }
    {
        Canvas canvas(64, 16, 24);
        FillGradient(canvas.dc, first, second, RECT{0, 0, 64, 16}, kGradientHorizontal);
        EXPECT_EQ(canvas.callsOf("GradientFill"), std::vector<std::string>{"GradientFill(4,1,0)"});
        expectNear(canvas.at(0, 15), first, 3);
        expectNear(canvas.at(63, 0), second, 3);
        EXPECT_EQ(canvas.at(32, 0), canvas.at(32, 15));
    }
    {
        Canvas canvas(32, 32, 24);
        FillGradient(canvas.dc, first, second, RECT{0, 0, 32, 32}, static_cast<GradientType>(7));
        EXPECT_EQ(canvas.callsOf("GradientFill"), std::vector<std::string>{"GradientFill(4,2,2)"});
        // Colours follow x in both triangles: left first, right second.
        expectNear(canvas.at(0, 16), first, 6);
        expectNear(canvas.at(31, 16), second, 6);
    }
}

TEST(FillGradient, FourthByteIsAlphaOnThirtyTwoBitSurfaces) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP dib = skinbrush_test::makeDib32(8, 8, std::vector<std::uint32_t>(64, 0));
    const HGDIOBJ old = SelectObject(dc, dib);
    FillGradient(dc, 0x80FFFFFF, 0x40FFFFFF, RECT{0, 0, 8, 8}, kGradientVertical);
    // The DIB has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    const std::vector<std::uint32_t> pixels = skinbrush_test::dibPixels(dib, 8, 8);
    // Alpha falls from 128 to 64 over eight rows, 8 per row. Sampled at row middles that is 124 in
    // the first and 68 in the last, both within 3 of the values here.
    EXPECT_NEAR(static_cast<int>(pixels[0] >> 24), 0x7E, 3);
    EXPECT_NEAR(static_cast<int>(pixels[63] >> 24), 0x42, 3);
    DeleteObject(dib);
    DeleteDC(dc);
}

TEST(DrawBackgroundEx, BlendLaysTheFillOverTheDc) {
    struct Case {
        const char* name;
        FillType type;
        BYTE blend;
        COLORREF want;
        std::string alpha_blend;
    };
    // The fill's alpha is 255 minus the blend: 200 leaves 55, and black at 55 over white gives
    // 200. A blend of 0 draws straight to the DC without AlphaBlend, and an unknown fill type
    // draws nothing.
    const Case cases[] = {
        {"solid, opaque", kFillSolid, 0, RGB(0, 0, 0), ""},
        {"solid, blend 200", kFillSolid, 200, RGB(200, 200, 200),
         "AlphaBlend(2,2,8,8,0,0,8,8,55,0)"},
        {"vertical gradient, blend 255", kFillVerticalGradient, 255, RGB(255, 255, 255),
         "AlphaBlend(2,2,8,8,0,0,8,8,0,0)"},
        {"no fill type", static_cast<FillType>(5), 100, RGB(255, 255, 255), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(12, 12, 24);
        // Both ends are black, so a gradient gives the same expected colour at whichever pixel is
        // sampled.
        COLORREF first = RGB(0, 0, 0);
        COLORREF second = RGB(0, 0, 0);
        DrawBackgroundEx(canvas.dc, RECT{2, 2, 10, 10}, c.type, c.blend, first, second, 0);
        expectNear(canvas.at(5, 5), c.want);
        EXPECT_EQ(canvas.at(1, 1), RGB(255, 255, 255));
        const auto blends = canvas.callsOf("AlphaBlend");
        if (c.alpha_blend.empty()) {
            EXPECT_TRUE(blends.empty());
        } else {
            ASSERT_EQ(blends.size(), 1u);
            EXPECT_EQ(blends[0], c.alpha_blend);
        }
    }
}

}  // namespace
