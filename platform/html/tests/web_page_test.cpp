// Pages fetched over HTTPS from a server of the test, with its own CA.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "platform/base/errors.h"
#include "platform/html/browser.h"
#include "platform/ui/modal.h"
#include "testing/test_ca.h"

namespace {

using namespace platform::html;

class Lock : public BrowserEvents {
public:
    void SecureLockIcon(int32_t level) override { lock = level; }
    void DocumentComplete(const std::string& url, bool top,
                          const platform::html::Document&) override {
        completed.push_back((top ? "page " : "frame ") + url);
    }
    int32_t lock = -1;
    std::vector<std::string> completed;
};

TEST(WebPage, LoadsOverHttpsWithItsFramesAndShowsTheLock) {
    testing_support::TestCa ca({"pages.test"}, "other.test");
    ASSERT_TRUE(ca.ok()) << ca.error();
    httplib::SSLServer server(ca.good().certificate.c_str(), ca.good().key.c_str());
    server.Get("/dir/a.htm", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Remote</title><iframe name=Content src=\"b.htm\"></iframe>",
                             "text/html");
    });
    server.Get("/dir/b.htm", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<title>Frame</title><p id=x>inside</p>", "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();

    WNDCLASSA host_class{};
    host_class.lpfnWndProc = &DefWindowProcA;
    host_class.lpszClassName = "WebPageHost";
    RegisterClassA(&host_class);
    const HWND host = CreateWindowExA(0, "WebPageHost", "host", 0, 0, 0, 10, 10, nullptr, nullptr,
                                      nullptr, nullptr);
    Lock events;
    {
        HtmlBrowser browser(host, &events);
        platform::net::HttpRequest settings;
        settings.ca_file = ca.caFile();
        settings.connect_to = "127.0.0.1:" + std::to_string(port);
        settings.timeout_ms = 10000;
        browser.setNetworkRequest(settings);
        ASSERT_EQ(browser.Navigate("https://pages.test/dir/a.htm"), S_OK);
        platform::ui::settle();
        ASSERT_NE(browser.document(), nullptr);
        EXPECT_EQ(browser.document()->title(), "Remote");
        ASSERT_NE(browser.frameDocument("Content"), nullptr);
        EXPECT_EQ(browser.frameDocument("Content")->elementById("x").innerText(), "inside");
        EXPECT_EQ(events.lock, kSecureLockHttps);
        EXPECT_EQ(events.completed,
                  (std::vector<std::string>{"frame https://pages.test/dir/b.htm",
                                            "page https://pages.test/dir/a.htm"}));

        // A server the CA does not vouch for under that name gives no page.
        EXPECT_EQ(browser.Navigate("https://other.test/dir/a.htm"), E_FAIL);
        platform::ui::settle();
        EXPECT_EQ(browser.LocationURL(), "https://pages.test/dir/a.htm");
    }
    DestroyWindow(host);
    server.stop();
    thread.join();
}

}  // namespace
