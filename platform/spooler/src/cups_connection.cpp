#include "cups_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/unique_handle.h"
#include "platform/kernel/per_process.h"
#include "socket_bytes.h"

namespace platform::spooler {

namespace {

using Clock = std::chrono::steady_clock;

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};

// How long one call may wait on the server in all: a scheduler that is stopped, accepts and never
// answers, or answers a byte at a time would otherwise hold every printer call for minutes.
constexpr auto kAnswerTime = std::chrono::seconds(10);
// The most one call takes in from a network server: many times the attributes of the largest
// printer list, and a bound on a server that sends attributes without end.
constexpr std::uint64_t kMaxAnswerBytes = std::uint64_t{64} << 20;
// Connections kept between calls, and for how long: a process that prints asks in bursts, and
// a connection left longer only holds one of the scheduler's client places.
constexpr std::size_t kMaxKept = 2;
constexpr auto kKeepTime = std::chrono::seconds(5);
// After a call ran out of time, the scheduler is not called again for this long: a job asks it
// a dozen things, and a stalled one would otherwise hold each of them for a whole deadline. Long
// enough to cover one job's calls, short enough that the next job finds a scheduler that came
// back.
constexpr auto kStalledTime = std::chrono::seconds(30);

// A socket's address at one end, as the kernel gives it.
using Address = std::string;

std::optional<Address> addressOf(int fd, bool peer) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if (fd < 0 || (peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0)
        return std::nullopt;
    return Address(reinterpret_cast<const char*>(&address),
                   std::min<socklen_t>(length, sizeof address));
}

}  // namespace

// A connection to the scheduler with a deadline on every call made through it: a watch beside
// the call shuts the connection down once the deadline has passed or more than kMaxAnswerBytes
// have come in during the call; the request in progress then ends at once, as if the server had
// gone, and the connection is not kept. The socket blocks without a time-out of its own: given
// one, libcups polls before each of the many small reads of an answer, which cost more than
// the answer.
//
// libcups offers the calling thread no hook while an answer keeps coming, and it reconnects
// inside a call, so the watch reads libcups's current descriptor itself. That number may have
// been closed and given to something else of the process in the meantime: the watch takes its
// own duplicate of it and shuts that only when it is a socket to the scheduler, never a file, a
// pipe or a socket to anywhere else. Between calls the watch sleeps.
class Connection {
public:
    static std::unique_ptr<Connection> open() {
        auto connection = std::make_unique<Connection>();
        connection->m_http.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                              cupsEncryption(), 1, 5000, nullptr));
        if (!connection->m_http) return nullptr;
        connection->m_server = addressOf(httpGetFd(connection->m_http.get()), true);
        if (!connection->m_server) return nullptr;
        connection->m_watch = std::thread([raw = connection.get()] { raw->watch(); });
        return connection;
    }

    ~Connection() {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        if (m_watch.joinable()) m_watch.join();
    }

    http_t* get() const { return m_http.get(); }

    void extend() {
        std::lock_guard lock(m_mutex);
        m_deadline = Clock::now() + kAnswerTime;
    }

    // The start of a call: its deadline, and the bytes taken in before it, which are not its own.
    void begin() {
        const int fd = httpGetFd(m_http.get());
        {
            std::lock_guard lock(m_mutex);
            m_deadline = Clock::now() + kAnswerTime;
            m_local = addressOf(fd, false);
            m_received_before = tcpBytesReceived(fd);
            m_over = false;
            m_in_call = true;
        }
        m_wake.notify_all();
    }

    // The end of a call; whether the connection may serve another.
    bool end() {
        std::lock_guard lock(m_mutex);
        m_in_call = false;
        return !m_over;
    }
    // Whether the call just ended ran past its deadline (not merely over the byte cap).
    bool missedDeadline() const {
        std::lock_guard lock(m_mutex);
        return m_over && Clock::now() >= m_deadline;
    }

    // Kept connections are checked before use: one the scheduler closed meanwhile (or that
    // has anything unasked to read) is not used again.
    bool stillOpen() const {
        pollfd poll{httpGetFd(m_http.get()), POLLIN | POLLRDHUP, 0};
        return poll.fd >= 0 && ::poll(&poll, 1, 0) == 0;
    }

private:
    // Past the deadline or the cap, the call is over: libcups reconnects and sends a request
    // again after a failure, so every connection it makes from then on is shut as well.
    void watch() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_closing || m_in_call; });
            if (m_closing) return;
            m_wake.wait_for(lock, std::chrono::milliseconds(100));
            if (m_closing) return;
            if (!m_in_call) continue;
            const int fd = httpGetFd(m_http.get());
            const UniqueFd own(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
            if (!own || addressOf(own.get(), true) != m_server) continue;
            // A socket libcups opened during the call took in nothing before it.
            const std::uint64_t total = tcpBytesReceived(own.get());
            const bool same = addressOf(own.get(), false) == m_local && total >= m_received_before;
            const std::uint64_t received = total - (same ? m_received_before : 0);
            m_over = m_over || Clock::now() >= m_deadline || received > kMaxAnswerBytes;
            // Only the socket is shut, never the TLS session that the call's own thread may be
            // using: its reads and writes fail from here on.
            if (m_over) ::shutdown(own.get(), SHUT_RDWR);
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Clock::time_point m_deadline{};
    bool m_closing = false;
    bool m_in_call = false;
    bool m_over = false;
    std::optional<Address> m_server;
    std::optional<Address> m_local;  // this end of the socket the call began on
    std::uint64_t m_received_before = 0;
    std::unique_ptr<http_t, HttpClose> m_http;  // closed after the watch has ended
    std::thread m_watch;
};

namespace {

struct Kept {
    std::string server;
    std::unique_ptr<Connection> connection;
    Clock::time_point since;
};

struct Pool {
    std::mutex mutex;
    std::vector<Kept> kept;
    // Schedulers that let a call run out of time: since when, and when the log last said that
    // a call was not made for it.
    struct Stalled {
        std::string server;
        Clock::time_point since;
        Clock::time_point said;
    };
    std::vector<Stalled> stalled;
};

// "host:port" of a currentServer() key, for the log.
std::string schedulerOf(const std::string& server) {
    const auto first = server.find('\n');
    const auto last = server.rfind('\n');
    return server.substr(0, first) + ':' + server.substr(first + 1, last - first - 1);
}

// How often the log says again that a stalled scheduler is not asked: a job's failure then has
// the reason beside it, without a line for each of its calls.
constexpr auto kSayAgainTime = std::chrono::seconds(5);

// One per process, left to its end on purpose: closing at exit would join watch threads while
// other threads may still be in a call, and a child made by fork() owns neither the threads nor
// the connections its parent keeps.
Pool& pool() { return kernel::perProcess<Pool>(); }

}  // namespace

std::string currentServer() {
    cupsSetServer(nullptr);
    return std::string(cupsServer()) + '\n' + std::to_string(ippPort()) + '\n' +
           std::to_string(static_cast<int>(cupsEncryption()));
}

CallConnection CallConnection::open(const std::string& server) {
    std::unique_ptr<Connection> found;
    std::vector<Kept> stale;  // closed outside the lock: closing joins a thread
    {
        Pool& p = pool();
        std::lock_guard lock(p.mutex);
        const auto now = Clock::now();
        std::erase_if(p.stalled, [&](const auto& s) { return now - s.since >= kStalledTime; });
        const auto held = std::find_if(p.stalled.begin(), p.stalled.end(),
                                       [&](const auto& s) { return s.server == server; });
        if (held != p.stalled.end()) {
            if (now - held->said >= kSayAgainTime) {
                held->said = now;
                std::fprintf(stderr,
                             "spooler: the CUPS scheduler at %s is not asked: it did not answer "
                             "within %lld s, %lld s ago\n",
                             schedulerOf(server).c_str(),
                             static_cast<long long>(kAnswerTime.count()),
                             static_cast<long long>(
                                 std::chrono::duration_cast<std::chrono::seconds>(now - held->since)
                                     .count()));
            }
            return {};
        }
        for (auto it = p.kept.begin(); it != p.kept.end();) {
            if (it->server != server || now - it->since > kKeepTime) {
                stale.push_back(std::move(*it));
                it = p.kept.erase(it);
            } else if (!found) {
                found = std::move(it->connection);
                it = p.kept.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (found && !found->stillOpen()) found.reset();
    if (!found) found = Connection::open();
    if (!found) return {};
    found->begin();
    return CallConnection(std::move(found), server);
}

CallConnection::CallConnection(std::unique_ptr<Connection> connection, std::string server)
    : m_connection(std::move(connection)), m_server(std::move(server)) {}

CallConnection::CallConnection(CallConnection&& other) noexcept = default;

CallConnection::~CallConnection() {
    if (!m_connection) return;
    if (!m_connection->end()) {
        if (m_connection->missedDeadline()) {
            // Said in words: the callers only learn that the spooler is unavailable.
            std::fprintf(stderr,
                         "spooler: the CUPS scheduler at %s did not answer within %lld s: it is "
                         "not asked again for %lld s\n",
                         schedulerOf(m_server).c_str(), static_cast<long long>(kAnswerTime.count()),
                         static_cast<long long>(kStalledTime.count()));
            Pool& p = pool();
            std::lock_guard lock(p.mutex);
            const auto now = Clock::now();
            p.stalled.push_back(Pool::Stalled{m_server, now, now});
        }
        return;
    }
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    if (p.kept.size() >= kMaxKept) return;  // the connection closes after the lock is let go
    p.kept.push_back(Kept{m_server, std::move(m_connection), Clock::now()});
}

http_t* CallConnection::get() const { return m_connection->get(); }

void CallConnection::extend() { m_connection->extend(); }

}  // namespace platform::spooler
