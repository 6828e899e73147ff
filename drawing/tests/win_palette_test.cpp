// The logical palette: where the caller's colours land between the static system colours.
#include <gtest/gtest.h>

#include "imaging/colour_sets.h"
#include "platform/window/test_window.h"
#include "win_support.h"
#include "windows/palette.h"

namespace {

// Entry i holds red i, green 255 - i and blue 7, so slot 100 is (100, 155, 7). No two entries are
// alike, and the red value alone tells which slot an untouched colour came from.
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
    // With 20 static colours, slots 0 to 9 and 246 to 255 are reserved. A start of 0 is therefore
    // moved up to 10, while a start of 250 lies past the last open slot, 245, and places nothing.
    const Case cases[] = {{"first 0", 0, 0, 10},
                          {"first 100", 100, 0, 100},
                          {"blue first", 20, 1, 20},
                          {"first 250", 250, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PALETTEENTRY out[256];
        drawkit::win::paletteLayout(system.data(), 20, c.first, 3, colours, c.bgr, out);
        for (int i = 0; i < 256; ++i) {
            // The flag depends on the slot alone: an open slot that still shows its system colour
            // must carry PC_NOCOLLAPSE too.
            const bool fixed = i < 10 || i >= 246;
            EXPECT_EQ(out[i].peFlags, fixed ? 0 : PC_NOCOLLAPSE) << i;
            const bool caller = c.first_used >= 0 && i >= c.first_used && i < c.first_used + 3;
            if (!caller) {
                EXPECT_EQ(out[i].peRed, system[i].peRed) << i;
                continue;
            }
            // Caller colours take four bytes each, the fourth unused. In the "blue first" case
            // slot 21 reads bytes 4, 5, 6, so red must be 6 and blue 4.
            const unsigned char* want = colours + (i - c.first_used) * 4;
            EXPECT_EQ(out[i].peRed, c.bgr ? want[2] : want[0]) << i;
            EXPECT_EQ(out[i].peGreen, want[1]) << i;
            EXPECT_EQ(out[i].peBlue, c.bgr ? want[0] : want[2]) << i;
        }
    }
    // The count is cut at the upper static half.
    std::vector<unsigned char> many(40 * 4, 200);
    // Forty colours starting at 230 would run to slot 269. Only the 16 for slots 230 to 245 fit,
    // so 246 must still have its system red.
    PALETTEENTRY out[256];
    drawkit::win::paletteLayout(system.data(), 20, 230, 40, many.data(), 0, out);
    EXPECT_EQ(out[245].peRed, 200);
    EXPECT_EQ(out[246].peRed, system[246].peRed);
}

TEST(WinPalette, NoWindowOrWindowDcGivesNoPalette) {
    // The pointer starts as a non-null dummy, so the null check below proves that a failed create
    // overwrites it.
    CDKWINPALETTE* palette = reinterpret_cast<CDKWINPALETTE*>(1);
    EXPECT_EQ(dkWinPaletteCreate(&palette, nullptr, 0), 0);
    EXPECT_EQ(palette, nullptr);
    window_testing::TestWindow window(64, 48);
    // The window handle is valid by now, so the second failure comes from the missing screen and
    // not from a null window.
    platform::gdi::setScreen(std::nullopt);
    palette = reinterpret_cast<CDKWINPALETTE*>(1);
    EXPECT_EQ(dkWinPaletteCreate(&palette, window.hwnd(), 0), 0);
    EXPECT_EQ(palette, nullptr);
    platform::gdi::resetSystem();
}

// A palette display with one window, and the shared palette's logical palette as GDI sees it.
class SharedPalette : public ::testing::Test {
protected:
    // The window is a fixture member, so it is built before this runs and destroyed after
    // TearDown. Only the screen changes around it.
    void SetUp() override { platform::gdi::setScreen(platform::gdi::paletteDisplay8()); }
    void TearDown() override { platform::gdi::resetSystem(); }

    // The current palette has to be read between SelectPalette and UnSelectPalette, while the DC
    // holds it. The handle returned is borrowed: the palette object still owns it, and callers
    // must not delete it.
    HPALETTE logicalPalette(CDKWINPALETTE* palette) {
        HDC dc = GetDC(window.hwnd());
        palette->SelectPalette(dc);
        HPALETTE selected = static_cast<HPALETTE>(GetCurrentObject(dc, OBJ_PAL));
        palette->UnSelectPalette(dc);
        ReleaseDC(window.hwnd(), dc);
        return selected;
    }
    // Another program's palette of `count` colours realised in the foreground.
    void otherProgramRealises(int count) {
        // LOGPALETTE already contains one PALETTEENTRY, so the buffer has room for one entry more
        // than count.
        std::vector<std::uint8_t> bytes(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(bytes.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<WORD>(count);
        // PC_NOCOLLAPSE asks for a slot per entry instead of a match with a colour already
        // present. A count of 236 is 256 less the 20 static colours and so claims every open slot;
        // a count of 4 leaves most of them free.
        for (int i = 0; i < count; ++i)
            lp->palPalEntry[i] = {static_cast<BYTE>(i), 3, 200, PC_NOCOLLAPSE};
        HPALETTE other = CreatePalette(lp);
        HDC screen = GetDC(nullptr);
        // FALSE selects the palette as a foreground one, which lets the realisation below replace
        // entries of the system palette.
        HPALETTE old = ::SelectPalette(screen, other, FALSE);
        EXPECT_GT(RealizePalette(screen), 0u);
        ::SelectPalette(screen, old, TRUE);
        ReleaseDC(nullptr, screen);
        // The old palette is back in the DC by now, so nothing has this one selected when it is
        // deleted.
        DeleteObject(other);
    }

    window_testing::TestWindow window{64, 48};
};

TEST_F(SharedPalette, OneCountedInstanceHoldsTheLibraryColours) {
    CDKWINPALETTE* first = nullptr;
    CDKWINPALETTE* second = nullptr;
    ASSERT_EQ(dkWinPaletteCreate(&first, window.hwnd(), 0), 1);
    ASSERT_EQ(dkWinPaletteCreate(&second, window.hwnd(), 0), 1);
    EXPECT_EQ(first, second);
    HDC screen = GetDC(nullptr);
    PALETTEENTRY system[256];
    ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, system), 256u);
    ReleaseDC(nullptr, screen);
    // Only the open slots are compared, since the static ones belong to the system. Library colour
    // i must sit in slot i itself, without any shift.
    for (int i = 10; i < 246; ++i) {
        const auto& want = drawkit::imaging::kFixedPalette256[static_cast<std::size_t>(i)];
        ASSERT_EQ(RGB(system[i].peRed, system[i].peGreen, system[i].peBlue),
                  RGB(want.r, want.g, want.b))
            << i;
    }

    // This handle serves as a probe for the object's lifetime: GetObjectType gives OBJ_PAL while
    // the palette exists and 0 once it is deleted. The reference count runs 2, 1, 2, 1, 0 from
    // here to the end.
    HPALETTE logical = logicalPalette(first);
    EXPECT_EQ(GetObjectType(logical), static_cast<DWORD>(OBJ_PAL));
    second->Release();  // one reference left: still alive
    CDKWINPALETTE* third = nullptr;
    ASSERT_EQ(dkWinPaletteCreate(&third, window.hwnd(), 0), 1);
    EXPECT_EQ(third, first);
    third->Release();
    EXPECT_EQ(GetObjectType(logical), static_cast<DWORD>(OBJ_PAL));
    first->Release();  // the last reference: the palette goes
    EXPECT_EQ(GetObjectType(logical), 0u);
}

TEST_F(SharedPalette, RepaintsWhenTheSystemPaletteMovedUnderIt) {
    CDKWINPALETTE* palette = nullptr;
    ASSERT_EQ(dkWinPaletteCreate(&palette, window.hwnd(), 0), 1);
    // Journalling starts before the first palette message, so the UpdateColors count at the end
    // covers the whole test.
    platform::gdi::setWindowJournal(window.hwnd(), true);
    RECT update{};
    // Nothing moved since it was made: nothing to do.
    EXPECT_EQ(palette->QueryNewPalette(window.hwnd()), 0);
    EXPECT_FALSE(GetUpdateRect(window.hwnd(), &update, FALSE));
    EXPECT_EQ(palette->PaletteChanged(window.hwnd(), 0), 0);

    // Another program took the system palette: coming to the front repaints the whole window.
    otherProgramRealises(236);
    EXPECT_EQ(palette->QueryNewPalette(window.hwnd()), 1);
    ASSERT_TRUE(GetUpdateRect(window.hwnd(), &update, FALSE));
    EXPECT_EQ(update.right, 64);
    EXPECT_EQ(update.bottom, 48);

    // A change the window made itself is ignored; another program's makes it update its colours
    // in the slots that program left free.
    const auto self = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window.hwnd()));
    // The second argument is the handle of the window that caused the change, cut to 32 bits. The
    // 0 passed elsewhere matches no window and so stands for another program.
    EXPECT_EQ(palette->PaletteChanged(window.hwnd(), self), 0);
    otherProgramRealises(4);
    EXPECT_EQ(palette->PaletteChanged(window.hwnd(), 0), 1);
    const auto lines = platform::gdi::windowJournal(window.hwnd());
    // Exactly one call means that neither the unchanged palette, nor the repaint on coming to the
    // front, nor the window's own change updated the colours.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "UpdateColors()"), 1);
    // Create calls share one counted instance, so a reference kept here could hand this palette to
    // a later test.
    palette->Release();
}

TEST_F(SharedPalette, WithoutPaletteOnlyTheDeviceColoursAreCounted) {
    CDKWINPALETTE* palette = nullptr;
    ASSERT_EQ(dkWinPaletteCreate(&palette, window.hwnd(), 1), 1);
    // Finding the stock palette in the DC after SelectPalette shows that this mode puts no logical
    // palette of its own there.
    EXPECT_EQ(logicalPalette(palette), GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(palette->QueryNewPalette(window.hwnd()), 0);
    palette->Release();
}

}  // namespace
