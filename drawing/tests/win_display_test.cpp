// The display device: its type, 8 x 8 pattern brushes and textures blitted as tiles.
#include <gtest/gtest.h>

#include "core_support.h"
#include "win_support.h"

namespace {

using namespace win_test;
using TestDisplay = Reach<CDKWINDISPLAY>;

gdi::DeviceProfile smallDisplay() {
    gdi::DeviceProfile p = gdi::display24();
    p.horz_res = 64;
    p.vert_res = 48;
    return p;
}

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
        ASSERT_EQ(display.ps()->dev.clip_extent(display.ps(), &box), 0);
        EXPECT_EQ(box.xmax, 64);
        EXPECT_EQ(box.ymax, 48);
    }
}

// Draws a pattern and a texture in device pixels.
void drawScene(CDKBASE& d) {
    d.FlagsSet(1, DKF_DEVICECOORDS);
    const unsigned char checks[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
    d.ColorSetRgbt(200, 0, 0, 0, 1, 0, 0);
    d.ColorSetRgbt(0, 0, 200, 0, 0, 0, 0);
    EXPECT_EQ(d.PatternSet(checks, 8, 8, 0, 0, 0), 0);
    EXPECT_EQ(d.RectSqr(DKPRIM_FILL, 3, 2, 30, 20), 0);
    EXPECT_EQ(d.PatternSet(nullptr, 0, 0, 0, 0, 0), 0);
    const unsigned char pixels[27] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 255, 255,
                                      255, 0, 255, 10, 20, 30, 90, 80, 70, 0, 0, 0};
    EXPECT_EQ(d.TextureCreateAndSet(0, 9, 3, 3, DKBMF_RGB24, 0, pixels, nullptr, 0), 0);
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
            if (pixelAt(dc.get(), x, y) != RGB(p[0], p[1], p[2]) && ++differ <= 5) {
                ADD_FAILURE() << "(" << x << "," << y << ") raster " << std::hex << RGB(p[0], p[1], p[2])
                              << " display " << pixelAt(dc.get(), x, y);
            }
        }
    }
    EXPECT_EQ(differ, 0);
}

}  // namespace
