// The logical palette: where the caller's colours land between the static system colours.
#include <gtest/gtest.h>

#include "win_support.h"
#include "windows/palette.h"

namespace {

std::vector<PALETTEENTRY> systemPalette() {
    std::vector<PALETTEENTRY> system(256);
    for (int i = 0; i < 256; ++i) {
        system[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7, 0};
    }
    return system;
}

TEST(WinPalette, CallerColoursLieBetweenTheStaticHalves) {
    const std::vector<PALETTEENTRY> system = systemPalette();
    const unsigned char colours[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    struct Case {
        const char* name;
        unsigned first;
        int bgr;
        int first_used;  // -1: none of the caller's colours is used
    };
    const Case cases[] = {{"first 0", 0, 0, 10},
                          {"first 100", 100, 0, 100},
                          {"blue first", 20, 1, 20},
                          {"first 250", 250, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PALETTEENTRY out[256];
        drawkit::win::paletteLayout(system.data(), 20, c.first, 3, colours, c.bgr, out);
        for (int i = 0; i < 256; ++i) {
            const bool fixed = i < 10 || i >= 246;
            EXPECT_EQ(out[i].peFlags, fixed ? 0 : PC_NOCOLLAPSE) << i;
            const bool caller = c.first_used >= 0 && i >= c.first_used && i < c.first_used + 3;
            if (!caller) {
                EXPECT_EQ(out[i].peRed, system[i].peRed) << i;
                continue;
            }
            const unsigned char* want = colours + (i - c.first_used) * 4;
            EXPECT_EQ(out[i].peRed, c.bgr ? want[2] : want[0]) << i;
            EXPECT_EQ(out[i].peGreen, want[1]) << i;
            EXPECT_EQ(out[i].peBlue, c.bgr ? want[0] : want[2]) << i;
        }
    }
    // The count is cut at the upper static half.
    std::vector<unsigned char> many(40 * 4, 200);
    PALETTEENTRY out[256];
    drawkit::win::paletteLayout(system.data(), 20, 230, 40, many.data(), 0, out);
    EXPECT_EQ(out[245].peRed, 200);
    EXPECT_EQ(out[246].peRed, system[246].peRed);
}

TEST(WinPalette, NoWindowOrWindowDcGivesNoPalette) {
    CDKWINPALETTE* palette = reinterpret_cast<CDKWINPALETTE*>(1);
    EXPECT_EQ(dkWinPaletteCreate(&palette, nullptr, 0), 0);
    EXPECT_EQ(palette, nullptr);
}

}  // namespace
