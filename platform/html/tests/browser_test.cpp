#include "platform/html/browser.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/base/text.h"
#include "platform/html/driver.h"
#include "platform/html/external.h"
#include "platform/ui/modal.h"
#include "testing/temp_dir.h"

namespace {

using namespace platform::html;

// Records the events as one line each.
class Recorder : public BrowserEvents {
public:
    void BeforeNavigate2(const std::string& url, const std::string& from, bool& cancel) override {
        log.push_back("before " + url + " from " + from);
        cancel = url.find("blocked") != std::string::npos;
    }
    void NavigateComplete2(const std::string& url) override { log.push_back("navigated " + url); }
    void DocumentComplete(const std::string& url, bool top, const Document& document) override {
        // The document handed over is the one that completed, frame or page.
        const std::string other = document.url() == url ? "" : " in " + document.url();
        log.push_back(std::string(top ? "complete " : "frame ") + url + other);
    }
    void TitleChange(const std::string& title) override { log.push_back("title " + title); }
    void CommandStateChange(int32_t command, bool enabled) override {
        (command == CSC_NAVIGATEBACK ? back : forward) = enabled;
    }
    void SecureLockIcon(int32_t level) override { lock = level; }
    bool allowExternal(const std::string& url) override {
        return url.find("/trusted/") != std::string::npos;
    }
    void elementEvent(std::string_view id, std::string_view event, int32_t key) override {
        log.push_back("event " + std::string(id) + " " + std::string(event) + " " +
                      std::to_string(key));
    }
    std::vector<std::string> log;
    bool back = false, forward = false;
    int32_t lock = -1;
};

// Two methods, as a page's window.external would have.
class Calculator : public ExternalObject {
public:
    Calculator() {
        addMethod(u"Add", 2, [](const DispatchArguments& arguments, VARIANT* result) {
            int32_t a = 0, b = 0;
            if (!arguments.integer(0, a) || !arguments.integer(1, b)) return DISP_E_TYPEMISMATCH;
            setResult(result, a + b);
            return S_OK;
        });
        addMethod(u"Echo", 1, [](const DispatchArguments& arguments, VARIANT* result) {
            std::u16string text;
            if (!arguments.text(0, text)) return DISP_E_TYPEMISMATCH;
            setResult(result, u"<" + text + u">");
            return S_OK;
        });
    }
};

class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        write("trusted/a.htm",
              "<title>A</title><a id=next href=\"b.htm\">b</a><a id=off href=\"blocked.htm\">x</a>"
              "<button id=go>go</button><iframe name=Content src=\"../other/frame.htm\">");
        write("trusted/b.htm", "<title>B</title>");
        write("other/frame.htm", "<title>F</title>");
        write("other/c.htm", "<title>C</title>");
        WNDCLASSA host_class{};
        host_class.lpfnWndProc = &DefWindowProcA;
        host_class.lpszClassName = "HtmlTestHost";
        RegisterClassA(&host_class);
        m_host = CreateWindowExA(0, "HtmlTestHost", "host", 0, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
        m_browser = std::make_unique<HtmlBrowser>(m_host, &m_events);
    }
    void TearDown() override {
        m_browser.reset();
        DestroyWindow(m_host);
    }
    void write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((m_dir.path() / name).parent_path());
        std::ofstream(m_dir.path() / name) << text;
    }
    std::string url(const std::string& name) { return "file://" + (m_dir.path() / name).string(); }

    testing_support::TempDir m_dir;
    Recorder m_events;
    HWND m_host = nullptr;
    std::unique_ptr<HtmlBrowser> m_browser;
};

TEST_F(Browser, DocumentCompletesFromTheMessageLoopNotInsideNavigate) {
    ASSERT_EQ(m_browser->Navigate((m_dir.path() / "trusted/a.htm").string()), S_OK);
    EXPECT_EQ(m_browser->document(), nullptr);
    EXPECT_TRUE(m_browser->busy());
    platform::ui::settle();
    ASSERT_NE(m_browser->document(), nullptr);
    EXPECT_EQ(m_browser->document()->title(), "A");
    const std::vector<std::string> want = {
        "before " + url("trusted/a.htm") + " from ",
        "before " + url("other/frame.htm") + " from " + url("trusted/a.htm"),
        "navigated " + url("trusted/a.htm"),
        "title A",
        "frame " + url("other/frame.htm"),
        "complete " + url("trusted/a.htm")};
    EXPECT_EQ(m_events.log, want);
    EXPECT_EQ(m_events.lock, kSecureLockNone);
    ASSERT_NE(m_browser->frameDocument("Content"), nullptr);
    EXPECT_EQ(m_browser->frameDocument("Content")->title(), "F");
}

TEST_F(Browser, LinksResolveAgainstTheirDocumentAndTheHostMayCancel) {
    ASSERT_EQ(m_browser->Navigate(url("trusted/a.htm")), S_OK);
    platform::ui::settle();
    m_events.log.clear();
    EXPECT_TRUE(click(*m_browser, "off"));
    platform::ui::settle();
    EXPECT_EQ(m_browser->LocationURL(), url("trusted/a.htm"));
    EXPECT_TRUE(click(*m_browser, "go"));
    EXPECT_TRUE(keyPress(*m_browser, "go", 13));
    EXPECT_FALSE(click(*m_browser, "missing"));
    EXPECT_TRUE(click(*m_browser, "next"));
    platform::ui::settle();
    EXPECT_EQ(m_browser->LocationURL(), url("trusted/b.htm"));
    ASSERT_GE(m_events.log.size(), 4u);
    EXPECT_EQ(m_events.log[0],
              "before " + url("trusted/blocked.htm") + " from " + url("trusted/a.htm"));
    EXPECT_EQ(m_events.log[1], "event go onclick 0");
    EXPECT_EQ(m_events.log[2], "event go onkeypress 13");
    EXPECT_EQ(m_events.log[3], "before " + url("trusted/b.htm") + " from " + url("trusted/a.htm"));

    // History: back and forward, with their command states.
    EXPECT_TRUE(m_events.back);
    EXPECT_FALSE(m_events.forward);
    EXPECT_TRUE(m_browser->GoBack());
    platform::ui::settle();
    EXPECT_EQ(m_browser->LocationURL(), url("trusted/a.htm"));
    EXPECT_FALSE(m_events.back);
    EXPECT_TRUE(m_events.forward);
    EXPECT_FALSE(m_browser->GoBack());
    EXPECT_TRUE(m_browser->GoForward());
    platform::ui::settle();
    EXPECT_EQ(m_browser->LocationURL(), url("trusted/b.htm"));
}

TEST_F(Browser, UnreadablePagesAndOtherSchemesKeepTheOldDocument) {
    ASSERT_EQ(m_browser->Navigate(url("trusted/a.htm")), S_OK);
    platform::ui::settle();
    for (const char* address : {"file:///no/such/file.htm", "ftp://host/x", "relative.htm",
                                "file://host/share/x.htm", "qmxcmd://Next"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(m_browser->Navigate(address), E_FAIL);
    }
    platform::ui::settle();
    EXPECT_EQ(m_browser->LocationURL(), url("trusted/a.htm"));
}

TEST_F(Browser, ExternalIsCalledByNameOnlyFromDocumentsTheHostAllows) {
    Calculator calculator;
    m_browser->setExternal(&calculator);
    ASSERT_EQ(m_browser->Navigate(url("trusted/a.htm")), S_OK);
    platform::ui::settle();
    ScriptValue result;
    EXPECT_EQ(callExternal(*m_browser, "add", {int32_t{2}, int32_t{40}}, &result), S_OK);
    EXPECT_EQ(result, ScriptValue(int32_t{42}));
    EXPECT_EQ(callExternal(*m_browser, "Echo", {std::u16string(u"\u00e9")}, &result), S_OK);
    EXPECT_EQ(result, ScriptValue(std::u16string(u"<\u00e9>")));
    EXPECT_EQ(callExternal(*m_browser, "Echo", {int32_t{1}}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(callExternal(*m_browser, "Echo", {}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(callExternal(*m_browser, "Missing", {}), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(calculator.Invoke(3, {}, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);

    ASSERT_EQ(m_browser->Navigate(url("other/c.htm")), S_OK);
    platform::ui::settle();
    EXPECT_EQ(callExternal(*m_browser, "Add", {int32_t{1}, int32_t{1}}), E_ACCESSDENIED);
}

TEST_F(Browser, ScriptFunctionsBelongToThePage) {
    ASSERT_EQ(m_browser->Navigate(url("trusted/a.htm")), S_OK);
    platform::ui::settle();
    m_browser->defineScriptFunction("Greet", [](const auto& arguments, std::u16string& result) {
        result = u"hi " + arguments.at(0);
        return S_OK;
    });
    std::u16string result;
    EXPECT_EQ(m_browser->CallScriptFunction("Greet", {u"you"}, &result), S_OK);
    EXPECT_EQ(result, u"hi you");
    EXPECT_EQ(m_browser->CallScriptFunction("Other", {}, &result), DISP_E_UNKNOWNNAME);
    ASSERT_EQ(m_browser->Navigate(url("trusted/b.htm")), S_OK);
    platform::ui::settle();
    EXPECT_EQ(m_browser->CallScriptFunction("Greet", {u"you"}, &result), DISP_E_UNKNOWNNAME);
}

TEST(ResolveUrl, Table) {
    struct Case {
        const char* url;
        const char* base;
        const char* want;
    };
    const Case cases[] = {
        {"/p/a.htm", "", "file:///p/a.htm"},
        {"b.htm", "file:///p/a.htm", "file:///p/b.htm"},
        {"../q/b.htm", "file:///p/sub/a.htm", "file:///p/q/b.htm"},
        {"file:///p/./x/../a%20b.htm", "", "file:///p/a b.htm"},
        {"b.htm", "https://h.test/dir/a.htm?x=1", "https://h.test/dir/b.htm"},
        {"b.htm", "https://h.test", "https://h.test/b.htm"},
        {"qmxcmd://Next", "file:///p/a.htm", "qmxcmd://Next"},
        {"b.htm", "", ""},
        {"file:///p/%00x", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(resolveUrl(c.url, c.base), c.want);
    }
}

}  // namespace
