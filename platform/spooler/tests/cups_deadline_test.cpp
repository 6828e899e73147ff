// A CUPS server that does not answer: every printer call ends by itself and reports the
// spooler unavailable. The server is a socket on 127.0.0.1 made by the test, which either says
// nothing, answers one byte at a time, or floods an answer that never ends.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "spooler_fixture.h"

namespace {

enum class Answer { Silent, Trickle, Flood };

// The start of an IPP answer that never ends: attributes without end after its header.
std::string floodHead() {
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: "
        "999999999999\r\n\r\n";
    head += std::string("\x02\x00\x00\x00\x00\x00\x00\x01\x04", 9);  // 2.0, ok, request 1
    return head;
}

// One more attribute "n": an octet string of 30,000 bytes.
std::string floodValue() {
    return std::string("\x30\x00\x01n\x75\x30", 6) + std::string(30000, 'v');
}

class StalledServer {
public:
    // Trickle: every connection is sent one byte of an endless answer each half second. Flood:
    // every connection is sent an endless answer as fast as it takes it.
    explicit StalledServer(Answer answer) : m_answer(answer) {
        m_listener = spooler_test::listenOnLoopback(m_port);
        if (m_listener < 0) return;
        m_thread = std::thread([this] { serve(); });
    }
    ~StalledServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (const int fd : m_clients) ::close(fd);
        if (m_listener >= 0) ::close(m_listener);
    }
    std::string server() const { return "127.0.0.1:" + std::to_string(m_port); }
    bool running() const { return m_port != 0; }
    // The most bytes one connection was sent.
    std::uint64_t mostSent() {
        std::lock_guard lock(m_mutex);
        std::uint64_t most = 0;
        for (const auto sent : m_sent) most = std::max(most, sent);
        return most;
    }

private:
    void serve() {
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n";
        std::size_t sent = 0;
        while (!m_stop) {
            pollfd listener{m_listener, POLLIN, 0};
            if (::poll(&listener, 1, m_answer == Answer::Flood ? 0 : 500) > 0) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    m_clients.push_back(client);
                    std::lock_guard lock(m_mutex);
                    m_sent.push_back(0);
                }
            }
            for (std::size_t i = 0; i < m_clients.size(); ++i) {
                const int fd = m_clients[i];
                char discard[4096];
                while (::recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0) {
                }
                if (m_answer == Answer::Trickle)
                    (void)::send(fd, &answer[sent % answer.size()], 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (m_answer == Answer::Flood) flood(fd, i);
            }
            ++sent;
            if (m_answer == Answer::Flood)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    // Sends what the connection takes now: the head first, then values without end.
    void flood(int fd, std::size_t client) {
        static const std::string head = floodHead();
        static const std::string values = [] {
            std::string many;
            for (int i = 0; i < 16; ++i) many += floodValue();
            return many;
        }();
        for (;;) {
            std::uint64_t sent = 0;
            {
                std::lock_guard lock(m_mutex);
                sent = m_sent[client];
            }
            const std::string_view next =
                sent < head.size()
                    ? std::string_view(head).substr(sent)
                    : std::string_view(values).substr((sent - head.size()) % values.size());
            const ssize_t n = ::send(fd, next.data(), next.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0) return;
            std::lock_guard lock(m_mutex);
            m_sent[client] += static_cast<std::uint64_t>(n);
        }
    }

    Answer m_answer;
    std::mutex m_mutex;
    std::vector<std::uint64_t> m_sent;  // per connection
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::vector<int> m_clients;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(CupsDeadline, AServerThatDoesNotAnswerMakesTheSpoolerUnavailableInTime) {
    for (const Answer answer : {Answer::Silent, Answer::Trickle}) {
        SCOPED_TRACE(answer == Answer::Trickle ? "one byte at a time" : "silent");
        StalledServer stalled(answer);
        ASSERT_TRUE(stalled.running());
        const testing_support::ScopedEnv server("CUPS_SERVER", stalled.server());
        const testing_support::ScopedEnv spooler("FLARION_SPOOLER", "cups");
        const auto start = std::chrono::steady_clock::now();
        DWORD needed = 0, count = 0;
        SetLastError(0);
        EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
        EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
        // Not a speed goal: the bound only tells a deadline that holds from one that does not
        // (without it such a server held the call for minutes).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

TEST(CupsDeadline, AnAnswerWithoutEndIsCutAtItsCap) {
    // The attribute's values would fill memory without bound: the connection is shut once some
    // 64 MiB came in, long before the deadline would end the call.
    StalledServer flooding(Answer::Flood);
    ASSERT_TRUE(flooding.running());
    const testing_support::ScopedEnv server("CUPS_SERVER", flooding.server());
    const testing_support::ScopedEnv spooler("FLARION_SPOOLER", "cups");
    DWORD needed = 0, count = 0;
    SetLastError(0);
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
    const std::uint64_t cap = std::uint64_t{64} << 20;
    EXPECT_GT(flooding.mostSent(), cap);
    // What one watch period and the socket buffers let through beyond it.
    EXPECT_LT(flooding.mostSent(), 3 * cap);
}

}  // namespace
