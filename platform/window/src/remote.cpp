#include "remote.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "messages.h"
#include "per_process.h"
#include "platform/base/errors.h"
#include "platform/base/memory_shortage.h"
#include "platform/base/paths.h"
#include "platform/base/tick.h"
#include "platform/base/unique_handle.h"
#include "window_table.h"

namespace platform::window {
namespace {

Expected<sockaddr_un, DWORD> addressOf(std::uint32_t id) {
    auto path = socketPath(id);
    if (!path) return Unexpected<DWORD>{path.error()};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path->string();
    if (text.size() >= sizeof address.sun_path) return Unexpected<DWORD>{ERROR_INVALID_NAME};
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::geteuid();
}

// What the messages that came over this process's window connections cost while they wait in
// their windows' queues, for all connections together. Shared with each message's charge, which
// may outlive the service.
struct Backlog {
    std::atomic<std::size_t> messages{0};
    std::atomic<std::size_t> bytes{0};
    // Connections not read until what they sent has been taken: a charge given back meanwhile
    // wakes the service (`wake`, an eventfd) to read them again.
    std::atomic<std::size_t> held{0};
    UniqueFd wake;
    // The queues were said to be full; said again once they have gone down to half.
    std::atomic<bool> said_full{false};
};

// One socket of this process: a window's listening socket, or a connection accepted on it.
struct Endpoint {
    HWND hwnd = nullptr;
    bool listening = false;
    // Closed (under the lock, so that no reply goes to a descriptor reused since) once the
    // connection is dropped.
    std::mutex send_lock;
    UniqueFd fd;
    // What its messages that wait in the window's queue cost.
    std::atomic<std::size_t> messages{0};
    std::atomic<std::size_t> bytes{0};
    // The service thread's own.
    pid_t peer = 0;
    Clock::time_point last_active{};
    bool held = false;
    Clock::time_point held_since{};
    bool said_held = false;
};

// Each connection may have this much waiting in its window's queue, and all together this much:
// what a process sends beyond it is not read (its sends then fail: a post finds the connection
// full, a send times out) until the window's thread has taken all of it, and for a while at
// least, so that a sender faster than the window costs no memory, and its window's thread,
// which takes every message that waits before it goes back to its own work, no more than a
// share of its time. A courier (courier.cpp) keeps at most 32 messages unanswered on a
// connection: it never fills a share, however busy the window's thread.
constexpr std::size_t kMaxConnectionMessages = 64;
constexpr std::size_t kMaxConnectionBytes = std::size_t{256} << 10;
constexpr std::size_t kMaxMessages = 1024;
constexpr std::size_t kMaxBytes = std::size_t{8} << 20;
constexpr auto kHeldAtLeast = std::chrono::seconds(1);
// What a message costs beyond its WM_COPYDATA block.
constexpr std::size_t kMessageCost = 64;
// A connection that brought nothing for this long is closed; its sender connects again when it
// sends next.
constexpr auto kIdleAfter = std::chrono::seconds(15);
// How often the service looks for idle connections, and tries again a window that could take no
// connection for want of a descriptor.
constexpr auto kLookEvery = std::chrono::seconds(1);
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// One message's share of its connection's and of all connections' backlog, given back when the
// window's queue lets the message go.
class Charge {
public:
    Charge(std::shared_ptr<Backlog> backlog, const std::shared_ptr<Endpoint>& endpoint,
           std::size_t bytes)
        : m_backlog(std::move(backlog)), m_endpoint(endpoint), m_bytes(bytes) {
        endpoint->messages += 1;
        endpoint->bytes += bytes;
        m_backlog->messages += 1;
        m_backlog->bytes += bytes;
    }
    ~Charge() {
        if (const auto endpoint = m_endpoint.lock()) {
            endpoint->messages -= 1;
            endpoint->bytes -= m_bytes;
        }
        m_backlog->messages -= 1;
        m_backlog->bytes -= m_bytes;
        if (m_backlog->messages.load() <= kMaxMessages / 2 &&
            m_backlog->bytes.load() <= kMaxBytes / 2)
            m_backlog->said_full.store(false);
        if (m_backlog->held.load() != 0) {
            const std::uint64_t one = 1;
            static_cast<void>(::write(m_backlog->wake.get(), &one, sizeof one));
        }
    }
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;

private:
    std::shared_ptr<Backlog> m_backlog;
    std::weak_ptr<Endpoint> m_endpoint;
    std::size_t m_bytes;
};

// Serves this process's window sockets on one thread of its own, started with the first window
// and stopped and joined when the service is destroyed.
class IoService {
public:
    IoService() = default;
    IoService(const IoService&) = delete;
    IoService& operator=(const IoService&) = delete;
    ~IoService() {
        if (!m_thread.joinable()) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stop.get(), &one, sizeof one);
        assert(written == sizeof one);  // an eventfd counter that far from full takes it
        m_thread.join();
    }

    DWORD open(HWND hwnd) {
        if (const DWORD error = start(); error != ERROR_SUCCESS) return error;
        const auto address = addressOf(idOf(hwnd));
        if (!address) return address.error();
        auto endpoint = std::make_shared<Endpoint>();
        endpoint->hwnd = hwnd;
        endpoint->listening = true;
        endpoint->fd.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!endpoint->fd) return ERROR_NOT_ENOUGH_MEMORY;
        // An id is never reused while its window lives, so a socket file of the same name was
        // left by a process that ended.
        ::unlink(address->sun_path);
        if (::bind(endpoint->fd.get(), reinterpret_cast<const sockaddr*>(&*address),
                   sizeof *address) != 0 ||
            ::chmod(address->sun_path, 0600) != 0 || ::listen(endpoint->fd.get(), 16) != 0) {
            ::unlink(address->sun_path);
            return ERROR_ACCESS_DENIED;
        }
        if (!add(std::move(endpoint))) {
            ::unlink(address->sun_path);
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        return ERROR_SUCCESS;
    }

    void close(HWND hwnd) {
        std::lock_guard guard(m_lock);
        for (auto it = m_endpoints.begin(); it != m_endpoints.end();) {
            if (it->second->hwnd != hwnd) {
                ++it;
                continue;
            }
            // Out of the map before anything that may run out of memory, so that an endpoint
            // kept is always one still watched.
            const std::shared_ptr<Endpoint> endpoint = std::move(it->second);
            it = m_endpoints.erase(it);
            unwatch(*endpoint);
            if (endpoint->listening) {
                if (const auto address = addressOf(idOf(hwnd))) ::unlink(address->sun_path);
            } else {
                --m_connections;
                // Senders still waiting see the end at once; a late reply goes nowhere. (The
                // service thread may be reading it now: it is closed when it is let go.)
                ::shutdown(endpoint->fd.get(), SHUT_RDWR);
            }
        }
    }

private:
    // Makes the epoll set and starts the thread; after a failure the next window tries again.
    DWORD start() {
        std::lock_guard guard(m_start_lock);
        if (m_thread.joinable()) return ERROR_SUCCESS;
        UniqueFd epoll(::epoll_create1(EPOLL_CLOEXEC));
        UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!epoll || !stop || !wake) return ERROR_NOT_ENOUGH_MEMORY;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kStopToken;
        if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, stop.get(), &event) != 0)
            return ERROR_NOT_ENOUGH_MEMORY;
        event.data.u64 = kWakeToken;
        if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, wake.get(), &event) != 0)
            return ERROR_NOT_ENOUGH_MEMORY;
        m_cap = connectionCap();
        m_backlog->wake = std::move(wake);
        m_epoll = std::move(epoll);
        m_stop = std::move(stop);
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No stack could be mapped for it: the program that fails of it says so.
            noteMemoryShortage();
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        return ERROR_SUCCESS;
    }

    // False when the socket cannot be watched (no memory, or the user's limit of watched
    // descriptors): the caller then closes it.
    bool add(std::shared_ptr<Endpoint> endpoint) {
        std::lock_guard guard(m_lock);
        const std::uint64_t token = ++m_next_token;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = token;
        if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, endpoint->fd.get(), &event) != 0)
            return false;
        if (!endpoint->listening) ++m_connections;
        m_endpoints.emplace(token, std::move(endpoint));
        return true;
    }

    // With m_lock held. Every endpoint kept is in the set with its descriptor open, so taking it
    // out cannot fail.
    void unwatch(const Endpoint& endpoint) {
        [[maybe_unused]] const int result =
            ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, endpoint.fd.get(), nullptr);
        assert(result == 0);
    }

    // Reads the endpoint's socket, or not (held): what its peer sends waits in the socket.
    void watchInput(std::uint64_t token, Endpoint& endpoint, bool read) {
        epoll_event event{};
        event.events = read ? EPOLLIN : 0u;
        event.data.u64 = token;
        static_cast<void>(::epoll_ctl(m_epoll.get(), EPOLL_CTL_MOD, endpoint.fd.get(), &event));
    }

    std::shared_ptr<Endpoint> find(std::uint64_t token) {
        std::lock_guard guard(m_lock);
        const auto it = m_endpoints.find(token);
        return it == m_endpoints.end() ? nullptr : it->second;
    }

    // On the service thread: the connection goes, and its descriptor with it.
    void drop(std::uint64_t token) {
        std::shared_ptr<Endpoint> endpoint;
        {
            std::lock_guard guard(m_lock);
            const auto it = m_endpoints.find(token);
            if (it == m_endpoints.end()) return;
            endpoint = std::move(it->second);
            m_endpoints.erase(it);
            unwatch(*endpoint);
            --m_connections;
        }
        if (endpoint->held) {
            endpoint->held = false;
            m_held.erase(token);
            --m_backlog->held;
        }
        std::lock_guard guard(endpoint->send_lock);
        endpoint->fd.reset();
    }

    void run() {
        epoll_event events[16];
        auto next_look = Clock::now() + kLookEvery;
        for (;;) {
            int wait = -1;
            const auto now = Clock::now();
            if (m_connections.load() != 0 || m_accept_retry) {
                auto until = next_look;
                if (m_accept_retry) until = std::min(until, *m_accept_retry);
                // Held connections are looked at again as their time passes.
                if (!m_held.empty()) until = std::min(until, now + kHeldAtLeast / 5);
                wait = static_cast<int>(std::max<std::int64_t>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));
            }
            const int count = ::epoll_wait(m_epoll.get(), events, 16, wait);
            if (count < 0 && errno != EINTR) {
                std::fprintf(stderr, "window service stopped: %s\n", std::strerror(errno));
                return;
            }
            for (int i = 0; i < count; ++i) {
                const std::uint64_t token = events[i].data.u64;
                if (token == kStopToken) return;
                if (token == kWakeToken) {
                    std::uint64_t woken = 0;
                    static_cast<void>(::read(m_backlog->wake.get(), &woken, sizeof woken));
                    readHeldAgain();
                    continue;
                }
                const auto endpoint = find(token);
                if (!endpoint) continue;
                if (endpoint->listening) {
                    accept(token, *endpoint);
                } else if (endpoint->held) {
                    // Not read while held: only its hang-up shows, and it goes.
                    if ((events[i].events & (EPOLLHUP | EPOLLERR)) != 0) drop(token);
                } else {
                    serve(token, endpoint);
                }
            }
            const auto after = Clock::now();
            if (m_accept_retry && after >= *m_accept_retry) acceptAgain();
            if (!m_held.empty()) readHeldAgain();
            if (after >= next_look) {
                next_look = after + kLookEvery;
                dropIdle(after);
            }
        }
    }

    void accept(std::uint64_t token, Endpoint& listener) {
        for (;;) {
            UniqueFd fd(
                ::accept4(listener.fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!fd) {
                if (errno == EINTR) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    noDescriptorLeft(token, listener, errno);
                return;
            }
            m_said_no_descriptor = false;
            ucred credentials{};
            socklen_t length = sizeof credentials;
            if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
                continue;
            // A window title is no proof of who is talking: only this user's processes may.
            if (credentials.uid != ::geteuid()) {
                std::fprintf(stderr, "window %08x: refused a connection from user %u\n",
                             idOf(listener.hwnd), static_cast<unsigned>(credentials.uid));
                continue;
            }
            if (m_connections.load() >= m_cap) dropLeastRecentlyUsed(listener);
            auto endpoint = std::make_shared<Endpoint>();
            endpoint->hwnd = listener.hwnd;
            endpoint->fd = std::move(fd);
            endpoint->peer = credentials.pid;
            endpoint->last_active = Clock::now();
            // One that cannot be watched is closed: its sender sees the hang-up at once.
            if (!add(std::move(endpoint))) continue;
        }
    }

    // The process has no descriptor for the connection that waits: the window takes none for a
    // moment rather than be woken for it again and again.
    void noDescriptorLeft(std::uint64_t token, Endpoint& listener, int error) {
        watchInput(token, listener, false);
        m_held_listeners.insert(token);
        m_accept_retry = Clock::now() + kAcceptRetry;
        if (std::exchange(m_said_no_descriptor, true)) return;
        std::fprintf(stderr,
                     "window %08x: no descriptor left to take a connection (%s); connections "
                     "wait until one is free\n",
                     idOf(listener.hwnd), std::strerror(error));
    }

    void acceptAgain() {
        m_accept_retry.reset();
        for (const std::uint64_t token : std::exchange(m_held_listeners, {}))
            if (const auto listener = find(token)) watchInput(token, *listener, true);
    }

    // At the cap, the connection that brought nothing for longest goes for the new one, one
    // whose messages wait in the window's queue last.
    void dropLeastRecentlyUsed(const Endpoint& listener) {
        std::optional<std::uint64_t> oldest;
        std::pair<bool, Clock::time_point> oldest_key{};
        pid_t peer = 0;
        {
            std::lock_guard guard(m_lock);
            for (const auto& [token, endpoint] : m_endpoints) {
                if (endpoint->listening) continue;
                const std::pair<bool, Clock::time_point> key{endpoint->messages.load() != 0,
                                                             endpoint->last_active};
                if (!oldest || key < oldest_key) {
                    oldest = token;
                    oldest_key = key;
                    peer = endpoint->peer;
                }
            }
        }
        if (!oldest) return;
        drop(*oldest);
        if (std::exchange(m_said_cap, true)) return;
        std::fprintf(stderr,
                     "window %08x: %zu connections of other processes are open, as many as this "
                     "process keeps; the one used least recently (process %d's) is closed for "
                     "each new one\n",
                     idOf(listener.hwnd), m_cap, static_cast<int>(peer));
    }

    void dropIdle(Clock::time_point now) {
        std::vector<std::uint64_t> idle;
        {
            std::lock_guard guard(m_lock);
            for (const auto& [token, endpoint] : m_endpoints)
                if (!endpoint->listening && endpoint->messages.load() == 0 &&
                    now - endpoint->last_active >= kIdleAfter)
                    idle.push_back(token);
        }
        for (const std::uint64_t token : idle) drop(token);
        if (m_connections.load() < m_cap / 2) m_said_cap = false;
    }

    static bool overOwnShare(const Endpoint& endpoint) {
        return endpoint.messages.load() >= kMaxConnectionMessages ||
               endpoint.bytes.load() >= kMaxConnectionBytes;
    }

    bool overAllShares() const {
        return m_backlog->messages.load() >= kMaxMessages || m_backlog->bytes.load() >= kMaxBytes;
    }

    bool overBacklog(const Endpoint& endpoint) const {
        return overOwnShare(endpoint) || overAllShares();
    }

    bool readyAgain(const Endpoint& endpoint, Clock::time_point now) const {
        return endpoint.messages.load() == 0 && now - endpoint.held_since >= kHeldAtLeast &&
               m_backlog->messages.load() <= kMaxMessages / 2 &&
               m_backlog->bytes.load() <= kMaxBytes / 2;
    }

    // What the peer sent waits in the socket until the window has taken enough of its backlog.
    void hold(std::uint64_t token, Endpoint& endpoint) {
        endpoint.held = true;
        endpoint.held_since = Clock::now();
        m_held.insert(token);
        ++m_backlog->held;
        watchInput(token, endpoint, false);
        // Only a process over its own share sends faster than its window takes: one held because
        // all connections together fill the queues (many clients while the window's thread is
        // busy) is blamed for nothing, and the run of it is said once.
        if (overOwnShare(endpoint)) {
            if (std::exchange(endpoint.said_held, true)) return;
            std::fprintf(stderr,
                         "window %08x: process %d sends faster than the window takes its "
                         "messages (%zu of its messages, %zu KiB, wait); what it sends more is "
                         "not taken until they have gone\n",
                         idOf(endpoint.hwnd), static_cast<int>(endpoint.peer),
                         endpoint.messages.load(), endpoint.bytes.load() / 1024);
            return;
        }
        if (m_backlog->said_full.exchange(true)) return;
        std::fprintf(stderr,
                     "window %08x: %zu messages (%zu KiB) from other processes wait for this "
                     "process's windows, as many as are kept; what any process sends more is "
                     "not taken until half of them have gone\n",
                     idOf(endpoint.hwnd), m_backlog->messages.load(),
                     m_backlog->bytes.load() / 1024);
    }

    void readHeldAgain() {
        const auto now = Clock::now();
        for (auto it = m_held.begin(); it != m_held.end();) {
            const std::uint64_t token = *it;
            const auto endpoint = find(token);
            // Its window closed it meanwhile, or it may be read again.
            if (endpoint && !readyAgain(*endpoint, now)) {
                ++it;
                continue;
            }
            it = m_held.erase(it);
            --m_backlog->held;
            if (!endpoint) continue;
            endpoint->held = false;
            watchInput(token, *endpoint, true);
        }
    }

    void serve(std::uint64_t token, const std::shared_ptr<Endpoint>& endpoint) {
        endpoint->last_active = Clock::now();
        for (;;) {
            if (overBacklog(*endpoint)) return hold(token, *endpoint);
            auto frame = receiveFrame(endpoint->fd.get());
            if (!frame) {
                if (frame.error() != WAIT_TIMEOUT) drop(token);
                return;
            }
            if (!handle(*frame, endpoint)) {
                drop(token);
                return;
            }
        }
    }

    static void reply(const std::shared_ptr<Endpoint>& endpoint, DWORD status, LRESULT result) {
        Frame answer;
        answer.kind = FrameKind::Reply;
        answer.target = idOf(endpoint->hwnd);
        answer.status = status;
        answer.lparam = result;
        std::lock_guard guard(endpoint->send_lock);
        // A connection dropped since has nobody to answer.
        if (!endpoint->fd) return;
        // Never waits: a sender that gave up has hung up, and its reply goes nowhere.
        static_cast<void>(trySend(endpoint->fd.get(), encodeFrame(answer)));
    }

    // False for a datagram that has no business on this connection.
    bool handle(Frame& frame, const std::shared_ptr<Endpoint>& endpoint) {
        if (frame.target != idOf(endpoint->hwnd)) return false;
        const auto window = WindowState::get().find(endpoint->hwnd);
        switch (frame.kind) {
            case FrameKind::Post:
                if (!crossesProcesses(frame.message) || frame.message == WM_COPYDATA) return false;
                if (window)
                    window->queue->post(
                        MSG{window->hwnd,
                            frame.message,
                            frame.wparam,
                            frame.lparam,
                            GetTickCount(),
                            {0, 0}},
                        std::make_shared<Charge>(m_backlog, endpoint, kMessageCost));
                return true;
            case FrameKind::Send: {
                if (!crossesProcesses(frame.message)) {
                    reply(endpoint, ERROR_MESSAGE_SYNC_ONLY, 0);
                    return true;
                }
                if (frame.message != WM_COPYDATA && !frame.data.empty()) return false;
                // A window with another title is not sent it, as one that has gone.
                if (!window || (!frame.title.empty() && window->titleCopy() != frame.title)) {
                    reply(endpoint, ERROR_INVALID_WINDOW_HANDLE, 0);
                    return true;
                }
                auto sent = std::make_shared<SentMessage>();
                sent->hwnd = endpoint->hwnd;
                sent->message = frame.message;
                sent->wparam = frame.wparam;
                sent->lparam = frame.lparam;
                sent->charge =
                    std::make_shared<Charge>(m_backlog, endpoint, kMessageCost + frame.data.size());
                if (frame.message == WM_COPYDATA) {
                    sent->data = std::move(frame.data);
                    sent->copy_data = true;
                    sent->copy.dwData = frame.data_word;
                    sent->copy.cbData = static_cast<DWORD>(sent->data.size());
                    sent->copy.lpData = sent->data.empty() ? nullptr : sent->data.data();
                }
                sent->complete = [endpoint](LRESULT result, DWORD error) {
                    reply(endpoint, error, result);
                };
                if (!window->queue->pushSent(sent)) reply(endpoint, ERROR_INVALID_WINDOW_HANDLE, 0);
                return true;
            }
            case FrameKind::Reply:
                break;
        }
        return false;
    }

    static constexpr std::uint64_t kStopToken = 0;  // endpoints' tokens start at 1
    static constexpr std::uint64_t kWakeToken = ~std::uint64_t{0};

    std::mutex m_start_lock;
    std::thread m_thread;
    UniqueFd m_epoll;
    UniqueFd m_stop;
    std::mutex m_lock;
    std::map<std::uint64_t, std::shared_ptr<Endpoint>> m_endpoints;
    std::uint64_t m_next_token = 0;
    // Connections (not listening sockets) in m_endpoints, and how many are kept at most.
    std::atomic<std::size_t> m_connections{0};
    std::size_t m_cap = 4096;
    const std::shared_ptr<Backlog> m_backlog = std::make_shared<Backlog>();

    // The service thread's own.
    std::set<std::uint64_t> m_held;
    std::set<std::uint64_t> m_held_listeners;
    std::optional<Clock::time_point> m_accept_retry;
    bool m_said_no_descriptor = false;
    bool m_said_cap = false;
};

// Connections kept for posting, so that the messages one process posts to a window arrive in
// the order they were posted.
struct PostConnections {
    std::mutex lock;
    std::map<std::uint32_t, UniqueFd> connections;
};

// Connections kept for sending, by window id, each idle: a send takes its window's connection
// out while it waits for the answer (so that a send made meanwhile, by another thread or by a
// procedure that this thread runs while it waits, never reads that answer) and puts it back once
// answered.
class SendConnections {
public:
    std::optional<UniqueFd> take(std::uint32_t id) {
        std::lock_guard guard(m_lock);
        const auto it = m_connections.find(id);
        if (it == m_connections.end()) return std::nullopt;
        UniqueFd fd = std::move(it->second);
        m_connections.erase(it);
        return fd;
    }
    // A connection beyond the cap, or a second one to the same window, is closed.
    void keep(std::uint32_t id, UniqueFd fd) {
        std::lock_guard guard(m_lock);
        if (m_connections.size() < kMaxKept) m_connections.emplace(id, std::move(fd));
    }
    void dropStale() {
        std::lock_guard guard(m_lock);
        if (m_connections.empty()) return;
        std::vector<pollfd> entries;
        entries.reserve(m_connections.size());
        for (const auto& [id, fd] : m_connections) entries.push_back({fd.get(), POLLIN, 0});
        if (::poll(entries.data(), entries.size(), 0) <= 0) return;
        // An idle connection has nothing to read: what shows is its window's hang-up.
        auto it = m_connections.begin();
        for (const pollfd& entry : entries) {
            it = entry.revents != 0 ? m_connections.erase(it) : std::next(it);
        }
    }

private:
    // A process that sends to more windows than this keeps no connection for the rest: each of
    // their sends connects anew.
    static constexpr std::size_t kMaxKept = 256;
    std::mutex m_lock;
    std::map<std::uint32_t, UniqueFd> m_connections;
};

}  // namespace

std::size_t connectionCap() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 16, 4096);
}

DWORD trySend(int fd, std::span<const std::uint8_t> bytes) {
    for (;;) {
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
            static_cast<ssize_t>(bytes.size()))
            return ERROR_SUCCESS;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return WAIT_TIMEOUT;
        if (errno != EINTR) return ERROR_INVALID_WINDOW_HANDLE;
    }
}

Expected<Frame, DWORD> receiveFrame(int fd) {
    thread_local std::vector<std::uint8_t> buffer(kFrameHeaderSize + kMaxFrameData + 1);
    iovec part{buffer.data(), buffer.size()};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    ssize_t got = 0;
    do {
        got = ::recvmsg(fd, &header, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return Unexpected<DWORD>{WAIT_TIMEOUT};
    if (got <= 0) return Unexpected<DWORD>{ERROR_INVALID_WINDOW_HANDLE};
    if ((header.msg_flags & MSG_TRUNC) != 0) return Unexpected<DWORD>{ERROR_INVALID_DATA};
    return decodeFrame(buffer.data(), static_cast<std::size_t>(got));
}

Expected<UniqueFd, DWORD> connectWindow(HWND hwnd) {
    const auto address = addressOf(idOf(hwnd));
    if (!address) return Unexpected<DWORD>{address.error()};
    struct stat info {};
    if (::lstat(address->sun_path, &info) != 0)
        return Unexpected<DWORD>{ERROR_INVALID_WINDOW_HANDLE};
    if (!S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
        return Unexpected<DWORD>{ERROR_ACCESS_DENIED};
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return Unexpected<DWORD>{ERROR_NOT_ENOUGH_MEMORY};
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0)
            break;
        if (errno == EINTR) continue;
        if (errno == EAGAIN) return Unexpected<DWORD>{ERROR_TIMEOUT};
        // Nobody listens: the window's process ended without removing its socket.
        if (errno == ECONNREFUSED) ::unlink(address->sun_path);
        return Unexpected<DWORD>{ERROR_INVALID_WINDOW_HANDLE};
    }
    if (!peerIsThisUser(fd.get())) return Unexpected<DWORD>{ERROR_ACCESS_DENIED};
    return fd;
}

Expected<std::filesystem::path, DWORD> socketPath(std::uint32_t id) {
    auto folder = runtimeFolder();
    if (!folder) return Unexpected<DWORD>{folder.error().code};
    char name[32];
    std::snprintf(name, sizeof name, "%s%08x", kSocketPrefix, id);
    return *folder / name;
}

DWORD openToOtherProcesses(HWND hwnd) { return perProcess<IoService>().open(hwnd); }

void closeToOtherProcesses(HWND hwnd) { perProcess<IoService>().close(hwnd); }

bool crossesProcesses(UINT message) {
    return message >= WM_USER || message == WM_NULL || message == WM_CLOSE ||
           message == WM_COMMAND || message == WM_QUERYENDSESSION || message == WM_ENDSESSION ||
           message == WM_COPYDATA || message == kMessageShowRequest ||
           message == kMessageForegroundRequest;
}

DWORD postRemote(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    Frame frame;
    frame.kind = FrameKind::Post;
    frame.target = idOf(hwnd);
    frame.message = message;
    frame.wparam = wparam;
    frame.lparam = lparam;
    const auto bytes = encodeFrame(frame);
    auto& cache = perProcess<PostConnections>();
    std::lock_guard guard(cache.lock);
    // A post never waits. A window whose process takes nothing now (stopped or hung: its backlog
    // of connections or this connection's buffer is full) does not get the message, as with a
    // full message queue.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto it = cache.connections.find(frame.target);
        if (it == cache.connections.end()) {
            auto fd = connectWindow(hwnd);
            if (!fd) return fd.error() == ERROR_TIMEOUT ? ERROR_NOT_ENOUGH_QUOTA : fd.error();
            it = cache.connections.emplace(frame.target, std::move(*fd)).first;
        }
        const DWORD error = trySend(it->second.get(), bytes);
        if (error == ERROR_SUCCESS) return ERROR_SUCCESS;
        if (error == WAIT_TIMEOUT) return ERROR_NOT_ENOUGH_QUOTA;
        // A kept connection may have been closed by the other side; one new connection is tried.
        cache.connections.erase(it);
    }
    return ERROR_INVALID_WINDOW_HANDLE;
}

Expected<std::vector<std::uint8_t>, DWORD> encodeSend(HWND hwnd, UINT message, WPARAM wparam,
                                                      LPARAM lparam, const std::string& title) {
    Frame frame;
    frame.kind = FrameKind::Send;
    frame.target = idOf(hwnd);
    frame.message = message;
    frame.wparam = wparam;
    frame.lparam = lparam;
    frame.title = title;
    if (title.size() > kMaxFrameData) return Unexpected<DWORD>{ERROR_NOT_ENOUGH_MEMORY};
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (copy == nullptr || (copy->cbData != 0 && copy->lpData == nullptr))
            return Unexpected<DWORD>{ERROR_INVALID_PARAMETER};
        if (std::uint64_t{copy->cbData} + title.size() > kMaxFrameData)
            return Unexpected<DWORD>{ERROR_NOT_ENOUGH_MEMORY};
        frame.data_word = copy->dwData;
        const auto* bytes = static_cast<const std::uint8_t*>(copy->lpData);
        if (copy->cbData != 0) frame.data.assign(bytes, bytes + copy->cbData);
        frame.lparam = 0;
    }
    return encodeFrame(frame);
}

RemoteSend::RemoteSend(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                       const std::string& title)
    : m_hwnd(hwnd) {
    auto bytes = encodeSend(hwnd, message, wparam, lparam, title);
    if (!bytes) {
        finish(bytes.error());
        return;
    }
    m_bytes = std::move(*bytes);
}

RemoteSend::~RemoteSend() {
    if (m_keep && m_fd) perProcess<SendConnections>().keep(idOf(m_hwnd), std::move(m_fd));
}

void RemoteSend::finish(DWORD error) {
    m_error = error;
    m_stage = Stage::Done;
}

void RemoteSend::advance() {
    for (;;) {
        switch (m_stage) {
            case Stage::Connect: {
                if (!m_looked_for_kept) {
                    m_looked_for_kept = true;
                    if (auto kept = perProcess<SendConnections>().take(idOf(m_hwnd))) {
                        m_fd = std::move(*kept);
                        m_reused = true;
                        m_stage = Stage::Send;
                        break;
                    }
                }
                auto fd = connectWindow(m_hwnd);
                if (!fd && fd.error() == ERROR_TIMEOUT) return;  // tried again after a pause
                if (!fd) return finish(fd.error());
                m_fd = std::move(*fd);
                m_stage = Stage::Send;
                break;
            }
            case Stage::Send: {
                const DWORD error = trySend(m_fd.get(), m_bytes);
                if (error == WAIT_TIMEOUT) return;  // the socket's buffer is full
                if (error == ERROR_SUCCESS) {
                    m_stage = Stage::Reply;
                    break;
                }
                // The window may have closed a kept connection since (it went, or could not
                // watch it): one new connection tells which.
                if (m_reused) {
                    m_reused = false;
                    m_fd.reset();
                    m_stage = Stage::Connect;
                    break;
                }
                return finish(error);
            }
            case Stage::Reply: {
                const auto answer = receiveFrame(m_fd.get());
                if (!answer && answer.error() == WAIT_TIMEOUT) return;
                if (!answer) return finish(answer.error());
                if (answer->kind != FrameKind::Reply || answer->target != idOf(m_hwnd))
                    return finish(ERROR_INVALID_DATA);
                m_result = static_cast<LRESULT>(answer->lparam);
                // A window that is gone needs no connection kept.
                m_keep = answer->status != ERROR_INVALID_WINDOW_HANDLE;
                return finish(answer->status);
            }
            case Stage::Done:
                return;
        }
    }
}

pollfd RemoteSend::waitingFor() const {
    switch (m_stage) {
        case Stage::Send:
            return {m_fd.get(), POLLOUT, 0};
        case Stage::Reply:
            return {m_fd.get(), POLLIN, 0};
        case Stage::Connect:
        case Stage::Done:
            break;
    }
    return {-1, 0, 0};
}

void RemoteSend::giveUp() {
    if (done()) return;
    // Its answer may still come: on a connection closed now, it goes nowhere.
    m_fd.reset();
    finish(ERROR_TIMEOUT);
}

void dropStaleConnections() { perProcess<SendConnections>().dropStale(); }

}  // namespace platform::window
