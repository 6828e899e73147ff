/*
 * Holds what waits for one thread: sent messages, posted messages, a quit request and timers,
 * along with its input focus. One mutex guards this state, and whatever adds work or sets a timer
 * then writes to an eventfd so that a sleeping owner looks again. Sent messages leave through
 * popSent, posted ones and the quit request through takePosted, and timer messages are made by
 * takeTimer when one is due. After close, new posted and sent messages are refused. currentQueue
 * makes a thread's queue on first use and ends the thread's windows when the thread exits.
 */
#include "queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "platform/base/tick.h"
#include "platform/kernel/handles.h"
#include "window_table.h"

namespace platform::window {

bool MessageFilter::passes(HWND message_window, UINT message) const {
    // A filter window of -1 accepts only messages without a window, null accepts every message,
    // and another handle must match exactly.
    if (hwnd == reinterpret_cast<HWND>(std::intptr_t{-1})) {
        if (message_window != nullptr) return false;
    } else if (hwnd != nullptr && hwnd != message_window) {
        return false;
    }
    if (min == 0 && max == 0) return true;
    return message >= min && message <= max;
}

ThreadQueue::ThreadQueue(DWORD thread_id)
    : m_thread_id(thread_id), m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void ThreadQueue::wake() {
    const std::uint64_t one = 1;
    // The eventfd adds up wakes, so several before a read count as one. A failed write is ignored:
    // if the counter is full, the descriptor is already readable.
    static_cast<void>(::write(m_wake.get(), &one, sizeof one));
}

void ThreadQueue::clearWake() {
    std::uint64_t count = 0;
    // One read takes the whole count and resets it to zero; with no wake pending it returns at
    // once. The queue must be examined after this call, not before, or a message that arrives in
    // between loses its wake.
    static_cast<void>(::read(m_wake.get(), &count, sizeof count));
}

bool ThreadQueue::post(const MSG& message, std::shared_ptr<void> charge) {
    {
        std::lock_guard guard(m_lock);
        if (m_closed) return false;
        // The charge stays with the message until it is removed, or the queue closes.
        m_posted.push_back({message, std::move(charge)});
    }
    wake();
    return true;
}

bool ThreadQueue::postNext(const MSG& message) {
    {
        std::lock_guard guard(m_lock);
        if (m_closed) return false;
        // Goes ahead of all messages already posted, and carries no charge.
        m_posted.push_front({message, nullptr});
    }
    wake();
    return true;
}

bool ThreadQueue::pushSent(std::shared_ptr<SentMessage> sent) {
    {
        std::lock_guard guard(m_lock);
        if (m_closed) return false;
        m_sent.push_back(std::move(sent));
    }
    wake();
    return true;
}

std::shared_ptr<SentMessage> ThreadQueue::popSent() {
    std::lock_guard guard(m_lock);
    if (m_sent.empty()) return nullptr;
    auto sent = std::move(m_sent.front());
    m_sent.pop_front();
    return sent;
}

void ThreadQueue::postQuit(int exit_code) {
    {
        std::lock_guard guard(m_lock);
        // Quit is a value beside the queue, not a message in it, so a second call replaces the
        // exit code.
        m_quit = exit_code;
    }
    wake();
}

bool ThreadQueue::takePosted(const MessageFilter& filter, bool remove, MSG* out) {
    // Let go after the lock: giving a charge back may wake its sender's service.
    std::shared_ptr<void> charge;
    std::lock_guard guard(m_lock);
    // Takes the oldest message that passes; those skipped keep their places.
    const auto posted = std::find_if(m_posted.begin(), m_posted.end(), [&](const Posted& p) {
        return filter.passes(p.message.hwnd, p.message.message);
    });
    if (posted != m_posted.end()) {
        *out = posted->message;
        if (remove) {
            charge = std::move(posted->charge);
            m_posted.erase(posted);
        }
        return true;
    }
    // Quit is given only when no posted message passes the filter. The filter's window is ignored
    // but its range is not: keyboard messages from 0x100 to 0x109 leave WM_QUIT, 0x12, pending.
    if (m_quit && ((filter.min == 0 && filter.max == 0) ||
                   (WM_QUIT >= filter.min && WM_QUIT <= filter.max))) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*m_quit), 0, GetTickCount(), {0, 0}};
        if (remove) m_quit.reset();
        return true;
    }
    return false;
}

bool ThreadQueue::takeTimer(const MessageFilter& filter, bool remove, MSG* out) {
    std::lock_guard guard(m_lock);
    const auto now = Clock::now();
    Timer* earliest = nullptr;
    for (auto& timer : m_timers) {
        if (timer.due > now || !filter.passes(timer.hwnd, WM_TIMER)) continue;
        if (earliest == nullptr || timer.due < earliest->due) earliest = &timer;
    }
    if (earliest == nullptr) return false;
    *out =
        MSG{earliest->hwnd, WM_TIMER, earliest->id, reinterpret_cast<LPARAM>(earliest->procedure),
            GetTickCount(), {0, 0}};
    // The next period counts from now, so missed periods merge. A 100 ms timer due at 1000 and
    // taken at 1350 gives one message and is next due at 1450. A peek leaves it due.
    if (remove) earliest->due = now + earliest->elapse;
    return true;
}

DWORD ThreadQueue::status() {
    std::lock_guard guard(m_lock);
    DWORD bits = 0;
    for (const Posted& posted : m_posted) {
        const MSG& m = posted.message;
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
            bits |= QS_KEY;
        else if (m.message == WM_MOUSEMOVE)
            bits |= QS_MOUSEMOVE;
        else if (m.message > WM_MOUSEMOVE && m.message <= WM_MOUSELAST)
            bits |= QS_MOUSEBUTTON;
        else
            bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    }
    // A pending quit counts as a posted message, as takePosted would return it.
    if (m_quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!m_sent.empty()) bits |= QS_SENDMESSAGE;
    const auto now = Clock::now();
    for (const auto& timer : m_timers)
        if (timer.due <= now) bits |= QS_TIMER;
    return bits;
}

InputFocus ThreadQueue::input() {
    std::lock_guard guard(m_lock);
    return m_input;
}

void ThreadQueue::setInput(const InputFocus& input) {
    std::lock_guard guard(m_lock);
    m_input = input;
}

// Gives the earliest due time, which may already be past, or nothing without timers.
std::optional<Clock::time_point> ThreadQueue::nextDue() {
    std::lock_guard guard(m_lock);
    std::optional<Clock::time_point> next;
    for (const auto& timer : m_timers)
        if (!next || timer.due < *next) next = timer.due;
    return next;
}

UINT_PTR ThreadQueue::setTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    // Shorter periods are raised to this minimum, as the system does.
    constexpr UINT kShortestElapse = 10;
    const auto period = std::chrono::milliseconds(std::max(elapse, kShortestElapse));
    {
        std::lock_guard guard(m_lock);
        if (hwnd == nullptr) {
            // A thread timer keeps its id when it is set again, else gets a fresh one.
            const bool known = std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) {
                return t.hwnd == nullptr && t.id == id;
            });
            // An unknown id is replaced by the next counter value that no thread timer uses, so
            // the caller must keep the returned id. Window timers keep the id they were given.
            if (!known) {
                do {
                    id = ++m_next_thread_timer;
                } while (std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) {
                    return t.hwnd == nullptr && t.id == id;
                }));
            }
        }
        const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                     [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        // Setting a known timer again replaces its period and procedure and restarts its wait from
        // now.
        const Timer timer{hwnd, id, period, procedure, Clock::now() + period};
        if (it != m_timers.end())
            *it = timer;
        else
            m_timers.push_back(timer);
    }
    wake();  // a sleeping GetMessageA must look at the new due time
    return id;
}

bool ThreadQueue::killTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard guard(m_lock);
    const auto it = std::find_if(m_timers.begin(), m_timers.end(),
                                 [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == m_timers.end()) return false;
    // No wake is needed: a sleeper that wakes for the old due time finds nothing due.
    m_timers.erase(it);
    return true;
}

void ThreadQueue::dropWindow(HWND hwnd) {
    std::lock_guard guard(m_lock);
    // Thread timers are stored with a null window, so a null argument would remove those.
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

std::vector<std::shared_ptr<SentMessage>> ThreadQueue::close() {
    std::lock_guard guard(m_lock);
    // Set under the lock that pushSent takes, so a sent message is either in the returned list or
    // refused, never lost between them. The caller gets those still waiting and must deal with
    // their senders.
    m_closed = true;
    m_posted.clear();
    m_timers.clear();
    std::vector<std::shared_ptr<SentMessage>> waiting(m_sent.begin(), m_sent.end());
    m_sent.clear();
    return waiting;
}

namespace {

// Owns the thread's queue; when the thread ends its windows go with it.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    DWORD pid = 0;
    ~QueueHolder() {
        // The process id check keeps a forked child from ending the windows of its parent through
        // the copied holder.
        if (queue && pid == GetCurrentProcessId()) endThread(*queue);
    }
};

}  // namespace

std::shared_ptr<ThreadQueue> currentQueue() {
    thread_local QueueHolder holder;
    // A child made by fork() starts with a copy of its parent's holder and makes its own queue.
    const DWORD pid = GetCurrentProcessId();
    if (!holder.queue || holder.pid != pid) {
        holder.queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
        holder.pid = pid;
    }
    return holder.queue;
}

}  // namespace platform::window
