// The selector edit's drop-down button: an owner-drawn "Button" that F4 and a click open alike,
// drawn by its own DrawItem through the edit's WM_DRAWITEM.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gdi/device.h"
#include "platform/resources/resources.h"
#include "platform/ui/controls.h"
#include "platform/ui/render.h"
#include "platform/window/cursor.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"
#include "platform/window/test_window.h"
#include "testing/temp_dir.h"
#include "ui/edit_custom_selection.h"

namespace {

using pressroom::CEditCustomSelection;
using pressroom::CEditSelector;

// Checks a selector edit and its drop-down button: how the button is made, how key and mouse open
// it, and how both are painted. CountingEdit only counts OnSelector calls, so no real drop-down
// gets in the way. Each test works on a real Edit subclassed inside a test window. Mouse tests
// move the cursor or inject input and then pump the queue, because the effects arrive as messages;
// painting tests render the parent to an image and read single pixels.
class CountingEdit : public CEditCustomSelection {
public:
    // Returning TRUE reports that something opened, so the button stays open until Close is
    // called.
    BOOL OnSelector() override {
        ++opened;
        return TRUE;
    }
    int opened = 0;
};

class Selector : public testing::Test {
protected:
    // The control classes must be registered before an "Edit" can be created. The edit is 120 x 24
    // at (10, 10), and the sizes and pixels in the tests follow from that. The parent is shown and
    // activated so that focus and input can reach its children.
    Selector() {
        platform::ui::ensureControlClasses();
        const HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 24,
                                          m_parent.hwnd(), nullptr, nullptr, nullptr);
        EXPECT_TRUE(m_edit.SubclassWindow(edit));
        EXPECT_TRUE(m_edit.SetupSelector(0, 0, "Today", FALSE));
        ShowWindow(m_parent.hwnd(), SW_SHOW);
        SetActiveWindow(m_parent.hwnd());
    }
    ~Selector() override { SetActiveWindow(nullptr); }
    // Dispatches what is queued and returns once the queue is empty. There is no TranslateMessage,
    // so key messages produce no characters.
    static void pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    HWND button() { return m_edit.GetSelector().GetSafeHwnd(); }

    // Declared before the edit, so it exists when the constructor creates the child and is
    // destroyed after m_edit.
    window_testing::TestWindow m_parent{300, 100};
    CountingEdit m_edit;
};

TEST_F(Selector, IsAnOwnerDrawnButtonOfTheEdit) {
    ASSERT_NE(button(), nullptr);
    char name[16] = {};
    GetClassNameA(button(), name, sizeof name);
    EXPECT_STREQ(name, "Button");
    // An exact match: one style bit more or less than kStyle fails.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(button(), GWL_STYLE)), CEditSelector::kStyle);
    EXPECT_EQ(GetDlgCtrlID(button()), 1001);
    char title[16] = {};
    GetWindowTextA(button(), title, sizeof title);
    EXPECT_STREQ(title, "Selector");
    EXPECT_EQ(GetParent(button()), m_edit.GetSafeHwnd());
    // A square at the right end, its side the client height, shrunk by 2.
    RECT r{};
    GetWindowRect(button(), &r);
    RECT edit{};
    GetWindowRect(m_edit.GetSafeHwnd(), &edit);
    // With a client height of 24 the square runs from 120 - 24 = 96 to 120; shrunk by 2 on each
    // side it becomes 98 to 118 across and 2 to 22 down, so 20 x 20.
    EXPECT_EQ((std::vector<LONG>{r.left - edit.left, r.top - edit.top, r.right - edit.left,
                                 r.bottom - edit.top}),
              (std::vector<LONG>{120 - 24 + 2, 2, 118, 22}));
    // A second call succeeds but changes nothing, so the first caption stays.
    EXPECT_TRUE(m_edit.SetupSelector(0, 0, "Again", FALSE));  // once only
    EXPECT_EQ(m_edit.GetSelectorCaption(), "Today");
}

// Both ways in must call OnSelector once and leave the focus on the button, so opened goes from 0
// to 1 by key and to 2 by mouse.
TEST_F(Selector, F4OpensItAsAClickOnTheButtonDoes) {
    m_edit.SetFocus();
    m_edit.SendMessage(WM_KEYDOWN, VK_F4, 0);
    EXPECT_EQ(m_edit.opened, 1);
    EXPECT_TRUE(m_edit.GetSelector().IsOpen());
    EXPECT_TRUE(m_edit.GetSelector().IsPressed());
    EXPECT_EQ(GetFocus(), button());
    // Closing hands the focus back to the edit.
    m_edit.GetSelector().Close();
    EXPECT_EQ(GetFocus(), m_edit.GetSafeHwnd());
    pump();

    RECT r{};
    GetWindowRect(button(), &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // The events carry no coordinates, so they land where SetCursorPos put the cursor, in the
    // middle of the button.
    INPUT click[2]{};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // The press goes in alone, to show that the button opens on the way down; the release then
    // only ends the pressed look and the mouse capture.
    SendInput(1, &click[0], sizeof(INPUT));
    pump();
    EXPECT_EQ(m_edit.opened, 2);
    EXPECT_TRUE(m_edit.GetSelector().IsOpen());
    EXPECT_EQ(GetFocus(), button());
    SendInput(1, &click[1], sizeof(INPUT));
    pump();
    EXPECT_FALSE(m_edit.GetSelector().IsPressed());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Selector, DrawsARaisedFaceWithADownArrowGreyWhenDisabled) {
    // Renders anew on each call, so a later call sees the disabled state. Coordinates count from
    // the button's corner.
    const auto at = [&](int x, int y) {
        const auto picture = platform::ui::renderWindowImage(m_parent.hwnd());
        EXPECT_TRUE(picture);
        RECT r{};
        GetWindowRect(button(), &r);
        RECT top{};
        GetWindowRect(m_parent.hwnd(), &top);
        return picture ? picture->at(r.left - top.left + x, r.top - top.top + y) : CLR_INVALID;
    };
    // Button 20 x 20: the arrow is 6 wide from x 7, 6 high from y 7.
    EXPECT_EQ(at(9, 8), GetSysColor(COLOR_BTNTEXT));
    // Left of the arrow, which starts at x 7, and below it, as it ends before y 13.
    EXPECT_EQ(at(4, 15), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(at(0, 0), GetSysColor(COLOR_3DLIGHT));  // the raised edge's outer light
    m_edit.EnableWindow(FALSE);
    // Disabling the edit has to disable its button too, or the arrow would not turn grey.
    EXPECT_FALSE(m_edit.GetSelector().IsWindowEnabled());
    EXPECT_EQ(at(9, 8), GetSysColor(COLOR_GRAYTEXT));
}

TEST_F(Selector, TheMouseOverTheEditDeepensItsBorderAndPicksTheCursor) {
    RECT text{};
    m_edit.SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
    // The right limit is 95, which is 3 short of the button's left edge at 98.
    EXPECT_EQ((std::vector<LONG>{text.left, text.top, text.right, text.bottom}),
              (std::vector<LONG>{3, 3, 120 - 24 + 2 - 3, 21}));  // clear of the button

    const auto borderPixel = [&] {
        const auto picture = platform::ui::renderWindowImage(m_parent.hwnd());
        EXPECT_TRUE(picture);
        return picture ? picture->at(10 + 1, 10 + 12) : CLR_INVALID;  // the left edge's inner half
    };
    EXPECT_EQ(borderPixel(), GetSysColor(COLOR_WINDOW));
    RECT edit{};
    GetWindowRect(m_edit.GetSafeHwnd(), &edit);
    // Entering the edit takes the mouse capture, which is how the edit still hears of the mouse
    // once it has left.
    SetCursorPos(edit.left + 20, edit.top + 10);
    pump();
    EXPECT_EQ(GetCapture(), m_edit.GetSafeHwnd());
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_IBEAM));
    EXPECT_EQ(borderPixel(), GetSysColor(COLOR_3DDKSHADOW));
    // 8 from the right edge is x 112 in the edit, inside the button's 98 to 118.
    SetCursorPos(edit.right - 8, edit.top + 10);  // over the button
    pump();
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    // Well outside the edit: the capture must be released and the border return to its plain
    // colour.
    SetCursorPos(edit.right + 30, edit.top + 10);
    pump();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(borderPixel(), GetSysColor(COLOR_WINDOW));
}

// An 8 x 8 picture: magenta (its top-left colour, so transparent) around a blue 4 x 4 middle.
void writeArrowPicture(const std::filesystem::path& file) {
    const HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down, and 24 bits a pixel keep both
    // colours exact without a palette.
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 8, -8, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP picture = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(dc, picture);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            SetPixel(dc, x, y,
                     x >= 2 && x < 6 && y >= 2 && y < 6 ? RGB(0, 0, 255) : RGB(255, 0, 255));
    EXPECT_TRUE(platform::gdi::writeSurfacePng(dc, file));
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(picture);
    DeleteDC(dc);
}

// Builds a small bundle on disk and loads it as the resource source. Both environment variables
// must be set before loadBundle looks for the file.
TEST_F(Selector, ABitmapIsDrawnWithItsTopLeftColourTransparent) {
    testing_support::TempDir dir;
    testing_support::ScopedEnv data("FLARION_DATA_DIR", dir.path().string());
    testing_support::ScopedEnv language("FLARION_UI_LANGUAGE", "en");
    const auto folder = dir.path() / "lang" / "EN";
    std::filesystem::create_directories(folder);
    writeArrowPicture(folder / "arrow.png");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // bundle is loaded.
    std::ofstream(folder / "selectorTest.json") << R"({"bitmaps": {"700": "arrow.png"}})";
    const platform::UniqueBundle bundle(platform::loadBundle("selectorTest"));
    ASSERT_NE(bundle.get(), nullptr);
    platform::setResourceSource(bundle.get());

    CountingEdit edit;
    const HWND hwnd = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 50, 120, 24,
                                      m_parent.hwnd(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(edit.SubclassWindow(hwnd));
    ASSERT_TRUE(edit.SetupSelector(700, 0, "Today", FALSE));
    const auto picture = platform::ui::renderWindowImage(m_parent.hwnd());
    // The image is already taken, so drawing no longer needs the source, and it must not outlast
    // the bundle it points to.
    platform::setResourceSource(nullptr);
    ASSERT_TRUE(picture);
    RECT r{};
    GetWindowRect(edit.GetSelector().GetSafeHwnd(), &r);
    RECT top{};
    GetWindowRect(m_parent.hwnd(), &top);
    // The 20 x 20 button shows the picture from (6, 6).
    const auto at = [&](int x, int y) {
        return picture->at(r.left - top.left + x, r.top - top.top + y);
    };
    // An 8 x 8 picture centred in 20 x 20 starts at (20 - 8) / 2 = 6. Its pixel (3, 3) is in the
    // blue middle, while (0, 0) and (7, 1) are magenta and must let the button face through.
    EXPECT_EQ(at(6 + 3, 6 + 3), RGB(0, 0, 255));
    EXPECT_EQ(at(6, 6), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(at(6 + 7, 6 + 1), GetSysColor(COLOR_BTNFACE));
    edit.DestroyWindow();
}

}  // namespace
