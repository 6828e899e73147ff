// Palette-mode brushes of a display whose DC holds a DIB section: the 8 x 8 index pattern goes
// through an 8-bit cache DC as a device bitmap; without a section, or without an 8-bit screen,
// it stays a DIB pattern brush of palette indexes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win_support.h"

namespace {

using namespace win_test;

struct Section {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// The style of the brush a palette display gives an off-grid colour, and the calls made on the
// screen's cache DC meanwhile.
struct Outcome {
    UINT style = 0;
    std::vector<std::string> cache_calls;
};

Outcome offGridBrush(bool section_selected, bool eight_bit_screen) {
    gdi::setScreen(eight_bit_screen ? gdi::paletteDisplay8() : gdi::display24());
    HDC screen = GetDC(nullptr);
    gdi::setJournal(screen, true);
    gdi::clearJournal(screen);
    Outcome out;
    {
        gdi::DeviceProfile profile = gdi::paletteDisplay8();
        profile.horz_res = 16;
        profile.vert_res = 16;
        Dc device(profile);
        HDC memory = CreateCompatibleDC(device.get());
        Section info{};
        info.header = {sizeof(BITMAPINFOHEADER), 16, 16, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
        for (int i = 0; i < 256; ++i) {
            const auto v = static_cast<BYTE>(i);
            info.colours[i] = RGBQUAD{v, v, v, 0};
        }
        void* bits = nullptr;
        HBITMAP section = CreateDIBSection(device.get(), reinterpret_cast<BITMAPINFO*>(&info),
                                           DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = section_selected ? SelectObject(memory, section) : nullptr;
        {
            Reach<CDKWINDISPLAY> display(0);
            HDC target = section_selected ? memory : device.get();
            EXPECT_EQ(display.Initialize(target, nullptr, 1, 0), 1);
            EXPECT_NE(display.dev()->palette_mode, 0);
            display.ColorSetRgbt(100, 50, 20, 0, 1, 0, 0);
            display.AttrsFlush(0);
            LOGBRUSH brush{};
            EXPECT_GT(GetObjectA(display.dev()->fill.brush, sizeof brush, &brush), 0);
            out.style = brush.lbStyle;
            out.cache_calls = gdi::journal(GetDC(nullptr));
        }
        if (old) SelectObject(memory, old);
        DeleteObject(section);
        DeleteDC(memory);
    }
    gdi::resetSystem();
    return out;
}

TEST(WinPaletteBrush, DibSectionTakesThePatternThroughAnEightBitCacheDc) {
    struct Case {
        const char* name;
        bool section;
        bool eight_bit_screen;
        UINT style;
    };
    const Case cases[] = {{"section, 8-bit screen", true, true, BS_PATTERN},
                          {"section, 24-bit screen", true, false, BS_DIBPATTERNPT},
                          {"no section", false, true, BS_DIBPATTERNPT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = offGridBrush(c.section, c.eight_bit_screen);
        EXPECT_EQ(out.style, c.style);
        const auto selects =
            std::count_if(out.cache_calls.begin(), out.cache_calls.end(),
                          [](const std::string& s) { return s.rfind("SelectPalette(", 0) == 0; });
        // The DC's palette goes into the cache DC and the cache DC's own comes back.
        EXPECT_EQ(selects, c.style == BS_PATTERN ? 2 : 0);
    }
}

}  // namespace
