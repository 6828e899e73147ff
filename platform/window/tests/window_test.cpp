// Windows of one process: classes, creation and destruction, titles, finding.
#include <algorithm>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"

namespace {

using namespace window_test;

class Windows : public WindowTest {};

// Answering -1 to WM_CREATE makes CreateWindowExA give up and return null. The other messages go
// to the default procedure, so WM_NCCREATE succeeds and creation gets as far as WM_CREATE.
LRESULT refuseCreation(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) return -1;
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

TEST_F(Windows, ClassesAndCreationFailures) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = refuseCreation;
    window_class.lpszClassName = "Refuser";
    EXPECT_NE(RegisterClassA(&window_class), 0);
    // Class names are compared without regard to case, so this is the same class again.
    window_class.lpszClassName = "REFUSER";
    EXPECT_EQ(RegisterClassA(&window_class), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    // The class is found in spite of the lower case, so the null comes from the window procedure's
    // refusal and not from a failed lookup as in the next creation.
    EXPECT_EQ(CreateWindowExA(0, "refuser", "x", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(FindWindowA("Refuser", nullptr), nullptr);  // nothing left behind
    EXPECT_EQ(
        CreateWindowExA(0, "No such class", "x", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // A class cannot be unregistered while one of its windows exists, so success here also shows
    // that the refused window is gone.
    EXPECT_TRUE(UnregisterClassA("Refuser", nullptr));
    EXPECT_FALSE(UnregisterClassA("Refuser", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(Windows, LifeCycleMessagesAndDestruction) {
    // The list compared below is filtered by message and not by window, so records left from
    // earlier windows would end up in it.
    clearSeen();
    // Created without WS_VISIBLE, so the window stays hidden until ShowWindow. SW_SHOWNA shows it
    // without activating it.
    HWND parent = createRecorder("Status Update Listener 14.0", WS_POPUP | WS_DISABLED);
    ASSERT_NE(parent, nullptr);
    HWND child = createRecorder("child", WS_CHILD, parent);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(IsWindow(parent));
    EXPECT_FALSE(IsWindowVisible(parent));
    ShowWindow(parent, SW_SHOWNA);
    EXPECT_TRUE(IsWindowVisible(parent));

    // Only the owner thread may destroy a window.
    BOOL destroyed = TRUE;
    // The last error belongs to the thread that failed, so it has to be read inside that thread
    // and carried out.
    DWORD error = 0;
    std::thread([&] {
        destroyed = DestroyWindow(parent);
        error = GetLastError();
    }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);

    // WM_CLOSE's default handling destroys the window, children first.
    SendMessageA(parent, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    std::vector<std::pair<HWND, UINT>> order;
    for (const auto& seen : seenMessages())
        if (seen.message == WM_NCCREATE || seen.message == WM_CREATE ||
            seen.message == WM_DESTROY || seen.message == WM_NCDESTROY)
            order.emplace_back(seen.hwnd, seen.message);
    // The child receives both of its destruction messages before the parent receives its first.
    // The handles are only compared as values, so it does not matter that both windows are gone by
    // now.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {parent, WM_NCCREATE}, {parent, WM_CREATE},   {child, WM_NCCREATE}, {child, WM_CREATE},
        {child, WM_DESTROY},   {child, WM_NCDESTROY}, {parent, WM_DESTROY}, {parent, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Windows, TitlesAndFindingByExactTitle) {
    HWND server = createRecorder("Spool Host Zeta");
    ASSERT_NE(server, nullptr);
    char title[260];
    // The returned length leaves out the terminating zero: 15 characters here, and 5 when a buffer
    // of 6 cuts the title.
    EXPECT_EQ(GetWindowTextA(server, title, sizeof title), 15);
    EXPECT_STREQ(title, "Spool Host Zeta");
    EXPECT_EQ(GetWindowTextA(server, title, 6), 5);  // cut to the buffer, zero-terminated
    EXPECT_STREQ(title, "Spool");
    EXPECT_EQ(GetWindowTextLengthA(server), 15);
    EXPECT_EQ(GetClassNameA(server, title, sizeof title), 8);
    EXPECT_STREQ(title, "Recorder");

    // A null class matches windows of any class. When a class is given, its case is ignored, while
    // a title must match exactly, including case and trailing spaces.
    EXPECT_EQ(FindWindowA(nullptr, "Spool Host Zeta"), server);
    EXPECT_EQ(FindWindowA("RECORDER", "Spool Host Zeta"), server);
    EXPECT_EQ(FindWindowA(nullptr, "Spool Host Zeta "), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "spool host zeta"), nullptr);
    EXPECT_EQ(FindWindowA("Other class", "Spool Host Zeta"), nullptr);

    EXPECT_TRUE(SetWindowTextA(server, "Renamed"));
    // The search goes by the current title, so the old one stops matching as soon as the window is
    // renamed.
    EXPECT_EQ(FindWindowA(nullptr, "Spool Host Zeta"), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Renamed"), server);

    // The call answers the previous value, which is 0 for a new window. Since 0 is also the answer
    // on failure, the value is read back to prove that it was stored.
    EXPECT_EQ(SetWindowLongPtrA(server, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtrA(server, GWLP_USERDATA), 1234);
    DestroyWindow(server);
    // title still holds "Recorder" from above. The empty string expected below shows that a failed
    // call clears the buffer and does not leave old text in it.
    EXPECT_EQ(GetWindowTextA(server, title, sizeof title), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_STREQ(title, "");
}

TEST_F(Windows, IconsKeptPerSizeAnswerTheOneReplaced) {
    HWND window = createRecorder("Icons");
    ASSERT_NE(window, nullptr);
    // The addresses of three locals serve as three distinct icon handles. They are only stored and
    // compared, never drawn.
    int small_picture = 0, big_picture = 0, other_picture = 0;
    const auto icon = [](int& picture) { return reinterpret_cast<LPARAM>(&picture); };
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL2, 0), 0);
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, icon(big_picture)), 0);
    // ICON_SMALL does not fall back to the big icon, but ICON_SMALL2 on the next line does while
    // no small one is set.
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL2, 0), icon(big_picture));
    // Answers 0 although a big icon is set: what comes back is the icon replaced in the same size.
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_SMALL, icon(small_picture)), 0);
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_SMALL, icon(other_picture)),
              icon(small_picture));
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL, 0), icon(other_picture));
    // Once a small icon exists, ICON_SMALL2 prefers it to the big one.
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL2, 0), icon(other_picture));
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_BIG, 0), icon(big_picture));
    EXPECT_EQ(SendMessageA(window, WM_SETICON, 7, icon(small_picture)), 0);  // no such size
    // Setting 0 removes the icon and answers the one removed. That it is still big_picture shows
    // that the unknown size 7 above changed nothing.
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, 0), icon(big_picture));
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_BIG, 0), 0);
    DestroyWindow(window);
    // The small icon was never removed, so this 0 comes from the window being gone.
    EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(Windows, ClientAreaAndTheAreaWaitingToBePainted) {
    // With style 0 no frame is taken off, so the client area is the full 200 by 120. It is in the
    // window's own coordinates and starts at 0, 0, not at 40, 30.
    HWND window = CreateWindowExA(0, recorderClass(), "Canvas", 0, 40, 30, 200, 120, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    RECT r{};
    ASSERT_TRUE(GetClientRect(window, &r));
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{0, 0, 200, 120}));

    EXPECT_FALSE(GetUpdateRect(window, &r, FALSE));
    // Only the left edge lies outside, so -10 becomes 0 and the other three edges stay as given.
    const RECT part{-10, 5, 20, 15};  // cut to the client area
    EXPECT_TRUE(InvalidateRect(window, &part, FALSE));
    ASSERT_TRUE(GetUpdateRect(window, &r, FALSE));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{0, 5, 20, 15}));
    // A null rectangle stands for the whole client area, so the waiting area grows from the part
    // above to all of it.
    EXPECT_TRUE(InvalidateRect(window, nullptr, TRUE));
    ASSERT_TRUE(GetUpdateRect(window, &r, FALSE));
    EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
              (std::vector<LONG>{0, 0, 200, 120}));

    // A negative width is taken as 0: the window is still created, with an empty client area.
    HWND flat = CreateWindowExA(0, recorderClass(), "Flat", 0, 0, 0, -5, 10, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_TRUE(GetClientRect(flat, &r));
    EXPECT_EQ(r.right, 0);
    DestroyWindow(flat);
    DestroyWindow(window);
    EXPECT_FALSE(GetClientRect(window, &r));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(InvalidateRect(window, nullptr, FALSE));
}

}  // namespace

namespace {

class WindowBroadcast : public window_test::WindowTest {};
using window_test::clearSeen;
using window_test::createRecorder;
using window_test::pumpUntil;
using window_test::Seen;
using window_test::seenMessages;

TEST_F(WindowBroadcast, ReachesEveryTopLevelWindowOfTheProcessOnly) {
    clearSeen();
    HWND first = createRecorder("first");
    HWND second = createRecorder("second", WS_POPUP);
    HWND child = createRecorder("child", WS_CHILD, first);
    ASSERT_TRUE(first && second && child);
    // The message carries only the pointer, and the post returns before any window has handled its
    // copy. Static storage keeps the text valid however late a window reads it.
    static const char kSection[] = "devices";
    EXPECT_TRUE(
        PostMessageA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(kSection)));
    std::vector<HWND> reached;
    pumpUntil(
        [&] {
            // The condition runs again and again over the full record, so without clearing the
            // list the same message would be counted on every pass.
            reached.clear();
            // Windows earlier tests left open are top-level windows of the process too.
            for (const Seen& s : seenMessages()) {
                // The child is included on purpose. If the broadcast reached it, it would appear
                // in the list and break either the count of two or one of the lookups below.
                const bool ours = s.hwnd == first || s.hwnd == second || s.hwnd == child;
                if (s.message == WM_WININICHANGE && ours) reached.push_back(s.hwnd);
            }
            // Stops at two or more, and the exact count is left to the assertion below, so an
            // extra receiver fails the test there and does not run into the time limit.
            return reached.size() >= 2;
        },
        1000);
    ASSERT_EQ(reached.size(), 2u);
    EXPECT_NE(std::find(reached.begin(), reached.end(), first), reached.end());
    EXPECT_NE(std::find(reached.begin(), reached.end(), second), reached.end());
    DestroyWindow(first);
    DestroyWindow(second);
}

}  // namespace

namespace {

TEST_F(Windows, SetParentMovesAChildUnderAnotherWindow) {
    HWND first = createRecorder("first", WS_POPUP);
    HWND second = createRecorder("second", WS_POPUP);
    HWND child = createRecorder("child", WS_CHILD, first);
    // On success the answer is the previous parent, and null means the call was refused.
    EXPECT_EQ(SetParent(child, second), first);
    EXPECT_EQ(GetParent(child), second);
    EXPECT_TRUE(IsChild(second, child));
    // The move must also undo the old link, so that the child is not found under both windows.
    EXPECT_FALSE(IsChild(first, child));
    EXPECT_EQ(GetWindow(second, GW_CHILD), child);
    // Refused: no parent, a window of nobody, or a descendant of the window itself.
    HWND grandchild = createRecorder("grandchild", WS_CHILD, child);
    EXPECT_EQ(SetParent(child, nullptr), nullptr);
    // A value that belongs to no window, so the error names the handle as the cause.
    EXPECT_EQ(SetParent(child, reinterpret_cast<HWND>(std::uintptr_t{0x7FFFFF})), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // Accepting this would close a loop: child would be both above and below grandchild, and a
    // walk up the parents would never end.
    EXPECT_EQ(SetParent(child, grandchild), nullptr);
    EXPECT_EQ(SetParent(child, child), nullptr);
    // After four refused calls the child is still where the one successful move put it.
    EXPECT_EQ(GetParent(child), second);
    DestroyWindow(first);
    // Takes child and grandchild along. Destroying first above did not, because child had already
    // left it.
    DestroyWindow(second);
}

}  // namespace
