// The display device: its type, 8 x 8 pattern brushes and textures blitted as tiles.
#include <gtest/gtest.h>

#include <optional>

#include "core_support.h"
#include "platform/window/test_window.h"
#include "win_support.h"

namespace {

using namespace win_test;
using TestDisplay = Reach<CDKWINDISPLAY>;

// The small size keeps the pixel-by-pixel comparison short. drawScene stays inside it: its
// furthest corner is (60,40), and the last pixel is (63,47).
gdi::DeviceProfile smallDisplay() {
    gdi::DeviceProfile p = gdi::display24();
    p.horz_res = 64;
    p.vert_res = 48;
    return p;
}

// The type is 50 until Initialize has run, and becomes 51 only when its last argument is 1.
// MaxQuery gives the last pixel, so a 64 x 48 device answers 63 and 47.
TEST(WinDisplay, TypeTellsWhetherTheFlagWasGiven) {
    for (int flag : {0, 1}) {
        Dc dc(smallDisplay());
        TestDisplay display(0);
        EXPECT_EQ(display.QueryType(), 50);
        ASSERT_EQ(display.Initialize(dc.get(), nullptr, 0, flag), 1);
        EXPECT_EQ(display.QueryType(), flag ? 51 : 50);
        DKLONG x = 0, y = 0;
        display.MaxQuery(&x, &y);
        EXPECT_EQ(x, 63);
        EXPECT_EQ(y, 47);
        // The clip box comes from the DC.
        tagWDKRECT box{};
        // Unlike MaxQuery, the box's far edges lie one past the last pixel: 64 and 48.
        ASSERT_EQ(display.ps()->dev.clip_extent(display.ps(), &box), 0);
        EXPECT_EQ(box.xmax, 64);
        EXPECT_EQ(box.ymax, 48);
    }
}

// Draws a pattern and a texture in device pixels.
void drawScene(CDKBASE& d) {
    // Taking the base class lets the same calls run on the memory raster and on the display, so
    // any difference in pixels comes from the device.
    d.FlagsSet(1, DKF_DEVICECOORDS);
    const unsigned char checks[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
    // The fifth argument picks the colour: 1 is the foreground, painted where a pattern bit is
    // set, and 0 the background. The rows therefore make a checkerboard of 4 x 4 red and blue
    // squares.
    d.ColorSetRgbt(200, 0, 0, 0, 1, 0, 0);
    d.ColorSetRgbt(0, 0, 200, 0, 0, 0, 0);
    EXPECT_EQ(d.PatternSet(checks, 8, 8, 0, 0, 0), 0);
    EXPECT_EQ(d.RectSqr(DKPRIM_FILL, 3, 2, 30, 20), 0);
    // The pattern is taken off first, so that the second rectangle shows the texture alone.
    EXPECT_EQ(d.PatternSet(nullptr, 0, 0, 0, 0, 0), 0);
    // Three rows of three RGB pixels, 9 bytes a row with no padding, 27 in all.
    const unsigned char pixels[27] = {255, 0,   0, 0,   255, 0,  0,  0,  255, 255, 255, 0, 0, 255,
                                      255, 255, 0, 255, 10,  20, 30, 90, 80,  70,  0,   0, 0};
    EXPECT_EQ(d.TextureCreateAndSet(0, 9, 3, 3, DKBMF_RGB24, 0, pixels, nullptr, 0), 0);
    // Columns 33 to 60 are 28 pixels, nine whole tiles of 3 and one column over, so a cut tile is
    // compared too.
    EXPECT_EQ(d.RectSqr(DKPRIM_FILL, 33, 5, 60, 40), 0);
}

TEST(WinDisplay, PatternsAndTexturesMatchTheMemoryRaster) {
    drawkit_test::TestRaster raster(64, 48, 96);
    raster.PageSetUnits(1);
    ASSERT_EQ(raster.Initialize(), 1);
    drawScene(raster);

    Dc dc(smallDisplay());
    TestDisplay display(0);
    display.PageSetUnits(1);
    ASSERT_EQ(display.Initialize(dc.get(), nullptr, 0, 0), 1);
    dc.record(true);
    drawScene(display);
    // The texture went to the display as tiles blitted from a GDI bitmap.
    EXPECT_FALSE(dc.calls("BitBlt").empty());

    int differ = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const unsigned char* p = raster.pixel(x, y);
            // The count goes up for every differing pixel, but only the first five are printed;
            // the check after the loops still sees the full total.
            if (pixelAt(dc.get(), x, y) != RGB(p[0], p[1], p[2]) && ++differ <= 5) {
                ADD_FAILURE() << "(" << x << "," << y << ") raster " << std::hex
                              << RGB(p[0], p[1], p[2]) << " display " << pixelAt(dc.get(), x, y);
            }
        }
    }
    EXPECT_EQ(differ, 0);
}

using namespace win_test;

// A client area of at least 3 x 3 sets the extent, as its size less one. If either side is 2, the
// extent is the same 1023 by 767 as with no window.
TEST(WinDisplay, ExtentIsTheWindowsClientAreaWhenThereIsRoomToDraw) {
    struct Case {
        const char* name;
        int width, height;  // 0: no window
        DKLONG max_x, max_y;
    };
    const Case cases[] = {{"window", 200, 100, 199, 99},
                          {"three by three", 3, 3, 2, 2},
                          {"too narrow", 2, 100, 1023, 767},
                          {"too low", 100, 2, 1023, 767},
                          {"no window", 0, 0, 1023, 767}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<window_testing::TestWindow> window;
        // With width 0 the optional stays empty and hwnd is null, for which GetDC returns the DC
        // of the whole screen.
        if (c.width) window.emplace(c.width, c.height);
        HWND hwnd = window ? window->hwnd() : nullptr;
        HDC dc = GetDC(hwnd);
        {
            // The inner block destroys the display before its DC is released.
            Reach<CDKWINDISPLAY> display(0);
            ASSERT_EQ(display.Initialize(dc, hwnd, 0, 0), 1);
            EXPECT_EQ(display.ps()->max.x, c.max_x);
            EXPECT_EQ(display.ps()->max.y, c.max_y);
        }
        ReleaseDC(hwnd, dc);
    }
}

// Palette mode needs both an 8-bit device and the palette argument. The 236 colours agree with the
// index range 10 to 245 that the palette bitmap test accepts.
TEST(WinPaletteDisplay, EightBitDisplayWithPaletteUsesTheLibraryColours) {
    struct Case {
        const char* name;
        int bits;
        int palette;
        bool palette_mode;
        DKULONG colours;
    };
    const Case cases[] = {{"8-bit with palette", 8, 1, true, 236},
                          {"8-bit without", 8, 0, false, 0},
                          {"4-bit with palette", 4, 1, false, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gdi::DeviceProfile profile = gdi::paletteDisplay8();
        profile.bits_per_pixel = c.bits;
        profile.horz_res = 32;
        profile.vert_res = 32;
        Dc dc(profile);
        Reach<CDKWINDISPLAY> display(0);
        ASSERT_EQ(display.Initialize(dc.get(), nullptr, c.palette, 0), 1);
        EXPECT_EQ(display.dev()->palette_mode != 0, c.palette_mode);
        EXPECT_EQ(display.ColorQueryNumber(), c.colours);
        if (!c.palette_mode) continue;
        // Black is on the palette's grid and has a stock brush; a colour off the grid becomes
        // an 8 x 8 pattern of palette indexes.
        display.ColorSetRgbt(0, 0, 0, 0, 1, 0, 0);
        display.AttrsFlush(0);
        EXPECT_EQ(display.dev()->fill.brush, GetStockObject(BLACK_BRUSH));
        display.ColorSetRgbt(100, 50, 20, 0, 1, 0, 0);
        display.AttrsFlush(0);
        HBRUSH brush = display.dev()->fill.brush;
        EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH);
        EXPECT_NE(brush, GetStockObject(GRAY_BRUSH));
        LOGBRUSH info{};
        // GetObjectA returns 0 on failure and would leave info zeroed, so its result is checked
        // before the style is read.
        ASSERT_GT(GetObjectA(brush, sizeof(info), &info), 0);
        EXPECT_EQ(info.lbStyle, BS_DIBPATTERNPT);
    }
}

using namespace win_test;

// The flag that changes the reported type also chooses the brush here: with 1, a colour outside
// the sixteen becomes a DIB pattern; with 0 it stays a solid brush.
TEST(WinSixteenColourDisplay, DitherOptionPaintsColoursAsPatternsOfTheSixteen) {
    gdi::DeviceProfile profile = gdi::display24();
    profile.bits_per_pixel = 4;
    profile.horz_res = 16;
    profile.vert_res = 16;
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        Dc dc(profile);
        Reach<CDKWINDISPLAY> display(0);
        ASSERT_EQ(display.Initialize(dc.get(), nullptr, 0, flag), 1);
        display.ColorSetRgbt(100, 50, 20, 0, 1, 0, 0);
        display.AttrsFlush(0);
        LOGBRUSH info{};
        // BS_SOLID is 0, so without this check a failed query would pass for a solid brush when
        // the flag is 0.
        ASSERT_GT(GetObjectA(display.dev()->fill.brush, sizeof(info), &info), 0);
        EXPECT_EQ(info.lbStyle, flag ? BS_DIBPATTERNPT : BS_SOLID);
    }
}

}  // namespace
