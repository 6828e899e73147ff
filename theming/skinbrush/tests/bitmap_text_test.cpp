// Bitmaps with the disabled blend and high contrast, and text in the cached fonts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "canvas.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"
#include "platform/window/system_metrics.h"
#include "skinbrush/skinbrush.h"

using skinbrush_test::Canvas;
using skinbrush_test::dibPixels;
using skinbrush_test::makeDib32;
using namespace VtrTheming;

namespace {

// Draws bitmaps and text onto journaled canvases, then checks the GDI calls made, the pixels left
// and the DC state afterwards. The disabled blend, the cached fonts and the system colours outlive
// a single test, so the shared fixture resets them after each one. The two aliases give the bitmap
// and text tests their own suite names on that one fixture. Bitmap tests draw the small framed
// image and mostly read the result through the journal's AlphaBlend line, while text tests count
// the SelectObject lines to see which font was used.
class SkinbrushState : public testing::Test {
protected:
    void TearDown() override {
        // Runs after a failed ASSERT too, so a test that stops half-way does not pass its settings
        // on to the next.
        SetDisabledBlend(kInitialDisabledBlend);
        CleanupFontHandles();
        platform::window::resetSystemTables();
    }
};

// 4 x 4, opaque: magenta border (the transparent colour, from pixel (0, 0)), blue inside.
std::vector<std::uint32_t> framedPixels() {
    std::vector<std::uint32_t> pixels(16, 0xFFFF00FF);
    // The index is y * 4 + x, so these four are columns 1 and 2 of rows 1 and 2.
    for (int i : {5, 6, 9, 10}) pixels[static_cast<std::size_t>(i)] = 0xFF0000FF;
    return pixels;
}

// Answers the count when there is not exactly one call, so a mismatch prints how many were made
// and calls[0] is not read from an empty list.
std::string blendOf(const Canvas& canvas) {
    const auto calls = canvas.callsOf("AlphaBlend");
    return calls.size() == 1 ? calls[0] : "calls: " + std::to_string(calls.size());
}

using DrawBitmapTest = SkinbrushState;
using DrawTextToDCTest = SkinbrushState;

TEST_F(DrawBitmapTest, ConstantAlphaFollowsTheDisabledBlend) {
    struct Case {
        const char* name;
        int enabled;
        std::optional<BYTE> blend;
        std::string want;
    };
    // The order matters: the first two cases run on the initial blend, and only the third sets its
    // own. The constant alpha is 255 minus the blend when disabled, 255 - 69 = 186 and 255 - 10 =
    // 245, and 255 when enabled.
    const Case cases[] = {
        {"enabled", 1, std::nullopt, "AlphaBlend(2,2,8,8,0,0,4,4,255,1)"},
        {"disabled, blend 69", 0, std::nullopt, "AlphaBlend(2,2,8,8,0,0,4,4,186,1)"},
        {"disabled, blend 10", 0, BYTE{10}, "AlphaBlend(2,2,8,8,0,0,4,4,245,1)"},
    };
    const HBITMAP bitmap = makeDib32(4, 4, framedPixels());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.blend) SetDisabledBlend(*c.blend);
        Canvas canvas(12, 12, 32);
        const RECT destination{2, 2, 10, 10};
        EXPECT_EQ(DrawBitmap(canvas.dc, c.enabled, &destination, bitmap, nullptr, 0), S_OK);
        EXPECT_EQ(blendOf(canvas), c.want);
    }
    // The last case's setting is still in force, since drawing does not reset it.
    EXPECT_EQ(GetDisabledBlend(), 10);
    DeleteObject(bitmap);
}

TEST_F(DrawBitmapTest, HighContrastInvertsACopyNotTheCallersBitmap) {
    const INT element = COLOR_BTNFACE;
    const COLORREF black = RGB(0, 0, 0);
    // A black button face is enough to switch the drawing to high contrast; the enabled bitmap's
    // constant alpha then drops from 255 to 127.
    SetSysColors(1, &element, &black);
    const std::vector<std::uint32_t> original = framedPixels();
    const HBITMAP bitmap = makeDib32(4, 4, original);
    const RECT destination{0, 0, 4, 4};
    std::vector<COLORREF> first_draw;
    // Two rounds with one bitmap: had the first draw inverted the caller's pixels, the second
    // would invert them back and give another image.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Canvas canvas(4, 4, 32);
        EXPECT_EQ(DrawBitmap(canvas.dc, 1, &destination, bitmap, nullptr, 0), S_OK);
        EXPECT_EQ(blendOf(canvas), "AlphaBlend(0,0,4,4,0,0,4,4,127,1)");
        EXPECT_EQ(dibPixels(bitmap, 4, 4), original);
        const auto image = platform::gdi::surfaceImage(canvas.dc);
        if (round == 0)
            first_draw = image.pixels;
        else
            EXPECT_EQ(image.pixels, first_draw);
    }
    DeleteObject(bitmap);
}

TEST_F(DrawBitmapTest, OtherDepthsCopyWithoutTheTransparentColour) {
    const HBITMAP bitmap = makeDib32(4, 4, framedPixels());
    Canvas canvas(8, 8, 24);
    // Green occurs nowhere in the bitmap, so a skipped border pixel can be told from a copied one.
    FillSolidRect(canvas.dc, 0, 0, 8, 8, RGB(0, 255, 0));
    const HGDIOBJ brush = GetCurrentObject(canvas.dc, OBJ_BRUSH);
    const COLORREF text = GetTextColor(canvas.dc);
    const RECT destination{2, 2, 6, 6};
    // Disabled, yet the inner pixels below come out in plain blue: on this 24-bit target the blend
    // is not applied.
    EXPECT_EQ(DrawBitmap(canvas.dc, 0, &destination, bitmap, nullptr, 0), S_OK);
    EXPECT_TRUE(canvas.callsOf("AlphaBlend").empty());
    EXPECT_EQ(canvas.at(2, 2), RGB(0, 255, 0));  // transparent border
    EXPECT_EQ(canvas.at(3, 3), RGB(0, 0, 255));
    EXPECT_EQ(canvas.at(4, 4), RGB(0, 0, 255));
    EXPECT_EQ(canvas.at(5, 5), RGB(0, 255, 0));
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BRUSH), brush);
    EXPECT_EQ(GetTextColor(canvas.dc), text);
    DeleteObject(bitmap);
}

TEST_F(DrawBitmapTest, RefusesWhatIsNotABitmap) {
    Canvas canvas(4, 4, 32);
    const RECT destination{0, 0, 4, 4};
    const HBITMAP bitmap = makeDib32(1, 1, {0});
    const HBRUSH brush = CreateSolidBrush(0);
    EXPECT_EQ(DrawBitmap(nullptr, 1, &destination, bitmap, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(DrawBitmap(canvas.dc, 1, nullptr, bitmap, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(DrawBitmap(canvas.dc, 1, &destination, nullptr, nullptr, 0), E_INVALIDARG);
    // A live handle of another kind, which a null check alone would let through.
    EXPECT_EQ(DrawBitmap(canvas.dc, 1, &destination, reinterpret_cast<HBITMAP>(brush), nullptr, 0),
              E_INVALIDARG);
    DeleteObject(brush);
    DeleteObject(bitmap);
}

TEST_F(DrawTextToDCTest, FontTypesSelectTheCachedFonts) {
    struct Case {
        const char* name;
        int font_type;
        bool stock;
    };
    const Case cases[] = {
        {"default GUI font (17)", 17, true},
        {"default GUI font (6)", 6, true},
        {"status font", 2, false},
        {"unknown type: menu font", 42, false},
    };
    // Makes the fonts up front and stops on failure, as the cases below select from them.
    ASSERT_EQ(InitializeFontHandles(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(80, 20, 24);
        const HGDIOBJ font = GetCurrentObject(canvas.dc, OBJ_FONT);
        const RECT rect{0, 0, 80, 20};
        const std::u16string text = u"Themed";
        EXPECT_EQ(DrawTextToDC(canvas.dc, text.data(), static_cast<int>(text.size()),
                               DT_SINGLELINE | DT_VCENTER, &rect, RGB(0, 0, 255), 0, c.font_type),
                  S_OK);
        const auto selections = canvas.callsOf("SelectObject");
        // One selection puts the font in and one puts the old font back. This must be an ASSERT
        // because selections[0] is read next.
        ASSERT_EQ(selections.size(), 2u);
        EXPECT_EQ(selections[0] == "SelectObject(stock17)", c.stock) << selections[0];
        EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_FONT), font);
        EXPECT_EQ(GetBkMode(canvas.dc), OPAQUE);
        // Unlike the font, the text colour is not put back: the DC keeps the one passed in.
        EXPECT_EQ(GetTextColor(canvas.dc), RGB(0, 0, 255));
        // One pixel in the exact text colour is enough, so the test does not depend on glyph
        // shapes.
        bool ink = false;
        const auto image = platform::gdi::surfaceImage(canvas.dc);
        for (COLORREF pixel : image.pixels) ink = ink || pixel == RGB(0, 0, 255);
        EXPECT_TRUE(ink);
    }
}

TEST_F(DrawTextToDCTest, KeepsTheFontOrMakesMissingOnes) {
    Canvas canvas(40, 20, 24);
    const RECT rect{0, 0, 40, 20};
    const std::u16string text = u"Ab";
    // The 1 before the font type keeps the DC's own font, so type 2 is ignored and nothing is
    // selected.
    EXPECT_EQ(DrawTextToDC(canvas.dc, text.data(), 2, 0, &rect, 0, 1, 2), S_OK);
    EXPECT_TRUE(canvas.callsOf("SelectObject").empty());
    // After a clean-up the fonts are made again on first use.
    CleanupFontHandles();
    EXPECT_EQ(DrawTextToDC(canvas.dc, text.data(), 2, 0, &rect, 0, 0, 3), S_OK);
    // The journal covers the whole life of the canvas, but the first call added no selection, so
    // both lines come from the second.
    EXPECT_EQ(canvas.callsOf("SelectObject").size(), 2u);
    // Missing arguments answer E_FAIL here, where DrawBitmap answers E_INVALIDARG.
    EXPECT_EQ(DrawTextToDC(nullptr, text.data(), 2, 0, &rect, 0, 0, 3), E_FAIL);
    EXPECT_EQ(DrawTextToDC(canvas.dc, nullptr, 2, 0, &rect, 0, 0, 3), E_FAIL);
    EXPECT_EQ(DrawTextToDC(canvas.dc, text.data(), 2, 0, nullptr, 0, 0, 3), E_FAIL);
}

}  // namespace
