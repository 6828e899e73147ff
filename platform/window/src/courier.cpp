// Messages to many windows without waiting for their answers. Each window of another process
// has a route: its connection, the messages that wait to go on it and the count of those that
// went and wait for their answers. Each route belongs to one lane, and each lane to one thread,
// which moves its routes on as their sockets allow: a window that takes its messages slowly
// holds up only its own.
#include "platform/window/courier.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "messages.h"
#include "platform/base/unique_handle.h"
#include "platform/window/send_to_each.h"
#include "queue.h"
#include "remote.h"
#include "window_table.h"
#include "wire.h"

namespace platform::window {
namespace {

// Messages a lane keeps waiting (not yet answered) before a sender waits for them to go on:
// bounds the memory a listener that takes its messages slowly can cost.
constexpr std::size_t kMaxWaiting = std::size_t{1} << 16;
// ...and until this many wait no more, so that it is woken once, not at every answer.
constexpr std::size_t kResumeAt = kMaxWaiting / 2;
// Messages on their way to one window, unanswered, at most: its process answers each on the
// same connection without ever waiting, and an answer that finds the connection's buffer full is
// lost; this many always fit.
constexpr std::size_t kMaxInFlight = 32;
// How often a lane looks for windows past their time-out.
constexpr auto kLookEvery = std::chrono::milliseconds(50);
// A window whose process takes no connection now is tried again after this pause.
constexpr auto kConnectRetry = std::chrono::milliseconds(10);
// How long a sender that waits sleeps before it handles the messages sent to it.
constexpr auto kSenderSlice = std::chrono::milliseconds(10);

// A lane per few cores: enough threads to move many listeners' messages, never one per window.
std::size_t laneCount() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 4, 1, 4);
}

using Message = std::vector<std::uint8_t>;  // encoded for window id 0, readdressed as it goes

// The messages sent to the calling thread's windows meanwhile.
void handleOwnSentMessages() {
    if (const auto own = currentQueue()) handleSentMessages(*own);
}

}  // namespace

class Courier::Lane {
public:
    Lane(DWORD timeout, const std::function<void()>& failed, std::size_t most_connected)
        : m_timeout(timeout),
          m_most_connected(most_connected),
          m_failed_callback(failed),
          m_epoll(::epoll_create1(EPOLL_CLOEXEC)),
          m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (!m_epoll || !m_wake) return;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kWakeToken;
        if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, m_wake.get(), &event) != 0) return;
        try {
            m_thread = std::thread([this] {
                while (!m_stopping.load()) step(std::chrono::seconds(1));
            });
        } catch (const std::system_error&) {
            // No thread left: the senders move this lane on themselves (see give).
        }
    }
    ~Lane() {
        if (!m_thread.joinable()) return;
        m_stopping.store(true);
        wake();
        m_thread.join();
    }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // Hands messages over to the lane. A lane without a thread of its own is moved on by the
    // sender until they are answered or given up, as a sendToEach would.
    void give(std::vector<std::pair<HWND, std::shared_ptr<const Message>>>& messages) {
        if (messages.empty()) return;
        {
            std::lock_guard guard(m_lock);
            for (auto& each : messages) {
                if (m_failed.count(each.first) != 0) continue;
                m_given.push_back(std::move(each));
                ++m_waiting;
            }
        }
        messages.clear();
        if (!m_thread.joinable()) {
            settleHere(std::nullopt);
            return;
        }
        wake();
        // Too many wait: the sender waits for them to go on (or to be given up).
        std::unique_lock guard(m_lock);
        if (m_waiting <= kMaxWaiting) return;
        while (m_waiting > kResumeAt) {
            m_changed.wait_for(guard, kSenderSlice);
            guard.unlock();
            handleOwnSentMessages();
            guard.lock();
        }
    }

    bool drain(Clock::time_point until) {
        if (!m_thread.joinable()) return settleHere(until);
        std::unique_lock guard(m_lock);
        return m_changed.wait_until(guard, until, [this] { return m_waiting == 0; });
    }

    void takeFailures(std::vector<Failure>& into) {
        std::lock_guard guard(m_lock);
        into.insert(into.end(), m_failures.begin(), m_failures.end());
        m_failures.clear();
        m_failed.clear();
    }

private:
    struct Route {
        UniqueFd fd;
        std::deque<std::shared_ptr<const Message>> unsent;
        std::size_t unanswered = 0;
        // The last answer, or when the window began to wait for one.
        Clock::time_point since{};
        bool watching_out = false;
        std::optional<Clock::time_point> connect_at;  // its process took no connection
        bool waiting() const { return unanswered != 0 || !unsent.empty(); }
    };

    static constexpr std::uint64_t kWakeToken = ~std::uint64_t{0};

    void wake() {
        const std::uint64_t one = 1;
        static_cast<void>(::write(m_wake.get(), &one, sizeof one));
    }

    // Moves the lane on, on the sender's thread, until nothing waits or `until` has passed.
    bool settleHere(std::optional<Clock::time_point> until) {
        for (;;) {
            {
                std::lock_guard guard(m_lock);
                if (m_waiting == 0) return true;
            }
            if (until && Clock::now() >= *until) return false;
            step(kSenderSlice);
            handleOwnSentMessages();
        }
    }

    // Waits up to `longest` for something to do, and does it.
    void step(std::chrono::milliseconds longest) {
        auto wait = longest;
        if (m_open != 0) wait = std::min(wait, kLookEvery);
        if (m_retrying != 0) wait = std::min(wait, kConnectRetry);
        epoll_event events[64];
        const int count =
            m_epoll ? ::epoll_wait(m_epoll.get(), events, 64, static_cast<int>(wait.count())) : 0;
        const auto now = Clock::now();
        for (int i = 0; i < count; ++i) {
            if (events[i].data.u64 == kWakeToken) {
                std::uint64_t woken = 0;
                static_cast<void>(::read(m_wake.get(), &woken, sizeof woken));
                continue;
            }
            const HWND hwnd = hwndOf(static_cast<std::uint32_t>(events[i].data.u64));
            const auto it = m_routes.find(hwnd);
            if (it == m_routes.end()) continue;
            if ((events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0)
                readAnswers(hwnd, it->second, now);
            if ((events[i].events & EPOLLOUT) != 0 && m_routes.count(hwnd) != 0)
                forward(hwnd, it->second, now);
        }
        std::vector<std::pair<HWND, std::shared_ptr<const Message>>> given;
        {
            std::lock_guard guard(m_lock);
            given.swap(m_given);
            // Given before their window failed: they go without being sent.
            std::erase_if(given, [&](const auto& each) {
                if (m_failed.count(each.first) == 0) return false;
                ++m_settled;
                return true;
            });
        }
        std::set<HWND> touched;
        for (auto& [hwnd, message] : given) {
            Route& route = m_routes[hwnd];
            if (!route.waiting()) {
                route.since = now;
                ++m_open;
            }
            route.unsent.push_back(std::move(message));
            touched.insert(hwnd);
        }
        for (const HWND hwnd : touched)
            if (const auto it = m_routes.find(hwnd); it != m_routes.end())
                forward(hwnd, it->second, now);
        if (now >= m_next_look) {
            m_next_look = now + kLookEvery;
            lookOver(now);
        }
        settle();
    }

    // Sends what waits on the route while its socket takes it, connecting first if need be.
    void forward(HWND hwnd, Route& route, Clock::time_point now) {
        bool reconnected = false;
        while (!route.unsent.empty() && route.unanswered < kMaxInFlight) {
            if (!route.fd && !connect(hwnd, route, now)) return;
            thread_local Message scratch;
            scratch = *route.unsent.front();
            storeFrameTarget(scratch, idOf(hwnd));
            const DWORD error = trySend(route.fd.get(), scratch);
            if (error == ERROR_SUCCESS) {
                route.unsent.pop_front();
                ++route.unanswered;
                continue;
            }
            if (error == WAIT_TIMEOUT) {
                watch(hwnd, route, true);
                return;
            }
            // The window closed the connection (it went): one new connection tells which.
            if (reconnected) return gone(hwnd);
            reconnected = true;
            hungUp(route);
        }
        if (route.watching_out) watch(hwnd, route, false);
    }

    bool connect(HWND hwnd, Route& route, Clock::time_point now) {
        if (route.connect_at && now < *route.connect_at) return false;
        // As many connections as the lane keeps: an idle one makes room, or the window waits
        // for one, as for a process that takes no connection now.
        auto fd = m_connected < m_most_connected || closeIdleConnection()
                      ? connectWindow(hwnd)
                      : Unexpected<DWORD>{ERROR_TIMEOUT};
        if (!fd && fd.error() == ERROR_TIMEOUT) {
            if (!route.connect_at) ++m_retrying;
            route.connect_at = now + kConnectRetry;
            return false;
        }
        if (route.connect_at) --m_retrying;
        route.connect_at.reset();
        if (!fd) {
            if (fd.error() == ERROR_INVALID_WINDOW_HANDLE)
                gone(hwnd);
            else
                fail(hwnd, fd.error());
            return false;
        }
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = idOf(hwnd);
        if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd->get(), &event) != 0) {
            fail(hwnd, ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        route.fd = std::move(*fd);
        route.watching_out = false;
        ++m_connected;
        return true;
    }

    // Closes the connection of the window that has waited for nothing longest; false when every
    // connected window waits for something.
    bool closeIdleConnection() {
        Route* idle = nullptr;
        for (auto& [hwnd, route] : m_routes)
            if (route.fd && !route.waiting() && (idle == nullptr || route.since < idle->since))
                idle = &route;
        if (idle == nullptr) return false;
        hungUp(*idle);
        return true;
    }

    void watch(HWND hwnd, Route& route, bool out) {
        if (route.watching_out == out) return;
        epoll_event event{};
        event.events = EPOLLIN | (out ? EPOLLOUT : 0u);
        event.data.u64 = idOf(hwnd);
        static_cast<void>(::epoll_ctl(m_epoll.get(), EPOLL_CTL_MOD, route.fd.get(), &event));
        route.watching_out = out;
    }

    void readAnswers(HWND hwnd, Route& route, Clock::time_point now) {
        for (;;) {
            const auto answer = receiveFrame(route.fd.get());
            if (!answer && answer.error() == WAIT_TIMEOUT) {
                // Answered ones make room for those that wait.
                if (!route.unsent.empty()) forward(hwnd, route, now);
                return;
            }
            if (!answer) {
                // Its window went, or closed the connection: what it had not answered is lost.
                hungUp(route);
                if (route.unsent.empty()) {
                    if (!route.waiting()) m_routes.erase(hwnd);
                    return;
                }
                return forward(hwnd, route, now);
            }
            if (answer->kind != FrameKind::Reply || answer->target != idOf(hwnd) ||
                route.unanswered == 0)
                return fail(hwnd, ERROR_INVALID_DATA);
            // Its process lives on, but the window has gone (or has another title).
            if (answer->status == ERROR_INVALID_WINDOW_HANDLE) return gone(hwnd);
            --route.unanswered;
            ++m_settled;
            route.since = now;
            if (!route.waiting()) --m_open;
        }
    }

    // The connection is closed: the messages that went on it and were not answered are lost.
    void hungUp(Route& route) {
        if (route.unanswered != 0 && route.unsent.empty()) --m_open;
        m_settled += route.unanswered;
        route.unanswered = 0;
        if (route.fd) --m_connected;
        route.fd.reset();
        route.watching_out = false;
    }

    // Windows past their time-out fail; windows whose process took no connection are tried
    // again; routes that are idle and unconnected go.
    void lookOver(Clock::time_point now) {
        std::vector<HWND> late;
        std::vector<HWND> retry;
        std::vector<HWND> idle;
        for (const auto& [hwnd, route] : m_routes) {
            if (route.waiting() && now - route.since >= std::chrono::milliseconds(m_timeout))
                late.push_back(hwnd);
            else if (route.connect_at && now >= *route.connect_at)
                retry.push_back(hwnd);
            else if (!route.waiting() && !route.fd)
                idle.push_back(hwnd);
        }
        for (const HWND hwnd : late) fail(hwnd, ERROR_TIMEOUT);
        for (const HWND hwnd : retry)
            if (const auto it = m_routes.find(hwnd); it != m_routes.end())
                forward(hwnd, it->second, now);
        for (const HWND hwnd : idle) m_routes.erase(hwnd);
    }

    // The window has gone: what waited for it goes, and its sender learns it once.
    void gone(HWND hwnd) { fail(hwnd, ERROR_INVALID_WINDOW_HANDLE); }

    void fail(HWND hwnd, DWORD error) {
        drop(hwnd);
        std::lock_guard guard(m_lock);
        if (m_failed.insert(hwnd).second) m_failures.push_back({hwnd, error});
        m_newly_failed = true;
    }

    void drop(HWND hwnd) {
        const auto it = m_routes.find(hwnd);
        if (it == m_routes.end()) return;
        Route& route = it->second;
        if (route.waiting()) --m_open;
        if (route.connect_at) --m_retrying;
        if (route.fd) --m_connected;
        m_settled += route.unanswered + route.unsent.size();
        m_routes.erase(it);  // closing its descriptor takes it out of the epoll set
    }

    // Tells the senders what was answered or given up, and the owner of new failures.
    void settle() {
        bool failed = false;
        bool wake_senders = false;
        {
            std::lock_guard guard(m_lock);
            if (m_settled == 0 && !m_newly_failed) return;
            const std::size_t before = m_waiting;
            m_waiting -= m_settled;
            m_settled = 0;
            failed = std::exchange(m_newly_failed, false);
            wake_senders = m_waiting == 0 || (before > kResumeAt && m_waiting <= kResumeAt);
        }
        if (wake_senders) m_changed.notify_all();
        if (failed && m_failed_callback) m_failed_callback();
    }

    const DWORD m_timeout;
    const std::size_t m_most_connected;
    const std::function<void()>& m_failed_callback;
    UniqueFd m_epoll;
    UniqueFd m_wake;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};

    // Shared with the senders.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<HWND, std::shared_ptr<const Message>>> m_given;
    std::size_t m_waiting = 0;  // given, and neither answered nor given up
    std::set<HWND> m_failed;    // sent nothing until their failure is taken
    std::vector<Failure> m_failures;
    bool m_newly_failed = false;

    // The lane's own (its thread's, or the sender's that moves it on).
    std::unordered_map<HWND, Route> m_routes;
    std::size_t m_open = 0;       // routes with messages waiting
    std::size_t m_retrying = 0;   // routes whose process took no connection
    std::size_t m_connected = 0;  // routes with a connection
    std::size_t m_settled = 0;    // answered or given up since the last settle()
    Clock::time_point m_next_look{};
};

Courier::Courier(DWORD timeout, std::string title, std::function<void()> failed)
    : m_timeout(timeout), m_title(std::move(title)), m_failed(std::move(failed)) {
    const std::size_t lanes = laneCount();
    // Together the lanes keep no more connections than the process may.
    const std::size_t most_connected = std::max<std::size_t>(1, connectionCap() / lanes);
    for (std::size_t i = 0; i < lanes; ++i)
        m_lanes.push_back(std::make_unique<Lane>(m_timeout, m_failed, most_connected));
}

Courier::~Courier() {
    drain(m_timeout);
    m_lanes.clear();
}

void Courier::send(std::span<const HWND> windows, UINT message, WPARAM wparam, LPARAM lparam) {
    std::vector<HWND> own;
    std::shared_ptr<const Message> encoded;
    std::vector<std::vector<std::pair<HWND, std::shared_ptr<const Message>>>> by_lane(
        m_lanes.size());
    for (const HWND hwnd : windows) {
        if (hwnd == nullptr) continue;
        if (WindowState::get().find(hwnd)) {
            own.push_back(hwnd);
            continue;
        }
        if (!crossesProcesses(message)) continue;
        if (!encoded) {
            auto bytes = encodeSend(nullptr, message, wparam, lparam, m_title);
            if (!bytes) continue;  // a block too large to go to another process
            encoded = std::make_shared<const Message>(std::move(*bytes));
        }
        // Ids are spread over the lanes by a hash: they come in steps of four.
        const std::uint32_t spread = (idOf(hwnd) >> 2) * 2654435761u;
        by_lane[(spread >> 16) % m_lanes.size()].emplace_back(hwnd, encoded);
    }
    // The others' messages are on their way meanwhile.
    for (std::size_t lane = 0; lane < m_lanes.size(); ++lane) m_lanes[lane]->give(by_lane[lane]);
    if (own.empty()) return;
    const auto outcomes = sendToEach(own, message, wparam, lparam, m_timeout,
                                     m_title.empty() ? nullptr : m_title.c_str());
    std::lock_guard guard(m_own_lock);
    for (std::size_t i = 0; i < own.size(); ++i)
        if (outcomes[i].error != ERROR_SUCCESS)
            m_own_failures.push_back({own[i], outcomes[i].error});
}

std::vector<Courier::Failure> Courier::takeFailures() {
    std::vector<Failure> failures;
    {
        std::lock_guard guard(m_own_lock);
        failures.swap(m_own_failures);
    }
    for (const auto& lane : m_lanes) lane->takeFailures(failures);
    return failures;
}

bool Courier::drain(DWORD timeout) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeout);
    bool drained = true;
    for (const auto& lane : m_lanes) drained = lane->drain(until) && drained;
    return drained;
}

}  // namespace platform::window
