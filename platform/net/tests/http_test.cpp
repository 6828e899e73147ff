#include "platform/net/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "testing/test_ca.h"

namespace {

using platform::net::HttpOutcome;
using platform::net::HttpRequest;
using platform::net::sendRequest;
using testing_support::ServerIdentity;
using testing_support::TestCa;

const TestCa& certificates() {
    static const TestCa ca({"service.test", "*.service.test"}, "other.test");
    return ca;
}

// A TLS server on 127.0.0.1 and a free port, serving a few fixed answers.
class TlsServer {
public:
    explicit TlsServer(const ServerIdentity& identity)
        : m_server(identity.certificate.c_str(), identity.key.c_str()) {
        m_server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            std::string text = request.method + " " + request.version + "\n";
            for (const char* name : {"Authorization", "Content-Type", "X-Extra", "User-Agent"}) {
                text += std::string(name) + ": " + request.get_header_value(name) + "\n";
            }
            text += "body: " + request.body;
            response.set_content(text, "text/plain");
        });
        m_server.Post("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(platform::net::kMaxBodyBytes + 1, 'x'), "text/plain");
        });
        m_server.Post("/redirect", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("https://service.test/echo");
        });
        m_server.Post("/slow", [this](const httplib::Request&, httplib::Response& response) {
            for (int i = 0; i < 200 && !m_stopping; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            response.set_content("late", "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() only ends a server that already listens.
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TlsServer() {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }
    std::string connectTo() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    httplib::SSLServer m_server;
    std::atomic<bool> m_stopping{false};
    int m_port = 0;
    std::thread m_thread;
};

HttpRequest requestTo(const TlsServer& server, const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.connect_to = server.connectTo();
    request.ca_file = certificates().caFile();
    request.timeout_ms = 10000;
    return request;
}

TEST(Https, SendsAPostWithCredentialsHeadersAndHttp10) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    TlsServer server(certificates().good());
    auto request = requestTo(server, "https://acme.service.test/echo");
    request.body = "a=1&b=%20";
    request.headers = {"Content-Type: application/x-www-form-urlencoded", "X-Extra: 2"};
    request.user_name = "svc";
    request.password = "p:w";
    request.user_agent = "Tester";
    request.http_1_0 = true;
    const auto response = sendRequest(request);
    ASSERT_EQ(response.outcome, HttpOutcome::Ok) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body,
              "POST HTTP/1.0\n"
              "Authorization: Basic c3ZjOnA6dw==\n"
              "Content-Type: application/x-www-form-urlencoded\n"
              "X-Extra: 2\n"
              "User-Agent: Tester\n"
              "body: a=1&b=%20");
}

TEST(Https, RefusesServersThatDoNotProveTheirName) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    struct Case {
        const char* name;
        const ServerIdentity& identity;
        bool with_ca;
        const char* url;
    };
    const Case cases[] = {
        {"rogue CA, same names", certificates().rogue(), true, "https://service.test/echo"},
        {"certificate for another name", certificates().other(), true, "https://service.test/echo"},
        {"good certificate, CA not trusted", certificates().good(), false,
         "https://service.test/echo"},
        {"wildcard covers one label only", certificates().good(), true,
         "https://a.b.service.test/echo"},
        {"plain http", certificates().good(), true, "http://service.test/echo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server(c.identity);
        auto request = requestTo(server, c.url);
        if (!c.with_ca) request.ca_file.clear();
        const auto response = sendRequest(request);
        EXPECT_EQ(response.outcome, HttpOutcome::Failed);
        EXPECT_EQ(response.status, 0);
    }
}

TEST(Https, TellsNoConnectionFromFailure) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    const int closed_port = testing_support::closedLoopbackPort();
    HttpRequest request;
    request.url = "https://service.test/echo";
    request.ca_file = certificates().caFile();
    request.connect_to = "127.0.0.1:" + std::to_string(closed_port);
    EXPECT_EQ(sendRequest(request).outcome, HttpOutcome::NoConnection);

    for (const char* target : {"10.1.2.3:443", "localhost:443", "127.0.0.1", "127.0.0.1:0",
                               "127.0.0.1:99999", "::1:443"}) {
        SCOPED_TRACE(target);
        request.connect_to = target;
        EXPECT_EQ(sendRequest(request).outcome, HttpOutcome::Failed);
    }
}

TEST(Https, KeepsRedirectsAndCapsBodies) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    TlsServer server(certificates().good());
    const auto redirected = sendRequest(requestTo(server, "https://service.test/redirect"));
    ASSERT_EQ(redirected.outcome, HttpOutcome::Ok) << redirected.error;
    EXPECT_EQ(redirected.status, 302);

    const auto big = sendRequest(requestTo(server, "https://service.test/big"));
    EXPECT_EQ(big.outcome, HttpOutcome::Failed);
    EXPECT_TRUE(big.body.empty());
}

TEST(Https, EndsOnTimeOutOrAbort) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    TlsServer server(certificates().good());
    auto request = requestTo(server, "https://service.test/slow");
    request.timeout_ms = 300;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(sendRequest(request).outcome, HttpOutcome::Failed);

    request.timeout_ms = 60000;
    std::atomic<bool> abort{false};
    std::thread aborter([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abort = true;
    });
    EXPECT_EQ(sendRequest(request, &abort).outcome, HttpOutcome::Failed);
    aborter.join();
    // The server answers after ten seconds; both requests ended long before.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(Https, ConnectivityAnswerCanBeReplaced) {
    platform::net::setNetworkConnectedForTests(false);
    EXPECT_FALSE(platform::net::isNetworkConnected());
    platform::net::setNetworkConnectedForTests(true);
    EXPECT_TRUE(platform::net::isNetworkConnected());
    platform::net::setNetworkConnectedForTests(std::nullopt);
}

}  // namespace
