/*
 * Checks probeConnection against real loopback sockets: a listening port must give error 0, a
 * closed one ECONNREFUSED, and both must report that a socket was made.
 */
#include "platform/net/connect_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "testing/test_ca.h"

namespace {

// A socket listening on 127.0.0.1 at a port of the system's choice.
class Listener {
public:
    Listener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Each call runs only if the one before it succeeded; a failure leaves the port at 0,
        // which the test asserts against.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(m_fd, 1) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~Listener() { ::close(m_fd); }
    std::uint16_t port() const { return m_port; }

private:
    int m_fd;
    std::uint16_t m_port = 0;
};

TEST(ConnectProbe, TellsAnOpenPortFromARefusedOne) {
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    // Nothing calls accept(): the kernel completes the handshake for a listening socket by itself,
    // so the probe can connect.
    const auto open = platform::net::probeConnection("127.0.0.1", listener.port(), 2000);
    EXPECT_EQ(open.error, 0);
    EXPECT_TRUE(open.socket_made);

    const auto closed = platform::net::probeConnection(
        "127.0.0.1", static_cast<std::uint16_t>(testing_support::closedLoopbackPort()), 2000);
    EXPECT_EQ(closed.error, ECONNREFUSED);
    EXPECT_TRUE(closed.socket_made);
}

}  // namespace
