// The pane's controls on their own: the huge list's window side, the type-ahead, the inputs and
// the operator pop-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "huge_list_box.h"
#include "lxd_index.h"
#include "lxd_input.h"
#include "platform/base/text.h"
#include "platform/ui/caret.h"
#include "platform/ui/controls.h"
#include "platform/window/input.h"
#include "platform/window/scroll_bar.h"
#include "platform/window/test_window.h"

namespace lexitool::dictionary {
namespace {

// A huge list that draws nothing and counts what it is asked.
class CountingList : public CHugeListBox {
public:
    std::vector<UINT> drawn;

protected:
    void DrawItem(DRAWITEMSTRUCT* draw) override { drawn.push_back(draw->itemID); }
};

// A parent that keeps the notifications it hears (after its children saw their own).
std::vector<WORD> g_notifications;
class RecordingParent : public CWnd {
public:
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override {
        if (message == WM_COMMAND) g_notifications.push_back(HIWORD(static_cast<DWORD>(wparam)));
        return CWnd::OnWndMsg(message, wparam, lparam, result);
    }
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::ensureControlClasses();
        ASSERT_TRUE(recorder.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, RECT{0, 0, 400, 400},
                                      nullptr, 0));
        parent = recorder.GetSafeHwnd();
        g_notifications.clear();
    }

    // A list whose child shows `rows` rows of 16 pixels (the last one partly).
    void makeList(CountingList& list, int rows) {
        const RECT r{0, 0, 100, rows * 16 - 8};
        ASSERT_TRUE(list.CreateList(WS_CHILD | WS_VISIBLE, r, CWnd::FromHandle(parent), 0x111));
    }

    // The list's vertical scroll bar as the window keeps it.
    static SCROLLINFO scrollBar(const CountingList& list) {
        SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, -1, -1, 0, -1, 0};
        EXPECT_TRUE(GetScrollInfo(list.GetSafeHwnd(), SB_VERT, &info));
        return info;
    }
    static bool scrollBarEnabled(const CountingList& list) {
        return platform::window::scrollBarArrows(list.GetSafeHwnd(), SB_VERT) == ESB_ENABLE_BOTH;
    }

    window_testing::TestWindow host{10, 10};
    RecordingParent recorder;
    HWND parent = nullptr;
};

TEST_F(ControlsTest, HugeListScrollBarAndKeys) {
    CountingList list;
    makeList(list, 10);
    RECT client{};
    list.GetClientRect(&client);
    EXPECT_EQ(list.RowsShown(), 0);

    EXPECT_EQ(scrollBar(list).nMin, 0);
    EXPECT_EQ(scrollBar(list).nMax, 100);

    list.SetCount(3);  // fewer items than rows: no scroll bar, top stays 0
    EXPECT_FALSE(scrollBarEnabled(list));
    EXPECT_EQ(scrollBar(list).nPos, 0);
    EXPECT_EQ(list.GetTop(), 0);

    list.SetCount(1000);
    ASSERT_EQ(list.RowsShown(), 10);
    EXPECT_TRUE(scrollBarEnabled(list));
    // The thumb and the scroll codes move the top, and the bar's position follows it on its
    // scale of 0 to 100 (top / (count - rows shown + 2), truncated).
    const struct {
        WPARAM code;
        std::int32_t top;
        int position;
    } scrolls[] = {
        {MAKELONG(SB_THUMBTRACK, 50), 496, 50},
        {SB_LINEDOWN, 497, 50},
        {SB_PAGEDOWN, 507, 51},
        {MAKELONG(SB_THUMBPOSITION, 33), 327, 32},
        {SB_BOTTOM, 992, 100},
        {SB_LINEDOWN, 992, 100},
        {SB_TOP, 0, 0},
        {SB_LINEUP, 0, 0},
    };
    for (const auto& step : scrolls) {
        list.SendMessage(WM_VSCROLL, step.code);
        EXPECT_EQ(list.GetTop(), step.top) << step.code;
        EXPECT_EQ(scrollBar(list).nPos, step.position) << step.code;
    }
    // Selecting an item makes it the top row and moves the bar with it.
    list.SetSelection(496);
    EXPECT_EQ(list.GetTop(), 496);
    EXPECT_EQ(scrollBar(list).nPos, 50);

    // Keys reach the list through its child; the last item does not move on.
    const HWND child = list.ChildList();
    list.SetSelection(999);
    g_notifications.clear();
    EXPECT_EQ(
        SendMessageA(list.GetSafeHwnd(), WM_VKEYTOITEM, VK_DOWN, reinterpret_cast<LPARAM>(child)),
        -2);
    EXPECT_TRUE(g_notifications.empty());
    EXPECT_EQ(scrollBar(list).nPos, 100);
    SendMessageA(child, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(list.GetSelection(), 0);
    EXPECT_EQ(list.GetTop(), 0);
    EXPECT_EQ(scrollBar(list).nPos, 0);
    EXPECT_EQ(g_notifications, std::vector<WORD>{kListSelectionChanged});

    // A click on the child's third row selects the item there and scrolls it to the top.
    list.SendMessage(WM_VSCROLL, MAKELONG(SB_THUMBTRACK, 10));
    const std::int32_t top = list.GetTop();
    SendMessageA(child, WM_LBUTTONDOWN, 0, MAKELONG(5, 2 * 16 + 3));
    EXPECT_EQ(list.GetSelection(), top + 2);
    EXPECT_EQ(list.GetTop(), top + 2);
    EXPECT_EQ(scrollBar(list).nPos, (top + 2) * 100 / 992);

    // Rows are drawn as items of the whole list, never past its end.
    list.drawn.clear();
    UpdateWindow(child);
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_FALSE(list.drawn.empty());
    EXPECT_EQ(list.drawn.front(), static_cast<UINT>(top + 2));

    // Emptied, the list's bar is disabled and back at 0.
    list.Reset();
    EXPECT_FALSE(scrollBarEnabled(list));
    EXPECT_EQ(scrollBar(list).nPos, 0);
}

TEST(TypeAhead, MatchesALowerBoundOverTheSortedRows) {
    std::mt19937 random(20261215);
    const std::u16string letters = u"abcdeé-'";
    for (int round = 0; round < 300; ++round) {
        std::vector<std::u16string> rows(random() % 12);
        for (auto& row : rows) {
            const int length = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < length; ++i) row += letters[random() % 6];
        }
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return *CompareHeadword(a, b) < 0; });
        std::u16string text(1 + random() % 3, u'a');
        for (auto& c : text) c = letters[random() % 6];
        const auto found =
            SeekRow(static_cast<std::int32_t>(rows.size()), text,
                    [&](std::int32_t row) { return rows[static_cast<std::size_t>(row)]; });
        const auto bound = std::lower_bound(
            rows.begin(), rows.end(), text,
            [](const auto& row, const auto& t) { return *CompareHeadword(row, t) < 0; });
        const auto want =
            rows.empty() ? -1
                         : static_cast<std::int32_t>(std::min<std::ptrdiff_t>(
                               bound - rows.begin(), static_cast<std::ptrdiff_t>(rows.size()) - 1));
        ASSERT_EQ(found, want) << "round " << round << " text " << platform::utf16ToUtf8(text);
    }
}

TEST(TypeAhead, SkipsLeadingMarksAndStopsAtHeadwordsWithoutLetters) {
    const std::vector<std::u16string> rows = {u"-ab", u"ba", u"bb"};
    const auto at = [&](std::int32_t row) { return rows[static_cast<std::size_t>(row)]; };
    EXPECT_EQ(SeekRow(3, u"b", at), 1);
    EXPECT_EQ(SeekRow(1, u"z", at), 0);
    EXPECT_EQ(SeekRow(0, u"a", at), -1);
    // Walking back from the found row meets a headword of marks only: nothing is selected.
    const std::vector<std::u16string> marks = {u"--", u"b", u"c"};
    EXPECT_EQ(
        SeekRow(3, u"a", [&](std::int32_t row) { return marks[static_cast<std::size_t>(row)]; }),
        -1);
    EXPECT_EQ(CompareHeadword(u"'Twas", u"twas"), 0);
    EXPECT_EQ(CompareHeadword(u"...", u"a"), std::nullopt);
}

TEST_F(ControlsTest, InputTextHistoryAndOperatorPopup) {
    CLXDSHInput input;
    ASSERT_TRUE(input.CreateInput(WS_CHILD | WS_VISIBLE, RECT{0, 0, 120, 100},
                                  CWnd::FromHandle(parent), 0x120));
    input.SetInputText(u"caf\u00E9");
    EXPECT_EQ(input.GetInputText(), u"caf\u00E9");
    EXPECT_EQ(g_notifications, std::vector<WORD>{CBN_EDITCHANGE});
    input.SetInputText(u"\u0101");  // past U+00FF: the input empties
    EXPECT_EQ(input.GetInputText(), u"");

    input.AddToHistory(u"red");
    input.AddToHistory(u"blue");
    input.AddToHistory(u"red");
    EXPECT_EQ(input.GetCount(), 2);
    std::string first;
    input.GetLBText(0, first);
    EXPECT_EQ(first, "red");

    struct Case {
        const char* typed;
        bool popup;
    };
    const Case cases[] = {{"red ", true},        {"red", false},        {"red + ", false},
                          {"red + blue ", true}, {"a + b * c ", false}, {"   ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        input.SetWindowText("");
        input.SetFocus();
        for (const char ch : std::string(c.typed))
            input.SendMessage(WM_CHAR, static_cast<WPARAM>(ch));
        EXPECT_EQ(input.PopupVisible(), c.popup);
    }
    // With the pop-up open, Down and Enter append the second operator.
    input.SetWindowText("");
    for (const char ch : std::string("red ")) input.SendMessage(WM_CHAR, static_cast<WPARAM>(ch));
    ASSERT_TRUE(input.PopupVisible());
    // It opens at the caret, after the typed text, one input height lower.
    POINT caret{};
    ASSERT_TRUE(GetCaretPos(&caret));
    EXPECT_GT(caret.x, 2);
    ::ClientToScreen(input.GetSafeHwnd(), &caret);
    RECT shown{}, client{};
    ::GetWindowRect(input.Popup(), &shown);
    input.GetClientRect(&client);
    EXPECT_EQ(shown.left, caret.x);
    EXPECT_EQ(shown.top, caret.y + client.bottom);
    EXPECT_TRUE(input.KeyHook(VK_DOWN));
    EXPECT_TRUE(input.KeyHook(VK_RETURN));
    EXPECT_FALSE(input.PopupVisible());
    EXPECT_EQ(input.GetInputText(), u"red *");
    EXPECT_FALSE(input.KeyHook(VK_RETURN));  // hidden: keys are not the pop-up's

    input.SetOperatorHint(0);
    input.SetWindowText("");
    for (const char ch : std::string("red ")) input.SendMessage(WM_CHAR, static_cast<WPARAM>(ch));
    EXPECT_FALSE(input.PopupVisible());
}

}  // namespace
}  // namespace lexitool::dictionary
