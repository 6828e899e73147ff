// A window's scroll-bar state: how range, page and position hold each other in, when a bar is
// hidden, disabled or enabled, and the calls that set one number at a time.
#include "platform/window/scroll_bar.h"

#include "fixture.h"
#include "platform/base/last_error.h"

namespace {

using namespace window_test;

// Checks the scroll-bar numbers and style bits of one window, made with both bars before each test
// and destroyed after it. The tests change state through the scroll calls, then look at it through
// read() for the numbers, style() for whether a bar is shown, and scrollBarArrows for whether its
// arrows are enabled. State builds up within a test, so later steps rely on what earlier ones
// left.
class ScrollBar : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window = createRecorder("scroll", WS_VSCROLL | WS_HSCROLL);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { DestroyWindow(window); }

    SCROLLINFO read(int bar) const {
        // The fillers differ from the values the tests expect, so a field that GetScrollInfo
        // leaves unwritten shows up.
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, -1, -1, 99, -1, -1};
        EXPECT_TRUE(GetScrollInfo(window, bar, &info));
        return info;
    }
    DWORD style() const { return static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)); }

    HWND window = nullptr;
};

TEST_F(ScrollBar, PageAndPositionAreKeptInsideTheRange) {
    struct Case {
        const char* what;
        int min, max;
        UINT page;
        int pos;
        UINT wantPage;
        int wantPos;
    };
    // The page is held to max - min + 1, and the position to max - (page - 1), or to max when the
    // page is 0. So 0 to 100 with page 10 ends at 91, and -50 to -10 with page 5 ends at -14. Page
    // 50 on 0 to 9 becomes 10, which leaves only position 0. In the last case max - min is exactly
    // INT32_MAX, so adding one to it no longer fits an int.
    const Case cases[] = {
        {"inside", 0, 100, 10, 50, 10, 50},
        {"position past the last page", 0, 100, 10, 95, 10, 91},
        {"position below the range", 10, 100, 10, 0, 10, 10},
        {"page larger than the range", 0, 9, 50, 5, 10, 0},
        {"page of one reaches the end", 0, 100, 1, 100, 1, 100},
        {"page of zero reaches the end", 0, 100, 0, 200, 0, 100},
        {"negative range", -50, -10, 5, -12, 5, -14},
        {"wide range", INT32_MIN / 2, INT32_MAX / 2, 0, INT32_MAX, 0, INT32_MAX / 2},
    };
    for (const Case& c : cases) {
        const SCROLLINFO in{sizeof(SCROLLINFO), SIF_ALL, c.min, c.max, c.page, c.pos, 0};
        // SetScrollInfo answers the position after it was held in, not the one asked for. SIF_ALL
        // replaces every number, so no case depends on the one before.
        EXPECT_EQ(SetScrollInfo(window, SB_VERT, &in, TRUE), c.wantPos) << c.what;
        const SCROLLINFO out = read(SB_VERT);
        EXPECT_EQ(out.nMin, c.min) << c.what;
        EXPECT_EQ(out.nMax, c.max) << c.what;
        EXPECT_EQ(out.nPage, c.wantPage) << c.what;
        EXPECT_EQ(out.nPos, c.wantPos) << c.what;
    }
    // Each bar keeps its own numbers.
    EXPECT_EQ(read(SB_HORZ).nMax, 0);
}

TEST_F(ScrollBar, NothingToScrollHidesOrDisablesTheBar) {
    const SCROLLINFO scrolls{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 100, 10, 0, 0};
    // A page of 200 covers all 101 positions of 0 to 100, so there is nothing to scroll.
    const SCROLLINFO fits{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 100, 200, 0, 0};
    const SCROLLINFO fitsKept{
        sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 100, 200, 0, 0};

    // The same numbers as `fits`, but SIF_DISABLENOSCROLL keeps the bar in view with both arrows
    // disabled.
    SetScrollInfo(window, SB_VERT, &fitsKept, TRUE);
    EXPECT_NE(style() & WS_VSCROLL, 0u);
    EXPECT_EQ(platform::window::scrollBarArrows(window, SB_VERT), ESB_DISABLE_BOTH);

    // A range that scrolls enables the arrows again without a call to EnableScrollBar.
    SetScrollInfo(window, SB_VERT, &scrolls, TRUE);
    EXPECT_NE(style() & WS_VSCROLL, 0u);
    EXPECT_EQ(platform::window::scrollBarArrows(window, SB_VERT), ESB_ENABLE_BOTH);

    SetScrollInfo(window, SB_VERT, &fits, TRUE);
    EXPECT_EQ(style() & WS_VSCROLL, 0u);
    // Hiding the vertical bar leaves the horizontal one alone.
    EXPECT_NE(style() & WS_HSCROLL, 0u);

    // A range with something to scroll brings the bar back.
    SetScrollInfo(window, SB_VERT, &scrolls, TRUE);
    EXPECT_NE(style() & WS_VSCROLL, 0u);
}

TEST_F(ScrollBar, RangePositionAndArrowsOneAtATime) {
    EXPECT_TRUE(SetScrollRange(window, SB_VERT, 0, 100, FALSE));
    // SetScrollPos answers the previous position: first 0, then 40. The 500 is stored as 100,
    // since no page has been set to hold it lower.
    EXPECT_EQ(SetScrollPos(window, SB_VERT, 40, TRUE), 0);
    EXPECT_EQ(SetScrollPos(window, SB_VERT, 500, TRUE), 40);
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 100);
    int min = -1;
    int max = -1;
    EXPECT_TRUE(GetScrollRange(window, SB_VERT, &min, &max));
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);

    // A shorter range pulls the position in with it; a reversed one is refused.
    EXPECT_TRUE(SetScrollRange(window, SB_VERT, 0, 30, FALSE));
    EXPECT_EQ(GetScrollPos(window, SB_VERT), 30);
    EXPECT_FALSE(SetScrollRange(window, SB_VERT, 10, 5, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SCROLLBAR_RANGE);
    // This span is 4294967295, more than INT32_MAX, so it is refused like the reversed range, and
    // 0 to 30 stays in force.
    EXPECT_FALSE(SetScrollRange(window, SB_VERT, INT32_MIN, INT32_MAX, FALSE));
    EXPECT_TRUE(GetScrollRange(window, SB_VERT, &min, &max));
    EXPECT_EQ(max, 30);

    // EnableScrollBar answers whether anything changed. SB_BOTH has already disabled the vertical
    // bar, so disabling it again answers FALSE.
    EXPECT_TRUE(EnableScrollBar(window, SB_BOTH, ESB_DISABLE_BOTH));
    EXPECT_FALSE(EnableScrollBar(window, SB_VERT, ESB_DISABLE_BOTH));  // already so
    EXPECT_EQ(platform::window::scrollBarArrows(window, SB_HORZ), ESB_DISABLE_BOTH);
    EXPECT_TRUE(EnableScrollBar(window, SB_VERT, ESB_ENABLE_BOTH));
    EXPECT_EQ(platform::window::scrollBarArrows(window, SB_VERT), ESB_ENABLE_BOTH);

    EXPECT_TRUE(ShowScrollBar(window, SB_BOTH, FALSE));
    EXPECT_EQ(style() & (WS_HSCROLL | WS_VSCROLL), 0u);
    EXPECT_TRUE(ShowScrollBar(window, SB_HORZ, TRUE));
    EXPECT_EQ(style() & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL);
}

TEST_F(ScrollBar, BadCallsFail) {
    SCROLLINFO info{sizeof(SCROLLINFO) - 4, SIF_ALL, 0, 10, 0, 0, 0};
    EXPECT_EQ(SetScrollInfo(window, SB_VERT, &info, TRUE), 0);
    EXPECT_FALSE(GetScrollInfo(window, SB_VERT, &info));
    // With the size corrected, the failures below come from the bar number or the window and no
    // longer from the structure.
    info.cbSize = sizeof(SCROLLINFO);
    EXPECT_EQ(SetScrollInfo(window, 7, &info, TRUE), 0);
    EXPECT_EQ(GetScrollPos(nullptr, SB_VERT), 0);
    EXPECT_FALSE(GetScrollInfo(reinterpret_cast<HWND>(0x7FFF0000), SB_VERT, &info));
    // A window destroyed takes its bars with it.
    SetScrollRange(window, SB_CTL, 0, 5, FALSE);
    DestroyWindow(window);
    EXPECT_FALSE(GetScrollInfo(window, SB_CTL, &info));
    // TearDown would otherwise be given a handle that is already destroyed.
    window = nullptr;
}

}  // namespace
