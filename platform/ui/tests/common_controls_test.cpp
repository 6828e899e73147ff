// Sliders and progress bars: state set by the program is silent, a person's moves are heard;
// custom draw asks the parent (or the control itself through reflection) for each part.
#include <string>
#include <vector>

#include "platform/ui/control_classes.h"
#include "platform/ui/icons.h"
#include "platform/ui/image_list.h"
#include "platform/ui/modal.h"
#include "platform/ui/render.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/tooltip.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"
#include "ui_fixture.h"

namespace {

// A parent that keeps what it hears: scroll codes and custom-draw stages.
class Panel : public CWnd {
public:
    std::vector<std::string> heard;
    // The reply to the first stage, which decides what the slider asks next: each part, the end of
    // painting, or nothing more.
    LRESULT first_answer = CDRF_NOTIFYITEMDRAW;
    // The part whose drawing is refused. The parts are numbered from 1, so 0 refuses none.
    DWORD_PTR skip_item = 0;

protected:
    LRESULT OnScroll(WPARAM wparam, LPARAM) {
        // WM_HSCROLL packs the scroll code in the low word and the position in the high word.
        heard.push_back("scroll " + std::to_string(LOWORD(static_cast<DWORD>(wparam))) + " " +
                        std::to_string(HIWORD(static_cast<DWORD>(wparam))));
        return 0;
    }
    void OnDraw(NMHDR* header, LRESULT* result) {
        auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
        heard.push_back("draw " + std::to_string(draw->dwDrawStage) + " " +
                        std::to_string(draw->dwItemSpec));
        if (draw->dwDrawStage == CDDS_PREPAINT)
            *result = first_answer;
        else
            *result = draw->dwItemSpec == skip_item ? CDRF_SKIPDEFAULT : CDRF_DODEFAULT;
    }
    DECLARE_MESSAGE_MAP()
};

// Id 5 is the fixture's slider and 6 the self-drawn one. The second entry lets a notification that
// was not kept by its control show up in heard.
BEGIN_MESSAGE_MAP(Panel, CWnd)
ON_MESSAGE(WM_HSCROLL, OnScroll)
ON_NOTIFY(NM_CUSTOMDRAW, 5, OnDraw)
ON_NOTIFY(NM_CUSTOMDRAW, 6, OnDraw)
END_MESSAGE_MAP()

// A slider that answers its own custom draw, as themed sliders do.
class SelfDrawnSlider : public CSliderCtrl {
public:
    // Counts the notifications that came back to the control itself.
    int stages = 0;

protected:
    void OnCustomDraw(NMHDR*, LRESULT* result) {
        ++stages;
        *result = CDRF_DODEFAULT;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelfDrawnSlider, CSliderCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

class CommonControls : public ::testing::Test {
protected:
    void SetUp() override {
        // The window classes must be registered before a slider can be created from one.
        platform::ui::ensureControlClasses();
        ASSERT_TRUE(m_panel.CreateEx(0, nullptr, "panel", WS_POPUP | WS_VISIBLE,
                                     CRect(0, 0, 300, 200), nullptr, 0));
        ASSERT_TRUE(m_slider.CreateEx(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE,
                                      CRect(10, 10, 210, 40), &m_panel, 5));
    }
    // Declared before the slider, so the slider, its child, is destroyed first.
    Panel m_panel;
    CSliderCtrl m_slider;
};

TEST_F(CommonControls, SliderMovesByPeopleAreHeardAndProgramMovesAreNot) {
    m_slider.SetRange(0, 50);
    m_slider.SetPageSize(10);
    m_slider.SetPos(60);  // kept in the range
    EXPECT_EQ(m_slider.GetPos(), 50);
    m_slider.SetPos(5);
    // SetRange, SetPageSize and SetPos are the program's own calls and must not reach the parent.
    EXPECT_TRUE(m_panel.heard.empty());

    // Keys go to the window with the focus, so without this the slider would not get them.
    m_slider.SetFocus();
    struct Step {
        int key;
        int position;
        WORD code;
    };
    // Each step starts where the one before ended: 5 goes to 6, a page of 10 up stops at 0, left
    // stays at 0, End goes to 50, a page down stays there and Home returns to 0. The parent hears
    // a key even when the position cannot change.
    const Step steps[] = {{VK_RIGHT, 6, TB_LINEDOWN}, {VK_PRIOR, 0, TB_PAGEUP},
                          {VK_LEFT, 0, TB_LINEUP},    {VK_END, 50, TB_BOTTOM},
                          {VK_NEXT, 50, TB_PAGEDOWN}, {VK_HOME, 0, TB_TOP}};
    for (const Step& step : steps) {
        m_panel.heard.clear();
        platform::ui::userKey(step.key, false, false);
        platform::ui::settle();
        // Repaints mix draw entries in between; only the scroll messages matter here.
        std::erase_if(m_panel.heard, [](const std::string& s) { return s.rfind("draw", 0) == 0; });
        EXPECT_EQ(m_slider.GetPos(), step.position);
        // A key is heard twice: the move with its new position, then code 8, TB_ENDTRACK, with 0.
        EXPECT_EQ(m_panel.heard, (std::vector<std::string>{"scroll " + std::to_string(step.code) +
                                                               " " + std::to_string(step.position),
                                                           "scroll 8 0"}));
    }
    // A click right of the thumb moves a page.
    m_panel.heard.clear();
    RECT thumb{};
    m_slider.GetThumbRect(&thumb);
    // After Home the thumb stands at 0, so a click 20 pixels to its right adds one page of 10.
    // MAKELONG puts x in the low word and y in the high word.
    m_slider.SendMessage(WM_LBUTTONDOWN, 0, MAKELONG(static_cast<WORD>(thumb.right + 20), 10));
    EXPECT_EQ(m_slider.GetPos(), 10);
}

TEST_F(CommonControls, CustomDrawStagesFollowTheAnswers) {
    m_panel.skip_item = TBCD_THUMB;
    m_slider.RedrawWindow();
    // Stage 1 is the start of painting and 65537, 0x10001, the start of a part. The ticks (1) come
    // first, then the channel (3) and the thumb (2), which is announced although its drawing is
    // refused. The list was not cleared before, so nothing may have been drawn during SetUp.
    EXPECT_EQ(m_panel.heard, (std::vector<std::string>{"draw 1 0", "draw 65537 1", "draw 65537 3",
                                                       "draw 65537 2"}));
    // Asking for nothing per item: one notification only.
    m_panel.heard.clear();
    m_panel.first_answer = CDRF_DODEFAULT;
    m_slider.RedrawWindow();
    EXPECT_EQ(m_panel.heard, std::vector<std::string>{"draw 1 0"});
    // Post-paint asked for: it comes last.
    m_panel.heard.clear();
    m_panel.first_answer = CDRF_NOTIFYPOSTPAINT;
    m_slider.RedrawWindow();
    // Stage 2 is the end of painting. No part is announced, since this answer did not ask for
    // parts.
    EXPECT_EQ(m_panel.heard, (std::vector<std::string>{"draw 1 0", "draw 2 0"}));
}

TEST_F(CommonControls, ReflectedCustomDrawStaysWithTheControl) {
    SelfDrawnSlider own;
    ASSERT_TRUE(own.CreateEx(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE, CRect(10, 50, 210, 80),
                             &m_panel, 6));
    m_panel.heard.clear();
    own.RedrawWindow();
    // Just one stage, because the slider's own answer asks for nothing more.
    EXPECT_EQ(own.stages, 1);
    // Panel has an entry for id 6 and would have heard the notification had it gone on to the
    // parent.
    EXPECT_TRUE(m_panel.heard.empty());
}

TEST_F(CommonControls, ProgressKeepsItsPositionInTheRange) {
    CProgressCtrl bar;
    ASSERT_TRUE(bar.CreateEx(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE,
                             CRect(10, 100, 210, 120), &m_panel, 7));
    bar.SetRange32(10, 20);
    int low = 0, high = 0;
    bar.GetRange(low, high);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 20);
    // A new bar stands at 0, so setting the range moves it up to 10.
    EXPECT_EQ(bar.GetPos(), 10);
    // SetPos and OffsetPos return the position before the change: 10 here and 15 next, where 15 +
    // 100 is then held at 20.
    EXPECT_EQ(bar.SetPos(15), 10);
    EXPECT_EQ(bar.OffsetPos(100), 15);
    EXPECT_EQ(bar.GetPos(), 20);
    bar.SetStep(4);
    bar.StepIt();  // past the end: starts again
    // 20 + 4 is 24, four past the end, and those four count from the low end: 10 + 4.
    EXPECT_EQ(bar.GetPos(), 14);
    bar.SetRange32(30, 0);  // reversed bounds are put in order
    bar.GetRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 30);
    EXPECT_TRUE(m_panel.heard.empty());

    // Half done: the left half is filled, the right half is not.
    bar.SetPos(15);
    const auto image = platform::ui::renderWindowImage(m_panel.m_hWnd);
    ASSERT_TRUE(image.has_value());
    // The bar spans 10 to 210 across, and 15 of 30 fills it up to about 110: x = 40 is inside the
    // filled half, x = 180 beyond it.
    EXPECT_EQ(image->at(40, 110), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(image->at(180, 110), GetSysColor(COLOR_BTNFACE));
}

}  // namespace

namespace {

TEST_F(CommonControls, TooltipKeepsToolsAndShowsTheOneUnderTheCursor) {
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&m_panel, TTS_ALWAYSTIP));
    EXPECT_TRUE(tips.AddTool(&m_slider, ""));
    // The refused call must not replace the first tool's text either; the count stays at 1.
    EXPECT_FALSE(tips.AddTool(&m_slider, "twice"));  // one tool per window and id
    EXPECT_EQ(tips.GetToolCount(), 1);
    tips.UpdateTipText("Zoom", &m_slider);
    std::string text;
    tips.GetText(text, &m_slider);
    EXPECT_EQ(text, "Zoom");

    // Shown for the tool under the cursor only.
    POINT inside{20, 20};
    ClientToScreen(m_panel.m_hWnd, &inside);
    SetCursorPos(inside.x, inside.y);
    tips.SendMessage(TTM_POPUP);
    EXPECT_TRUE(tips.IsWindowVisible());
    EXPECT_EQ(tips.windowText(), "Zoom");
    tips.SendMessage(TTM_POP);
    EXPECT_FALSE(tips.IsWindowVisible());
    POINT outside{250, 150};
    ClientToScreen(m_panel.m_hWnd, &outside);
    SetCursorPos(outside.x, outside.y);
    // Asked to show with no tool under the cursor, the tip stays hidden.
    tips.SendMessage(TTM_POPUP);
    EXPECT_FALSE(tips.IsWindowVisible());

    // Long texts are kept up to a character boundary.
    const std::string long_text = std::string(1022, 'a') + "\xC3\xB6";
    tips.UpdateTipText(long_text.c_str(), &m_slider);
    tips.GetText(text, &m_slider);
    EXPECT_EQ(text, std::string(1022, 'a'));
    tips.DelTool(&m_slider);
    EXPECT_EQ(tips.GetToolCount(), 0);
}

// The owner relays its mouse messages: a move over a tool shows its tip, a move elsewhere, a
// button or an inactive tooltip hides it; other messages change nothing.
TEST_F(CommonControls, RelayedMouseMessagesShowAndHideTheTip) {
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&m_panel, TTS_ALWAYSTIP));
    ASSERT_TRUE(tips.AddTool(&m_slider, "Zoom"));
    // Builds a message as the owner would get it, with the point in hwnd's client coordinates, and
    // returns whether the tip is visible afterwards.
    const auto relay = [&](HWND hwnd, UINT message, int x, int y) {
        MSG m{};
        m.hwnd = hwnd;
        m.message = message;
        m.lParam = static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
        tips.RelayEvent(&m);
        return tips.IsWindowVisible() != FALSE;
    };
    const HWND slider = m_slider.m_hWnd;
    const HWND panel = m_panel.m_hWnd;
    EXPECT_TRUE(relay(slider, WM_MOUSEMOVE, 2, 2));
    EXPECT_EQ(tips.windowText(), "Zoom");
    // The order counts from here on: the key leaves the tip of the move before it showing, the
    // button hides it, and the next move brings it back.
    EXPECT_TRUE(relay(slider, WM_KEYDOWN, 0, 0));
    EXPECT_FALSE(relay(slider, WM_LBUTTONDOWN, 2, 2));
    EXPECT_TRUE(relay(slider, WM_MOUSEMOVE, 3, 3));
    EXPECT_FALSE(relay(panel, WM_MOUSEMOVE, 250, 150));
    tips.Activate(FALSE);
    // The same move that showed the tip at the start now does nothing.
    EXPECT_FALSE(relay(slider, WM_MOUSEMOVE, 2, 2));
}

}  // namespace

namespace {

// Keeps the tab notifications it hears; refuses to leave tab `keep`.
class TabPanel : public CWnd {
public:
    std::vector<std::string> heard;
    // No tab has index -1, so by default every change is allowed.
    int keep = -1;
    // Not owned. It must be set before the first notification, since both handlers use it without
    // a check.
    CTabCtrl* tabs = nullptr;

protected:
    void OnChanging(NMHDR*, LRESULT* result) {
        // Before the change the selection is still the old tab, while OnChange already sees the
        // new one. TRUE as the result refuses the change.
        heard.push_back("changing " + std::to_string(tabs->GetCurSel()));
        *result = tabs->GetCurSel() == keep ? TRUE : FALSE;
    }
    void OnChange(NMHDR*, LRESULT*) {
        heard.push_back("change " + std::to_string(tabs->GetCurSel()));
    }
    DECLARE_MESSAGE_MAP()
};

// Id 3 is the one the test gives its tab control.
BEGIN_MESSAGE_MAP(TabPanel, CWnd)
ON_NOTIFY(TCN_SELCHANGING, 3, OnChanging)
ON_NOTIFY(TCN_SELCHANGE, 3, OnChange)
END_MESSAGE_MAP()

// A picture keeps its rows the right way up through the list: red above blue.
TEST(ImageLists, KeepTheirPicturesUpright) {
    const HDC dc = CreateCompatibleDC(nullptr);
    // The negative height puts the top row first in memory, the order this test is about.
    BITMAPINFO info{};
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP picture = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, picture);
    for (int x = 0; x < 2; ++x) {
        SetPixel(dc, x, 0, RGB(255, 0, 0));
        SetPixel(dc, x, 1, RGB(0, 0, 255));
    }
    // A bitmap can be selected into one context at a time, so it is taken out before the list
    // reads it.
    SelectObject(dc, old);
    const HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24, 1, 1);
    ASSERT_EQ(ImageList_Add(list, picture, nullptr), 0);
    // A fresh target of the same form, so that what is read back comes from the list. bits is only
    // filled in, never read.
    const HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, target);
    ASSERT_TRUE(ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 255));
    // The target must leave the context before it can be deleted.
    SelectObject(dc, old);
    ImageList_Destroy(list);
    DeleteObject(target);
    DeleteObject(picture);
    DeleteDC(dc);
}

// An image taken out as an icon keeps its holes: the blue mask colour shows the white below.
TEST(ImageLists, GiveAnImageAsAnIconWithItsHoles) {
    // The picture is 4 by 2 and the list's images are 2 by 2, so one bitmap yields two images.
    const HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, -2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP picture = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, picture);
    for (int x = 0; x < 4; ++x) {
        SetPixel(dc, x, 0, RGB(255, 0, 0));
        // Blue is the mask colour: the lower row of the first image is all hole, the second image
        // has none.
        SetPixel(dc, x, 1, x < 2 ? RGB(0, 0, 255) : RGB(0, 128, 0));
    }
    const RECT all{0, 0, 4, 2};
    const HIMAGELIST list = ImageList_Create(2, 2, ILC_MASK | ILC_COLOR24, 2, 1);
    SelectObject(dc, old);
    ASSERT_EQ(ImageList_AddMasked(list, picture, RGB(0, 0, 255)), 0);
    // Only 0 and 1 exist; an index past the end or below zero gives no icon.
    EXPECT_EQ(ImageList_GetIcon(list, 2, ILD_NORMAL), nullptr);
    EXPECT_EQ(ImageList_GetIcon(list, -1, ILD_NORMAL), nullptr);
    const HICON first = ImageList_GetIcon(list, 0, ILD_NORMAL);
    const HICON second = ImageList_GetIcon(list, 1, ILD_NORMAL);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    old = SelectObject(dc, picture);
    // The picture now serves as the canvas. White covers its old pixels, so any colour found later
    // was drawn by the icons.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // A size of 0 without DI_DEFAULTSIZE means the icon's own, 2 by 2 here, so the second icon
    // fits beside the first at x = 2.
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, first, 0, 0, 0, nullptr, DI_NORMAL));
    ASSERT_TRUE(DrawIconEx(dc, 2, 0, second, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 0, 0));
    // The hole of the first image: white shows through. (3, 1) belongs to the second image and is
    // green.
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 3, 1), RGB(0, 128, 0));
    SelectObject(dc, old);
    ImageList_Destroy(list);  // the icons outlive the list
    EXPECT_TRUE(DestroyIcon(first));
    EXPECT_TRUE(DestroyIcon(second));
    DeleteObject(picture);
    DeleteDC(dc);
}

TEST(TabControls, PeopleChangeTabsAndAreHeard) {
    platform::ui::ensureControlClasses();
    TabPanel panel;
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "tabs", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200),
                               nullptr, 0));
    CTabCtrl tabs;
    // Set before the control exists, because the panel's handlers reach the tabs through it.
    panel.tabs = &tabs;
    ASSERT_TRUE(tabs.CreateEx(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200),
                              &panel, 3));
    EXPECT_EQ(tabs.InsertItem(0, "General"), 0);
    EXPECT_EQ(tabs.InsertItem(5, "Layout"), 1);  // past the end: appended
    EXPECT_EQ(tabs.InsertItem(0, "Größe"), 0);   // before the selection, which follows its tab
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(tabs.itemText(0), "Größe");
    // The result is the tab selected before. The next call fails with -1 and leaves tab 2
    // selected, as the "changing 2" further down shows.
    EXPECT_EQ(tabs.SetCurSel(2), 1);
    EXPECT_EQ(tabs.SetCurSel(7), -1);
    EXPECT_TRUE(panel.heard.empty());

    RECT first{};
    ASSERT_TRUE(tabs.GetItemRect(0, &first));
    // A click three pixels inside the first tab, in the control's own coordinates.
    tabs.SendMessage(WM_LBUTTONDOWN, 0,
                     MAKELONG(static_cast<WORD>(first.left + 3), static_cast<WORD>(first.top + 3)));
    EXPECT_EQ(tabs.GetCurSel(), 0);
    // The first entry still names the old tab, the second the new one.
    EXPECT_EQ(panel.heard, (std::vector<std::string>{"changing 2", "change 0"}));

    panel.heard.clear();
    // From now on the panel refuses to leave tab 0, so the right arrow is heard as a question but
    // no "change" follows.
    panel.keep = 0;
    tabs.SetFocus();
    platform::ui::userKey(VK_RIGHT, false, false);
    platform::ui::settle();
    EXPECT_EQ(tabs.GetCurSel(), 0);  // the parent kept it
    EXPECT_EQ(panel.heard, std::vector<std::string>{"changing 0"});

    TCHITTESTINFO hit{{first.left + 3, first.top + 3}, 0};
    EXPECT_EQ(tabs.HitTest(&hit), 0);
    EXPECT_EQ(hit.flags, TCHT_ONITEM);
    // A point near the lower right corner, on the page and not on a tab.
    hit.pt = POINT{290, 190};
    EXPECT_EQ(tabs.HitTest(&hit), -1);
    RECT page{0, 0, 300, 200};
    // FALSE turns the control's rectangle into the area left for a page, whose top must not reach
    // into the row of tabs.
    tabs.AdjustRect(FALSE, &page);
    EXPECT_GT(page.top, first.bottom - 1);
    EXPECT_TRUE(tabs.DeleteItem(0));
    // The selected tab was the one deleted. Index 0 stays selected and now means the tab that
    // moved up.
    EXPECT_EQ(tabs.GetCurSel(), 0);
    EXPECT_EQ(tabs.GetItemCount(), 2);
}

}  // namespace
