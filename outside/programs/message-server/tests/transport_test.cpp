// The HTTP client against the message server stand-in: answers, fault modes and downloads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "message_server.h"
#include "platform/net/http.h"
#include "testing/test_ca.h"

namespace {

using message_server_test::Identity;
using message_server_test::MessageServer;
using message_server_test::writeText;
using platform::net::HttpOutcome;
using platform::net::HttpRequest;
using platform::net::sendRequest;

// The two `type` values match the scenario files `messages.xml` and `message_policy.xml` that
// SetUp writes. The space before `?>` and the blank line before `</multipart>` make any
// reformatting on the way show up when the stored request is compared byte for byte.
const char kRequest[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<multipart>\n"
    "<request version=\"3\" type=\"messages\">\n</request>\n"
    "<request version=\"1\" type=\"message_policy\" />\n\n</multipart>";

// The method stays at its default, which the server logs as POST, so tests that want a GET set it
// and the asset test also empties the body. The server's own CA file has to be passed because its
// certificate is made for the run.
HttpRequest post(const MessageServer& server, const std::string& path) {
    HttpRequest request;
    request.url = server.url(path);
    request.ca_file = server.ca().caFile();
    request.headers = {"content-type: text/xml"};
    request.body = kRequest;
    request.user_agent = "QMX";
    request.timeout_ms = 0;
    request.connect_timeout_ms = 15000;
    request.low_speed_bytes = 1;
    request.low_speed_seconds = 30;
    request.max_body_bytes = platform::net::kMaxDownloadBytes;
    return request;
}

class Transport : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so no test talks to a server that did
    // not come up.
    void SetUp() override {
        writeText(m_server.scenario() / "messages.xml", "<response type=\"messages\" />\n");
        writeText(m_server.scenario() / "message_policy.xml",
                  "<response type=\"message_policy\" status=\"ok\" />\n");
        ASSERT_TRUE(m_server.start()) << m_server.error();
    }
    // gtest builds a new fixture for each test, so every test has its own server and its POSTs
    // count from 1.
    MessageServer m_server;
};

TEST_F(Transport, AnswersARequestByItsPartsAndKeepsItBytes) {
    const auto response = sendRequest(post(m_server, "/messagecenter"));
    ASSERT_EQ(response.outcome, HttpOutcome::Ok) << response.error;
    EXPECT_EQ(response.status, 200);
    // The parts come back in the order they were asked for. Each scenario file brings its own line
    // end, so no blank line appears between them.
    EXPECT_EQ(response.body,
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<multipart>\n"
              "<response type=\"messages\" />\n"
              "<response type=\"message_policy\" status=\"ok\" />\n</multipart>\n");
    EXPECT_EQ(m_server.request(1), kRequest);
    EXPECT_NE(m_server.log().find("POST /messagecenter status=200 parts=messages,message_policy"),
              std::string::npos)
        << m_server.log();
}

TEST_F(Transport, CurlGetsTheSameAnswer) {
    const auto folder = m_server.logFolder();
    writeText(folder / "request.xml", kRequest);
    // `--data-binary` sends the file unaltered, where plain `--data` would strip the line ends and
    // make the two stored requests differ. curl runs first, so its POST is number 1 and the
    // client's is number 2.
    ASSERT_TRUE(testing_support::runProgram(
        {"curl", "--silent", "--show-error", "--fail", "--cacert", m_server.ca().caFile().string(),
         "--data-binary", "@" + (folder / "request.xml").string(), "-H", "content-type: text/xml",
         "-o", (folder / "curl-answer.xml").string(), m_server.url("/messagecenter")}));
    const auto ours = sendRequest(post(m_server, "/messagecenter"));
    ASSERT_EQ(ours.outcome, HttpOutcome::Ok) << ours.error;
    EXPECT_EQ(message_server_test::readText(folder / "curl-answer.xml"), ours.body);
    EXPECT_EQ(m_server.request(1), m_server.request(2));
}

TEST_F(Transport, FaultModes) {
    // Fetched before the table is built, because the row without a length must still deliver this
    // complete body.
    const std::string whole = sendRequest(post(m_server, "/")).body;
    // An outcome of Ok means that an HTTP answer arrived, whatever its status: a 500 is Ok. Failed
    // goes with status 0 and an empty body, so a partly received answer is not handed on.
    struct Case {
        const char* path;
        HttpOutcome outcome;
        int32_t status;
        std::string redirect_url;
        std::string body;
    };
    // Redirects are not followed here, so a loop is simply one 302. `redirect_url` is expected as
    // a full URL, also for the relative case, and stays empty in the last three rows although the
    // status is still 302.
    const Case cases[] = {
        {"/fault/500", HttpOutcome::Ok, 500, "", "server error"},
        {"/fault/notxml", HttpOutcome::Ok, 200, "", "this is not XML <"},
        {"/fault/nolength", HttpOutcome::Ok, 200, "", whole},
        {"/fault/truncated", HttpOutcome::Failed, 0, "", ""},
        {"/fault/huge", HttpOutcome::Failed, 0, "", ""},
        {"/fault/loop", HttpOutcome::Ok, 302, m_server.url("/fault/loop"), ""},
        {"/fault/relative", HttpOutcome::Ok, 302, m_server.url("/messages/after-redirect"), ""},
        {"/fault/lowercase", HttpOutcome::Ok, 302, m_server.url("/"), ""},
        {"/fault/nolocation", HttpOutcome::Ok, 302, "", ""},
        {"/fault/file", HttpOutcome::Ok, 302, "", ""},
        {"/fault/http", HttpOutcome::Ok, 302, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto response = sendRequest(post(m_server, c.path));
        EXPECT_EQ(response.outcome, c.outcome) << response.error;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.redirect_url, c.redirect_url);
        EXPECT_EQ(response.body, c.body);
    }
    // Followed by the client, a loop ends at the bound.
    auto request = post(m_server, "/fault/loop");
    request.method = "GET";
    // With following switched on, the same path that gave Ok and 302 above must end as Failed.
    request.follow_redirects = platform::net::kMaxRedirects;
    EXPECT_EQ(sendRequest(request).outcome, HttpOutcome::Failed);
}

TEST_F(Transport, AStopEndsAStalledAnswerWithinASecond) {
    std::stop_source stop;
    // The request blocks this thread, so the stop has to come from another one.
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto response = sendRequest(post(m_server, "/fault/stalled"), stop.get_token());
    const auto took = std::chrono::steady_clock::now() - started;
    // Joined before the checks, since destroying a thread that is still joinable ends the program.
    stopper.join();
    EXPECT_EQ(response.outcome, HttpOutcome::Failed);
    // 300 ms until the stop plus one second to react. That is far below the 15 s connect and 30 s
    // low-speed settings, so those cannot be what ended the request.
    EXPECT_LT(took, std::chrono::milliseconds(1300));
}

TEST_F(Transport, AssetsAnswerConditionalGets) {
    // The server is already running, so this also relies on it finding assets added after its
    // start.
    std::filesystem::create_directories(m_server.scenario() / "assets" / "c");
    const auto asset = m_server.scenario() / "assets" / "c" / "body.htm";
    writeText(asset, "<p>hello</p>");
    const auto changed = std::filesystem::last_write_time(asset);
    // The file clock's epoch is not fixed by the standard, hence the conversion to system time.
    // HTTP dates carry whole seconds, so the fraction is dropped: a file changed at 5.7 s is asked
    // about as 5 s and must still count as unchanged.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::file_clock::to_sys(changed).time_since_epoch())
                             .count();
    auto request = post(m_server, "/assets/c/body.htm");
    request.method = "GET";
    request.body.clear();
    struct Case {
        const char* name;
        std::optional<int64_t> since;
        int32_t status;
        const char* body;
    };
    const Case cases[] = {
        {"forced", std::nullopt, 200, "<p>hello</p>"},
        {"unchanged", seconds, 304, ""},
        {"changed after", seconds - 60, 200, "<p>hello</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request is reused, so this is assigned in every round; `nullopt` clears the
        // condition for the forced case.
        request.if_modified_since = c.since;
        const auto response = sendRequest(request);
        ASSERT_EQ(response.outcome, HttpOutcome::Ok) << response.error;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
    }
    // `messages.xml` does exist one level above `assets`, so a 404 for the first two paths is not
    // caused by an absent file; `%2e%2e` is `..` percent-encoded. The third path is a plain
    // missing file.
    for (const char* outside :
         {"/assets/../messages.xml", "/assets/%2e%2e/messages.xml", "/assets/missing.htm"}) {
        SCOPED_TRACE(outside);
        request.url = m_server.url(outside);
        // The last case above left a date in the request.
        request.if_modified_since.reset();
        EXPECT_EQ(sendRequest(request).status, 404);
    }
}

// Not a Transport test, because that fixture starts its server with the Good identity. No scenario
// files are written, as no request should get far enough to need them.
TEST(TransportTrust, RefusesAServerThatDoesNotProveItsName) {
    for (const Identity identity : {Identity::Rogue, Identity::OtherName}) {
        MessageServer server(identity);
        ASSERT_TRUE(server.start()) << server.error();
        const auto response = sendRequest(post(server, "/"));
        EXPECT_EQ(response.outcome, HttpOutcome::Failed);
        EXPECT_EQ(response.status, 0);
        EXPECT_EQ(server.log().find("POST"), std::string::npos);  // no request got through
    }
}

}  // namespace
