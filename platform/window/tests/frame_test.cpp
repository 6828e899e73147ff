// Windows that ask for a frame around their client area: coordinates, hit testing, WM_NCPAINT,
// WM_NCACTIVATE and the mouse on the frame.
#include <vector>

#include "fixture.h"
#include "platform/window/input.h"

namespace {

using namespace window_test;

// The active window and the mouse capture outlive a single test, so TearDown resets both and the
// next test starts without them. SetUp is inherited and prepares the runtime folder first.
class Frame : public WindowTest {
protected:
    void TearDown() override {
        SetActiveWindow(nullptr);
        ReleaseCapture();
    }
};

// Filled by `framed` alone and without a lock, so it suits windows that live on the test's own
// thread. Messages to createRecorder windows go to the fixture's log instead.
std::vector<Seen> g_seen;

// A 20-pixel caption and 3-pixel borders around the client area.
LRESULT framed(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    g_seen.push_back(Seen{hwnd, message, wparam, lparam});
    if (message == WM_NCCALCSIZE) {
        // For either value of wparam, lparam points at the proposed window rectangle: it is a
        // plain RECT, or the first member of NCCALCSIZE_PARAMS. Shrinking it in place sets the
        // client area, so {100, 50, 300, 200} becomes {103, 70, 297, 197}, which is 194 by 127.
        auto* r = reinterpret_cast<RECT*>(lparam);
        *r = RECT{r->left + 3, r->top + 20, r->right - 3, r->bottom - 3};
        return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

const char* framedClass() {
    static const bool registered = [] {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = framed;
        window_class.lpszClassName = "Framed";
        return RegisterClassA(&window_class) != 0;
    }();
    // A failed registration yields a null class name, which surfaces in the tests as a window that
    // could not be created.
    return registered ? "Framed" : nullptr;
}

// Keeps arrival order and duplicates, so comparing the result with a list checks both the sequence
// and the number of messages. Listing a message that is missing from the expected list asserts
// that it did not arrive.
std::vector<UINT> seenOf(HWND hwnd, std::initializer_list<UINT> messages) {
    std::vector<UINT> out;
    for (const Seen& s : g_seen)
        for (UINT m : messages)
            if (s.hwnd == hwnd && s.message == m) out.push_back(m);
    return out;
}

void pumpAll() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// The position fields stay zero and no move flag is set, so the button event happens wherever the
// cursor already is. Callers place it with SetCursorPos first.
INPUT mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

TEST_F(Frame, ClientAreaLiesInsideTheFrameForCoordinatesAndHitTests) {
    HWND top = CreateWindowExA(0, framedClass(), "", WS_POPUP | WS_VISIBLE, 100, 50, 200, 150,
                               nullptr, nullptr, nullptr, nullptr);
    HWND child = createRecorder("child", WS_CHILD | WS_VISIBLE, top);
    ASSERT_TRUE(top && child);
    // A child's position counts from the parent's client origin, not its window corner: 103 + 10
    // and 70 + 10 give the screen position (113, 80) checked below.
    SetWindowPos(child, nullptr, 10, 10, 40, 30, SWP_NOZORDER);
    RECT r{};
    GetWindowRect(top, &r);
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{100, 50, 300, 200}));
    GetClientRect(top, &r);
    EXPECT_EQ((std::vector<LONG>{r.right, r.bottom}), (std::vector<LONG>{194, 127}));
    POINT p{0, 0};
    ClientToScreen(top, &p);
    EXPECT_EQ((std::vector<LONG>{p.x, p.y}), (std::vector<LONG>{103, 70}));
    GetWindowRect(child, &r);
    EXPECT_EQ((std::vector<LONG>{r.left, r.top}), (std::vector<LONG>{113, 80}));

    struct Case {
        const char* name;
        POINT screen;
        LRESULT hit;
        HWND under;
    };
    // The window covers x 100 to 299 and y 50 to 199. A y of 55 is above the client top at 70, x
    // 101 is left of 103, and y 198 is below the last client row, 196. At (115, 82) the hit test
    // on `top` still answers HTCLIENT, while WindowFromPoint finds the child.
    const Case cases[] = {
        {"caption", {150, 55}, HTCAPTION, top},       {"left border", {101, 120}, HTBORDER, top},
        {"bottom border", {150, 198}, HTBORDER, top}, {"client", {200, 150}, HTCLIENT, top},
        {"child", {115, 82}, HTCLIENT, child},        {"outside", {99, 55}, HTNOWHERE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::window::nonClientHitTest(top, c.screen), c.under == nullptr  ? HTNOWHERE
                                                                     : c.hit == HTCLIENT ? HTCLIENT
                                                                                         : c.hit);
        EXPECT_EQ(WindowFromPoint(c.screen), c.under);
    }
    // Resizing asks again and keeps the frame.
    SetWindowPos(top, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(top, &r);
    EXPECT_EQ((std::vector<LONG>{r.right, r.bottom}), (std::vector<LONG>{94, 77}));
    DestroyWindow(top);
}

TEST_F(Frame, FramePaintsBeforeTheClientAndFollowsActivation) {
    g_seen.clear();
    HWND top = CreateWindowExA(0, framedClass(), "", WS_POPUP, 0, 0, 100, 80, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    pumpAll();
    EXPECT_TRUE(seenOf(top, {WM_NCPAINT, WM_PAINT}).empty());  // hidden: nothing painted
    ShowWindow(top, SW_SHOW);
    pumpAll();
    EXPECT_EQ(seenOf(top, {WM_NCPAINT, WM_PAINT}), (std::vector<UINT>{WM_NCPAINT, WM_PAINT}));
    // The log was cleared before creation, so this also shows that creating the hidden window sent
    // no WM_NCACTIVATE of its own.
    EXPECT_EQ(seenOf(top, {WM_NCACTIVATE}), (std::vector<UINT>{WM_NCACTIVATE}));

    // Only the frame changed: WM_NCPAINT without WM_PAINT.
    g_seen.clear();
    SetWindowPos(top, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    pumpAll();
    EXPECT_EQ(seenOf(top, {WM_NCCALCSIZE, WM_NCPAINT, WM_PAINT}),
              (std::vector<UINT>{WM_NCCALCSIZE, WM_NCPAINT}));
    g_seen.clear();
    // RDW_UPDATENOW paints before the call returns, which is why the log is checked here without
    // pumping.
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    EXPECT_EQ(seenOf(top, {WM_NCPAINT, WM_PAINT}), (std::vector<UINT>{WM_NCPAINT, WM_PAINT}));

    g_seen.clear();
    SetActiveWindow(nullptr);
    // Stops the test on an empty log, because front() on an empty vector is undefined.
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front().message, WM_NCACTIVATE);
    EXPECT_EQ(g_seen.front().wparam, WPARAM{FALSE});
    DestroyWindow(top);
}

TEST_F(Frame, TheMouseOnTheFrameBringsNonClientMessagesInScreenCoordinates) {
    HWND top = CreateWindowExA(0, framedClass(), "", WS_POPUP | WS_VISIBLE, 100, 50, 200, 150,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    SetActiveWindow(top);
    pumpAll();
    // Drops what creation, activation and the first painting logged, leaving the messages caused
    // by the mouse.
    g_seen.clear();
    // The point (150, 55) lies in the caption, so the first click should give non-client messages.
    // The later point (110, 75) is inside the client area, and the same two inputs should then
    // give client messages.
    SetCursorPos(150, 55);
    const INPUT click[] = {mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)};
    SendInput(std::size(click), click, sizeof(INPUT));
    SetCursorPos(110, 75);
    SendInput(std::size(click), click, sizeof(INPUT));
    pumpAll();
    std::vector<Seen> mouse_seen;
    for (const Seen& s : g_seen)
        if ((s.message >= WM_NCMOUSEMOVE && s.message <= WM_NCMBUTTONDBLCLK) ||
            (s.message >= WM_MOUSEFIRST && s.message <= WM_MOUSELAST))
            mouse_seen.push_back(s);
    const std::vector<UINT> want{WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP,
                                 WM_MOUSEMOVE,   WM_LBUTTONDOWN,   WM_LBUTTONUP};
    // The sizes must match before the loop and the fixed indexes 1 and 4 below may read the list.
    ASSERT_EQ(mouse_seen.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(mouse_seen[i].message, want[i]);
    EXPECT_EQ(mouse_seen[1].wparam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(mouse_seen[1].lparam, static_cast<LPARAM>(MAKELONG(150, 55)));
    // The client origin is (103, 70), so the screen point (110, 75) arrives as (7, 5), whereas the
    // caption click above keeps its screen position.
    EXPECT_EQ(mouse_seen[4].lparam, static_cast<LPARAM>(MAKELONG(7, 5)));  // client coordinates
    DestroyWindow(top);
}

}  // namespace
