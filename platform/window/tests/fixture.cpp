/*
 * Records the messages that reach the "Recorder" windows and drives the message loop for tests. A
 * test creates such a window, lets pumpUntil dispatch what is queued, then checks a copy of the
 * log taken by seenMessages. One mutex guards the log, since windows on several threads may append
 * to it.
 */
#include "fixture.h"

#include <mutex>

#include "platform/base/paths.h"
#include "platform/kernel/handles.h"
#include "testing/temp_dir.h"

namespace window_test {
namespace {

std::mutex g_lock;
std::vector<Seen> g_seen;

LRESULT recorderProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    {
        // The inner scope drops the lock before DefWindowProcA runs. That call can send further
        // messages to this same procedure, and std::mutex is not recursive, so holding it would
        // deadlock.
        std::lock_guard guard(g_lock);
        g_seen.push_back({hwnd, message, wparam, lparam});
    }
    if (message == WM_USER + 1) return static_cast<LRESULT>(wparam) + lparam;
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace

void useTestRuntimeFolder() {
    static testing_support::TempDir folder;
    static const bool ready = [] {
        const auto run = folder.path() / "run";
        ::setenv("FLARION_RUNTIME_DIR", run.c_str(), 1);
        return static_cast<bool>(platform::ensurePrivateFolder(run));
    }();
    ASSERT_TRUE(ready);
}

std::vector<Seen> seenMessages() {
    std::lock_guard guard(g_lock);
    return g_seen;
}

void clearSeen() {
    std::lock_guard guard(g_lock);
    g_seen.clear();
}

const char* recorderClass() {
    static const bool registered = [] {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = recorderProcedure;
        window_class.lpszClassName = "Recorder";
        return RegisterClassA(&window_class) != 0;
    }();
    static_cast<void>(registered);
    return "Recorder";
}

HWND createRecorder(const char* title, DWORD style, HWND parent) {
    return CreateWindowExA(0, recorderClass(), title, style, 0, 0, 0, 0, parent, nullptr, nullptr,
                           nullptr);
}

bool pumpUntil(const std::function<bool()>& done, int milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    MSG message;
    while (!done()) {
        // The deadline is tested between rounds, not inside the drain loop, so a slow handler can
        // overrun it. With 0 milliseconds and `done` still false, it returns before dispatching
        // anything.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        if (done()) break;
        Sleep(1);
    }
    return true;
}

}  // namespace window_test
