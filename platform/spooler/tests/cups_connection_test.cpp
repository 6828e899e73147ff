// Connections to the scheduler are kept from one call to the next, and the cap on what one call
// takes in counts that call's answers only. The server is a socket on 127.0.0.1 made by the test
// that answers every IPP request with an empty list padded to a given size, keeping the
// connection open as HTTP/1.1 does.
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"
#include "spooler_fixture.h"

namespace {

class PaddedServer {
public:
    explicit PaddedServer(std::size_t answer_bytes) : m_answer_bytes(answer_bytes) {
        m_listener = spooler_test::listenOnLoopback(m_port);
        if (m_listener < 0) return;
        m_thread = std::thread([this] { serve(); });
    }
    ~PaddedServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listener >= 0) ::close(m_listener);
    }
    std::string server() const { return "127.0.0.1:" + std::to_string(m_port); }
    bool running() const { return m_port != 0; }
    int connections() const { return m_connections; }

private:
    // Each connection is served by a thread of its own until its client goes.
    void serve() {
        std::vector<std::thread> clients;
        while (!m_stop) {
            pollfd listener{m_listener, POLLIN, 0};
            if (::poll(&listener, 1, 100) <= 0) continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++m_connections;
            clients.emplace_back([this, client] {
                while (!m_stop && answer(client)) {
                }
                ::close(client);
            });
        }
        for (std::thread& client : clients) client.join();
    }

    // Reads one request and answers it; false when the client has gone.
    bool answer(int fd) {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            char c;
            if (!receive(fd, &c, 1)) return false;
            head += c;
        }
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto at = lower.find("content-length:");
        const std::size_t length =
            at == std::string::npos ? 0 : std::stoul(head.substr(at + 15, head.find('\r', at)));
        if (lower.find("expect: 100-continue") != std::string::npos)
            send(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        std::string body(length, '\0');
        if (length < 8 || !receive(fd, body.data(), length)) return false;
        // Version 2.0, successful-ok, the request's id, then the operation attributes.
        std::string ipp = std::string("\x02\x00\x00\x00", 4) + body.substr(4, 4) + "\x01";
        ipp += std::string("\x47\x00\x12", 3) + "attributes-charset" + std::string("\x00\x05", 2) +
               "utf-8";
        ipp += std::string("\x48\x00\x1b", 3) + "attributes-natural-language" +
               std::string("\x00\x02", 2) + "en";
        const std::string pad = std::string("\x30\x00\x01p\x75\x30", 6) + std::string(30000, 'v');
        while (ipp.size() + pad.size() < m_answer_bytes) ipp += pad;
        ipp += '\x03';
        return send(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                            std::to_string(ipp.size()) + "\r\n\r\n") &&
               send(fd, ipp);
    }

    // The client keeps its connection open after the last answer: waits end when the test does.
    bool receive(int fd, char* data, std::size_t length) {
        while (length > 0) {
            pollfd ready{fd, POLLIN, 0};
            if (m_stop) return false;
            if (::poll(&ready, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd, data, length, 0);
            if (n <= 0) return false;
            data += n;
            length -= static_cast<std::size_t>(n);
        }
        return true;
    }

    static bool send(int fd, const std::string& data) {
        for (std::size_t at = 0; at < data.size();) {
            const ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::size_t m_answer_bytes;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(CupsConnection, CallsShareOneConnectionAndEachHasItsOwnAnswerCap) {
    // A printer list is two requests; at 20 MiB an answer, three lists take in more than the
    // 64 MiB one call may, and each list alone less.
    PaddedServer padded(std::size_t{20} << 20);
    ASSERT_TRUE(padded.running());
    const testing_support::ScopedEnv server("CUPS_SERVER", padded.server());
    const testing_support::ScopedEnv spooler("FLARION_SPOOLER", "cups");
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        DWORD needed = 0, count = 0;
        SetLastError(0);
        EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count))
            << GetLastError();
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(padded.connections(), 1);
}

TEST(CupsConnection, AChildMadeByForkOpensItsOwnConnection) {
    // The connection its parent keeps is the parent's: two processes writing requests into one
    // socket would mix them.
    PaddedServer padded(4096);
    ASSERT_TRUE(padded.running());
    const testing_support::ScopedEnv server("CUPS_SERVER", padded.server());
    const testing_support::ScopedEnv spooler("FLARION_SPOOLER", "cups");
    DWORD needed = 0, count = 0;
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count) ? 0 : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
    EXPECT_EQ(padded.connections(), 2);
}

}  // namespace
