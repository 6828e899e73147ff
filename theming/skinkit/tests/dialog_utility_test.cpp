// The themed brushes, the colour handlers, menu backgrounds and bitmap rectangles.
#include "skinkit/dialog_utility.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/window/system_metrics.h"
#include "platform/window/test_window.h"
#include "skinhub/skinhub.h"
#include "skinkit/visual_style.h"

using namespace VtrTheming;

namespace {

// Checks the brushes that the theming library caches and hands out: their colour, when they are
// reused, when they are replaced and when they are freed. The fixture gives each test a fresh
// 24-bit DC and afterwards shuts the library down and resets the theme switches, so neither a
// cached brush nor a switched-off style reaches the next test. The aliases only give the fixture
// several suite names. A deleted brush is recognised by GetObjectType returning 0, and a leak by a
// change in the count of live GDI objects. The rectangle test at the end needs none of this and
// runs without the fixture.
class SkinKitState : public testing::Test {
protected:
    void SetUp() override { m_dc = platform::gdi::createDeviceDC(platform::gdi::display24()); }
    void TearDown() override {
        ShutdownSkinKit();
        skinhub::resetSwitches();
        DeleteDC(m_dc);
    }
    // The colour the style gives the part, for comparing with brushes.
    static COLORREF styleColour(int part) {
        COLORREF colour = 0;
        GetVisualStyleManager()->GetCurrentVisualStyle()->GetVisualColor(kClassCommon, part,
                                                                         kStateNormal, &colour);
        return colour;
    }
    // Works for solid brushes only: lbColor means nothing for a pattern brush, which is why the
    // tab body tests paint with the brush and read pixels instead.
    static COLORREF brushColour(HBRUSH brush) {
        LOGBRUSH record{};
        GetObjectA(brush, sizeof(record), &record);
        return record.lbColor;
    }
    HDC m_dc = nullptr;
};

using ColourHandlers = SkinKitState;
using TabBodyBrush = SkinKitState;
using MenuBackground = SkinKitState;

TEST_F(ColourHandlers, StyleBrushesOrNullWithTheTextColourSetEither) {
    struct Case {
        const char* name;
        bool manager;
        bool style;
    };
    const Case cases[] = {
        {"themed", true, true}, {"no manager", false, true}, {"no current style", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the brushes cached by the round before; otherwise the unthemed cases could be
        // handed the themed case's brush.
        UpdateSkinKit();
        skinhub::setManagerAvailable(c.manager);
        skinhub::setStyleAvailable(c.style);
        const bool themed = c.manager && c.style;
        // Set to the opposite of what is expected, so the TRANSPARENT check below proves that the
        // handler changed it.
        SetBkMode(m_dc, OPAQUE);
        const HBRUSH dialog = CThemedDialogUtility::OnDlgCtlColorDlg(m_dc, nullptr, nullptr);
        // Checked in all three cases: the text colour and background mode are set even when the
        // handler returns no brush.
        EXPECT_EQ(GetTextColor(m_dc), GetSysColor(COLOR_WINDOWTEXT));
        EXPECT_EQ(GetBkMode(m_dc), TRANSPARENT);
        EXPECT_EQ(dialog != nullptr, themed);
        // The handlers share one cached brush, so the handles themselves are equal; in the
        // unthemed cases this compares null with null.
        EXPECT_EQ(VtrTheming_OnDlgCtlColorStatic(m_dc, nullptr, nullptr), dialog);
        EXPECT_EQ(CThemedDialogUtility::OnDlgCtlColorStatic(m_dc, nullptr, nullptr), dialog);

        SetBkMode(m_dc, OPAQUE);
        EXPECT_EQ(VtrTheming_OnDlgCtlColorBtn(m_dc, nullptr, nullptr), dialog);
        EXPECT_EQ(GetTextColor(m_dc), GetSysColor(COLOR_BTNTEXT));
        EXPECT_EQ(GetBkMode(m_dc), TRANSPARENT);
        EXPECT_EQ(CThemedDialogUtility::GetToolbarBrush() != nullptr, themed);
        if (themed) {
            skinhub::resetSwitches();
            EXPECT_EQ(brushColour(dialog), styleColour(kPartDialogBackground));
            EXPECT_EQ(brushColour(CThemedDialogUtility::GetToolbarBrush()),
                      styleColour(kPartBarBackground));
        }
    }
}

TEST_F(ColourHandlers, BrushesComeBackAfterTheStyleReturnsAndUpdateRemakesThem) {
    skinhub::setStyleAvailable(false);
    // The null answer must not be cached, or the call after the style returns would still get it.
    EXPECT_EQ(CThemedDialogUtility::GetDialogBrush(), nullptr);
    skinhub::setStyleAvailable(true);
    const HBRUSH first = CThemedDialogUtility::GetDialogBrush();
    ASSERT_NE(first, nullptr);
    // The same handle, not just an equal colour: callers get the cached brush and do not own it.
    EXPECT_EQ(CThemedDialogUtility::GetDialogBrush(), first);
    ASSERT_NE(CThemedDialogUtility::GetToolbarBrush(), nullptr);
    // Nonzero because there were brushes to drop, the dialog's and the toolbar's; the second call
    // finds none and returns 0.
    EXPECT_NE(UpdateSkinKit(), 0);
    EXPECT_EQ(GetObjectType(first), 0u);  // deleted
    EXPECT_EQ(UpdateSkinKit(), 0);
}

// Paints a 10-pixel-wide strip of the window's height with the brush.
std::vector<COLORREF> strip(HBRUSH brush, int height) {
    // The surface is exactly as high as the window, so the pattern's first row lands on row 0 and
    // its last on row height - 1, and the two pixels returned are the two ends of the gradient.
    platform::gdi::DeviceProfile profile = platform::gdi::display24();
    profile.horz_res = 10;
    profile.vert_res = height;
    const HDC dc = platform::gdi::createDeviceDC(profile);
    const RECT all{0, 0, 10, height};
    FillRect(dc, &all, brush);
    const auto image = platform::gdi::surfaceImage(dc);
    DeleteDC(dc);
    return {image.at(0, 0), image.at(9, height - 1)};
}

// Only one tab body brush is kept at a time. Asking for a window of another height deletes the
// brush handed out before, so a caller must not hold on to a handle across such a call.
TEST_F(TabBodyBrush, FollowsTheHeightOfTheLastWindowAskedFor) {
    window_testing::TestWindow tall(200, 120);
    window_testing::TestWindow short_one(200, 40);
    const HBRUSH for_tall = CThemedDialogUtility::GetTabBodyDialogBrush(tall.hwnd());
    ASSERT_NE(for_tall, nullptr);
    EXPECT_EQ(CThemedDialogUtility::GetTabBodyDialogBrush(tall.hwnd()), for_tall);
    // The light style's pattern runs from white at the top to the bar colour at the bottom of
    // the window it was made for.
    const COLORREF bar = styleColour(kPartBarBackground);
    // Compares red, green and blue one by one and allows a difference of 2 in each, since the last
    // row of a gradient need not reach the end colour exactly.
    const auto near = [](COLORREF got, COLORREF want) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((got >> shift) & 0xFF) -
                         static_cast<int>((want >> shift) & 0xFF)) > 2)
                return false;
        return true;
    };
    const auto tall_strip = strip(for_tall, 120);
    EXPECT_TRUE(near(tall_strip[0], RGB(255, 255, 255)));
    EXPECT_TRUE(near(tall_strip[1], bar));

    const HBRUSH for_short = CThemedDialogUtility::GetTabBodyDialogBrush(short_one.hwnd());
    ASSERT_NE(for_short, nullptr);
    EXPECT_EQ(GetObjectType(for_tall), 0u);
    // Shows that the pattern was made anew: row 39 of the 120-row pattern would be only about a
    // third of the way to the bar colour.
    EXPECT_TRUE(near(strip(for_short, 40)[1], bar));
    EXPECT_NE(CThemedDialogUtility::GetTabBodyDialogBrush(tall.hwnd()), nullptr);
    EXPECT_EQ(GetObjectType(for_short), 0u);

    skinhub::setStyleAvailable(false);
    // The call for the tall window above left a brush in the cache; it has to go before the null
    // below can show that the style is missing.
    UpdateSkinKit();
    EXPECT_EQ(CThemedDialogUtility::GetTabBodyDialogBrush(tall.hwnd()), nullptr);
}

// The control's DC has its own origin, so the pattern must be shifted to continue the page's. The
// control sits at y 30, which gives an origin of -30: its row 0 then shows the pattern's row 30.
// The x origin stays 0 although the control is at x 10, as the pattern changes only downwards.
TEST_F(TabBodyBrush, OriginLinesThePatternUpWithTheControl) {
    window_testing::TestWindow page(200, 120);
    platform::ui::ensureControlClasses();
    const HWND control = CreateWindowExA(0, "Static", "Label", WS_CHILD | WS_VISIBLE, 10, 30, 80,
                                         12, page.hwnd(), nullptr, nullptr, nullptr);
    ASSERT_NE(control, nullptr);
    platform::gdi::setJournal(m_dc, true);
    const HBRUSH brush = CThemedDialogUtility::OnTabPageCtlColor(m_dc, page.hwnd(), control);
    EXPECT_EQ(brush, CThemedDialogUtility::GetTabBodyDialogBrush(page.hwnd()));
    // Without a control the page itself is painted, and the origin goes back to 0.
    CThemedDialogUtility::OnTabPageCtlColor(m_dc, page.hwnd(), nullptr);
    std::vector<std::string> origins;
    for (const std::string& line : platform::gdi::journal(m_dc))
        if (line.rfind("SetBrushOrgEx", 0) == 0) origins.push_back(line);
    EXPECT_EQ(origins, (std::vector<std::string>{"SetBrushOrgEx(0,-30)", "SetBrushOrgEx(0,0)"}));
    EXPECT_EQ(GetTextColor(m_dc), GetSysColor(COLOR_WINDOWTEXT));
    DestroyWindow(control);
}

TEST_F(MenuBackground, ReplacesTheMenusBrushAndKeepsItsOwn) {
    EXPECT_EQ(SetMenuBackgroundColor(nullptr, RGB(1, 2, 3)), 0);
    const HMENU menu = CreatePopupMenu();
    EXPECT_NE(SetMenuBackgroundColor(menu, RGB(10, 20, 30)), 0);
    // GetMenuInfo needs the structure's size filled in, and the mask makes it fetch the background
    // brush only.
    MENUINFO info{sizeof(MENUINFO), MIM_BACKGROUND, 0, 0, nullptr, 0, 0};
    ASSERT_TRUE(GetMenuInfo(menu, &info));
    const HBRUSH first = info.hbrBack;
    EXPECT_EQ(brushColour(first), RGB(10, 20, 30));

    EXPECT_NE(SetMenuBackgroundColor(menu, RGB(40, 50, 60)), 0);
    // A menu does not free a brush it is given, so the library must delete the old one when it
    // sets the new one.
    EXPECT_EQ(GetObjectType(first), 0u);
    ASSERT_TRUE(GetMenuInfo(menu, &info));
    EXPECT_EQ(brushColour(info.hbrBack), RGB(40, 50, 60));
    // Nonzero while there is still the menu's brush to free, 0 once nothing is left.
    EXPECT_NE(ShutdownSkinKit(), 0);
    EXPECT_EQ(ShutdownSkinKit(), 0);
    DestroyMenu(menu);
}

// Every brush the library made is gone after shutdown, whether or not a menu took it.
TEST_F(MenuBackground, NoBrushOutlivesShutdown) {
    const std::size_t live = platform::gdi::liveObjectCount();
    const HMENU menu = CreatePopupMenu();
    // Refused calls come both before and after the accepted one, so a brush made for a missing
    // menu and then forgotten would show in the final count.
    EXPECT_EQ(SetMenuBackgroundColor(nullptr, RGB(1, 2, 3)), 0);
    EXPECT_NE(SetMenuBackgroundColor(menu, RGB(10, 20, 30)), 0);
    EXPECT_EQ(SetMenuBackgroundColor(nullptr, RGB(4, 5, 6)), 0);
    EXPECT_EQ(SetMenuBackgroundColor(nullptr, RGB(7, 8, 9)), 0);
    ShutdownSkinKit();
    DestroyMenu(menu);
    EXPECT_EQ(platform::gdi::liveObjectCount(), live);
}

TEST_F(TabBodyBrush, NoObjectOutlivesUpdate) {
    window_testing::TestWindow tall(200, 120);
    window_testing::TestWindow short_one(200, 40);
    // The screen's DC is made once, on first use, and kept for the process.
    ReleaseDC(nullptr, GetDC(nullptr));
    const std::size_t live = platform::gdi::liveObjectCount();
    // The tall and short windows take turns, so brushes are replaced within each round, not just
    // reused; one undeleted brush or pattern bitmap would raise the count.
    for (int round = 0; round < 3; ++round) {
        EXPECT_NE(CThemedDialogUtility::GetTabBodyDialogBrush(tall.hwnd()), nullptr);
        EXPECT_NE(CThemedDialogUtility::GetTabBodyDialogBrush(short_one.hwnd()), nullptr);
        CThemedDialogUtility::OnTabPageCtlColor(m_dc, tall.hwnd(), nullptr);
    }
    UpdateSkinKit();
    EXPECT_EQ(platform::gdi::liveObjectCount(), live);
}

// A brush that cannot be made (the process's GDI quota is spent) leaves nothing behind: the
// bitmap made for it goes too, and the next call, with room again, makes both anew.
TEST_F(TabBodyBrush, ABrushThatCannotBeMadeLeavesNoBitmap) {
    window_testing::TestWindow page(200, 120);
    // Makes the screen's DC now, so that it cannot use up the single object the quota leaves free.
    ReleaseDC(nullptr, GetDC(nullptr));
    const std::size_t live = platform::gdi::liveObjectCount();
    platform::gdi::setObjectQuota(live + 1);  // room for the bitmap, none for the brush
    EXPECT_EQ(CThemedDialogUtility::GetTabBodyDialogBrush(page.hwnd()), nullptr);
    platform::gdi::setObjectQuota(std::nullopt);
    EXPECT_EQ(platform::gdi::liveObjectCount(), live);
    EXPECT_NE(CThemedDialogUtility::GetTabBodyDialogBrush(page.hwnd()), nullptr);
    UpdateSkinKit();
    EXPECT_EQ(platform::gdi::liveObjectCount(), live);
}

// On each axis the larger rectangle is cut to the smaller one's extent, and the bits say which
// edge stays: 1 right, 2 left, 4 bottom, 8 top. Both bits of an axis centre it, and none leaves it
// alone. For the odd difference, 21 against 8 leaves 13, of which half, rounded down to 6, goes on
// the left: the result runs from 6 to 14. The smaller rectangle is never moved, and bits above the
// lowest four have no effect.
TEST(AdjustBitmapRect, LargerRectangleTakesTheSmallerExtent) {
    struct Case {
        const char* name;
        RECT a, b;
        unsigned align;
        RECT want_a, want_b;
    };
    const Case cases[] = {
        {"keep right", {0, 0, 20, 10}, {0, 0, 8, 10}, 1, {12, 0, 20, 10}, {0, 0, 8, 10}},
        {"keep left", {0, 0, 20, 10}, {0, 0, 8, 10}, 2, {0, 0, 8, 10}, {0, 0, 8, 10}},
        {"centre, odd difference", {0, 0, 21, 10}, {0, 0, 8, 10}, 3, {6, 0, 14, 10}, {0, 0, 8, 10}},
        {"b larger", {5, 0, 9, 10}, {0, 0, 10, 10}, 3, {5, 0, 9, 10}, {3, 0, 7, 10}},
        {"tie shrinks b (no change)",
         {0, 0, 10, 10},
         {2, 2, 12, 12},
         3,
         {0, 0, 10, 10},
         {2, 2, 12, 12}},
        {"keep bottom", {0, 0, 10, 30}, {0, 0, 10, 10}, 4, {0, 20, 10, 30}, {0, 0, 10, 10}},
        {"keep top", {0, 0, 10, 30}, {0, 0, 10, 10}, 8, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"centre both", {0, 0, 30, 30}, {0, 0, 10, 20}, 15, {10, 5, 20, 25}, {0, 0, 10, 20}},
        {"unchanged", {0, 0, 30, 30}, {0, 0, 10, 20}, 0, {0, 0, 30, 30}, {0, 0, 10, 20}},
        {"high bits ignored",
         {0, 0, 20, 10},
         {0, 0, 8, 10},
         0x10001,
         {12, 0, 20, 10},
         {0, 0, 8, 10}},
    };
    const auto same = [](const RECT& x, const RECT& y) {
        return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function changes both rectangles in place, so it gets copies of the table's values.
        RECT a = c.a, b = c.b;
        AdjustBitmapRect(&a, &b, c.align);
        EXPECT_TRUE(same(a, c.want_a))
            << a.left << "," << a.top << "," << a.right << "," << a.bottom;
        EXPECT_TRUE(same(b, c.want_b))
            << b.left << "," << b.top << "," << b.right << "," << b.bottom;
    }
}

}  // namespace
