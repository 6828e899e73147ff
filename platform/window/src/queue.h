#pragma once
// A thread's message queue.
//
// Invariants: only the owning thread takes messages out; any thread puts them in. The wake
// descriptor (an eventfd) is readable whenever something was put in since the owner last
// cleared it, so the owner clears it before looking and then sleeps on it without losing a
// wake-up.
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/unique_handle.h"
#include "platform/window/window.h"

namespace platform::window {

using Clock = std::chrono::steady_clock;

// A message sent to a window of this queue's thread, waiting for the thread to handle it.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
    // WM_COPYDATA from another process: the block and its bytes, which lparam then points to.
    std::vector<BYTE> data;
    COPYDATASTRUCT copy{};
    bool copy_data = false;
    // Called once with the procedure's result, or with a Win32 error when it never ran.
    std::function<void(LRESULT result, DWORD error)> complete;
    // What the message counts against its sender's share of the queue (see remote.cpp), given
    // back when the message is let go.
    std::shared_ptr<void> charge;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    std::chrono::milliseconds elapse;
    TIMERPROC procedure;
    Clock::time_point due;
};

// Filter of PeekMessageA/GetMessageA.
struct MessageFilter {
    HWND hwnd;
    UINT min;
    UINT max;
    bool passes(HWND message_window, UINT message) const;
};

// The thread's input state: the window with the keyboard focus, the active top-level window,
// the window that captured the mouse.
struct InputFocus {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
};

class ThreadQueue {
public:
    explicit ThreadQueue(DWORD thread_id);

    DWORD threadId() const { return m_thread_id; }
    int wakeFd() const { return m_wake.get(); }
    void wake();
    void clearWake();

    // False once the thread has ended. `charge`, when given, is let go with the message, once it
    // has been taken (or the thread ended).
    bool post(const MSG& message, std::shared_ptr<void> charge = {});
    // Puts a message before every other posted one (a character made from the key just taken).
    bool postNext(const MSG& message);
    bool pushSent(std::shared_ptr<SentMessage> sent);
    std::shared_ptr<SentMessage> popSent();
    void postQuit(int exit_code);

    // Takes (or with remove false, copies) the first posted message or WM_QUIT that passes the
    // filter.
    bool takePosted(const MessageFilter& filter, bool remove, MSG* out);
    // Likewise the first due timer, as WM_TIMER.
    bool takeTimer(const MessageFilter& filter, bool remove, MSG* out);
    // When the next timer is due, or nullopt without timers.
    std::optional<Clock::time_point> nextDue();

    UINT_PTR setTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC procedure);
    bool killTimer(HWND hwnd, UINT_PTR id);
    // Forgets the window's timers (the window was destroyed).
    void dropWindow(HWND hwnd);

    // Whether a posted message, WM_QUIT or (as QS_ bits) due timer waits.
    DWORD status();

    InputFocus input();
    void setInput(const InputFocus& input);

    // The thread ended: no more messages are accepted; what waits is failed.
    std::vector<std::shared_ptr<SentMessage>> close();

private:
    const DWORD m_thread_id;
    UniqueFd m_wake;
    std::mutex m_lock;
    struct Posted {
        MSG message;
        std::shared_ptr<void> charge;
    };
    std::deque<Posted> m_posted;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    std::vector<Timer> m_timers;
    std::optional<int> m_quit;
    UINT_PTR m_next_thread_timer = 0x7FFF;
    bool m_closed = false;
    InputFocus m_input;
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> currentQueue();

}  // namespace platform::window
