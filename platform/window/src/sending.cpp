// Sent messages: to a window of the calling thread (its procedure called at once), of another
// thread of this process (handed to that thread's queue) or of another process (over its
// socket); to one window, or to many at once with one deadline for all.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "messages.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/kernel/handles.h"
#include "platform/window/send_to_each.h"
#include "remote.h"
#include "window_table.h"

namespace platform::window {
namespace {

// The state a sender waits on; shared with the receiver, which may finish after the sender gave
// up.
struct Completion {
    std::atomic<bool> done{false};
    LRESULT result = 0;
    DWORD error = ERROR_SUCCESS;
};

// Hands the message to the thread of a window of this process; null when the thread has ended.
std::shared_ptr<Completion> sendToThread(const WindowRecord& record, UINT message, WPARAM wparam,
                                         LPARAM lparam, const std::shared_ptr<ThreadQueue>& own) {
    auto completion = std::make_shared<Completion>();
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = record.hwnd;
    sent->message = message;
    sent->wparam = wparam;
    sent->lparam = lparam;
    std::weak_ptr<ThreadQueue> waiter = own;
    sent->complete = [completion, waiter](LRESULT value, DWORD error) {
        completion->result = value;
        completion->error = error;
        completion->done.store(true, std::memory_order_release);
        if (const auto queue = waiter.lock()) queue->wake();
    };
    if (!record.queue->pushSent(sent)) return nullptr;
    return completion;
}

// One window's send, while it waits for the answer.
struct Pending {
    std::size_t index;  // in the windows given
    std::optional<Clock::time_point> deadline;
    std::shared_ptr<Completion> completion;  // a window of another thread of this process
    std::optional<RemoteSend> remote;        // a window of another process
    bool settled = false;
    bool ready = false;  // its descriptor showed an event at the last look
};

std::optional<Clock::time_point> deadlineAfter(Clock::time_point start, DWORD timeout) {
    if (timeout == INFINITE) return std::nullopt;
    return start + std::chrono::milliseconds(timeout);
}

// Waits until each pending send is answered or its deadline passed, handling the messages sent
// to the calling thread meanwhile, as every wait of a sending thread must.
void awaitAnswers(std::vector<Pending>& pending, std::vector<SendOutcome>& outcomes,
                  ThreadQueue& own) {
    // A window whose process takes no connection now is tried again after this pause.
    constexpr auto kConnectRetry = std::chrono::milliseconds(10);
    std::vector<pollfd> entries;
    std::vector<Pending*> watched;  // the send of each entry after the first, the wake
    for (;;) {
        own.clearWake();
        handleSentMessages(own);
        const auto now = Clock::now();
        entries.assign(1, pollfd{own.wakeFd(), POLLIN, 0});
        watched.clear();
        std::optional<Clock::time_point> wake_at;
        bool open = false;
        for (Pending& each : pending) {
            if (each.settled) continue;
            SendOutcome& outcome = outcomes[each.index];
            if (each.completion && each.completion->done.load(std::memory_order_acquire)) {
                outcome = {each.completion->error, each.completion->result};
                each.settled = true;
                continue;
            }
            if (each.remote && (each.ready || each.remote->waitingFor().fd < 0)) {
                each.ready = false;
                each.remote->advance();
            }
            if (each.remote && !each.remote->done() && each.deadline && now >= *each.deadline)
                each.remote->giveUp();
            if (each.remote && each.remote->done()) {
                outcome = {each.remote->error(), each.remote->result()};
                each.settled = true;
                continue;
            }
            if (each.deadline && now >= *each.deadline) {
                outcome = {ERROR_TIMEOUT, 0};
                each.settled = true;
                continue;
            }
            open = true;
            if (each.deadline) wake_at = std::min(wake_at.value_or(*each.deadline), *each.deadline);
            if (!each.remote) continue;
            const pollfd waiting = each.remote->waitingFor();
            if (waiting.fd < 0) {
                wake_at = std::min(wake_at.value_or(now + kConnectRetry), now + kConnectRetry);
                continue;
            }
            entries.push_back(waiting);
            watched.push_back(&each);
        }
        if (!open) return;
        int wait = -1;
        if (wake_at) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now);
            wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        if (::poll(entries.data(), entries.size(), wait) <= 0) continue;
        for (std::size_t i = 1; i < entries.size(); ++i)
            if (entries[i].revents != 0) watched[i - 1]->ready = true;
    }
}

// Sends to each window at once and returns once each has answered or its time-out has passed:
// `local_timeout` for a window of another thread of this process, `remote_timeout` for one of
// another process (INFINITE: no limit). With a `title`, only to the windows of that title.
std::vector<SendOutcome> sendAll(std::span<const HWND> windows, UINT message, WPARAM wparam,
                                 LPARAM lparam, DWORD local_timeout, DWORD remote_timeout,
                                 const std::string& title) {
    std::vector<SendOutcome> outcomes(windows.size());
    const auto start = Clock::now();
    const auto own = currentQueue();
    std::vector<Pending> pending;
    std::vector<std::size_t> direct;
    bool stale_dropped = false;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const HWND hwnd = windows[index];
        SendOutcome& outcome = outcomes[index];
        if (hwnd == nullptr) {
            outcome.error = ERROR_INVALID_WINDOW_HANDLE;
            continue;
        }
        if (const auto record = WindowState::get().find(hwnd)) {
            if (!title.empty() && record->titleCopy() != title) {
                outcome.error = ERROR_INVALID_WINDOW_HANDLE;
            } else if (ownThread(*record)) {
                direct.push_back(index);
            } else if (auto completion = sendToThread(*record, message, wparam, lparam, own)) {
                pending.push_back({index, deadlineAfter(start, local_timeout),
                                   std::move(completion), std::nullopt});
            } else {
                outcome.error = ERROR_INVALID_WINDOW_HANDLE;
            }
            continue;
        }
        if (!crossesProcesses(message)) {
            outcome.error = ERROR_MESSAGE_SYNC_ONLY;
            continue;
        }
        if (!stale_dropped) {
            dropStaleConnections();
            stale_dropped = true;
        }
        RemoteSend remote(hwnd, message, wparam, lparam, title);
        remote.advance();
        if (remote.done()) {
            outcome = {remote.error(), remote.result()};
            continue;
        }
        pending.push_back(
            {index, deadlineAfter(start, remote_timeout), nullptr, std::move(remote)});
    }
    // The others' sends are on their way meanwhile.
    for (const std::size_t index : direct)
        outcomes[index].result =
            callProcedure(windows[index], message, wparam, lparam, &outcomes[index].error);
    awaitAnswers(pending, outcomes, *own);
    return outcomes;
}

SendOutcome sendOne(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, DWORD local_timeout,
                    DWORD remote_timeout) {
    const HWND windows[] = {hwnd};
    const SendOutcome outcome =
        sendAll(windows, message, wparam, lparam, local_timeout, remote_timeout, {}).front();
    if (outcome.error != ERROR_SUCCESS) SetLastError(outcome.error);
    return outcome;
}

}  // namespace

std::vector<SendOutcome> sendToEach(std::span<const HWND> windows, UINT message, WPARAM wparam,
                                    LPARAM lparam, DWORD timeout, const char* title) {
    return sendAll(windows, message, wparam, lparam, timeout, timeout,
                   title != nullptr ? title : "");
}

}  // namespace platform::window

using namespace platform::window;

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return sendOne(hwnd, message, wparam, lparam, INFINITE, kCrossProcessSendTimeout).result;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT,
                            UINT timeout, DWORD_PTR* result) {
    const SendOutcome outcome = sendOne(hwnd, message, wparam, lparam, timeout, timeout);
    if (result != nullptr) *result = static_cast<DWORD_PTR>(outcome.result);
    return outcome.error == ERROR_SUCCESS ? 1 : 0;
}
