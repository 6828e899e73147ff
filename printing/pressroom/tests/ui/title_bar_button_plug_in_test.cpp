// Caption buttons: geometry from the non-client metrics, nothing consumed or drawn without
// buttons, a click only when released on the pressed button, and painting on the frame.
#include "ui/title_bar_button_plug_in.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/render.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"
#include "platform/window/test_window.h"

namespace {

// A window with a caption frame that runs its plug-ins' two phases around its own processing,
// as the dialog bases do, and keeps the commands and draw requests it gets.
class CaptionWindow : public CWnd, public WWndPlugInClient {
public:
    // Phase 1 lets a plug-in consume the message: the result it left is returned, and neither the
    // window's own processing nor phase 2 runs. Otherwise phase 2 runs after the window has
    // answered.
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        LRESULT result = 0;
        if (PLGINWndProcHelper(message, wparam, lparam, result, 1)) return result;
        result = ClientWindowProc(message, wparam, lparam);
        PLGINWndProcHelper(message, wparam, lparam, result, 2);
        return result;
    }
    LRESULT ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        switch (message) {
            // The client area is the window less the frame on four sides and the caption at the
            // top. Both forms of this message begin with a RECT, so the cast holds for either.
            // Without this margin there would be no caption area for buttons to sit on.
            case WM_NCCALCSIZE: {
                auto* r = reinterpret_cast<RECT*>(lparam);
                const int frame = GetSystemMetrics(SM_CXFIXEDFRAME);
                *r = RECT{r->left + frame, r->top + frame + GetSystemMetrics(SM_CYCAPTION),
                          r->right - frame, r->bottom - frame};
                return 0;
            }
            case WM_COMMAND:
                commands.push_back(static_cast<UINT>(wparam));
                return 0;
            case WM_DRAWITEM: {
                const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
                // Kept as a copy, since the structure behind lparam is good only while the message
                // is handled.
                drawn.push_back(*item);
                return TRUE;
            }
            case WM_NCLBUTTONDOWN:
            case WM_NCLBUTTONUP:
            case WM_NCMOUSEMOVE:
                // Counts what the plug-in let through: a message consumed in phase 1 returns from
                // WindowProc before it gets here. The message then goes on to CWnd as usual.
                ++frame_mouse;
                break;
            default:
                break;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }

    std::vector<UINT> commands;
    std::vector<DRAWITEMSTRUCT> drawn;
    int frame_mouse = 0;
};

class TitleBarButtons : public testing::Test {
protected:
    // The window's top left corner is at screen point (100, 100) and its right edge at 500. The
    // tests rely on this when they subtract 100 to turn screen coordinates into window
    // coordinates.
    TitleBarButtons() : m_anchor(1, 1) {
        m_window.CreateEx(0, nullptr, "Print", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                          RECT{100, 100, 500, 400}, nullptr, 0);
        m_plug_in = new WTitleBarButtonPlugIn;
        m_window.AddPlugIn(m_plug_in, 0);
        SetActiveWindow(m_window.GetSafeHwnd());
        pump();
    }
    ~TitleBarButtons() override {
        SetActiveWindow(nullptr);
        m_window.DestroyWindow();
    }
    static void pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    // Puts the cursor in place first, so that the button event happens at p, and pumps afterwards,
    // so that its effects can be checked on return. Flags of 0 move the cursor without sending any
    // input.
    static void mouseAt(POINT p, DWORD flags) {
        SetCursorPos(p.x, p.y);
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        if (flags != 0) SendInput(1, &input, sizeof input);
        pump();
    }
    static POINT centre(const RECT& r) {
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // Declared before m_window, so it is built before the window and destroyed after it.
    window_testing::TestWindow m_anchor;  // a private runtime folder
    CaptionWindow m_window;
    WTitleBarButtonPlugIn* m_plug_in = nullptr;
};

TEST_F(TitleBarButtons, RectanglesFollowTheCaptionMetrics) {
    m_plug_in->addButton(7, -1);
    m_plug_in->addButton(9, -1);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    const int cw = metrics.iCaptionWidth, ch = metrics.iCaptionHeight;
    const int f = GetSystemMetrics(SM_CXFIXEDFRAME);
    const RECT first = m_plug_in->buttonRect(7), second = m_plug_in->buttonRect(9);
    // The first button ends two caption widths and three frame widths left of the window's right
    // edge. With a caption width of 18 and a frame of 3 that is 500 - 36 - 9 = 455, and the button
    // spans 439 to 455.
    const int right = 500 - 2 * cw - 3 * f;
    EXPECT_EQ((std::vector<LONG>{first.left, first.top, first.right, first.bottom}),
              (std::vector<LONG>{right - cw + 2, 100 + f + 2, right, 100 + f + ch - 2}));
    // A button is cw - 2 wide and the next one is shifted left by the same amount, so neighbours
    // touch: with the numbers above the second spans 423 to 439.
    EXPECT_EQ(second.left, first.left - (cw - 2));
    EXPECT_EQ(second.right, first.right - (cw - 2));
    // An id that was not added gives a rectangle of no width, not a failure.
    const RECT none = m_plug_in->buttonRect(8);
    EXPECT_EQ(none.right - none.left, 0);
    EXPECT_EQ(m_plug_in->hitTest(centre(second)), 9u);
    EXPECT_EQ(m_plug_in->hitTest(POINT{first.right, first.top}), 0u);  // right edge is outside
}

TEST_F(TitleBarButtons, WithoutButtonsNothingIsConsumedOrDrawn) {
    const auto before = platform::ui::renderWindowImage(m_window.GetSafeHwnd());
    // The point is 5 pixels below the window's top edge, so the mouse messages are non-client
    // ones.
    mouseAt(POINT{300, 105}, MOUSEEVENTF_LEFTDOWN);
    const int moved_and_pressed = m_window.frame_mouse;
    mouseAt(POINT{300, 105}, MOUSEEVENTF_LEFTUP);
    EXPECT_GE(moved_and_pressed, 2);  // every frame message reached the window
    EXPECT_GT(m_window.frame_mouse, moved_and_pressed);
    SetWindowTextA(m_window.GetSafeHwnd(), "Print again");
    EXPECT_TRUE(m_window.drawn.empty());
    EXPECT_TRUE(m_window.commands.empty());
    const auto after = platform::ui::renderWindowImage(m_window.GetSafeHwnd());
    ASSERT_TRUE(before && after);
    // The pictures must match pixel for pixel although a click and a change of window text lie
    // between them.
    EXPECT_EQ(before->pixels, after->pixels);
}

TEST_F(TitleBarButtons, AClickNeedsTheReleaseOnThePressedButton) {
    m_plug_in->addButton(7, -1);
    const POINT on = centre(m_plug_in->buttonRect(7));
    const POINT off{on.x - 200, on.y};  // still on the caption

    mouseAt(on, MOUSEEVENTF_LEFTDOWN);
    EXPECT_EQ(m_plug_in->pressedButton(), 7u);
    ASSERT_FALSE(m_window.drawn.empty());
    // A reference into the vector: it is read before the next mouse event, since another draw
    // request could make the vector grow and move its items.
    const DRAWITEMSTRUCT& item = m_window.drawn.back();
    EXPECT_EQ(item.CtlType, ODT_BUTTON);
    EXPECT_EQ(item.CtlID, 7u);
    EXPECT_EQ(item.itemAction, ODA_DRAWENTIRE);
    EXPECT_EQ(item.hwndItem, m_window.GetSafeHwnd());
    const RECT r = m_plug_in->buttonRect(7);
    // A button whose left edge is at 439 on the screen is drawn from 439 - 100 + 2 + 1 = 342.
    EXPECT_EQ(item.rcItem.left, r.left - 100 + 2 + 1);  // window coordinates, shrunk, pressed
    EXPECT_EQ(item.rcItem.top, r.top - 100 + 2 + 1);
    // Taken after the press, so the later comparison covers the move and the release away from the
    // button.
    const int mouse_before = m_window.frame_mouse;

    mouseAt(off, MOUSEEVENTF_MOVE);
    // Leaving the button drops the pressed state but keeps the capture. The two are separate, and
    // the release below ends the capture without sending a command.
    EXPECT_EQ(m_plug_in->pressedButton(), 0u);
    EXPECT_EQ(m_plug_in->capturedButton(), 7u);
    mouseAt(off, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(m_window.commands.empty());
    EXPECT_EQ(m_plug_in->capturedButton(), 0u);
    EXPECT_EQ(m_window.frame_mouse, mouse_before);  // all consumed by the plug-in

    // A press far away first, so that the next one is no double click.
    mouseAt(POINT{300, 300}, MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP);
    mouseAt(on, MOUSEEVENTF_LEFTDOWN);
    mouseAt(on, MOUSEEVENTF_LEFTUP);
    // Exactly one command in the whole test: the earlier release off the button added none.
    EXPECT_EQ(m_window.commands, std::vector<UINT>{7});
    EXPECT_EQ(m_plug_in->pressedButton(), 0u);
}

TEST_F(TitleBarButtons, ImagesAreDrawnCentredOnTheFrame) {
    // One 4x4 red image on a list; the button shows it in its middle.
    const HIMAGELIST images = ImageList_Create(4, 4, ILC_COLOR24, 1, 1);
    ASSERT_NE(images, nullptr);
    const HDC screen = GetDC(nullptr);
    // Made compatible with the screen, because a new memory DC holds a monochrome bitmap and a
    // bitmap made to match it could not be red.
    const HBITMAP red = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    const HDC memory = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(memory, red);
    const RECT all{0, 0, 4, 4};
    const HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    // The bitmap has to be out of the DC before ImageList_Add can read it.
    SelectObject(memory, old);
    DeleteDC(memory);
    // The result is the index of the new image, 0, which is the number given to addButton below.
    // The list keeps its own copy of the pixels, so the bitmap can be deleted at once.
    ASSERT_EQ(ImageList_Add(images, red, nullptr), 0);
    DeleteObject(red);
    m_plug_in->setImageList(images);
    m_plug_in->addButton(5, 0);

    const auto picture = platform::ui::renderWindowImage(m_window.GetSafeHwnd());
    ASSERT_TRUE(picture);
    const RECT r = m_plug_in->buttonRect(5);
    // The picture starts at the window's corner, hence the 100 taken off the screen coordinates.
    const POINT middle{(r.left + r.right) / 2 - 100, (r.top + r.bottom) / 2 - 100};
    EXPECT_EQ(picture->at(middle.x, middle.y), RGB(255, 0, 0));
    EXPECT_NE(picture->at(r.left - 100 + 1, r.top - 100 + 1), RGB(255, 0, 0));  // the frame
    // Destroyed before the image list, so that no painting can ask for an image that is gone.
    m_window.DestroyWindow();
    ImageList_Destroy(images);
}

}  // namespace
