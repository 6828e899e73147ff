/*
 * Runs sendRequest against real servers on loopback threads and checks the outcome, status and
 * body it reports. A typical test starts a TlsServer with an identity from the shared test CA and
 * builds its request with requestTo or getTo. The URL keeps the name the certificate is checked
 * against, while connect_to leads the connection to the server's own port. The server's fixed
 * paths provoke one behaviour each, such as redirects, oversized bodies or stalls, and several
 * echo what they received, so the answer shows what the client sent.
 */
#include "platform/net/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>

#include "testing/temp_dir.h"
#include "testing/test_ca.h"

namespace {

using platform::net::HttpOutcome;
using platform::net::HttpRequest;
using platform::net::sendRequest;
using testing_support::ServerIdentity;
using testing_support::TestCa;

// Made at first use and kept for the whole process, so the tests share one CA and references to
// its identities stay valid. Tests assert ok() first, so a CA that could not be made is reported
// as such and not as a failed request.
const TestCa& certificates() {
    static const TestCa ca({"service.test", "*.service.test"}, "other.test");
    return ca;
}

// A TLS server (or, without an identity, a plain HTTP server) on 127.0.0.1 and a free port,
// serving a few fixed answers.
class TlsServer {
public:
    // m_server refers to the object m_owned holds, so m_owned must stay declared before it:
    // members are initialized in declaration order. The handlers are registered before the
    // listening thread starts, so no request can meet a half-filled table.
    explicit TlsServer(const ServerIdentity* identity)
        : m_owned(identity ? std::make_unique<httplib::SSLServer>(identity->certificate.c_str(),
                                                                  identity->key.c_str())
                           : std::make_unique<httplib::Server>()),
          m_server(*m_owned) {
        addRedirects();
        // Writes the chosen headers in a fixed order, a missing one as an empty value, so that a
        // test can compare the whole text at once.
        m_server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            std::string text = request.method + " " + request.version + "\n";
            for (const char* name : {"Authorization", "Content-Type", "X-Extra", "User-Agent"}) {
                text += std::string(name) + ": " + request.get_header_value(name) + "\n";
            }
            text += "body: " + request.body;
            response.set_content(text, "text/plain");
        });
        // One byte over the cap, the smallest body that has to be refused.
        m_server.Post("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(platform::net::kMaxBodyBytes + 1, 'x'), "text/plain");
        });
        m_server.Post("/redirect", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("https://service.test/echo");
        });
        // Stalls for up to 200 × 50 ms = 10 s without sending anything. Looking at m_stopping in
        // each round lets the destructor end the wait within about 50 ms.
        m_server.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            for (int i = 0; i < 200 && !m_stopping; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            response.set_content("late", "text/plain");
        });
        // The same stall for POST, the method a request from requestTo is sent with when the test
        // sets none.
        m_server.Post("/slow", [this](const httplib::Request&, httplib::Response& response) {
            for (int i = 0; i < 200 && !m_stopping; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            response.set_content("late", "text/plain");
        });
        // Binding here, before the thread starts, fixes the port while only one thread knows the
        // object; connectTo() can then read it without locking.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() only ends a server that already listens.
        while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    explicit TlsServer(const ServerIdentity& identity) : TlsServer(&identity) {}
    // The flag comes first so that a handler still waiting in /slow returns; stop() then ends
    // listen_after_bind, and the join waits for it. Without the join, destroying the running
    // thread would terminate the process, and handlers could still use the members.
    ~TlsServer() {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }
    std::string connectTo() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    void addRedirects() {
        // /hop/N answers with a relative redirect to /hop/N-1, and /hop/0 with the request's
        // If-Modified-Since header.
        m_server.Get(
            R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
                // The pattern lets only digits through, so stoi is never given a non-number.
                const int left = std::stoi(request.matches[1]);
                if (left == 0) {
                    response.set_content("since: " + request.get_header_value("If-Modified-Since"),
                                         "text/plain");
                    return;
                }
                response.status = 302;
                // The location has no scheme or host, so the client has to resolve it against the
                // URL it asked for.
                response.set_header("location", "/hop/" + std::to_string(left - 1));
            });
        m_server.Get(R"(/to/(.*))",
                     [](const httplib::Request& request, httplib::Response& response) {
                         response.set_redirect(request.matches[1].str());
                     });
        m_server.Get("/asset", [](const httplib::Request& request, httplib::Response& response) {
            // Last changed 2026-12-15 05:00:00 UTC; ignores If-Modified-Since.
            response.set_header("Last-Modified", "Tue, 15 Dec 2026 05:00:00 GMT");
            response.set_content("asset of " + request.get_header_value("User-Agent"),
                                 "text/plain");
        });
        m_server.Get("/huge", [](const httplib::Request&, httplib::Response& response) {
            // Announces a length one byte over the download bound, but the provider gives up
            // before sending any of it. A client can call this body too long only from the
            // announced length.
            response.set_content_provider(
                platform::net::kMaxDownloadBytes + 1, "application/octet-stream",
                [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        });
        // The client's port: two answers with the same one came over one connection.
        m_server.Get("/port", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(std::to_string(request.remote_port), "text/plain");
        });
        m_server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(platform::net::kMaxBodyBytes + 1, 'x'), "text/plain");
        });
    }

    std::unique_ptr<httplib::Server> m_owned;
    httplib::Server& m_server;
    // Set by the thread that destroys the server and read by the handlers on the server's threads,
    // hence atomic.
    std::atomic<bool> m_stopping{false};
    int m_port = 0;
    std::thread m_thread;
};

// Clients reach the server through connect_to, so service.test never has to resolve. The
// ten-second limit keeps a broken transfer from hanging the test run; tests of time limits replace
// it.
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
    // The escape must arrive as written: the body is sent as it stands, neither decoded nor
    // encoded again.
    request.body = "a=1&b=%20";
    request.headers = {"Content-Type: application/x-www-form-urlencoded", "X-Extra: 2"};
    request.user_name = "svc";
    // A colon is allowed in a Basic password, since only the first one separates it from the user
    // name.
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
        // Refers to an identity owned by the static CA, which outlives the table.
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
        // Each case needs its own server, as the identity is fixed when the server is built.
        TlsServer server(c.identity);
        auto request = requestTo(server, c.url);
        if (!c.with_ca) request.ca_file.clear();
        const auto response = sendRequest(request);
        EXPECT_EQ(response.outcome, HttpOutcome::Failed);
        // Status 0 shows that no HTTP answer was taken from the server, not even an error status.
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
    // A well-formed target whose port refuses the connection is the one case here reported as
    // NoConnection.
    EXPECT_EQ(sendRequest(request).outcome, HttpOutcome::NoConnection);

    // None of these is an IPv4 loopback address with a usable port: another host, a name, no port,
    // port 0, a port above 65535, and an IPv6 address. They must give Failed, so that a bad
    // setting is not taken for a missing connection.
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
    // The request does not ask for redirects to be followed, so the 302 itself is the result and
    // counts as Ok.
    const auto redirected = sendRequest(requestTo(server, "https://service.test/redirect"));
    ASSERT_EQ(redirected.outcome, HttpOutcome::Ok) << redirected.error;
    EXPECT_EQ(redirected.status, 302);

    const auto big = sendRequest(requestTo(server, "https://service.test/big"));
    EXPECT_EQ(big.outcome, HttpOutcome::Failed);
    // What arrived before the cap was hit must not be handed out as if it were a whole body.
    EXPECT_TRUE(big.body.empty());
}

TEST(Https, EndsOnTimeOutOrAbort) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    TlsServer server(certificates().good());
    auto request = requestTo(server, "https://service.test/slow");
    request.timeout_ms = 300;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(sendRequest(request).outcome, HttpOutcome::Failed);

    // A minute is far beyond the five seconds checked below, so only the abort flag can end this
    // second request in time.
    request.timeout_ms = 60000;
    std::atomic<bool> abort{false};
    std::thread aborter([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abort = true;
    });
    EXPECT_EQ(sendRequest(request, &abort).outcome, HttpOutcome::Failed);
    // The thread writes to `abort` on this stack frame, so it has to end before the test returns.
    aborter.join();
    // The server answers after ten seconds; both requests ended long before.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

HttpRequest getTo(const TlsServer& server, const std::string& url) {
    auto request = requestTo(server, url);
    request.method = "GET";
    return request;
}

TEST(Https, FollowsAtMostTheRedirectsAskedForAndNeverLeavesHttps) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    TlsServer server(certificates().good());
    struct Case {
        const char* url;
        // How many redirects the request may follow; 0 hands the first one back to the caller.
        int32_t follow;
        HttpOutcome outcome;
        int32_t status;
        // Expected only for a redirect that was not followed and leads to https; for http and file
        // targets the 302 is still Ok, but the field stays empty.
        const char* redirect_url;
    };
    // /hop/N needs N redirects to reach its 200. From /hop/6, five of them lead to /hop/1, which
    // redirects once more: the limit is passed and the request fails instead of returning that
    // 302.
    const Case cases[] = {
        {"https://service.test/hop/5", 5, HttpOutcome::Ok, 200, ""},
        {"https://service.test/hop/6", 5, HttpOutcome::Failed, 0, ""},
        {"https://service.test/hop/2", 9, HttpOutcome::Ok, 200, ""},  // asked above the bound
        {"https://service.test/hop/1", 0, HttpOutcome::Ok, 302, "https://service.test/hop/0"},
        {"https://service.test/to/http://service.test/hop/0", 5, HttpOutcome::Failed, 0, ""},
        {"https://service.test/to/http://service.test/hop/0", 0, HttpOutcome::Ok, 302, ""},
        {"https://service.test/to/file:///etc/passwd", 5, HttpOutcome::Failed, 0, ""},
        {"https://service.test/to/file:///etc/passwd", 0, HttpOutcome::Ok, 302, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto request = getTo(server, c.url);
        request.follow_redirects = c.follow;
        // Set on purpose: leave to request plain http URLs must not let an https request be
        // redirected down to http.
        request.allow_http = true;
        const auto response = sendRequest(request);
        EXPECT_EQ(response.outcome, c.outcome) << response.error;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.redirect_url, c.redirect_url);
        // Only chains followed to /hop/0 end with 200; the empty value shows that no
        // If-Modified-Since is sent unless asked for.
        if (c.status == 200) {
            EXPECT_EQ(response.body, "since: ");
        }
    }
}

TEST(Https, PlainHttpOnlyWhenAllowed) {
    TlsServer server(nullptr);
    auto request = getTo(server, "http://service.test/hop/1");
    request.ca_file.clear();
    // One redirect, from /hop/1 to /hop/0, also checks that plain http may lead on to plain http
    // once allowed.
    request.follow_redirects = 1;
    EXPECT_EQ(sendRequest(request).outcome, HttpOutcome::Failed);
    request.allow_http = true;
    const auto response = sendRequest(request);
    ASSERT_EQ(response.outcome, HttpOutcome::Ok) << response.error;
    EXPECT_EQ(response.body, "since: ");
}

TEST(Https, SendsIfModifiedSinceAndDropsAnUnchangedBody) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    TlsServer server(certificates().good());
    auto request = getTo(server, "https://service.test/hop/0");
    request.if_modified_since = 1797310800;  // 2026-12-15 05:00:00 UTC
    auto response = sendRequest(request);
    ASSERT_EQ(response.outcome, HttpOutcome::Ok) << response.error;
    EXPECT_EQ(response.body, "since: Tue, 15 Dec 2026 05:00:00 GMT");

    request.url = "https://service.test/asset";
    request.user_agent = "QMX";
    response = sendRequest(request);
    // The server sent a full 200 answer, so the client itself must have compared Last-Modified
    // with the date asked for. Equal times count as unchanged, and the body is dropped.
    EXPECT_TRUE(response.not_modified);
    EXPECT_TRUE(response.body.empty());
    // One second earlier makes the asset newer than the date, so the same answer now keeps its
    // body.
    request.if_modified_since = *request.if_modified_since - 1;
    response = sendRequest(request);
    EXPECT_FALSE(response.not_modified);
    EXPECT_EQ(response.body, "asset of QMX");

    // The server answers HEAD through its GET handler, but without the body; the missing body must
    // not count as a failed transfer.
    request.method = "HEAD";
    request.if_modified_since.reset();
    response = sendRequest(request);
    ASSERT_EQ(response.outcome, HttpOutcome::Ok) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.empty());
}

TEST(Https, BodyCapIsPerRequestAndAnnouncedLengthsFailEarly) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    TlsServer server(certificates().good());
    auto request = getTo(server, "https://service.test/big");
    // The body is one byte over the default cap; the same URL succeeds below once the request
    // raises its own cap.
    EXPECT_EQ(sendRequest(request).outcome, HttpOutcome::Failed);
    request.max_body_bytes = platform::net::kMaxDownloadBytes;
    const auto big = sendRequest(request);
    ASSERT_EQ(big.outcome, HttpOutcome::Ok) << big.error;
    EXPECT_EQ(big.body.size(), platform::net::kMaxBodyBytes + 1);

    request.url = "https://service.test/huge";
    request.max_body_bytes = 4 * platform::net::kMaxDownloadBytes;  // held to the 32 MiB bound
    const auto huge = sendRequest(request);
    EXPECT_EQ(huge.outcome, HttpOutcome::Failed);
    // The exact text matters: the server also breaks off this transfer, which would give Failed
    // too, but for another reason.
    EXPECT_EQ(huge.error, "response body too long");
}

TEST(Https, TrustsTheExtraCaFromTheEnvironment) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    TlsServer server(certificates().good());
    auto request = getTo(server, "https://service.test/hop/0");
    request.ca_file.clear();
    EXPECT_EQ(sendRequest(request).outcome, HttpOutcome::Failed);
    // Set after a request has already failed in this process, so the variable must take effect
    // without a restart. It holds until the end of the test.
    testing_support::ScopedEnv extra("FLARION_EXTRA_CA_FILE", certificates().caFile().string());
    const auto response = sendRequest(request);
    EXPECT_EQ(response.outcome, HttpOutcome::Ok) << response.error;

    // The good CA is now trusted twice, through the request and the environment, yet neither
    // vouches for the rogue one.
    TlsServer rogue(certificates().rogue());
    EXPECT_EQ(sendRequest(getTo(rogue, "https://service.test/hop/0")).outcome, HttpOutcome::Failed);
}

TEST(Https, AConnectionIsReusedOnlyUnderTheTrustThatCheckedIt) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    TlsServer server(certificates().good());
    // The body of /port is the client's own port, so equal bodies mean that the second request
    // used the first one's connection.
    const auto trusted = getTo(server, "https://service.test/port");
    const auto first = sendRequest(trusted);
    ASSERT_EQ(first.outcome, HttpOutcome::Ok) << first.error;
    const auto second = sendRequest(trusted);
    ASSERT_EQ(second.outcome, HttpOutcome::Ok) << second.error;
    EXPECT_EQ(second.body, first.body);

    // The open connection was checked against the request's CA bundle: without it, nothing
    // vouches for the server.
    auto untrusted = trusted;
    untrusted.ca_file.clear();
    EXPECT_EQ(sendRequest(untrusted).outcome, HttpOutcome::Failed);
    {
        // The inner scope removes the variable again before the last request, which must then fail
        // like the first untrusted one.
        testing_support::ScopedEnv extra("FLARION_EXTRA_CA_FILE", certificates().caFile().string());
        const auto response = sendRequest(untrusted);
        EXPECT_EQ(response.outcome, HttpOutcome::Ok) << response.error;
    }
    // Nor does a connection opened under the extra CA outlive it.
    EXPECT_EQ(sendRequest(untrusted).outcome, HttpOutcome::Failed);
}

TEST(Https, AStopOrASlowServerEndsAStalledGet) {
    ASSERT_TRUE(certificates().ok()) << certificates().error();
    TlsServer server(certificates().good());
    auto request = getTo(server, "https://service.test/slow");
    request.timeout_ms = 0;
    // Connecting may take 15 s and the handler waits ten, so neither explains an end within the
    // one second checked; the stop request after 200 ms does.
    request.connect_timeout_ms = 15000;
    std::stop_source stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(sendRequest(request, stop.get_token()).outcome, HttpOutcome::Failed);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));

    // Less than one byte per second for one second ends the transfer. The handler sends nothing
    // while it waits, so this ends the request long before its ten seconds are over.
    request.low_speed_bytes = 1;
    request.low_speed_seconds = 1;
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(sendRequest(request).outcome, HttpOutcome::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(Https, ConnectivityAnswerCanBeReplaced) {
    platform::net::setNetworkConnectedForTests(false);
    EXPECT_FALSE(platform::net::isNetworkConnected());
    platform::net::setNetworkConnectedForTests(true);
    EXPECT_TRUE(platform::net::isNetworkConnected());
    // The answer set above holds for the whole process; clearing it keeps it from reaching tests
    // that run later.
    platform::net::setNetworkConnectedForTests(std::nullopt);
}

}  // namespace
