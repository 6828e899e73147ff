// A CUPS server that does not answer: every printer call ends by itself and reports the
// spooler unavailable. The server is a socket on 127.0.0.1 made by the test, which either says
// nothing or answers one byte at a time, never finishing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "spooler_fixture.h"

namespace {

class StalledServer {
public:
    // With `trickle`, every connection is sent one byte of an endless answer each half second.
    explicit StalledServer(bool trickle) : m_trickle(trickle) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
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

private:
    void serve() {
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n";
        std::size_t sent = 0;
        while (!m_stop) {
            pollfd listener{m_listener, POLLIN, 0};
            if (::poll(&listener, 1, 500) > 0) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) m_clients.push_back(client);
            }
            for (const int fd : m_clients) {
                char discard[4096];
                while (::recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0) {
                }
                if (m_trickle)
                    (void)::send(fd, &answer[sent % answer.size()], 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            }
            ++sent;
        }
    }

    bool m_trickle;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::vector<int> m_clients;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(CupsDeadline, AServerThatDoesNotAnswerMakesTheSpoolerUnavailableInTime) {
    for (const bool trickle : {false, true}) {
        SCOPED_TRACE(trickle ? "one byte at a time" : "silent");
        StalledServer stalled(trickle);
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

}  // namespace
