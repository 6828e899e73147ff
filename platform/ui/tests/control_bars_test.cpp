// Toolbars and status bars: a person's clicks are heard as commands, the program's state
// changes are not; check groups, drop-down arrows, custom draw answers; status bar panes.
#include "platform/ui/control_bars.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/resources/resources.h"
#include "platform/ui/modal.h"
#include "platform/window/input.h"
#include "ui_fixture.h"

namespace {

// The toolbar's parent, which writes down what it is told in a single list, so that a test
// compares the whole sequence, order and absences included, in one step. Commands and drop-down
// requests go on to CWnd after being noted; custom draw is answered here and never reaches it.
class Frame : public CWnd {
public:
    std::vector<std::string> heard;
    // The first answers the stage before the whole bar is painted, the second answers the other
    // stages. A toolbar sends item notices only when the first is CDRF_NOTIFYITEMDRAW, so with
    // these defaults no "draw" entries appear in the list.
    LRESULT draw_answer = CDRF_DODEFAULT;
    LRESULT item_answer = CDRF_DODEFAULT;
    std::vector<std::pair<RECT, RECT>> text_rects;  // each button's rectangle and text rectangle

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
        // The command's id is in the low word alone; the high word carries a notification code,
        // which would spoil the number if it were kept.
        heard.push_back("command " + std::to_string(LOWORD(static_cast<DWORD>(wparam))));
        return CWnd::OnCommand(wparam, lparam);
    }
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override {
        // Every notification structure begins with an NMHDR, so its code can be read first, and it
        // decides which larger structure lparam may be taken for.
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header->code == NM_CUSTOMDRAW) {
            const auto* draw = reinterpret_cast<const NMTBCUSTOMDRAW*>(lparam);
            if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                heard.push_back("draw " + std::to_string(draw->nmcd.dwItemSpec) + " state " +
                                std::to_string(draw->nmcd.uItemState));
                // Copied, because the structure belongs to the sender and is good only during the
                // call.
                text_rects.emplace_back(draw->nmcd.rc, draw->rcText);
            }
            *result = draw->nmcd.dwDrawStage == CDDS_PREPAINT ? draw_answer : item_answer;
            // TRUE makes *result the answer the bar gets; passing the notice on to the base class
            // could replace it.
            return TRUE;
        }
        if (header->code == TBN_DROPDOWN)
            heard.push_back("dropdown " +
                            std::to_string(reinterpret_cast<const NMTOOLBARA*>(lparam)->iItem));
        return CWnd::OnNotify(wparam, lparam, result);
    }
};

// The separator uses up an index but no image: 103 is at index 3 with image 2, and 105 is at index
// 5.
constexpr UINT kIds[] = {101, 102, ID_SEPARATOR, 103, 104, 105};

class ControlBars : public ::testing::Test {
protected:
    void SetUp() override {
        // A popup without a border has a client area as wide as its window, so the bars below can
        // be measured against exactly 400.
        ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE,
                                     CRect(0, 0, 400, 200), nullptr, 0));
        ASSERT_TRUE(m_bar.CreateEx(&m_frame));
        ASSERT_TRUE(m_bar.SetButtons(kIds, 6));
    }
    // Presses and releases at the middle of the button, moved sideways by dx, in the bar's own
    // coordinates. The messages are sent, not posted, so their effects are there when this
    // returns.
    void click(int index, int dx = 0) {
        RECT r{};
        m_bar.GetItemRect(index, &r);
        const LPARAM at = MAKELONG(static_cast<WORD>((r.left + r.right) / 2 + dx),
                                   static_cast<WORD>((r.top + r.bottom) / 2));
        m_bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        m_bar.SendMessage(WM_LBUTTONUP, 0, at);
    }
    // The frame is declared first and so destroyed last: the bar goes while its parent still
    // exists.
    Frame m_frame;
    CToolBar m_bar;
};

TEST_F(ControlBars, ToolbarClicksAreCommandsAndProgramChangesAreSilent) {
    CToolBarCtrl& control = m_bar.GetToolBarCtrl();
    EXPECT_EQ(control.GetButtonCount(), 6);
    EXPECT_EQ(m_bar.CommandToIndex(103), 3);
    EXPECT_EQ(m_bar.GetItemID(2), ID_SEPARATOR);
    UINT id = 0, style = 0;
    int image = -1;
    m_bar.GetButtonInfo(3, id, style, image);
    EXPECT_EQ(image, 2);  // separators take no image

    // 103 and 104 become neighbours in one check group, and 102 stands alone as a check button.
    // The last argument repeats the image each button already had.
    m_bar.SetButtonInfo(3, 103, BTNS_CHECKGROUP, 2);
    m_bar.SetButtonInfo(4, 104, BTNS_CHECKGROUP, 3);
    m_bar.SetButtonInfo(1, 102, BTNS_CHECK, 1);
    control.CheckButton(104);
    control.EnableButton(105, FALSE);
    // Styles, the check on 104 and the disabling of 105 were all the program's doing, so the list
    // must still be empty before the first click.
    EXPECT_TRUE(m_frame.heard.empty());

    click(0);
    click(1);  // a check button toggles, then commands
    click(3);  // the group's other button lets go
    click(5);  // disabled: nothing
    click(2);  // a separator: nothing
    // Five clicks leave three entries. 102 went from unchecked to checked, and pressing 103
    // released 104, which the program had checked, without a command for 104.
    EXPECT_EQ(m_frame.heard,
              (std::vector<std::string>{"command 101", "command 102", "command 103"}));
    EXPECT_TRUE(control.IsButtonChecked(102));
    EXPECT_TRUE(control.IsButtonChecked(103));
    EXPECT_FALSE(control.IsButtonChecked(104));

    // A press that leaves the button before the release is no click.
    RECT r{};
    m_bar.GetItemRect(0, &r);
    m_bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(r.left + 2, r.top + 2));
    m_bar.SendMessage(WM_LBUTTONUP, 0, MAKELONG(390, r.top + 2));
    // Still the three entries from before: the release at x = 390 is far to the right of the first
    // button.
    EXPECT_EQ(m_frame.heard.size(), 3u);
}

TEST_F(ControlBars, DropDownArrowAsksTheParent) {
    m_bar.SetButtonInfo(0, 101, BTNS_DROPDOWN, 0);
    RECT r{};
    m_bar.GetItemRect(0, &r);
    // 24 pixels of button and 14 of arrow make 38. The first click lands at 19 + 19 - 3 = 35 from
    // the left edge, within the arrow; the second at 19 - 5 = 14, within the button.
    EXPECT_EQ(r.right - r.left, 24 + 14);
    click(0, (r.right - r.left) / 2 - 3);  // on the arrow
    click(0, -5);                          // on the button
    EXPECT_EQ(m_frame.heard, (std::vector<std::string>{"dropdown 101", "command 101"}));
}

TEST_F(ControlBars, CustomDrawItemsAreTheButtons) {
    CToolBarCtrl& control = m_bar.GetToolBarCtrl();
    control.CheckButton(103);
    control.EnableButton(105, FALSE);
    // Set before the redraw, as the bar asks while it paints: the first answer requests a notice
    // for each button, the second tells the bar not to draw the button itself.
    m_frame.draw_answer = CDRF_NOTIFYITEMDRAW;
    m_frame.item_answer = CDRF_SKIPDEFAULT;
    m_bar.RedrawWindow();
    // Six entries in the bar give five notices, in index order, for the separator has none. State
    // 0 means neither checked nor disabled.
    EXPECT_EQ(m_frame.heard,
              (std::vector<std::string>{"draw 101 state 0", "draw 102 state 0",
                                        "draw 103 state " + std::to_string(CDIS_CHECKED),
                                        "draw 104 state 0",
                                        "draw 105 state " + std::to_string(CDIS_DISABLED)}));
    // The text rectangle is the button's own, from its top-left corner.
    ASSERT_EQ(m_frame.text_rects.size(), 5u);
    for (const auto& [item, text] : m_frame.text_rects) {
        EXPECT_GE(text.left, 0);
        EXPECT_GE(text.top, 0);
        EXPECT_LE(text.right, item.right - item.left);
        EXPECT_LE(text.bottom, item.bottom - item.top);
    }
    // The last button lies well along the bar, so a text rectangle given in the bar's coordinates
    // would fail here, even if it passed for the first button.
    EXPECT_GT(m_frame.text_rects.back().first.left, m_frame.text_rects.back().second.right);
}

TEST_F(ControlBars, StatusBarPanes) {
    CStatusBar status;
    ASSERT_TRUE(status.Create(&m_frame));
    constexpr UINT indicators[] = {ID_SEPARATOR, 7001, 7002};
    ASSERT_TRUE(status.SetIndicators(indicators, 3));
    EXPECT_EQ(status.CommandToIndex(7002), 2);
    status.SetPaneText(0, "Ready");
    // Only the last pane's width is changed, to 50. The middle one keeps the 80 it was given by
    // SetIndicators, and the first takes what remains: 0 to 270, 270 to 350, 350 to 400.
    status.SetPaneInfo(2, 7002, SBPS_NORMAL, 50);
    EXPECT_EQ(status.GetPaneText(0), "Ready");
    RECT first{}, last{};
    status.GetItemRect(0, &first);
    status.GetItemRect(2, &last);
    EXPECT_EQ(last.right, 400);
    EXPECT_EQ(last.left, 400 - 50);
    EXPECT_EQ(first.left, 0);
    EXPECT_EQ(first.right, 400 - 50 - 80);
    RECT window{};
    status.GetWindowRect(&window);
    EXPECT_EQ(window.bottom - window.top, 20);
    // Three panes have indexes 0 to 2, so 3 is refused.
    EXPECT_FALSE(status.SetPaneText(3, "none"));
}

// A dialog bar: the template's controls in a child along the top of its parent, whatever the
// template's own style; its controls' commands reach the parent.
TEST_F(ControlBars, DialogBarFromATemplate) {
    ui_test::TempBundle files;
    // The template asks for a captioned popup 200 units wide, the opposite of what the bar must
    // become, so each check below shows that Create overrode it.
    const HMODULE bundle = files.load("barTest", R"({"dialogs": {"300": {
        "caption": "Bar", "style": ["WS_POPUP", "WS_CAPTION"], "width": 200, "height": 20,
        "controls": [{"id": 10, "class": "Button", "text": "Go", "x": 4, "y": 4,
                      "width": 40, "height": 12, "style": ["BS_PUSHBUTTON", "WS_TABSTOP"]}]}}})");
    ASSERT_NE(bundle, nullptr);
    const HMODULE previous = platform::resourceSource();
    platform::setResourceSource(bundle);
    {
        // The inner scope destroys the bar before the resource source is switched back.
        CDialogBar bar;
        ASSERT_TRUE(bar.Create(&m_frame, 300, WS_VISIBLE | CBRS_TOP, AFX_IDW_DIALOGBAR));
        EXPECT_TRUE(bar.GetStyle() & WS_CHILD);
        EXPECT_FALSE(bar.GetStyle() & WS_CAPTION);
        EXPECT_EQ(bar.GetParent(), &m_frame);
        EXPECT_EQ(bar.GetDlgCtrlID(), static_cast<int>(AFX_IDW_DIALOGBAR));
        RECT place{};
        bar.GetWindowRect(&place);
        // GetWindowRect answers in screen coordinates; the top edge can be compared with 0 only
        // after conversion to the frame's.
        m_frame.ScreenToClient(&place);
        EXPECT_EQ(place.top, 0);
        EXPECT_EQ(place.right - place.left, 400);  // the parent's width
        EXPECT_EQ(bar.CalcFixedLayout(FALSE, TRUE).cy, place.bottom - place.top);
        CWnd* go = bar.GetDlgItem(10);
        ASSERT_NE(go, nullptr);
        platform::ui::userClick(go->m_hWnd);
        EXPECT_EQ(m_frame.heard, std::vector<std::string>{"command 10"});
        // The bundle holds template 300 alone, so 301 cannot be found and Create must fail.
        EXPECT_FALSE(CDialogBar().Create(&m_frame, 301, WS_VISIBLE | CBRS_TOP, 1));
    }
    // Put back so that later tests do not look for their resources in this bundle.
    platform::setResourceSource(previous);
}

}  // namespace
