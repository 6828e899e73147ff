#pragma once
// Messages sent to many windows, each window's in the order they were given, without the sender
// waiting for the answers: what a server that tells many listeners of every change needs, so
// that its own work does not slow down with the number that listen.
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/window/export.h"
#include "platform/window/window.h"

namespace platform::window {

class PLATFORM_WINDOW_EXPORT Courier {
public:
    // A window whose messages stopped: ERROR_TIMEOUT when it answered nothing for the courier's
    // time-out while a message waited for it (its process is stopped or hung),
    // ERROR_INVALID_WINDOW_HANDLE when it has gone (its process ended, or it was destroyed, or it
    // has another title), or why it could not be reached (ERROR_NOT_ENOUGH_MEMORY: no
    // descriptor left for a connection, ...).
    struct Failure {
        HWND window;
        DWORD error;
    };

    // `timeout` (ms) is how long a window may leave a message unanswered; with a `title`, only
    // windows of that title (as their own processes see it when the message comes) take the
    // messages, as with sendToEach. `failed`, when given, is called (on any thread) each time a
    // failure is there to take.
    Courier(DWORD timeout, std::string title, std::function<void()> failed = {});
    // Waits for what is on its way, a time-out at most, and gives up the rest.
    ~Courier();
    Courier(const Courier&) = delete;
    Courier& operator=(const Courier&) = delete;

    // Sends the message (WM_COPYDATA's block is copied now) to each window. Windows of this
    // process are sent it at once, as sendToEach does. Those of other processes are sent it over
    // a connection kept for each, by a few threads of the courier's own, after the messages
    // given before; the call does not wait for them, unless as many messages as a window may
    // keep waiting already wait (then until they go on, or fail). A window that has gone, or has
    // another title, takes nothing, and is told once as a failure, so that the sender can forget
    // it. A window that failed is sent nothing until its failure has been taken. While it waits,
    // the calling thread handles the messages sent to its own windows.
    void send(std::span<const HWND> windows, UINT message, WPARAM wparam, LPARAM lparam);
    // The failures since the last call; each window's once.
    std::vector<Failure> takeFailures();
    // Waits until every message given has been answered or given up, or `timeout` ms have
    // passed: true when nothing is left on its way.
    bool drain(DWORD timeout);

private:
    class Lane;
    DWORD m_timeout;
    std::string m_title;
    std::function<void()> m_failed;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    // Windows of this process that did not take a message.
    std::mutex m_own_lock;
    std::vector<Failure> m_own_failures;
};

}  // namespace platform::window
