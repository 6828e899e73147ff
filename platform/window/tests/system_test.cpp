// System colours and metrics, menus' information, and waiting for objects or messages.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "fixture.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/sync.h"
#include "platform/window/cursor.h"
#include "platform/window/menu.h"
#include "platform/window/system_metrics.h"

namespace {

using namespace window_test;

// The colour and metric tables outlive a single test, so they are put back after each one.
// TearDown runs even when an ASSERT leaves the test body early, which a reset at the end of the
// body would not.
class SystemTables : public WindowTest {
protected:
    void TearDown() override { platform::window::resetSystemTables(); }
};

TEST_F(SystemTables, ColoursAndMetricsCanBeChangedAndReset) {
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(0, 0, 128));
    // An index on either side of the table answers 0 instead of reading past it: -1 lies below the
    // first colour and 31 is one above COLOR_MENUBAR (30).
    EXPECT_EQ(GetSysColor(-1), 0u);
    EXPECT_EQ(GetSysColor(31), 0u);

    HWND window = createRecorder("colours");
    ASSERT_NE(window, nullptr);
    // Creating the window records messages too. Forgetting them here means the count below covers
    // only what SetSysColors causes.
    clearSeen();
    // 99 is no colour index. The call still succeeds and applies the valid entry beside it.
    const INT elements[] = {COLOR_BTNFACE, 99};
    const COLORREF values[] = {RGB(0, 0, 0), RGB(1, 2, 3)};
    EXPECT_TRUE(SetSysColors(2, elements, values));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(0, 0, 0));  // high contrast
    // The window must be told once for the call, not once for each of the two entries passed.
    int told = 0;
    for (const Seen& s : seenMessages())
        if (s.hwnd == window && s.message == WM_SYSCOLORCHANGE) ++told;
    EXPECT_EQ(told, 1);
    platform::window::resetSystemTables();
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));

    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
    EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), 16);
    EXPECT_EQ(GetSystemMetrics(9999), 0);
    platform::window::setSystemMetric(SM_CXVSCROLL, 21);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 21);
    DestroyWindow(window);
}

TEST_F(SystemTables, NonClientMetricsInBothSizes) {
    // Four bytes longer than the larger size, so that buffer[size] is still inside the array when
    // size is 504.
    alignas(4) BYTE buffer[508];
    // The structure has two accepted sizes: 500 bytes without its last field, iPaddedBorderWidth,
    // and 504 with it. The caller picks one through cbSize.
    for (const UINT size : {500u, 504u}) {
        SCOPED_TRACE(size);
        // The filler makes every byte that the call writes or leaves alone recognisable
        // afterwards. cbSize is the first field, so the size is then copied over the first four
        // bytes.
        std::memset(buffer, 0xAB, sizeof buffer);
        std::memcpy(buffer, &size, sizeof size);
        ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, size, buffer, 0));
        NONCLIENTMETRICSW metrics{};
        std::memcpy(&metrics, buffer, sizeof metrics);
        EXPECT_EQ(metrics.cbSize, size);
        EXPECT_EQ(metrics.iScrollWidth, 16);
        EXPECT_EQ(metrics.lfMessageFont.lfHeight, -11);
        EXPECT_EQ(metrics.lfCaptionFont.lfWeight, 700);
        EXPECT_EQ(std::u16string(metrics.lfMenuFont.lfFaceName), u"Liberation Sans");
        EXPECT_EQ(buffer[size], 0xAB);  // nothing past the caller's size
        // Bytes 500 to 503 are the extra field, which must be overwritten with 0 and not keep the
        // 0xAB filler.
        if (size == 504) {
            EXPECT_EQ(buffer[500], 0);
        }
    }
    // Neither of the two accepted sizes, and the size argument is 0 as well. Both the wide and the
    // ANSI call must refuse it.
    const UINT wrong = 340;
    std::memcpy(buffer, &wrong, sizeof wrong);
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 0, buffer, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 0, buffer, 0));

    RECT area{};
    // The work area is the whole 1024 by 768 screen, with nothing taken off for a task bar.
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.right, 1024);
    EXPECT_EQ(area.bottom, 768);
}

TEST_F(SystemTables, MenuInformationByMask) {
    HMENU menu = CreatePopupMenu();
    ASSERT_TRUE(IsMenu(menu));
    // Any recognisable value will do as the brush, because the test only compares the handle and
    // draws nothing with it.
    auto* brush = reinterpret_cast<HBRUSH>(std::uintptr_t{0x1234});
    MENUINFO info{sizeof(MENUINFO), MIM_BACKGROUND, 0, 0, brush, 0, 0};
    EXPECT_TRUE(SetMenuInfo(menu, &info));
    // dwMenuData starts at 77, so the 0 expected below shows that the call wrote the field and did
    // not just skip it.
    MENUINFO read{sizeof(MENUINFO), MIM_BACKGROUND | MIM_MENUDATA, 0, 0, nullptr, 0, 77};
    ASSERT_TRUE(GetMenuInfo(menu, &read));
    EXPECT_EQ(read.hbrBack, brush);
    EXPECT_EQ(read.dwMenuData, 0u);  // asked for, never set
    MENUINFO unmasked{sizeof(MENUINFO), 0, 0, 0, nullptr, 0, 0};
    ASSERT_TRUE(GetMenuInfo(menu, &unmasked));
    EXPECT_EQ(unmasked.hbrBack, nullptr);  // not asked for: left alone

    read.cbSize = sizeof(MENUINFO) - 4;
    EXPECT_FALSE(GetMenuInfo(menu, &read));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
    // read failed above because of its size. Here the size is right, so the destroyed handle is
    // the only thing left to refuse, and the error code differs accordingly.
    info.cbSize = sizeof(MENUINFO);
    EXPECT_FALSE(SetMenuInfo(menu, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
}

class Waiting : public WindowTest {};

TEST_F(Waiting, MessagesSentWhileWaitingAreAnswered) {
    HWND window = createRecorder("waiter");
    // A manual-reset event: a successful wait does not clear it, which is why ResetEvent is needed
    // before the timeout check below.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(window && done);

    // The other thread sends to the waiting thread's window, and only then sets the event: a
    // wait that did not answer sent messages would never end.
    LRESULT answer = 0;
    std::thread sender([&] {
        answer = SendMessageA(window, WM_USER + 1, 40, 2);
        SetEvent(done);
    });
    // The mask leaves out QS_SENDMESSAGE, so answering the sent message does not end the wait. The
    // result is therefore the event's index, 0.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &done, FALSE, 5000, QS_POSTMESSAGE), WAIT_OBJECT_0);
    // The sender writes answer, so it may be read only after the join.
    sender.join();
    EXPECT_EQ(answer, 42);

    ResetEvent(done);
    // The event is unset and no message is pending, so even the widest mask runs into the timeout.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &done, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
    PostMessageA(window, WM_USER, 0, 0);
    // Messages are reported as the index after the last handle: with one handle, WAIT_OBJECT_0 +
    // 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &done, FALSE, 5000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
    // The wait reports the posted message without taking it from the queue, so it is still pending
    // here.
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), QS_POSTMESSAGE);
    // The posted message is still waiting, but QS_KEY does not cover it, so it must not end this
    // wait.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_KEY), WAIT_TIMEOUT);

    // With QS_SENDMESSAGE, answering one ends the wait.
    std::thread again([&] { SendMessageA(window, WM_USER + 1, 1, 1); });
    // Without handles the index for messages is 0, so here WAIT_OBJECT_0 means a message and not
    // an event.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_SENDMESSAGE), WAIT_OBJECT_0);
    again.join();
    // Waiting for all handles is refused at once. A plain poll of the unset event would have given
    // WAIT_TIMEOUT or reported the posted message.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &done, TRUE, 0, QS_ALLINPUT), WAIT_FAILED);
    CloseHandle(done);
    DestroyWindow(window);
}

TEST(Cursor, SystemCursorsAreSetPerThread) {
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(wait, nullptr);
    EXPECT_NE(arrow, wait);
    // The name is an integer identifier cast to a pointer, and 1 belongs to no system cursor.
    EXPECT_EQ(LoadCursorA(nullptr, reinterpret_cast<const char*>(std::uintptr_t{1})), nullptr);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    // A new thread starts with the arrow, although this thread has just switched to the wait
    // cursor.
    HCURSOR other_thread = nullptr;
    std::thread([&] { other_thread = GetCursor(); }).join();
    EXPECT_EQ(other_thread, arrow);
    // Puts the arrow back, since the cursor stays with the thread and later tests run on it too.
    EXPECT_EQ(SetCursor(arrow), wait);
}

}  // namespace
