// The engine's connectivity probe waited for by two threads at once, as a retrieval and a
// request document may: both hear that it finished, and its thread is joined once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "messaging_fixture.h"
#include "msg_util.h"
#include "system_functions.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kBaseKey = "Software\\Veltrane\\Writer";

// A server on 127.0.0.1 that answers its first request only after a while, so that both
// waiters are waiting when the probe ends.
class SlowServer {
public:
    SlowServer() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0) return;
            std::this_thread::sleep_for(300ms);
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            (void)::write(client, answer.data(), answer.size());
            ::close(client);
        });
    }
    ~SlowServer() {
        if (m_socket >= 0) ::shutdown(m_socket, SHUT_RDWR);
        if (m_thread.joinable()) m_thread.join();
        if (m_socket >= 0) ::close(m_socket);
    }
    int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
};

class ProbeWait : public messaging_test::MessagingFixture {};

TEST_F(ProbeWait, TwoThreadsWaitingAtOnceBothHearItFinished) {
    SlowServer server;
    ASSERT_NE(server.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/qmx";
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "MessageServerURL", url.c_str());
    VTRQMX::CMsgUtil engine;
    engine.StartProbe(kBaseKey);
    std::array<bool, 2> finished{};
    std::array<std::string, 2> thrown;
    std::array<std::thread, 2> waiters;
    for (std::size_t i = 0; i < waiters.size(); ++i) {
        waiters[i] = std::thread([&, i] {
            try {
                finished[i] = engine.WaitForProbe(20000);
            } catch (const std::exception& error) {
                thrown[i] = error.what();
            }
        });
    }
    for (std::thread& waiter : waiters) waiter.join();
    for (std::size_t i = 0; i < waiters.size(); ++i) {
        EXPECT_TRUE(finished[i]) << "waiter " << i;
        EXPECT_EQ(thrown[i], "") << "waiter " << i;
    }
    EXPECT_TRUE(engine.IsProbeDone());
    EXPECT_TRUE(engine.WaitForProbe(0));  // a later wait answers at once
}

}  // namespace
