// The messaging system's windows on a started product: the opt-in dialog and its settings, pages
// that page commands and window.external do not trust, the check for updates without a
// connection, and the pending download jobs with the download program stand-in.
#include "messaging/message_windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "host_fixture.h"
#include "platform/html/driver.h"
#include "platform/ui/modal.h"
#include "platform/window/message_box.h"

namespace {

using messaging_test::HostFixture;
using messaging_test::kHostBaseKey;

// Plays pages by a function per completed document.
class Pages : public platform::html::PageDriver {
public:
    using Play = std::function<void(platform::html::HtmlBrowser&)>;
    explicit Pages(Play play) : m_play(std::move(play)) {}
    void documentComplete(platform::html::HtmlBrowser& browser) override {
        urls.push_back(browser.LocationURL());
        m_play(browser);
    }
    std::vector<std::string> urls;

private:
    Play m_play;
};

class Windows : public HostFixture {
protected:
    void TearDown() override { platform::html::setThreadPageDriver(nullptr); }

    std::string policy(CMessagingSystem* system, const char* name) {
        char value[64] = {};
        DWORD size = sizeof value;
        return system->GetPolicyValue(name, value, &size) ? value : "<none>";
    }

    std::string log() {
        std::string text;
        for (int n = 0; n < 4; ++n) {
            text += readAll(dir() / "run" / "tmp" / ("QMXLog" + std::to_string(n) + ".txt"));
        }
        return text;
    }
};

TEST_F(Windows, OptInDialogShowsThePolicyAndContinueStoresTheChoices) {
    CMessagingSystem* system = started();
    writeAll(product() / "QMXUI" / "OptInOut.htm",
             "<html><body><form id='Options'>"
             "<input type='checkbox' name='allmsgschbx' checked>"
             "<input type='checkbox' name='autoupdateschbx'></form>"
             "<a id='store' href='qmxcmd://StoreParam?allmsgschbx=FALSE&amp;autoupdateschbx=true'>"
             "s</a><a id='continue' href='qmxcmd://Continue'>c</a></body></html>");
    ASSERT_TRUE(system->SetPolicyValue("communication_option", "opt-out", false));
    ASSERT_TRUE(system->SetPolicyValue("auto_update", "OPT-OUT", false));  // not "opt-out"
    std::vector<bool> shown;
    auto pages = std::make_shared<Pages>([&](platform::html::HtmlBrowser& browser) {
        const auto form = browser.document()->form("Options");
        for (const auto& box : browser.document()->checkBoxes(form)) shown.push_back(box.checked());
        platform::html::click(browser, "store");
        platform::html::click(browser, "continue");
    });
    platform::html::setThreadPageDriver(pages);
    system->ShowOptInOutDialog(nullptr);
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));
    EXPECT_EQ(policy(system, "communication_option"), "opt-out");
    EXPECT_EQ(policy(system, "auto_update"), "opt-in");
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir())) {
        if (entry.path().filename() != "Message.policy") continue;
        ++files;
        EXPECT_EQ(std::system(("xmllint --noout '" + entry.path().string() + "'").c_str()), 0);
    }
    EXPECT_GT(files, 0);
    system->Shutdown();
}

TEST_F(Windows, PagesReachedThroughLinksAreNotTrusted) {
    CMessagingSystem* system = started();
    std::filesystem::create_directories(dir() / "elsewhere");
    writeAll(dir() / "elsewhere" / "page.htm",
             "<html><body><a id='cmd' href='qmxcmd://FullBrowse?url=https://127.0.0.1/x'>x</a>"
             "</body></html>");
    writeAll(product() / "QMXUI" / "start.htm",
             "<html><body><a id='away' href='../../elsewhere/page.htm'>away</a></body></html>");
    testing_support::ScopedEnv opener("FLARION_URL_OPENER", "/bin/false-opener-never-run");
    std::vector<HRESULT> external;
    auto pages = std::make_shared<Pages>([&](platform::html::HtmlBrowser& browser) {
        external.push_back(platform::html::callExternal(browser, "GetOptInOutStatus", {}));
        if (!platform::html::click(browser, "away")) platform::html::click(browser, "cmd");
    });
    platform::html::setThreadPageDriver(pages);
    const RECT area{0, 0, 300, 200};
    const std::string start = (product() / "QMXUI" / "start.htm").string();
    ASSERT_NE(system->OpenHTMLWindow(&area, nullptr, start.c_str()), nullptr);
    platform::ui::settle();
    ASSERT_EQ(pages->urls.size(), 2u);
    EXPECT_EQ(external, (std::vector<HRESULT>{S_OK, E_ACCESSDENIED}));
    const std::string text = log();
    EXPECT_NE(text.find("Page command refused from an untrusted page: file://" +
                        (dir() / "elsewhere" / "page.htm").string()),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("FullBrowse - URL"), std::string::npos);
    system->Shutdown();
}

TEST_F(Windows, CheckForUpdatesWithoutAConnectionShowsText89) {
    CMessagingSystem* system = started();
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kHostBaseKey, "MessageServerURL",
                        "https://127.0.0.1:1/qmx");
    auto answers = std::make_shared<platform::AutoAnswerPolicy>();
    const auto previous = platform::setQuestionPolicy(answers);
    EXPECT_EQ(system->CheckForUpdates(), 0);
    platform::setQuestionPolicy(previous);
    ASSERT_EQ(answers->log().size(), 1u);
    EXPECT_EQ(answers->log()[0].question.text, "You are not connected.");
    EXPECT_EQ(answers->log()[0].question.type & MB_ICONWARNING, MB_ICONWARNING);
    system->Shutdown();
}

TEST_F(Windows, CheckForUpdatesCountsTheUpdateOffersAndShowsTheArchive) {
    CMessagingSystem* system = started();
    struct Sink : IMessagingSink {
        std::int32_t OnPageCommand(const char*, const char*, const char*, HWND) override {
            return 0;
        }
        void OnMessageViewed(const XmlNode&) override {}
        void ShowMessageArchive() override { ++archives; }
        std::uint8_t HandleOptInOut() override { return 0; }
        std::uint8_t ShowPushMessage(const char*, std::int32_t, std::int32_t, std::int32_t,
                                     std::uint8_t) override {
            return 0;
        }
        void Notify(const char*) override {}
        int archives = 0;
    } sink;
    system->SetSink(&sink);
    // The progress dialog closes itself once the exchange has ended: the loop is kept busy
    // meanwhile, as a person watching it would.
    auto watch = std::make_shared<platform::ui::StepScript>();
    for (int i = 0; i < 200; ++i) {
        watch->add([](HWND) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    }
    const auto posts = [this] {
        const std::string log = m_server.log();
        std::size_t count = 0;
        for (auto at = log.find("POST"); at != std::string::npos; at = log.find("POST", at + 1)) {
            ++count;
        }
        return count;
    };
    const std::size_t before = posts();
    platform::ui::setThreadScript(watch);
    EXPECT_EQ(system->CheckForUpdates(), 1);
    platform::ui::setThreadScript(nullptr);
    EXPECT_EQ(sink.archives, 1);
    EXPECT_EQ(posts(), before + 1);  // the check's own fetch
    system->Shutdown();
}

TEST_F(Windows, ResourceCentreFromItsAssetsAtItsDefaultSize) {
    CMessagingSystem* system = started();
    IWorkflowProvider* provider = system->GetProductCore()->GetWorkflowProvider();
    const std::filesystem::path folder = provider->GetFolder().c_str();
    std::filesystem::create_directories(folder / "rc");
    writeAll(folder / "WorkflowMessages.xml",
             "<wm:workflowmessages xmlns:wm='urn:veltrane-zel-workflowmessages'><downloads>"
             "<download name='rc_configure' localpath='rc/config.xml'/>"
             "<download name='rc_container' localpath='rc/container.htm'/></downloads>"
             "</wm:workflowmessages>");
    writeAll(folder / "rc" / "config.xml",
             "<rc_datas><rc_data name='title' value='Help &amp; tips'/></rc_datas>");
    writeAll(folder / "rc" / "container.htm",
             "<html><body><a id='done' href='qmxcmd://Continue'>x</a></body></html>");
    std::vector<std::string> sizes;
    auto pages = std::make_shared<Pages>([&](platform::html::HtmlBrowser& browser) {
        RECT client{};
        GetClientRect(browser.host(), &client);
        sizes.push_back(std::to_string(client.right) + "x" + std::to_string(client.bottom));
        platform::html::click(browser, "done");
    });
    platform::html::setThreadPageDriver(pages);
    EXPECT_EQ(system->InvokeResourceCenter("a|b|c", 1, nullptr), 0);
    EXPECT_EQ(sizes, (std::vector<std::string>{"770x650"}));
    EXPECT_TRUE(system->GetResourceCenterProperties().IsEmpty());  // only while it runs
    system->Shutdown();
}

class PendingJobs : public Windows {
protected:
    void SetUp() override {
        Windows::SetUp();
        std::filesystem::create_directories(record());
        std::filesystem::copy_file(DOWNLOAD_PROGRAM_PATH, product() / "JOV.exe");
    }
    std::filesystem::path record() const { return dir() / "record"; }
    std::filesystem::path paramFile(const std::string& job) const {
        return dir() / "data" / "common" / "Veltrane" / "Downloads" / "PRD" / job /
               "jov_params.xml";
    }
    void addJob(const std::string& job, DWORD state, bool with_parameters = true) {
        const std::string key = std::string(kHostBaseKey) + "\\JOV\\PendingJobs\\" + job;
        RegWriteDwordValue(HKEY_CURRENT_USER, key.c_str(), "state", state);
        if (!with_parameters) return;
        std::filesystem::create_directories(paramFile(job).parent_path());
        writeAll(paramFile(job), "<jov_params/>");
    }
    // Waits for the stand-in's record of one start.
    std::string argv() {
        for (int i = 0; i < 200 && !std::filesystem::exists(record() / "argv.txt"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return readAll(record() / "argv.txt");
    }
};

TEST_F(PendingJobs, OneStartedJobGetsItsExactArguments) {
    testing_support::ScopedEnv env("FLARION_RECORD_DIR", record().string());
    CMessagingSystem* system = started();
    addJob("p1", 1);
    EXPECT_EQ(system->RunPendingJobs(1), kJobLaunched);
    EXPECT_EQ(argv(), "VeltraneDownloadMgr\n-file=" + paramFile("p1").string() + "\n-launch=1\n");
    system->Shutdown();
}

TEST_F(PendingJobs, ListsByStateMessageAndTrigger) {
    CMessagingSystem* system = started();
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string, DWORD, bool>> jobs;
        std::int32_t trigger;
        std::int32_t result;
    };
    const Case cases[] = {
        {"no jobs", {}, 0, 0},
        {"finished jobs are skipped", {{"p1", 3, true}, {"gone", 7, true}}, 0, 0},
        {"an orphan starts", {{"gone", 0, true}}, 2, kJobLaunched},
        {"an orphan without parameters", {{"gone", 0, false}}, 2, 0},
        {"an update offer waits for the launch trigger", {{"up", 0, true}}, 1, 0},
        {"an update offer at launch", {{"up", 0, true}}, 0, kJobLaunched},
        {"a news message not started is no update", {{"ex", 0, true}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [job, state, parameters] : c.jobs) addJob(job, state, parameters);
        EXPECT_EQ(system->RunPendingJobs(c.trigger), c.result);
        for (const auto& [job, state, parameters] : c.jobs) {
            const std::string key = std::string(kHostBaseKey) + "\\JOV\\PendingJobs\\" + job;
            RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
        }
        std::filesystem::remove_all(dir() / "data" / "common" / "Veltrane" / "Downloads");
    }
    system->Shutdown();
}

}  // namespace
