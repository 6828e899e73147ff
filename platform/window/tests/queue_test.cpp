// Message queues of one process: posting, sending between threads, taking and timers.
#include <atomic>
#include <thread>

#include "fixture.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/handles.h"

namespace {

using namespace window_test;

// Exercises the message queue of the calling thread and the sends that cross between threads. The
// tests post to recorder windows, take messages back with PeekMessageA or GetMessageA, and compare
// what comes out with what went in. WindowThread supplies a second thread whose window answers
// sends only while that thread pumps. Takes without a window filter see everything queued for the
// thread, so the order of posts, takes and kills within a test decides each expected value.
class Queue : public WindowTest {};

TEST_F(Queue, PostedMessagesComeInOrderAndPassTheFilters) {
    clearSeen();
    HWND a = createRecorder("a");
    HWND b = createRecorder("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The posts alternate, so the queue holds a's WM_USER + 10, b's WM_APP, a's + 11, b's + 1, a's
    // + 12, b's + 2, and then the thread message.
    for (UINT i = 0; i < 3; ++i) {
        EXPECT_TRUE(PostMessageA(a, WM_USER + 10 + i, i, 0));
        EXPECT_TRUE(PostMessageA(b, WM_APP + i, i, 0));
    }
    EXPECT_TRUE(PostMessageA(nullptr, WM_USER + 99, 5, 6));  // a thread message

    MSG message{};
    // Looking without removing leaves the message first in line.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 10);
    // Window filter, message range filter, thread messages only.
    ASSERT_TRUE(PeekMessageA(&message, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_APP);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_USER + 11, WM_USER + 12, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 11);
    // A window handle of -1 matches only messages that have no window, so this passes over the
    // older ones for a and b. The second try finds nothing because there was just one.
    ASSERT_TRUE(PeekMessageA(&message, reinterpret_cast<HWND>(std::intptr_t{-1}), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 99);
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_FALSE(
        PeekMessageA(&message, reinterpret_cast<HWND>(std::intptr_t{-1}), 0, 0, PM_REMOVE));

    std::vector<UINT> order;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(message.message);
        DispatchMessageA(&message);
    }
    // Four of the seven messages are left. They still alternate between a and b, which shows one
    // order for the whole thread and not one per window.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 10, WM_APP + 1, WM_USER + 12, WM_APP + 2}));
    const auto seen = seenMessages();
    // Counting goes from the end because creating the windows may have recorded messages too. The
    // size is checked first since size() - 4 is unsigned and would wrap around.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[seen.size() - 4].hwnd, a);
    EXPECT_EQ(seen.back().message, WM_APP + 2);

    PostQuitMessage(3);
    // GetMessageA answers FALSE for WM_QUIT yet still fills in the message, with the exit code in
    // wParam.
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(Queue, WmCopyDataCannotBePosted) {
    HWND a = createRecorder("a");
    COPYDATASTRUCT copy{0, 0, nullptr};
    // The message carries a pointer that need only be valid during a send, and a post returns
    // before the receiver looks at it.
    EXPECT_FALSE(PostMessageA(a, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)));
    EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
    DestroyWindow(a);
    EXPECT_FALSE(PostMessageA(a, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// A window on a thread of its own, pumping until it is told to stop.
class WindowThread {
public:
    static constexpr UINT kStop = WM_APP + 100;

    // `setup` runs before the window is handed out, `before_pump` after.
    explicit WindowThread(std::function<void(HWND)> setup = {},
                          std::function<void()> before_pump = {})
        : m_thread([this, setup, before_pump] {
              const HWND hwnd = createRecorder("worker");
              if (setup) setup(hwnd);
              // Storing the handle ends the constructor's wait. By then `setup` is done, while
              // `before_pump` may still be running, so a test can hold a window whose thread does
              // not pump yet.
              m_hwnd = hwnd;
              if (before_pump) before_pump();
              MSG message;
              // The stop message ends the loop before it is dispatched, so the window procedure
              // never sees it.
              while (GetMessageA(&message, nullptr, 0, 0) > 0 && message.message != kStop)
                  DispatchMessageA(&message);
              // A window has to be destroyed by the thread that made it, hence here and not in the
              // destructor.
              DestroyWindow(hwnd);
          }) {
        while (m_hwnd == nullptr) Sleep(1);
    }
    // The join ends only once the worker reaches its loop, so `before_pump` must have returned or
    // be about to.
    ~WindowThread() {
        PostMessageA(m_hwnd, kStop, 0, 0);
        m_thread.join();
    }
    HWND hwnd() const { return m_hwnd; }

private:
    // Declared before m_thread so that it is initialized before the thread starts and stores into
    // it.
    std::atomic<HWND> m_hwnd{nullptr};
    std::thread m_thread;
};

TEST_F(Queue, SendWaitsUntilTheOtherThreadPumps) {
    // Declared before the worker, which reads it by reference until it is joined.
    std::atomic<bool> pump{false};
    WindowThread worker({}, [&] {
        while (!pump) Sleep(1);
    });
    // The worker does not pump yet: a short send gives up.
    DWORD_PTR result = 0;
    EXPECT_EQ(SendMessageTimeoutA(worker.hwnd(), WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 30, &result),
              0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    pump = true;
    // This send has no time limit and returns once the worker leaves its wait and pumps. The
    // answer 6 is the length of "worker", without the terminating null.
    EXPECT_EQ(SendMessageA(worker.hwnd(), WM_GETTEXTLENGTH, 0, 0), 6);
    char title[16];
    EXPECT_EQ(
        SendMessageA(worker.hwnd(), WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title)), 6);
    EXPECT_STREQ(title, "worker");
}

TEST_F(Queue, SendIsReentrantBetweenThreads) {
    clearSeen();
    HWND mine = createRecorder("mine");
    // Static because the procedure below must convert to a plain function pointer and so cannot
    // capture.
    static std::atomic<HWND> back_to{nullptr};
    back_to = mine;
    WindowThread worker([](HWND hwnd) {
        // Runs as `setup` on the worker, so the new procedure is in place before the test can send
        // to the window.
        SetWindowLongPtrA(
            hwnd, GWLP_WNDPROC,
            reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == WM_APP) return SendMessageA(back_to, WM_USER + 1, w, 1) * 10;
                return DefWindowProcA(h, m, w, l);
            }));
    });
    // The worker's handler sends back to this thread's window while this thread waits.
    EXPECT_EQ(SendMessageA(worker.hwnd(), WM_APP, 4, 0), 50);
    const auto seen = seenMessages();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().hwnd, mine);
    EXPECT_EQ(seen.back().message, WM_USER + 1u);
    DestroyWindow(mine);
}

TEST_F(Queue, WindowsOfAThreadThatEndedAreGone) {
    std::atomic<HWND> left{nullptr};
    // The thread ends without destroying its window, and the join makes sure it has ended before
    // the checks.
    std::thread([&] { left = createRecorder("left behind"); }).join();
    EXPECT_FALSE(IsWindow(left));
    EXPECT_EQ(SendMessageA(left, WM_USER + 1, 1, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(FindWindowA(nullptr, "left behind"), nullptr);
}

std::atomic<int> g_timer_calls{0};
void countTimer(HWND, UINT message, UINT_PTR, DWORD) {
    if (message == WM_TIMER) ++g_timer_calls;
}

TEST_F(Queue, TimersComeAsWmTimerUntilKilled) {
    HWND hwnd = createRecorder("timed");
    EXPECT_EQ(SetTimer(hwnd, 7, 1, nullptr), 7u);
    MSG message{};
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(message.hwnd, hwnd);
    EXPECT_EQ(message.wParam, 7u);
    // Posted messages go before timers.
    Sleep(15);
    PostMessageA(hwnd, WM_USER, 0, 0);
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, WM_USER);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 7));
    // Long enough for a timer still alive to fall due many times over.
    Sleep(20);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

    // A thread timer with its own procedure, called by DispatchMessageA.
    g_timer_calls = 0;
    // Without a window the id passed in is ignored and a new one is returned, which KillTimer
    // needs later.
    const UINT_PTR id = SetTimer(nullptr, 0, 10, countTimer);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.hwnd, nullptr);
    DispatchMessageA(&message);
    EXPECT_EQ(g_timer_calls.load(), 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
    DestroyWindow(hwnd);
}

TEST_F(Queue, RegisteredMessagesAreStableAndCaseInsensitive) {
    const UINT control = RegisterWindowMessageA("Press room, Print Status Control Message");
    // Registered messages get ids from 0xC000 to 0xFFFF, apart from the WM_USER and WM_APP ranges.
    EXPECT_GE(control, 0xC000u);
    EXPECT_LE(control, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageA("PRESS ROOM, PRINT STATUS CONTROL MESSAGE"), control);
    const UINT other = RegisterWindowMessageA("another message");
    EXPECT_NE(other, control);
    EXPECT_NE(other, 0u);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegisterWindowMessageA("two\nlines"), 0u);

    // Another process that registers names in another order gets the same ids.
    testing_support::Child child([&] {
        const UINT b = RegisterWindowMessageA("ANOTHER MESSAGE");
        const UINT c = RegisterWindowMessageA("a third message");
        const UINT a = RegisterWindowMessageA("Press room, Print Status Control Message");
        return a == control && b == other && c != a && c != b ? 0 : 1;
    });
    EXPECT_EQ(child.join(), 0);
}

}  // namespace
