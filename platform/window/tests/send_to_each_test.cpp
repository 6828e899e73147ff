// One message sent to many windows at once: windows of this thread, of another thread and of
// other processes (made by fork()), some of which are gone, stopped or out of reach; and many
// messages to many windows through a courier, which does not wait for their answers.
#include "platform/window/send_to_each.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/base/errors.h"
#include "platform/window/courier.h"

namespace {

using namespace window_test;
using platform::window::SendOutcome;
using platform::window::sendToEach;
using testing_support::Child;
using testing_support::Signal;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Bounds on events only: what a loaded machine running a sanitizer may take.
constexpr int kGenerous = 60000;

// What the peers' windows answer. Window N of a peer answers kSum with wParam + lParam + 1000 N;
// kAskBack by sending kTwice(N) to the window wParam names (the sender's own, which is waiting in
// sendToEach meanwhile) and answering what that answered, plus one.
constexpr UINT kSum = WM_USER + 1;
constexpr UINT kAskBack = WM_USER + 2;
constexpr UINT kTwice = WM_USER + 7;
constexpr UINT kCount = WM_USER + 8;    // answers how many kSum the window took
constexpr UINT kRetitle = WM_USER + 9;  // takes the title of window wParam of its peer
// kNext carries the numbers 1, 2, 3... to each window; kOutOfTurn answers how many came out of
// that order (or twice, or missed), and kLast the last number taken.
constexpr UINT kNext = WM_USER + 10;
constexpr UINT kOutOfTurn = WM_USER + 11;
constexpr UINT kLast = WM_USER + 12;

std::string peerTitle(char peer, int number) {
    return std::string("Peer ") + peer + " " + std::to_string(number);
}

std::vector<int> g_sums;
std::vector<WPARAM> g_last;
std::vector<int> g_out_of_turn;

LRESULT peerProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const int number = static_cast<int>(GetWindowLongPtrA(hwnd, 0));
    if (message == kSum) {
        ++g_sums[static_cast<std::size_t>(number)];
        return static_cast<LRESULT>(wparam) + lparam + 1000 * number;
    }
    if (message == kAskBack)
        return SendMessageA(reinterpret_cast<HWND>(wparam), kTwice, static_cast<WPARAM>(number),
                            0) +
               1;
    if (message == kCount) return g_sums[static_cast<std::size_t>(number)];
    const auto at = static_cast<std::size_t>(number);
    if (message == kNext) {
        if (wparam != g_last[at] + 1) ++g_out_of_turn[at];
        g_last[at] = wparam;
        return 0;
    }
    if (message == kOutOfTurn) return g_out_of_turn[at];
    if (message == kLast) return static_cast<LRESULT>(g_last[at]);
    if (message == kRetitle) {
        char title[64];
        GetWindowTextA(hwnd, title, sizeof title);
        return SetWindowTextA(hwnd, peerTitle(title[5], static_cast<int>(wparam)).c_str());
    }
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// A process with `count` windows "Peer P N" that pumps until one of them is closed. Its own
// process group, so that a stop holds (see runStoppable in cross_process_test.cpp).
int runPeer(char peer, int count, Signal& ready) {
    if (::setpgid(0, 0) != 0) return 9;
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = peerProcedure;
    window_class.cbWndExtra = sizeof(LONG_PTR);
    window_class.lpszClassName = "Peer";
    RegisterClassA(&window_class);
    g_sums.assign(static_cast<std::size_t>(count), 0);
    g_last.assign(static_cast<std::size_t>(count), 0);
    g_out_of_turn.assign(static_cast<std::size_t>(count), 0);
    for (int number = 0; number < count; ++number) {
        const HWND hwnd = CreateWindowExA(0, "Peer", peerTitle(peer, number).c_str(), 0, 0, 0, 0, 0,
                                          nullptr, nullptr, nullptr, nullptr);
        if (hwnd == nullptr) return 10;
        SetWindowLongPtrA(hwnd, 0, number);
    }
    ready.notify();
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

// A peer process and its windows, found by their titles once it has made them.
class Peer {
public:
    Peer(char tag, int count)
        : m_child([this, tag, count] { return runPeer(tag, count, m_ready); }) {
        if (!m_ready.wait(kGenerous)) return;
        for (int number = 0; number < count; ++number) {
            HWND found = nullptr;
            pumpUntil(
                [&] {
                    return (found = FindWindowA(nullptr, peerTitle(tag, number).c_str())) !=
                           nullptr;
                },
                kGenerous);
            m_windows.push_back(found);
        }
    }
    // Every window found.
    bool ready() const {
        return !m_windows.empty() &&
               std::find(m_windows.begin(), m_windows.end(), nullptr) == m_windows.end();
    }
    const std::vector<HWND>& windows() const { return m_windows; }
    pid_t pid() const { return m_child.pid(); }
    // Closes the windows and answers the process's exit status.
    int close() {
        PostMessageA(m_windows.front(), WM_CLOSE, 0, 0);
        return m_child.join();
    }

private:
    Signal m_ready;
    Child m_child;
    std::vector<HWND> m_windows;
};

bool stop(pid_t pid) {
    int status = 0;
    return ::kill(pid, SIGSTOP) == 0 && ::waitpid(pid, &status, WUNTRACED) == pid &&
           WIFSTOPPED(status);
}

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

int threadsNow() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "Threads:" && status >> word) return std::stoi(word);
    return -1;
}

// The calling thread's window: answers kTwice with twice wParam, counting them; and notes the
// process's threads when it is called with kSum (in the middle of a sendToEach).
int g_twice = 0;
int g_threads_during = -1;
LRESULT ownProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kTwice) {
        ++g_twice;
        return static_cast<LRESULT>(2 * wparam);
    }
    if (message == kSum) {
        g_threads_during = threadsNow();
        return static_cast<LRESULT>(wparam) + lparam;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

HWND createOwn(const char* title) {
    static const bool registered = [] {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = ownProcedure;
        window_class.lpszClassName = "SendToEachOwn";
        return RegisterClassA(&window_class) != 0;
    }();
    static_cast<void>(registered);
    return CreateWindowExA(0, "SendToEachOwn", title, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
}

// A window of a thread of its own, which pumps until the window is destroyed.
class ThreadWindow {
public:
    explicit ThreadWindow(bool pumps) {
        std::promise<HWND> made;
        auto window = made.get_future();
        m_thread = std::thread([this, pumps, &made] {
            const HWND hwnd = createRecorder("Thread window");
            made.set_value(hwnd);
            if (!pumps) m_go.get_future().wait();
            MSG message;
            while (IsWindow(hwnd) && GetMessageA(&message, nullptr, 0, 0) > 0)
                DispatchMessageA(&message);
        });
        m_hwnd = window.get();
    }
    ~ThreadWindow() {
        m_go.set_value();
        PostMessageA(m_hwnd, WM_CLOSE, 0, 0);
        m_thread.join();
    }
    HWND hwnd() const { return m_hwnd; }

private:
    std::promise<void> m_go;
    std::thread m_thread;
    HWND m_hwnd = nullptr;
};

class SendToEach : public WindowTest {};

// Each window answers once, its outcome in the place it was given: a peer's windows over
// connections kept from one call to the next (no descriptor more after the first call), this
// thread's window called meanwhile without a thread made for the call; a null window and one
// that went are told so. Once the peer has ended, its windows are told gone and the kept
// connections go.
TEST_F(SendToEach, EachWindowAnswersOnceInItsPlace) {
    constexpr int kPeerWindows = 24;
    constexpr int kCalls = 40;
    Peer peer('A', kPeerWindows);
    ASSERT_TRUE(peer.ready());
    std::vector<HWND> windows = peer.windows();
    const HWND own = createOwn("Own");
    const ThreadWindow other(true);
    const HWND gone = createRecorder("Gone");
    DestroyWindow(gone);
    windows.insert(windows.begin() + 5, own);
    windows.insert(windows.begin() + 10, other.hwnd());
    windows.insert(windows.begin() + 15, nullptr);
    windows.push_back(gone);

    std::size_t descriptors_kept = 0;
    for (int call = 0; call < kCalls; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        const int threads_before = threadsNow();
        const std::vector<SendOutcome> outcomes =
            sendToEach(windows, kSum, 1, static_cast<LPARAM>(call), kGenerous);
        ASSERT_EQ(outcomes.size(), windows.size());
        EXPECT_EQ(g_threads_during, threads_before);
        int peer_number = 0;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            SCOPED_TRACE("window " + std::to_string(i));
            if (windows[i] == nullptr || windows[i] == gone) {
                EXPECT_EQ(outcomes[i].error, ERROR_INVALID_WINDOW_HANDLE);
                continue;
            }
            EXPECT_EQ(outcomes[i].error, ERROR_SUCCESS);
            const bool peers = windows[i] != own && windows[i] != other.hwnd();
            EXPECT_EQ(outcomes[i].result, 1 + call + (peers ? 1000 * peer_number++ : 0));
        }
        if (call == 0) descriptors_kept = openDescriptors();
    }
    EXPECT_EQ(openDescriptors(), descriptors_kept);
    // Each of the peer's windows took each call once.
    const std::vector<HWND>& peers = peer.windows();
    const auto counts = sendToEach(peers, kCount, 0, 0, kGenerous);
    for (const SendOutcome& count : counts) {
        EXPECT_EQ(count.error, ERROR_SUCCESS);
        EXPECT_EQ(count.result, kCalls);
    }

    EXPECT_EQ(peer.close(), 0);
    const std::size_t descriptors_after_peer = openDescriptors();
    const auto start = std::chrono::steady_clock::now();
    for (const SendOutcome& outcome : sendToEach(peers, kSum, 0, 0, kGenerous))
        EXPECT_EQ(outcome.error, ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(kGenerous / 2));
    EXPECT_EQ(openDescriptors(), descriptors_after_peer - kPeerWindows);
    DestroyWindow(own);
}

// With a title, only the windows of that title are sent the message, as their own processes see
// it: a window retitled since is sent it under its new title only.
TEST_F(SendToEach, OnlyWindowsOfTheTitleAreSentIt) {
    constexpr int kPeerWindows = 4;
    Peer peer('T', kPeerWindows);
    ASSERT_TRUE(peer.ready());
    std::vector<HWND> windows = peer.windows();
    const HWND own = createOwn(peerTitle('T', 1).c_str());
    const HWND other = createOwn("Other");
    windows.push_back(own);
    windows.push_back(other);
    // Window 2 takes window 1's title; window 1 keeps it.
    ASSERT_EQ(sendToEach(std::vector<HWND>{windows[2]}, kRetitle, 1, 0, kGenerous)[0].error,
              ERROR_SUCCESS);
    const std::string title = peerTitle('T', 1);
    const auto outcomes = sendToEach(windows, kSum, 1, 1, kGenerous, title.c_str());
    const std::vector<bool> sent = {false, true, true, false, true, false};
    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE("window " + std::to_string(i));
        EXPECT_EQ(outcomes[i].error, sent[i] ? ERROR_SUCCESS : ERROR_INVALID_WINDOW_HANDLE);
    }
    // Those not sent it took nothing.
    const auto counts = sendToEach(peer.windows(), kCount, 0, 0, kGenerous);
    for (int i = 0; i < kPeerWindows; ++i)
        EXPECT_EQ(counts[static_cast<std::size_t>(i)].result, sent[static_cast<std::size_t>(i)]);
    DestroyWindow(own);
    DestroyWindow(other);
    EXPECT_EQ(peer.close(), 0);
}

// Windows that take nothing (a stopped process's, a thread's that does not pump) cost the call
// one time-out in all, however many; the others answer, also where answering means sending back
// to the caller's own window while it waits. A window given up is never answered by its late
// answer: once its process goes on, the next call hears the next answers.
TEST_F(SendToEach, WindowsThatTakeNothingCostOneTimeOutInAll) {
    constexpr int kWindows = 6;
    // Long enough for the answering windows to answer on a loaded machine.
    constexpr DWORD kTimeout = 2000;
    Peer stopped('S', kWindows);
    Peer answering('R', kWindows);
    ASSERT_TRUE(stopped.ready());
    ASSERT_TRUE(answering.ready());
    const std::vector<HWND>& asleep = stopped.windows();
    const std::vector<HWND>& awake = answering.windows();
    // Kept connections to the stopped ones first, so that the call sends on them.
    for (const SendOutcome& outcome : sendToEach(asleep, kSum, 0, 0, kGenerous))
        ASSERT_EQ(outcome.error, ERROR_SUCCESS);
    ASSERT_TRUE(stop(stopped.pid()));
    const ThreadWindow deaf(false);
    const HWND own = createOwn("Own, asked back");

    std::vector<HWND> windows = asleep;
    windows.insert(windows.end(), awake.begin(), awake.end());
    windows.push_back(deaf.hwnd());
    g_twice = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto outcomes = sendToEach(windows, kAskBack, reinterpret_cast<WPARAM>(own), 0, kTimeout);
    const auto took = std::chrono::steady_clock::now() - start;
    ::kill(stopped.pid(), SIGCONT);
    for (int i = 0; i < kWindows; ++i) {
        EXPECT_EQ(outcomes[static_cast<std::size_t>(i)].error, ERROR_TIMEOUT);
        const SendOutcome& answer = outcomes[static_cast<std::size_t>(kWindows + i)];
        EXPECT_EQ(answer.error, ERROR_SUCCESS);
        EXPECT_EQ(answer.result, 2 * i + 1);
    }
    EXPECT_EQ(outcomes.back().error, ERROR_TIMEOUT);
    EXPECT_EQ(g_twice, kWindows);
    EXPECT_GE(took, milliseconds(kTimeout - 50));
    // One after another they would take kWindows + 1 time-outs.
    EXPECT_LT(took, milliseconds(2 * kTimeout));

    // Going on, the stopped ones take what they were sent (their answers go nowhere) and answer
    // the next call with its own answers.
    const auto next = sendToEach(asleep, kSum, 5, 7, kGenerous);
    for (int i = 0; i < kWindows; ++i) {
        EXPECT_EQ(next[static_cast<std::size_t>(i)].error, ERROR_SUCCESS);
        EXPECT_EQ(next[static_cast<std::size_t>(i)].result, 12 + 1000 * i);
    }
    DestroyWindow(own);
    EXPECT_EQ(stopped.close(), 0);
    EXPECT_EQ(answering.close(), 0);
}

// A sender with no descriptor left for a connection is told so for each window it cannot reach,
// at once, and still reaches those it has connections to.
TEST_F(SendToEach, NoDescriptorLeftIsToldForEachWindowItLeavesOut) {
    constexpr int kWindows = 8;
    constexpr int kReachable = 3;
    Peer peer('D', kWindows);
    ASSERT_TRUE(peer.ready());
    const std::vector<HWND>& windows = peer.windows();
    // The sender: a process of its own, whose limit of descriptors this test may lower.
    Child sender([&] {
        const std::vector<HWND> first(windows.begin(), windows.begin() + kReachable);
        for (const SendOutcome& outcome : sendToEach(first, kSum, 0, 0, kGenerous))
            if (outcome.error != ERROR_SUCCESS) return 1;
        // Every number below the lowest free one is taken: a limit there leaves none.
        const int lowest_free = ::dup(0);
        ::close(lowest_free);
        const rlimit none_left{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
        if (::setrlimit(RLIMIT_NOFILE, &none_left) != 0) return 2;
        const auto start = std::chrono::steady_clock::now();
        const auto outcomes = sendToEach(windows, kSum, 1, 1, kGenerous);
        if (std::chrono::steady_clock::now() - start > milliseconds(kGenerous / 2)) return 3;
        for (int i = 0; i < kWindows; ++i) {
            const SendOutcome& outcome = outcomes[static_cast<std::size_t>(i)];
            if (i < kReachable &&
                (outcome.error != ERROR_SUCCESS || outcome.result != 2 + 1000 * i))
                return 10 + i;
            if (i >= kReachable && outcome.error != ERROR_NOT_ENOUGH_MEMORY) return 20 + i;
        }
        return 0;
    });
    EXPECT_EQ(sender.join(), 0);
    EXPECT_EQ(peer.close(), 0);
}

using platform::window::Courier;

// What each window answers to `message`, asked now.
std::vector<LRESULT> answers(const std::vector<HWND>& windows, UINT message) {
    std::vector<LRESULT> out;
    for (const SendOutcome& outcome : sendToEach(windows, message, 0, 0, kGenerous))
        out.push_back(outcome.error == ERROR_SUCCESS ? outcome.result : -1);
    return out;
}

class CourierTest : public WindowTest {};

// Each window takes every message once and in the order given, over one connection kept for it
// (no descriptor more after the first messages), whether its process keeps up or falls behind:
// the sender never waits for the answers, and finds no failure.
TEST_F(CourierTest, EachWindowTakesEveryMessageInTurn) {
    constexpr int kWindows = 12;
    constexpr WPARAM kMessages = 3000;
    Peer first('C', kWindows);
    Peer second('E', kWindows);
    ASSERT_TRUE(first.ready());
    ASSERT_TRUE(second.ready());
    std::vector<HWND> windows = first.windows();
    windows.insert(windows.end(), second.windows().begin(), second.windows().end());
    Courier courier(kGenerous, "");
    courier.send(windows, kNext, 1, 0);
    ASSERT_TRUE(courier.drain(kGenerous));
    const std::size_t descriptors = openDescriptors();
    for (WPARAM number = 2; number <= kMessages; ++number) courier.send(windows, kNext, number, 0);
    ASSERT_TRUE(courier.drain(kGenerous));
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_TRUE(courier.takeFailures().empty());
    EXPECT_EQ(answers(windows, kLast), std::vector<LRESULT>(windows.size(), kMessages));
    EXPECT_EQ(answers(windows, kOutOfTurn), std::vector<LRESULT>(windows.size(), 0));
    EXPECT_EQ(first.close(), 0);
    EXPECT_EQ(second.close(), 0);
}

// However many windows it sends to, a courier keeps no more connections than a quarter of its
// process's descriptors, so that the rest stay the process's own; every window still takes
// every message, in turn.
TEST_F(CourierTest, ItKeepsAQuarterOfTheDescriptorsAtMost) {
    constexpr int kWindows = 32;
    constexpr WPARAM kMessages = 100;
    Peer first('Q', kWindows);
    Peer second('R', kWindows);
    ASSERT_TRUE(first.ready());
    ASSERT_TRUE(second.ready());
    std::vector<HWND> windows = first.windows();
    windows.insert(windows.end(), second.windows().begin(), second.windows().end());
    Child sender([&] {
        // Its lanes' own descriptors too (an epoll set and an eventfd each, four lanes at most).
        const std::size_t before = openDescriptors() + 8;
        // A limit that leaves it room for what it has and for a quarter of the limit more.
        const std::size_t most_connected = std::max<std::size_t>(16, before / 2);
        if (most_connected >= windows.size() / 2) return 1;
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
        limit.rlim_cur = 4 * most_connected;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
        std::size_t most = 0;
        {
            Courier courier(kGenerous, "");
            for (WPARAM number = 1; number <= kMessages; ++number) {
                courier.send(windows, kNext, number, 0);
                most = std::max(most, openDescriptors());
            }
            if (!courier.drain(kGenerous)) return 4;
            most = std::max(most, openDescriptors());
            if (!courier.takeFailures().empty()) return 5;
        }
        return most <= before + most_connected ? 0 : 6;
    });
    EXPECT_EQ(sender.join(), 0);
    EXPECT_EQ(answers(windows, kLast), std::vector<LRESULT>(windows.size(), kMessages));
    EXPECT_EQ(answers(windows, kOutOfTurn), std::vector<LRESULT>(windows.size(), 0));
    EXPECT_EQ(first.close(), 0);
    EXPECT_EQ(second.close(), 0);
}

// A stopped process's windows hold up neither the sender nor the other windows: the sender goes
// on at once, the others take everything, and the stopped ones fail once each, with
// ERROR_TIMEOUT, once they have answered nothing for the time-out. They are sent nothing more
// until their failure is taken; then, going on, they take what comes next, in turn. Windows that
// have gone take nothing, and are told once each as gone, so that the sender can forget them.
TEST_F(CourierTest, AStoppedWindowFailsOnceAndHoldsUpNobody) {
    constexpr int kWindows = 4;
    constexpr DWORD kTimeout = 1500;
    constexpr WPARAM kMessages = 500;
    Peer stopped('S', kWindows);
    Peer awake('A', kWindows);
    Peer leaving('L', kWindows);
    ASSERT_TRUE(stopped.ready());
    ASSERT_TRUE(awake.ready());
    ASSERT_TRUE(leaving.ready());
    const std::vector<HWND> gone = leaving.windows();
    EXPECT_EQ(leaving.close(), 0);
    std::vector<HWND> windows = stopped.windows();
    windows.insert(windows.end(), awake.windows().begin(), awake.windows().end());
    windows.insert(windows.end(), gone.begin(), gone.end());
    std::atomic<int> told{0};
    Courier courier(kTimeout, "", [&] { ++told; });
    courier.send(windows, kNext, 1, 0);
    ASSERT_TRUE(courier.drain(kGenerous));
    const auto byWindow = [](std::vector<Courier::Failure> failures) {
        std::sort(failures.begin(), failures.end(),
                  [](const auto& a, const auto& b) { return a.window < b.window; });
        return failures;
    };
    const std::vector<Courier::Failure> left = byWindow(courier.takeFailures());
    ASSERT_EQ(left.size(), gone.size());
    for (std::size_t i = 0; i < gone.size(); ++i) {
        EXPECT_EQ(left[i].window, gone[i]);
        EXPECT_EQ(left[i].error, ERROR_INVALID_WINDOW_HANDLE);
    }
    EXPECT_GT(told.load(), 0);
    told = 0;
    ASSERT_TRUE(stop(stopped.pid()));

    const auto start = std::chrono::steady_clock::now();
    for (WPARAM number = 2; number <= kMessages; ++number) courier.send(windows, kNext, number, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(kTimeout));
    EXPECT_TRUE(courier.drain(kGenerous));
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(kTimeout - 50));
    EXPECT_GT(told.load(), 0);
    // The gone ones, told again since their failure was taken, once each.
    std::vector<Courier::Failure> failures = byWindow(courier.takeFailures());
    const auto gone_told = std::stable_partition(failures.begin(), failures.end(), [](auto& f) {
        return f.error == ERROR_INVALID_WINDOW_HANDLE;
    });
    EXPECT_EQ(static_cast<std::size_t>(gone_told - failures.begin()), gone.size());
    failures.erase(failures.begin(), gone_told);
    ASSERT_EQ(failures.size(), static_cast<std::size_t>(kWindows));
    for (int i = 0; i < kWindows; ++i) {
        EXPECT_EQ(failures[static_cast<std::size_t>(i)].window,
                  stopped.windows()[static_cast<std::size_t>(i)]);
        EXPECT_EQ(failures[static_cast<std::size_t>(i)].error, ERROR_TIMEOUT);
    }
    EXPECT_EQ(answers(awake.windows(), kLast), std::vector<LRESULT>(kWindows, kMessages));

    // Going on, the stopped ones take what they were sent before they failed (as far as it got
    // to them) and, their failure taken, what is sent from now on.
    ::kill(stopped.pid(), SIGCONT);
    const std::vector<LRESULT> before = answers(stopped.windows(), kLast);
    for (const LRESULT last : before) EXPECT_LT(last, static_cast<LRESULT>(kMessages));
    std::vector<HWND> after = stopped.windows();
    for (int i = 0; i < kWindows; ++i)
        courier.send(std::vector<HWND>{after[static_cast<std::size_t>(i)]}, kNext,
                     static_cast<WPARAM>(before[static_cast<std::size_t>(i)] + 1), 0);
    ASSERT_TRUE(courier.drain(kGenerous));
    EXPECT_TRUE(courier.takeFailures().empty());
    for (int i = 0; i < kWindows; ++i)
        EXPECT_EQ(answers(after, kLast)[static_cast<std::size_t>(i)],
                  before[static_cast<std::size_t>(i)] + 1);
    EXPECT_EQ(answers(after, kOutOfTurn), std::vector<LRESULT>(kWindows, 0));
    EXPECT_EQ(stopped.close(), 0);
    EXPECT_EQ(awake.close(), 0);
}

}  // namespace
