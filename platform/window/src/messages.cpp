// Posting and taking window messages; timers. (Sending: sending.cpp.)
#include "messages.h"

#include <poll.h>

#include <algorithm>
#include <atomic>

#include "client_area.h"
#include "input_state.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/tick.h"
#include "platform/kernel/handles.h"
#include "remote.h"
#include "window_table.h"

namespace platform::window {

// Reports a missing window through error, because a return value of 0 may equally come from the
// procedure itself.
LRESULT callProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD* error) {
    const auto record = WindowState::get().find(hwnd);
    if (!record) {
        *error = ERROR_INVALID_WINDOW_HANDLE;
        return 0;
    }
    *error = ERROR_SUCCESS;
    return record->procedureCopy()(hwnd, message, wparam, lparam);
}

bool handleSentMessages(ThreadQueue& queue) {
    bool handled = false;
    // Runs until the queue is empty, so messages sent while an earlier one is being handled are
    // dealt with in the same call.
    while (const auto sent = queue.popSent()) {
        handled = true;
        DWORD error = ERROR_SUCCESS;
        // For copied data, lparam must point at the structure held inside sent. That pointer is
        // good until this round of the loop ends.
        const LPARAM lparam =
            sent->copy_data ? reinterpret_cast<LPARAM>(&sent->copy) : sent->lparam;
        const LRESULT result =
            callProcedure(sent->hwnd, sent->message, sent->wparam, lparam, &error);
        sent->complete(result, error);
    }
    return handled;
}

}  // namespace platform::window

using namespace platform::window;

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_COPYDATA refers to memory the sender lends for the length of the call, so it cannot wait
    // in a queue.
    if (message == WM_COPYDATA) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    const MSG posted{hwnd, message, wparam, lparam, GetTickCount(), {0, 0}};
    // Without a window the message goes to the calling thread's own queue.
    if (hwnd == nullptr) return currentQueue()->post(posted) ? TRUE : FALSE;
    if (hwnd == HWND_BROADCAST) {
        // This process's top-level windows; other processes hear of changes by their own means.
        for (const auto& record : WindowState::get().all()) {
            if (!record->top_level) continue;
            // Each window gets its own copy, since the original carries HWND_BROADCAST as its
            // target. The call returns TRUE whatever the single posts gave.
            MSG each = posted;
            each.hwnd = record->hwnd;
            record->queue->post(each);
        }
        return TRUE;
    }
    if (const auto record = WindowState::get().find(hwnd)) {
        if (record->queue->post(posted)) return TRUE;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The window is not in this process's table, so the message goes to another process if its
    // kind may cross; otherwise it is refused as one that must be sent.
    const DWORD error = crossesProcesses(message) ? postRemote(hwnd, message, wparam, lparam)
                                                  : ERROR_MESSAGE_SYNC_ONLY;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exit_code) { currentQueue()->postQuit(exit_code); }

BOOL PeekMessageA(MSG* message, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto queue = currentQueue();
    // Sent messages are handled before anything is looked up, even if the call then finds nothing
    // to return.
    handleSentMessages(*queue);
    const MessageFilter filter{hwnd, filter_min, filter_max};
    const bool take = (remove & PM_REMOVE) != 0;
    if (queue->takePosted(filter, take, message)) {
        // Key state follows messages as they are taken; a mere peek must not move it forward.
        if (take) noteInputMessage(*message);
        return TRUE;
    }
    // Paint comes after posted messages, and timers are tried when there is no paint to report.
    // Both are stamped with the current time below, since neither was posted with one.
    if (findPaint(*queue, filter, take, message) || queue->takeTimer(filter, take, message)) {
        message->time = GetTickCount();
        return TRUE;
    }
    return FALSE;
}

DWORD GetQueueStatus(UINT flags) {
    const auto queue = currentQueue();
    DWORD bits = queue->status();
    MSG paint{};
    // Looks for pending paint without taking it and adds the bit to what the queue reports.
    if (findPaint(*queue, MessageFilter{nullptr, 0, 0}, false, &paint)) bits |= QS_PAINT;
    return bits & flags;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD milliseconds, DWORD wake_mask) {
    // One index is kept free for the queue: with two handles, WAIT_OBJECT_0 + 2 means that a
    // message ended the wait.
    if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count > 0 && handles == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (wait_all) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    // Kernel objects without a descriptor to watch alongside the queue are looked at again
    // after this pause; messages end the wait at once.
    constexpr int kObjectSlice = 2;
    const auto queue = currentQueue();
    const bool forever = milliseconds == INFINITE;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    for (;;) {
        // Must come before the checks. Anything that arrives during them sets the wake again and
        // ends the poll at once; clearing afterwards could lose it and leave the thread asleep.
        queue->clearWake();
        // Sent messages are handled whatever the mask says, but they end the wait only if the mask
        // asks for them.
        if (handleSentMessages(*queue) && (wake_mask & QS_SENDMESSAGE))
            return WAIT_OBJECT_0 + count;
        if (count > 0) {
            // A zero timeout just looks. Any result other than a timeout is passed on, failures
            // included.
            const DWORD result = WaitForMultipleObjects(count, handles, FALSE, 0);
            if (result != WAIT_TIMEOUT) return result;
        }
        if (GetQueueStatus(wake_mask & ~QS_SENDMESSAGE) != 0) return WAIT_OBJECT_0 + count;
        // A wait of -1 lets poll sleep without limit. The deadline and the next timer below can
        // only shorten it: with handles and 50 ms left, it stays at 2.
        int wait = count > 0 ? kObjectSlice : -1;
        if (!forever) {
            const auto now = Clock::now();
            if (now >= deadline) return WAIT_TIMEOUT;
            // Rounded up, so that 0.4 ms left sleeps for 1 ms instead of spinning with a wait of 0
            // until the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
            wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
        }
        if (wake_mask & QS_TIMER) {
            if (const auto due = queue->nextDue()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
                // An overdue timer gives a negative time, which poll would take as no limit, so it
                // is raised to 0.
                const int until = static_cast<int>(std::max<std::int64_t>(0, left.count()));
                wait = wait < 0 ? until : std::min(wait, until);
            }
        }
        pollfd entry{queue->wakeFd(), POLLIN, 0};
        ::poll(&entry, 1, wait);
    }
}

// Sleeps until PeekMessageA yields a message, which also handles sent messages on every round.
// WM_QUIT gives FALSE and a null pointer -1, so a loop that tests for nonzero alone would treat
// that error as a message.
BOOL GetMessageA(MSG* message, HWND hwnd, UINT filter_min, UINT filter_max) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    const auto queue = currentQueue();
    for (;;) {
        queue->clearWake();
        if (PeekMessageA(message, hwnd, filter_min, filter_max, PM_REMOVE))
            return message->message == WM_QUIT ? FALSE : TRUE;
        int wait = -1;
        // Wakes in time for the next timer, since no post would end the poll for it.
        if (const auto due = queue->nextDue()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
            wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        pollfd entry{queue->wakeFd(), POLLIN, 0};
        ::poll(&entry, 1, wait);
    }
}

LRESULT DispatchMessageA(const MSG* message) {
    if (message == nullptr) return 0;
    // A timer with its own procedure carries it in lParam. It is called directly, so the window
    // need not exist and may be null.
    if (message->message == WM_TIMER && message->lParam != 0) {
        const auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
        procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
        return 0;
    }
    const auto record = WindowState::get().find(message->hwnd);
    // A window's procedure runs on the thread that owns it, so a message for another thread's
    // window is refused here.
    if (!record || !ownThread(*record)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return record->procedureCopy()(message->hwnd, message->message, message->wParam,
                                   message->lParam);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR timer_id, UINT elapse, TIMERPROC procedure) {
    if (hwnd == nullptr) return currentQueue()->setTimer(nullptr, timer_id, elapse, procedure);
    const auto record = WindowState::get().find(hwnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The timer belongs to the queue of the window's thread, which need not be the caller's.
    // KillTimer picks the queue by the same rule, so both calls must be given the same window.
    return record->queue->setTimer(hwnd, timer_id, elapse, procedure);
}

BOOL KillTimer(HWND hwnd, UINT_PTR timer_id) {
    const auto record = hwnd ? WindowState::get().find(hwnd) : nullptr;
    if (hwnd != nullptr && !record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const auto queue = record ? record->queue : currentQueue();
    // Fails when that queue has no timer with this window and id.
    if (!queue->killTimer(hwnd, timer_id)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
