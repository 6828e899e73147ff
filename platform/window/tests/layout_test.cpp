// The window tree, rectangles, SetWindowPos and the paint cycle.
#include <vector>

#include "fixture.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/handles.h"
#include "platform/window/system_metrics.h"

namespace {

using namespace window_test;

class Layout : public WindowTest {};

// Takes corners and passes on a size. What the parent argument means depends on the style: with
// WS_CHILD it is the parent, otherwise the new window is top-level and the argument becomes its
// owner.
HWND make(HWND parent, DWORD style, int id, RECT r, const char* title = "") {
    return CreateWindowExA(
        0, recorderClass(), title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
        reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
}

// RECT has no comparison of its own; as vectors, two rectangles can be compared in one check and a
// failure prints all four numbers.
std::vector<LONG> values(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Walks forward only, so siblings in front of the starting window are missed. Start from
// GetWindow(parent, GW_CHILD) to get the full list.
std::vector<HWND> siblingsFrom(HWND first) {
    std::vector<HWND> out;
    for (HWND at = first; at != nullptr; at = GetWindow(at, GW_HWNDNEXT)) out.push_back(at);
    return out;
}

TEST_F(Layout, TreeControlIdsAndOrder) {
    HWND dialog = make(nullptr, WS_POPUP, 0, {0, 0, 200, 100}, "dialog");
    HWND a = make(dialog, WS_CHILD, 10, {0, 0, 10, 10});
    HWND b = make(dialog, WS_CHILD, 11, {0, 0, 10, 10});
    HWND c = make(dialog, WS_CHILD, 12, {0, 0, 10, 10});
    HWND inner = make(b, WS_CHILD, 20, {0, 0, 5, 5});
    HWND owned = make(dialog, WS_POPUP, 0, {0, 0, 10, 10}, "owned");
    // Style 0 makes an overlapped window with an owner. GetParent reports an owner only for
    // popups, so this window has to be asked with GW_OWNER, which is checked further down.
    HWND plain = make(dialog, 0, 0, {0, 0, 10, 10}, "plain owned");
    ASSERT_TRUE(dialog && a && b && c && inner && owned && plain);

    EXPECT_EQ(GetDlgItem(dialog, 11), b);
    EXPECT_EQ(GetDlgItem(dialog, 20), nullptr);  // only direct children
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
    EXPECT_EQ(GetDlgItem(b, 20), inner);
    EXPECT_EQ(GetDlgCtrlID(c), 12);
    EXPECT_EQ(GetWindowLongPtrA(c, GWLP_ID), 12);

    // Children follow in the order they were made, as a dialog's controls must.
    EXPECT_EQ(GetWindow(dialog, GW_CHILD), a);
    EXPECT_EQ(siblingsFrom(a), (std::vector<HWND>{a, b, c}));
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
    EXPECT_EQ(GetWindow(a, GW_HWNDLAST), c);
    // The second argument names a position or the window to be placed behind; the zeros are
    // ignored because of the flags. Starting from a, b, c: a to the bottom gives b, c, a; a behind
    // b gives b, a, c; c to the top gives c, b, a.
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(siblingsFrom(GetWindow(dialog, GW_CHILD)), (std::vector<HWND>{b, c, a}));
    SetWindowPos(a, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(siblingsFrom(GetWindow(dialog, GW_CHILD)), (std::vector<HWND>{b, a, c}));
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(siblingsFrom(GetWindow(dialog, GW_CHILD)), (std::vector<HWND>{c, b, a}));

    // Parents, owners and ancestors.
    EXPECT_EQ(GetParent(inner), b);
    EXPECT_EQ(GetParent(owned), dialog);  // a popup's owner
    EXPECT_EQ(GetParent(plain), nullptr);
    EXPECT_EQ(GetWindow(plain, GW_OWNER), dialog);
    EXPECT_EQ(GetWindow(inner, GW_OWNER), nullptr);
    EXPECT_TRUE(IsChild(dialog, inner));
    EXPECT_FALSE(IsChild(dialog, owned));
    // GA_ROOT climbs through parents and stops at the top-level window, while GA_ROOTOWNER goes on
    // through owners. GA_PARENT of a top-level window is the desktop, never its owner.
    EXPECT_EQ(GetAncestor(inner, GA_ROOT), dialog);
    EXPECT_EQ(GetAncestor(inner, GA_PARENT), b);
    EXPECT_EQ(GetAncestor(dialog, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetAncestor(plain, GA_ROOTOWNER), dialog);

    std::vector<HWND> all;
    // The callback cannot capture anything, so the list goes in as the LPARAM. The calls happen
    // before EnumChildWindows returns, which keeps the local vector valid. Returning TRUE
    // continues the walk.
    EnumChildWindows(
        dialog,
        [](HWND hwnd, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    // Each child is followed by its own descendants, in the order left by the moves above: inner
    // comes right after b. The owned windows are missing because they are not children.
    EXPECT_EQ(all, (std::vector<HWND>{c, b, inner, a}));

    // A WS_CHILD window must have a parent; without one nothing is created.
    EXPECT_EQ(CreateWindowExA(0, recorderClass(), "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
    DestroyWindow(dialog);
    // Destroying an owner destroys the windows it owns, though they are not its children.
    EXPECT_FALSE(IsWindow(owned));
}

TEST_F(Layout, RectanglesCoordinatesAndHitTesting) {
    // On the screen, child covers (110, 70) to (160, 110), grandchild (115, 75) to (125, 85),
    // hidden (300, 150) to (350, 200) and disabled (350, 150) to (390, 200). The windows have no
    // border, so client and window areas coincide.
    HWND top = make(nullptr, WS_POPUP | WS_VISIBLE, 0, {100, 50, 400, 250});
    HWND child = make(top, WS_CHILD | WS_VISIBLE, 1, {10, 20, 60, 60});
    HWND grandchild = make(child, WS_CHILD | WS_VISIBLE, 2, {5, 5, 15, 15});
    HWND hidden = make(top, WS_CHILD, 3, {200, 100, 250, 150});
    HWND disabled = make(top, WS_CHILD | WS_VISIBLE | WS_DISABLED, 4, {250, 100, 290, 150});
    ASSERT_TRUE(top && child && grandchild && hidden && disabled);

    RECT r{};
    ASSERT_TRUE(GetWindowRect(grandchild, &r));
    EXPECT_EQ(values(r), (std::vector<LONG>{115, 75, 125, 85}));
    ASSERT_TRUE(GetClientRect(child, &r));
    EXPECT_EQ(values(r), (std::vector<LONG>{0, 0, 50, 40}));
    POINT p{1, 2};
    // Adds the child's origin: (1 + 110, 2 + 70) = (111, 72). The same point is then taken back
    // relative to grandchild, 111 - 115 and 72 - 75, so it turns negative instead of being
    // clipped.
    ClientToScreen(child, &p);
    EXPECT_EQ(std::vector<LONG>({p.x, p.y}), (std::vector<LONG>{111, 72}));
    ScreenToClient(grandchild, &p);
    EXPECT_EQ(std::vector<LONG>({p.x, p.y}), (std::vector<LONG>{-4, -3}));
    POINT points[2] = {{0, 0}, {10, 10}};
    // A return value of 0 from MapWindowPoints can be a genuine offset, so callers have to tell
    // failure by the last error. An old error is planted to show that success clears it.
    SetLastError(ERROR_INVALID_DATA);
    MapWindowPoints(grandchild, top, points, 2);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(std::vector<LONG>({points[0].x, points[0].y, points[1].x, points[1].y}),
              (std::vector<LONG>{15, 25, 25, 35}));

    struct Case {
        const char* name;
        POINT screen;
        HWND want;
    };
    // Hidden and disabled children are passed over in favour of the window behind them. Right and
    // bottom edges are exclusive: child ends at x = 160, so x = 160 already belongs to top.
    const Case cases[] = {
        {"grandchild", {118, 78}, grandchild},     {"child around it", {112, 72}, child},
        {"right edge is outside", {160, 72}, top}, {"hidden child", {310, 160}, top},
        {"disabled child", {360, 160}, top},       {"outside every window", {99, 49}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFromPoint(c.screen), c.want);
    }
    // Unlike WindowFromPoint, this takes client coordinates of the parent. A point on no child
    // gives the parent itself, and one outside the parent gives nullptr.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{210, 110}), hidden);  // hidden still counts
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{5, 5}), top);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{-1, 5}), nullptr);
    DestroyWindow(top);
}

// Keeps windows at least 30 wide, as a procedure may when asked to move.
LRESULT atLeast30Wide(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_WINDOWPOSCHANGING) {
        // The structure belongs to the SetWindowPos call in progress, and what is written here
        // becomes the size it applies.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lparam);
        // With SWP_NOSIZE the width means nothing and must be left alone.
        if (!(pos->flags & SWP_NOSIZE) && pos->cx < 30) pos->cx = 30;
    }
    // The recorder sees everything and does the default handling.
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))(hwnd, message, wparam,
                                                                             lparam);
}

TEST_F(Layout, SetWindowPosAsksMovesAndTells) {
    HWND window = make(nullptr, WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 50});
    ASSERT_NE(window, nullptr);
    const auto recorder = GetWindowLongPtrA(window, GWLP_WNDPROC);
    // The recorder's procedure has to be stored before the new one is installed, because
    // atLeast30Wide calls whatever it finds in the user data.
    SetWindowLongPtrA(window, GWLP_USERDATA, recorder);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(atLeast30Wide));
    // Clears the area still due from creation, so that the update rectangle checked below can only
    // come from the resize.
    ValidateRect(window, nullptr);

    clearSeen();
    // Asks for a width of 10, which the procedure raises to 30: the right edge becomes 7 + 30 = 37
    // and the bottom 8 + 40 = 48.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 7, 8, 10, 40, SWP_NOZORDER));
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(values(r), (std::vector<LONG>{7, 8, 37, 48}));  // the procedure's width
    std::vector<UINT> order;
    LPARAM moved = 0, sized = 0;
    for (const Seen& s : seenMessages()) {
        order.push_back(s.message);
        if (s.message == WM_MOVE) moved = s.lparam;
        if (s.message == WM_SIZE) sized = s.lparam;
    }
    // WM_MOVE and WM_SIZE come out of the default handling of WM_WINDOWPOSCHANGED, hence their
    // place at the end. A procedure that kept that message to itself would not see them.
    EXPECT_EQ(order, (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED,
                                        WM_MOVE, WM_SIZE}));
    EXPECT_EQ(moved, static_cast<LPARAM>(MAKELONG(7, 8)));
    EXPECT_EQ(sized, static_cast<LPARAM>(MAKELONG(30, 40)));
    EXPECT_TRUE(GetUpdateRect(window, &r, FALSE));  // resized: painted again
    EXPECT_EQ(values(r), (std::vector<LONG>{0, 0, 30, 40}));

    // Nothing moved or resized: no WM_MOVE or WM_SIZE, and SWP_NOREDRAW keeps the area.
    ValidateRect(window, nullptr);
    clearSeen();
    // The window is already there at that size, so only the question and the notice are sent. The
    // next call changes the size alone, which adds WM_NCCALCSIZE and WM_SIZE but no WM_MOVE.
    MoveWindow(window, 7, 8, 30, 40, TRUE);
    SetWindowPos(window, nullptr, 0, 0, 60, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW);
    order.clear();
    for (const Seen& s : seenMessages()) order.push_back(s.message);
    EXPECT_EQ(order,
              (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_WINDOWPOSCHANGING,
                                 WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE}));
    EXPECT_FALSE(GetUpdateRect(window, &r, FALSE));

    // Hiding and showing.
    clearSeen();
    // ShowWindow returns whether the window was visible before, not whether the call worked: TRUE
    // for the hide, FALSE for the show.
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(ShowWindow(window, SW_SHOWNA));
    EXPECT_TRUE(IsWindowVisible(window));
    std::vector<WPARAM> shows;
    for (const Seen& s : seenMessages())
        if (s.message == WM_SHOWWINDOW) shows.push_back(s.wparam);
    EXPECT_EQ(shows, (std::vector<WPARAM>{FALSE, TRUE}));
    DestroyWindow(window);
}

TEST_F(Layout, AMaximisedWindowCoversTheScreenAndIsRestored) {
    HWND window = make(nullptr, WS_POPUP | WS_VISIBLE, 0, {10, 20, 110, 70});
    ASSERT_NE(window, nullptr);
    HWND child = make(window, WS_CHILD | WS_VISIBLE, 1, {0, 0, 10, 10});
    EXPECT_FALSE(IsZoomed(window));
    ShowWindow(window, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(window));
    RECT r{};
    GetWindowRect(window, &r);
    const LONG width = GetSystemMetrics(SM_CXMAXIMIZED);
    const LONG height = GetSystemMetrics(SM_CYMAXIMIZED);
    // The maximised size can exceed the screen by the frame, and the excess is split evenly. With
    // a screen 1920 wide and a maximised width of 1936, left would be (1920 - 1936) / 2 = -8.
    const LONG left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const LONG top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    EXPECT_EQ(values(r), (std::vector<LONG>{left, top, left + width, top + height}));
    // The second call must not store the maximised rectangle as the normal one, or the restore
    // below would not return to {10, 20, 110, 70}.
    ShowWindow(window, SW_SHOWMAXIMIZED);  // once more changes nothing
    ShowWindow(window, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(window));
    GetWindowRect(window, &r);
    EXPECT_EQ(values(r), (std::vector<LONG>{10, 20, 110, 70}));
    // A child window is never maximised.
    ShowWindow(child, SW_SHOWMAXIMIZED);
    EXPECT_FALSE(IsZoomed(child));
    DestroyWindow(window);
}

TEST_F(Layout, PaintComesAfterPostedMessagesAndEndsWhenValidated) {
    HWND parent = make(nullptr, WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
    HWND child = make(parent, WS_CHILD | WS_VISIBLE, 1, {50, 50, 90, 90});
    ASSERT_TRUE(parent && child);
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    EXPECT_FALSE(GetUpdateRect(parent, nullptr, FALSE));  // the default handling validated

    // The three are made due in the opposite order to the one they must arrive in: timer first,
    // then paint, then the posted message. Sleeping 20 ms lets the 10 ms timer run out before the
    // queue is read.
    SetTimer(parent, 1, 10, nullptr);
    Sleep(20);
    InvalidateRect(parent, nullptr, FALSE);
    PostMessageA(parent, WM_USER, 0, 0);
    std::vector<UINT> order;
    // The timer keeps firing, so the loop is limited to three messages instead of running until
    // the queue is empty.
    for (int i = 0; i < 3 && PeekMessageA(&message, parent, 0, 0, PM_REMOVE); ++i) {
        order.push_back(message.message);
        DispatchMessageA(&message);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_PAINT, WM_TIMER}));
    KillTimer(parent, 1);

    // A paint that is not validated stays due; a hidden window is not painted.
    const RECT part{0, 0, 10, 10};
    InvalidateRect(child, &part, TRUE);
    // The message is taken but not dispatched, so nothing validates the area. WM_PAINT is made
    // from that area rather than stored in the queue, so the next look finds it again.
    EXPECT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    EXPECT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    ShowWindow(child, SW_HIDE);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ShowWindow(child, SW_SHOWNA);

    // RedrawWindow reaches children through the rectangle and paints at once.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    clearSeen();
    // In the parent's client coordinates. The child covers 50 to 90, the overlap is 60 to 90, and
    // less the child's origin that makes 10 to 40.
    const RECT corner{60, 60, 100, 100};
    RedrawWindow(parent, &corner, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    RECT r{};
    ASSERT_TRUE(GetUpdateRect(child, &r, FALSE));
    EXPECT_EQ(values(r), (std::vector<LONG>{10, 10, 40, 40}));
    // RDW_UPDATENOW sends WM_PAINT directly, without the message loop, so the log already has both
    // when it is read; the parent is painted before the child.
    RedrawWindow(parent, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    std::vector<HWND> painted;
    for (const Seen& s : seenMessages())
        if (s.message == WM_PAINT) painted.push_back(s.hwnd);
    EXPECT_EQ(painted, (std::vector<HWND>{parent, child}));
    EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));

    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE);
    RedrawWindow(child, nullptr, nullptr, RDW_VALIDATE);
    EXPECT_FALSE(GetUpdateRect(child, nullptr, FALSE));
    // Asks for a WM_PAINT without any invalid area. Taking the message uses up the request, so the
    // second look finds nothing, unlike the paint for an invalid area above.
    RedrawWindow(child, nullptr, nullptr, RDW_INTERNALPAINT);
    EXPECT_TRUE(PeekMessageA(&message, child, WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&message, child, WM_PAINT, WM_PAINT, PM_REMOVE));
    // No region was created here, so 8 is no valid handle and the call has to fail.
    EXPECT_FALSE(RedrawWindow(child, nullptr, reinterpret_cast<HRGN>(8), RDW_INVALIDATE));
    DestroyWindow(parent);
}

}  // namespace

namespace {

TEST_F(Layout, WindowsKeepTheirClassesExtraBytes) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    // Room for two pointer-sized values, at offsets 0 and 8.
    window_class.cbWndExtra = 16;
    window_class.lpszClassName = "Sixteen extra";
    ASSERT_NE(RegisterClassA(&window_class), 0);
    HWND window =
        CreateWindowExA(0, "Sixteen extra", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindowLongPtrA(window, 8), 0);  // zero at first
    // The return value is the previous content, here 0. A failure returns 0 as well, so the
    // refused write below is recognised by its last error.
    EXPECT_EQ(SetWindowLongPtrA(window, 8, -77), 0);
    EXPECT_EQ(GetWindowLongPtrA(window, 8), -77);
    // Eight bytes from offset 9 would end at 17, one past the 16 reserved.
    EXPECT_EQ(SetWindowLongPtrA(window, 9, 1), 0);  // would run past the end
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(GetWindowLongPtrA(window, 0), 0);
    DestroyWindow(window);

    // A size beyond what the class may reserve makes the registration itself fail, before any
    // window exists.
    window_class.cbWndExtra = 5000;
    window_class.lpszClassName = "Too much extra";
    EXPECT_EQ(RegisterClassA(&window_class), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
