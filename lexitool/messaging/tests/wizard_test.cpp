// The wizard on workflow files written by the test: the container's frame follows the steps as
// the pages command, the time-outs end or switch the workflow, and the user-interface object
// returns the page result.
#include "wizard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "host_fixture.h"
#include "platform/base/text.h"
#include "platform/html/driver.h"
#include "platform/ui/modal.h"

namespace {

using messaging_test::HostFixture;
using messaging_test::kHostBaseKey;

constexpr const char* kDefinition = R"(<workflowdefs>
  <workflowdef name="setup">
    <workflowsteps type="online">
      <workflowstep name="first" url="first.htm"/>
      <workflowstep name="second" url="second.htm"/>
    </workflowsteps>
    <workflowsteps type="offline"><workflowstep name="off" url="offline.htm"/></workflowsteps>
  </workflowdef>
  <workflowdef name="extra">
    <workflowsteps><workflowstep name="more" url="more.htm"/></workflowsteps>
  </workflowdef>
</workflowdefs>)";

// The container: one link per command the test sends, a frame and a button bar.
constexpr const char* kContainer =
    "<html><body><div id='ButtonBar'>bar</div>"
    "<iframe id='Content' name='Content' src='bar.htm'></iframe>"
    "<a id='loaded' href='qmxcmd://ContainerLoaded'>.</a>"
    "<a id='data' href='qmxcmd://FrameDataLoaded'>.</a>"
    "<a id='next' href='qmxcmd://Next'>.</a>"
    "<a id='back-first' href='qmxcmd://Previous?step=FIRST'>.</a>"
    "<a id='extra' href='qmxcmd://SetSequence?name=extra'>.</a>"
    "<a id='return' href='qmxcmd://SetLastSequence'>.</a>"
    "<a id='frame-loaded' href='qmxcmd://FrameLoaded'>.</a>"
    "<a id='continue' href='qmxcmd://Continue'>.</a></body></html>";

class Wizard : public HostFixture {
protected:
    void TearDown() override {
        platform::html::setThreadPageDriver(nullptr);
        platform::ui::setThreadScript(nullptr);
    }

    // The workflow files and the container in the product's workflow folder.
    void writeWorkflow(CMessagingSystem* system) {
        IWorkflowProvider* provider = system->GetProductCore()->GetWorkflowProvider();
        const std::filesystem::path folder = provider->GetFolder().c_str();
        std::filesystem::create_directories(folder / "assets");
        writeAll(folder / "workflowdef.xml", kDefinition);
        writeAll(folder / "WorkflowMessages.xml",
                 "<wm:workflowmessages xmlns:wm='urn:veltrane-zel-workflowmessages'><downloads>"
                 "<download name='container' localpath='assets/container.htm'/></downloads>"
                 "</wm:workflowmessages>");
        writeAll(folder / "assets" / "container.htm", kContainer);
        writeAll(folder / "assets" / "bar.htm",
                 "<html><body><div id='ButtonBar'><b>Next</b></div></body></html>");
    }

    static std::string frameSource(platform::html::HtmlBrowser& browser) {
        return browser.document()->frame("Content").attribute("src").value_or("");
    }
};

TEST_F(Wizard, TimeoutSettingAndContainer) {
    CMessagingSystem* system = started();
    writeWorkflow(system);
    RegWriteDwordValue(HKEY_LOCAL_MACHINE, (std::string(kHostBaseKey) + "\\NXC").c_str(), "Timeout",
                       10000);
    CQMXWizard wizard(system->GetProductCore(), system->GetMessageData(),
                      system->GetUI()->GetResourceModule(), nullptr);
    EXPECT_TRUE(wizard.InitWizard(1));
    EXPECT_EQ(wizard.GetFrameTimeout(), 10000u);
    EXPECT_EQ(wizard.GetContainerTimeout(), 30000u);
    EXPECT_NE(wizard.GetContainerPath().find("assets/container.htm"), std::string::npos);
    ASSERT_NE(wizard.GetCurrentWorkflow(), nullptr);
    EXPECT_EQ(wizard.GetCurrentWorkflow()->GetStepCount(), 2);
    system->Shutdown();
}

TEST_F(Wizard, StepsFollowTheCommands) {
    CMessagingSystem* system = started();
    writeWorkflow(system);
    std::vector<std::string> sources;
    std::string bar;
    struct Driver : platform::html::PageDriver {
        std::function<void(platform::html::HtmlBrowser&)> play;
        void documentComplete(platform::html::HtmlBrowser& browser) override { play(browser); }
    };
    auto driver = std::make_shared<Driver>();
    std::vector<std::string> layouts;
    driver->play = [&](platform::html::HtmlBrowser& browser) {
        bar = browser.document()->elementById("ButtonBar").innerHtml();
        // Only the step page in the frame defines it: the container's call falls through to it.
        browser.defineScriptFunction(
            "reLayout",
            [&layouts](const std::vector<std::u16string>& arguments, std::u16string&) {
                layouts.push_back(arguments.empty() ? "" : platform::utf16ToUtf8(arguments[0]));
                return S_OK;
            },
            "Content");
        for (const char* id :
             {"loaded", "data", "next", "next", "back-first", "extra", "return", "continue"}) {
            platform::html::click(browser, id);
            sources.push_back(frameSource(browser));
        }
    };
    platform::html::setThreadPageDriver(driver);
    system->GetMessageData()->SetOnline(true);
    std::int32_t dialog_result = 0;
    EXPECT_EQ(system->GetUI()->RunWizard(1, &dialog_result, system->GetProductCore()), 0);
    EXPECT_EQ(dialog_result, 1);
    EXPECT_EQ(bar, "<b>Next</b>");  // copied from the frame's page
    EXPECT_EQ(sources,
              (std::vector<std::string>{"first.htm?", "first.htm?", "second.htm?", "second.htm?",
                                        "first.htm?", "more.htm?", "first.htm?", "first.htm?"}));
    ASSERT_EQ(layouts.size(), 1u);  // after FrameDataLoaded
    EXPECT_NE(layouts[0].find("first.htm"), std::string::npos) << layouts[0];
    system->Shutdown();
}

// Idles the wizard's modal loop until `done` holds (or, should the wizard never get there, a
// minute has passed): the wizard's own timers act meanwhile, however slowly the machine runs.
class IdleUntil : public platform::ui::ModalScript {
public:
    explicit IdleUntil(std::function<bool()> done,
                       std::chrono::seconds patience = std::chrono::minutes(1))
        : m_done(std::move(done)), m_deadline(std::chrono::steady_clock::now() + patience) {}
    bool step(HWND) override {
        if (m_done() || std::chrono::steady_clock::now() >= m_deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
    void endedOpen(HWND) override {}

private:
    std::function<bool()> m_done;
    std::chrono::steady_clock::time_point m_deadline;
};

// Plays the wizard's pages: each loaded page reports its load, and the frame's page is noted
// whenever it changes (at a load, and as the modal loop idles).
struct FramePages : platform::html::PageDriver {
    void documentComplete(platform::html::HtmlBrowser& browser) override {
        shown = &browser;
        platform::html::click(browser, "loaded");
        note();
    }
    void note() {
        if (shown == nullptr) return;
        const std::string source =
            shown->document()->frame("Content").attribute("src").value_or("");
        if (sources.empty() || sources.back() != source) sources.push_back(source);
    }
    platform::html::HtmlBrowser* shown = nullptr;
    std::vector<std::string> sources;
};

TEST_F(Wizard, TimeOuts) {
    CMessagingSystem* system = started();
    writeWorkflow(system);
    RegWriteDwordValue(HKEY_LOCAL_MACHINE, (std::string(kHostBaseKey) + "\\NXC").c_str(), "Timeout",
                       100);
    // A container that never reports: the wizard ends itself when its container time-out passes.
    platform::ui::setThreadScript(std::make_shared<IdleUntil>([] { return false; }));
    std::int32_t dialog_result = 0;
    EXPECT_EQ(system->GetUI()->RunWizard(1, &dialog_result, system->GetProductCore()), 1);
    EXPECT_EQ(dialog_result, 2);

    // The container loads but the step never reports its data: the offline list is shown. The
    // frame's pages are noted as the container reports its load and then as the loop idles.
    const auto frames = std::make_shared<FramePages>();
    platform::html::setThreadPageDriver(frames);
    platform::ui::setThreadScript(std::make_shared<IdleUntil>([&] {
        frames->note();
        return !frames->sources.empty() && frames->sources.back() == "offline.htm?";
    }));
    system->GetMessageData()->SetOnline(true);
    system->GetUI()->RunWizard(1, &dialog_result, system->GetProductCore());
    ASSERT_FALSE(frames->sources.empty());
    EXPECT_EQ(frames->sources.front(), "first.htm?");
    EXPECT_EQ(frames->sources.back(), "offline.htm?");
    EXPECT_FALSE(system->GetMessageData()->IsOnline());
    system->Shutdown();
}

// The step's time-out switches to the offline list and starts the container's time-out on the
// same window timer; when the offline step never reports either, that time-out is the
// container's and ends the wizard (page result 1), instead of switching to offline again.
TEST_F(Wizard, TheContainerTimeOutAfterTheOfflineSwitchEndsTheWizard) {
    CMessagingSystem* system = started();
    writeWorkflow(system);
    RegWriteDwordValue(HKEY_LOCAL_MACHINE, (std::string(kHostBaseKey) + "\\NXC").c_str(), "Timeout",
                       100);
    const auto frames = std::make_shared<FramePages>();
    platform::html::setThreadPageDriver(frames);
    // Idles until the wizard ends itself; a wizard that never does is cancelled after a while.
    platform::ui::setThreadScript(std::make_shared<IdleUntil>(
        [&] {
            frames->note();
            return false;
        },
        std::chrono::seconds(20)));
    system->GetMessageData()->SetOnline(true);
    std::int32_t dialog_result = 0;
    EXPECT_EQ(system->GetUI()->RunWizard(1, &dialog_result, system->GetProductCore()), 1);
    EXPECT_EQ(dialog_result, 2);
    EXPECT_EQ(frames->sources, (std::vector<std::string>{"first.htm?", "offline.htm?"}));
    system->Shutdown();
}

}  // namespace
