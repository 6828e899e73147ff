// The messaging system's windows on a started product: the opt-in dialog and its settings, pages
// that page commands and window.external do not trust, the check for updates without a
// connection, and the pending download jobs with the download program stand-in.
#include "message_windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "browser_layout.h"
#include "host_fixture.h"
#include "messaging/parked_threads.h"
#include "platform/base/text.h"
#include "platform/html/driver.h"
#include "platform/ui/modal.h"
#include "platform/window/message_box.h"
#include "qmx_page.h"

namespace {

using messaging_test::HostFixture;
using messaging_test::kHostBaseKey;

// Plays pages by a function per completed document.
class Pages : public platform::html::PageDriver {
public:
    using Play = std::function<void(platform::html::HtmlBrowser&)>;
    explicit Pages(Play play) : m_play(std::move(play)) {}
    // The URL is recorded before the play runs, so a play that counts or ends pages already finds
    // its own page in the list.
    void documentComplete(platform::html::HtmlBrowser& browser) override {
        urls.push_back(browser.LocationURL());
        m_play(browser);
    }
    std::vector<std::string> urls;

private:
    Play m_play;
};

// Base for all tests here. Tests usually prepare files first, take the system from started(), set
// a page driver or a window script for the thread, run a dialog and end with Shutdown.
class Windows : public HostFixture {
protected:
    // A driver's function captures locals of its test by reference. Clearing it here covers a test
    // that an ASSERT leaves early, so that no later page calls into dead locals.
    void TearDown() override { platform::html::setThreadPageDriver(nullptr); }

    std::string policy(CMessagingSystem* system, const char* name) {
        char value[64] = {};
        DWORD size = sizeof value;
        return system->GetPolicyValue(name, value, &size) ? value : "<none>";
    }

    // Joins the four log files by number and not by time, so the result serves to find a text
    // wherever it landed, not to judge the order of events. Each call reads the files anew.
    std::string log() {
        std::string text;
        for (int n = 0; n < 4; ++n) {
            text += readAll(dir() / "run" / "tmp" / ("QMXLog" + std::to_string(n) + ".txt"));
        }
        return text;
    }
};

// The page's own checks are the reverse of what the policies ask for, so the boxes seen show that
// the dialog has set them. "opt-out" clears the first box; "OPT-OUT" is compared by letter case,
// does not count as opting out and leaves the second box checked.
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
    // The boxes are read before any click, so they show the stored policies. The store link then
    // passes FALSE and true, which become "opt-out" and "opt-in" below, and Continue ends the
    // dialog.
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
    // Counted so that the loop cannot pass by finding no policy file at all.
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir())) {
        if (entry.path().filename() != "Message.policy") continue;
        ++files;
        // xmllint ends with 0 only for well-formed XML, so the test also needs that program on the
        // path. The quotes keep a path with spaces in one argument.
        EXPECT_EQ(std::system(("xmllint --noout '" + entry.path().string() + "'").c_str()), 0);
    }
    EXPECT_GT(files, 0);
    system->Shutdown();
}

// The same window shows two pages: the first lies in the product's QMXUI folder and may call
// window.external, the second lies outside the product and may not. Trust therefore has to be
// judged for the current page, not once for the window.
TEST_F(Windows, PagesReachedThroughLinksAreNotTrusted) {
    CMessagingSystem* system = started();
    std::filesystem::create_directories(dir() / "elsewhere");
    writeAll(dir() / "elsewhere" / "page.htm",
             "<html><body><a id='cmd' href='qmxcmd://FullBrowse?url=https://127.0.0.1/x'>x</a>"
             "</body></html>");
    // The link climbs out of QMXUI and out of the product folder, so the target is a local file
    // too and only its place sets it apart.
    writeAll(product() / "QMXUI" / "start.htm",
             "<html><body><a id='away' href='../../elsewhere/page.htm'>away</a></body></html>");
    testing_support::ScopedEnv opener("FLARION_URL_OPENER", "/bin/false-opener-never-run");
    std::vector<HRESULT> external;
    auto pages = std::make_shared<Pages>([&](platform::html::HtmlBrowser& browser) {
        external.push_back(platform::html::callExternal(browser, "GetOptInOutStatus", {}));
        // A click on an id that the page lacks gives false. The start page has "away" and follows
        // it; the second page has no such link, so there the command is clicked instead.
        if (!platform::html::click(browser, "away")) platform::html::click(browser, "cmd");
    });
    platform::html::setThreadPageDriver(pages);
    const RECT area{0, 0, 300, 200};
    const std::string start = (product() / "QMXUI" / "start.htm").string();
    ASSERT_NE(system->OpenHTMLWindow(&area, nullptr, start.c_str()), nullptr);
    // The window is not modal, so loading and clicks still waiting in the message queue are run
    // here, before anything is checked.
    platform::ui::settle();
    // Exactly two documents: the start page and the one it links to. The refused command must not
    // have led to a third.
    ASSERT_EQ(pages->urls.size(), 2u);
    EXPECT_EQ(external, (std::vector<HRESULT>{S_OK, E_ACCESSDENIED}));
    const std::string text = log();
    EXPECT_NE(text.find("Page command refused from an untrusted page: file://" +
                        (dir() / "elsewhere" / "page.htm").string()),
              std::string::npos)
        << text;
    // The refusal comes before the command's own work: its log line must be missing as well as the
    // refusal present.
    EXPECT_EQ(text.find("FullBrowse - URL"), std::string::npos);
    system->Shutdown();
}

// A server that refuses, or no server set at all (none is built in): text 89 and no fetch.
TEST_F(Windows, CheckForUpdatesWithoutAConnectionShowsText89) {
    CMessagingSystem* system = started();
    // Taken after the start, whose own requests are in this log already, and compared once both
    // rounds are over.
    const std::string before = m_server.log();
    // The first round has an address at which the connection is refused; the empty string stands
    // for no address at all and takes the other branch, which deletes the setting.
    for (const char* address : {"https://127.0.0.1:1/qmx", ""}) {
        SCOPED_TRACE(address);
        if (*address != '\0') {
            RegWriteStringValue(HKEY_LOCAL_MACHINE, kHostBaseKey, "MessageServerURL", address);
        } else {
            HKEY opened = nullptr;
            ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHostBaseKey, 0, KEY_SET_VALUE, &opened),
                      ERROR_SUCCESS);
            const platform::registry::UniqueKey key(opened);
            // Deleting a value that does not exist is an error, so this relies on the value the
            // first round wrote. The rounds cannot simply be swapped or run alone.
            ASSERT_EQ(RegDeleteValueA(key.get(), "MessageServerURL"), ERROR_SUCCESS);
        }
        auto answers = std::make_shared<platform::AutoAnswerPolicy>();
        const auto previous = platform::setQuestionPolicy(answers);
        EXPECT_EQ(system->CheckForUpdates(), 0);
        // The earlier policy is put back before the ASSERT below, which may leave the test at once
        // and would otherwise leave this round's answers in force.
        platform::setQuestionPolicy(previous);
        ASSERT_EQ(answers->log().size(), 1u);
        EXPECT_EQ(answers->log()[0].question.text, "You are not connected.");
        // The icon values share bits: MB_ICONWARNING is 0x30, MB_ICONERROR 0x10 and
        // MB_ICONQUESTION 0x20. Only a comparison with the whole value tells a warning from the
        // other two.
        EXPECT_EQ(answers->log()[0].question.type & MB_ICONWARNING, MB_ICONWARNING);
    }
    EXPECT_EQ(m_server.log(), before);
    system->Shutdown();
}

// The result is the number of update offers, here 1, and the archive is shown through the sink.
// The sink below counts only that call and answers the others with nothing done.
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
    // The system is given the address of a local object, so the Shutdown at the end has to run
    // while the sink still exists.
    system->SetSink(&sink);
    // The progress dialog closes itself once the exchange has ended: the loop is kept busy
    // meanwhile, as a person watching it would.
    auto watch = std::make_shared<platform::ui::StepScript>();
    // 200 steps of 50 ms keep the loop going for about 10 seconds, the longest the exchange with
    // the server may take here.
    for (int i = 0; i < 200; ++i) {
        watch->add([](HWND) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
    }
    // Counts the POST requests in the server's log. Each search starts one character after the
    // last hit, so no hit is counted twice.
    const auto posts = [this] {
        const std::string log = m_server.log();
        std::size_t count = 0;
        for (auto at = log.find("POST"); at != std::string::npos; at = log.find("POST", at + 1)) {
            ++count;
        }
        return count;
    };
    // The start may have posted already, so the check is measured as a difference and not as a
    // total.
    const std::size_t before = posts();
    platform::ui::setThreadScript(watch);
    EXPECT_EQ(system->CheckForUpdates(), 1);
    platform::ui::setThreadScript(nullptr);
    EXPECT_EQ(sink.archives, 1);
    EXPECT_EQ(posts(), before + 1);  // the check's own fetch
    system->Shutdown();
}

// Shutdown may ask a bubble to close while its window is still being made: the dialog then ends
// with that result as soon as its window exists, rather than waiting for a person.
TEST_F(Windows, CloseAskedBeforeTheWindowExistsEndsTheDialog) {
    CMessagingSystem* system = started();
    writePushAsset(system);
    auto person = std::make_shared<platform::ui::StepScript>();  // watches, never closes
    // 20 steps of 10 ms: a dialog that ignored the early close would still be open when this
    // script runs out, and would show up in leftOpen() below.
    for (int i = 0; i < 20; ++i) {
        person->add([](HWND) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    }
    platform::ui::setThreadScript(person);
    {
        CPushMsgDlg dialog(system, system->GetCore(), kTemplateSmallDialog, "b1", 200, 100, 0,
                           system->GetUI()->GetResourceModule(), kDisplayBubble, nullptr);
        // No window exists yet, so there is nothing to post to. The dialog has to remember the
        // result 1 until DoModal has made the window, and DoModal then returns it.
        dialog.PostClose(1);
        EXPECT_EQ(dialog.DoModal(), 1);
    }
    platform::ui::setThreadScript(nullptr);
    // The script had no window left to close at its end, so the remembered request ended the
    // dialog.
    EXPECT_TRUE(person->leftOpen().empty());
    system->Shutdown();
}

// A bubble whose page is still loading when the product shuts down holds Shutdown for its short
// wait only: its thread is parked, so the module stays loaded, and it ends the object (which it
// still uses) once its load has finished.
TEST_F(Windows, ShutdownWaitsBoundedlyForABubbleStillLoading) {
    std::string messages = messaging_test::kHostMessages;
    const std::string slow_bubble = "pushbubbledelay=\"0\"";
    // The new text is one character shorter than the old, hence the size plus 1 for the part
    // replaced. A delay of 0 lets the bubble open at once. Should the host's messages lose the old
    // text, replace throws and the test fails loudly.
    messages.replace(messages.find("pushbubbledelay=\"30\""), slow_bubble.size() + 1, slow_bubble);
    // Written before started(), so that a fetch made during the start already gets the changed
    // messages.
    writeScenario("messages.xml", messages);
    CMessagingSystem* system = started();
    writePushAsset(system);
    const std::filesystem::path folder =
        system->GetProductCore()->GetWorkflowProvider()->GetFolder().c_str();
    const std::string frame = m_server.url("/assets/slow.htm");
    // Written after writePushAsset so that this page is the one that stands. Its frame comes from
    // the test server, which makes the end of the page's load depend on the server's answer.
    writeAll(folder / "assets" / "push.htm",
             "<html><body><iframe src='" + frame + "'></iframe></body></html>");
    // While this file exists the server keeps the frame's request waiting, so the load stays
    // unfinished until the file is removed below.
    writeScenario("hold", "");
    // The call returns while the bubble lives on in its own thread, which is why the test has to
    // follow its progress through the log.
    EXPECT_EQ(system->ShowPushMessages(0, 1), 0);
    // The frame's request has begun once the dialog has logged its navigation.
    for (int i = 0; i < 600 && log().find("URL:" + frame) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(log().find("URL:" + frame), std::string::npos);
    const auto before = std::chrono::steady_clock::now();
    system->Shutdown();
    // The load is still held at this point, so the return within 5 seconds cannot come from the
    // bubble having finished.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // False means that a thread is still running: Shutdown has left the bubble's thread behind and
    // not ended it by force.
    EXPECT_FALSE(VTRQMX::JoinFinishedThreads());
    // Released only after the checks above, which need the load held. The parked thread can now
    // finish, and the test waits for it so that it does not outlive the fixture.
    std::filesystem::remove(m_server.scenario() / "hold");
    EXPECT_TRUE(parkedThreadsEnd());
}

// A bubble's delay and display time come from the server in seconds: values whose milliseconds
// pass 32 bits wait as long as 32 bits hold, and the waiting bubble still ends with the product.
// (A signed overflow, which the sanitizers stop at, before.)
TEST_F(Windows, ABubbleWithServerTimesPast32BitsWaitsAndEnds) {
    std::string messages = messaging_test::kHostMessages;
    const std::string old_times = "pushbubbledelay=\"30\" duration=\"5\"";
    // 3000000 seconds are 3000000000 ms, past the signed 32-bit limit of 2147483647. The duration
    // of 99999999999 does not fit 32 bits even as seconds, so reading the number needs care as
    // well as multiplying it.
    messages.replace(messages.find(old_times), old_times.size(),
                     "pushbubbledelay=\"3000000\" duration=\"99999999999\"");
    writeScenario("messages.xml", messages);
    CMessagingSystem* system = started();
    writePushAsset(system);
    EXPECT_EQ(system->ShowPushMessages(0, 1), 0);
    // Still waiting for its delay: had the large value wrapped to a negative or small one, the
    // bubble could have opened at once.
    EXPECT_TRUE(system->IsBubblePending());
    system->Shutdown();
    // True here, unlike for the bubble caught in its load: a bubble that only waits is woken by
    // Shutdown and its thread is gone afterwards.
    EXPECT_TRUE(VTRQMX::JoinFinishedThreads());
}

// A navigation handed to a dialog whose window (and browser) does not exist yet is judged with
// no source page rather than read from a browser that is not there.
TEST_F(Windows, NavigationBeforeTheBrowserExistsHasNoSourcePage) {
    CMessagingSystem* system = started();
    {
        // DoModal is never called, so the object exists without a window or a browser. The inner
        // block ends it before Shutdown.
        CPushMsgDlg dialog(system, system->GetCore(), kTemplateSmallDialog, "b1", 200, 100, 0,
                           system->GetUI()->GetResourceModule(), kDisplayBubble, nullptr);
        bool cancel = false;
        // False together with an untouched cancel lets an ordinary address go on to the browser.
        EXPECT_FALSE(dialog.OnBeforeNavigate2("https://127.0.0.1/page.htm", "", cancel));
        EXPECT_FALSE(cancel);
        cancel = false;
        // True says that the address was a page command and has been dealt with, even though the
        // command is unknown and there is no page it came from.
        EXPECT_TRUE(dialog.OnBeforeNavigate2("qmxcmd://Unknown", "", cancel));
        EXPECT_TRUE(cancel);  // a command is never navigated to
    }
    system->Shutdown();
}

// A bubble closes itself once its display time has passed, while a person only watches.
TEST_F(Windows, BubbleClosesAfterItsDuration) {
    CMessagingSystem* system = started();
    writePushAsset(system);
    auto person = std::make_shared<platform::ui::StepScript>();
    // 100 steps of 20 ms watch for about 2 seconds, far longer than the display time of 100 set
    // below.
    for (int i = 0; i < 100; ++i) {
        person->add([](HWND) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    }
    platform::ui::setThreadScript(person);
    {
        CPushMsgDlg dialog(system, system->GetCore(), kTemplateSmallDialog, "b1", 200, 100, 0,
                           system->GetUI()->GetResourceModule(), kDisplayBubble, nullptr);
        // Set before DoModal so that the time is known when the window opens. The value is in
        // milliseconds, unlike the server's times, which are in seconds.
        dialog.SetDuration(100);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    platform::ui::setThreadScript(nullptr);
    EXPECT_TRUE(person->leftOpen().empty());  // closed by its timer, not by the script's end
    system->Shutdown();
}

// The browser's own menu shows on edit fields always, elsewhere only when the product's
// "ContextMenu" setting begins with "Enabled" (in that letter case).
TEST_F(Windows, ContextMenuOnEditFieldsAndWhereTheSettingAllows) {
    CMessagingSystem* system = started();
    writePushAsset(system);
    const std::filesystem::path folder =
        system->GetProductCore()->GetWorkflowProvider()->GetFolder().c_str();
    // Textarea and password field count as edit fields. The checkbox is an input element as well
    // but holds no text, so it is treated like the plain div.
    writeAll(folder / "assets" / "push.htm",
             "<html><body><textarea id='t'></textarea><input id='p' type='password'>"
             "<input id='c' type='checkbox'><div id='d'>x</div>"
             "<a id='continue' href='qmxcmd://Continue'>OK</a></body></html>");
    const std::string nxc = std::string(kHostBaseKey) + "\\NXC";
    struct Case {
        const char* setting;
        std::vector<bool> want;  // t, p, c, d
    };
    // The setting is compared by its beginning and by letter case: "enabled" changes nothing,
    // while "Enabled for all" opens the menu on all four elements.
    const Case cases[] = {{"", {true, true, false, false}},
                          {"enabled", {true, true, false, false}},
                          {"Enabled for all", {true, true, true, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // The system was started once, before the loop, so a new value has to take effect with the
        // next dialog and not only after a restart.
        RegWriteStringValue(HKEY_LOCAL_MACHINE, nxc.c_str(), "ContextMenu", c.setting);
        std::vector<bool> menus;
        auto pages = std::make_shared<Pages>([&menus](platform::html::HtmlBrowser& browser) {
            for (const char* id : {"t", "p", "c", "d"}) menus.push_back(browser.contextMenu(id));
            // Continue ends the dialog with 1, the result expected of DoModal below. Without this
            // click the round would not end through the page.
            platform::html::click(browser, "continue");
        });
        platform::html::setThreadPageDriver(pages);
        CPushMsgDlg dialog(system, system->GetCore(), kTemplateSmallDialog, "p1", 300, 200, 0,
                           system->GetUI()->GetResourceModule(), kDisplayPopup, nullptr);
        EXPECT_EQ(dialog.DoModal(), 1);
        platform::html::setThreadPageDriver(nullptr);
        EXPECT_EQ(menus, c.want);
    }
    system->Shutdown();
}

// The browser window: Back and Forward follow the history, an https page shows the padlock,
// and the tool bar's Back command goes back.
TEST_F(Windows, BrowserWindowFollowsHistoryAndSecurity) {
    CMessagingSystem* system = started();
    std::filesystem::create_directories(m_server.scenario() / "assets");
    writeAll(m_server.scenario() / "assets" / "secure.htm", "<html><body>s</body></html>");
    const auto first = product() / "QMXUI" / "first.htm";
    writeAll(first, "<html><body><a id='secure' href='" + m_server.url("/assets/secure.htm") +
                        "'>go</a></body></html>");
    CQMXHTMLBrowser dialog(system->GetCore(), system->GetProductCore(), system->GetMessageData(),
                           first.c_str(), system->GetUI()->GetResourceModule(), nullptr);
    std::vector<std::string> states;
    auto pages = std::make_shared<Pages>([&](platform::html::HtmlBrowser& browser) {
        // Puts the three signs into one text, such as "back padlock" for a secure page with
        // history behind it, so one comparison checks them together at each document.
        states.push_back(std::string(dialog.IsBackEnabled() ? "back " : "") +
                         (dialog.IsForwardEnabled() ? "forward " : "") +
                         (dialog.IsPadlockShown() ? "padlock" : "open"));
        // The first document goes on to the https page and the second goes back. The third does
        // nothing, since another click would keep the history moving for ever.
        if (states.size() == 1) platform::html::click(browser, "secure");
        if (states.size() == 2) {
            SendMessageA(dialog.GetHwnd(), WM_COMMAND, CQMXHTMLBrowser::kBackCommand, 0);
        }
    });
    platform::html::setThreadPageDriver(pages);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);  // nobody ends it: the loop runs out
    platform::html::setThreadPageDriver(nullptr);
    // At first there is no history; on the secure page only Back is possible. After going back
    // only Forward is, and the padlock has gone again with the page that caused it.
    EXPECT_EQ(states, (std::vector<std::string>{"open", "back padlock", "forward open"}));
    EXPECT_EQ(pages->urls.size(), 3u);
    system->Shutdown();
}

// The browser is disabled from the start of a load until its document completes; then the
// window that had the focus gets it back, or, when that window is gone, the browser keeps the
// focus its document gave it. A link to a page that cannot be read leaves it enabled.
TEST_F(Windows, TheBrowserIsDisabledWhileALoadRunsAndTheFocusComesBack) {
    CMessagingSystem* system = started();
    const auto folder = product() / "QMXUI";
    const std::string links =
        "<a id='second' href='second.htm'>2</a><a id='third' "
        "href='third.htm'>3</a><a id='missing' href='missing.htm'>?</a>";
    for (const char* name : {"first.htm", "second.htm", "third.htm"})
        writeAll(folder / name, "<html><body>" + links + "</body></html>");
    CQMXHTMLBrowser dialog(system->GetCore(), system->GetProductCore(), system->GetMessageData(),
                           (folder / "first.htm").c_str(), system->GetUI()->GetResourceModule(),
                           nullptr);
    // Shared by the two functions below: the edit field made on the first page, or null before
    // that and once it has been destroyed.
    HWND field = nullptr;
    std::vector<std::string> seen;
    // Without the test for null, a thread with no focus at all would read as "field" whenever no
    // field exists, as both would be null.
    const auto state = [&](HWND browser) {
        const HWND focus = GetFocus();
        return std::string(IsWindowEnabled(browser) ? "enabled" : "disabled") + ", focus on " +
               (focus == browser                     ? "browser"
                : focus != nullptr && focus == field ? "field"
                                                     : "other");
    };
    auto pages = std::make_shared<Pages>([&](platform::html::HtmlBrowser& browser) {
        const HWND window = browser.window();
        seen.push_back(state(window));
        // The steps go by the number of entries in seen, not of documents. The "loading" entry
        // written inside step 1 is the second, so the second page arrives as 3 and the third page
        // as 4.
        if (seen.size() == 1) {
            field = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 12,
                                    browser.host(), nullptr, nullptr, nullptr);
            SetFocus(field);
            platform::html::click(browser, "second");
            // The click only starts the load and returns before the new document is complete, so
            // the state in between can be read here. The field still has the focus.
            seen.push_back("loading: " + state(window));
        } else if (seen.size() == 3) {
            SetFocus(field);
            platform::html::click(browser, "third");
            // The field goes while the third page is loading, so there is no window to give the
            // focus back to and the browser keeps it.
            DestroyWindow(field);
            // A window handle may be given out again after its window is gone, so the old value
            // must not be compared any more.
            field = nullptr;
        } else if (seen.size() == 4) {
            platform::html::click(browser, "missing");
            seen.push_back("failed: " + state(window));
            // No document completes for the missing page, so this function is not called again and
            // has to end the dialog itself. The message is posted, not sent: the dialog closes
            // only after this handler has returned to the loop.
            PostMessageA(browser.host(), WM_COMMAND, IDCANCEL, 0);
        }
    });
    platform::html::setThreadPageDriver(pages);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    platform::html::setThreadPageDriver(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "enabled, focus on browser", "loading: disabled, focus on field",
                        "enabled, focus on field", "enabled, focus on browser",
                        "failed: enabled, focus on browser"}));
    system->Shutdown();
}

// A frame's page sizes the window by its qmx_data as the page itself does; the page around it
// carries none.
TEST_F(Windows, AFramesPageDataSizesTheWindow) {
    CMessagingSystem* system = started();
    const auto folder = product() / "QMXUI";
    writeAll(folder / "framed.htm",
             "<html><body><iframe name='Content' src='inner.htm'></iframe></body></html>");
    // The data is a row of name:value pairs parted by spaces, and a pair of dimensions is parted
    // by a comma. "Other" is a name without a meaning to the sizing and must still be kept.
    writeAll(folder / "inner.htm",
             "<html><body><div id='qmx_data'>PageDimension:480,320 Other:x</div></body></html>");
    CQMXHTMLBrowser dialog(system->GetCore(), system->GetProductCore(), system->GetMessageData(),
                           (folder / "framed.htm").c_str(), system->GetUI()->GetResourceModule(),
                           nullptr);
    std::string size;
    // Each completed document overwrites the size, so the one compared below belongs to the last.
    auto pages = std::make_shared<Pages>([&](platform::html::HtmlBrowser& browser) {
        RECT client{};
        GetClientRect(browser.host(), &client);
        size = std::to_string(client.right) + "x" + std::to_string(client.bottom);
    });
    platform::html::setThreadPageDriver(pages);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    platform::html::setThreadPageDriver(nullptr);
    EXPECT_EQ(dialog.GetWidth(), 480);
    EXPECT_EQ(dialog.GetHeight(), 320);
    // The page asks for 480 by 320 for itself. The window's client area must be larger by the
    // fixed frame sizes, or the page would get less room than it asked for.
    EXPECT_EQ(size, std::to_string(480 + VTRQMX::kBrowserFrameWidth) + "x" +
                        std::to_string(320 + VTRQMX::kBrowserFrameHeight));
    EXPECT_EQ(dialog.GetPageData().count("Other"), 1u);
    EXPECT_NE(log().find("AdjustWizardSize - called : 2"), std::string::npos);
    system->Shutdown();
}

// The wizard's file question: a file to open must exist, a file to save may be new.
TEST_F(Windows, AskForFileOpensExistingAndSavesNewFiles) {
    auto answers = std::make_shared<platform::AutoAnswerPolicy>();
    const auto previous = platform::setQuestionPolicy(answers);
    writeAll(dir() / "have.txt", "x");
    // Both answers go to the first question below. The absent file is turned down and the question
    // is put again; "have" then gets the default extension and is found as have.txt.
    answers->planFileName((dir() / "absent.txt").string());
    answers->planFileName((dir() / "have").string());
    // Starts with an old value, so the checks show that the call replaces it and does not add to
    // it.
    std::string path = "stale";
    EXPECT_TRUE(AskForFile(path, "txt", "", "Text (*.txt)|*.txt|All|*.*||", nullptr, true));
    EXPECT_EQ(path, (dir() / "have.txt").string());
    answers->planFileName((dir() / "new.txt").string());
    EXPECT_TRUE(AskForFile(path, "txt", "new.txt", "Text (*.txt)|*.txt||", nullptr, false));
    EXPECT_EQ(path, (dir() / "new.txt").string());
    EXPECT_FALSE(AskForFile(path, "txt", "", "", nullptr, true));  // nothing planned: cancelled
    // A cancelled question empties the path as well, so a caller cannot go on with the file chosen
    // before.
    EXPECT_EQ(path, "");
    platform::setQuestionPolicy(previous);
    const auto questions = answers->fileLog();
    // Two questions for the first call, because of the refused answer, then one for saving and one
    // for the cancelled call. Entry 2 is therefore the save.
    ASSERT_EQ(questions.size(), 4u);
    EXPECT_FALSE(questions[0].question.save);
    // The filter text holds pairs of label and pattern parted by bars, so four parts make two
    // filters.
    EXPECT_EQ(questions[0].question.filters.size(), 2u);
    EXPECT_TRUE(questions[2].question.save);
}

// A message page's commands end to end: each is tracked as a click on the page's current
// message; SetCookie keeps server data, Connect tests the language's test address, Browse runs
// the browser window and hands its result to the page's script, Cancel without confirmation
// ends the window with 2.
TEST_F(Windows, MessagePageCommandsFromThePage) {
    CMessagingSystem* system = started();
    writePushAsset(system);
    const std::filesystem::path folder =
        system->GetProductCore()->GetWorkflowProvider()->GetFolder().c_str();
    std::filesystem::create_directories(m_server.scenario() / "assets");
    writeAll(m_server.scenario() / "assets" / "offer.htm",
             "<html><body><a id='done' href='qmxcmd://Continue'>ok</a></body></html>");
    const std::string offer = m_server.url("/assets/offer.htm");
    // Each link carries one command. In the Browse link, setresult names the script function that
    // is to receive the window's result, and &amp; is read as a plain & by the page.
    writeAll(folder / "assets" / "push.htm",
             "<html><body><a id='cookie' href='qmxcmd://SetCookie?session=s9'>c</a>"
             "<a id='connect' href='qmxcmd://Connect?showerror=no'>n</a>"
             "<a id='browse' href='qmxcmd://Browse?url=" +
                 offer +
                 "&amp;width=500&amp;height=300&amp;setresult=onBrowse&amp;suppressnext=yes'>b</a>"
                 "<a id='cancel' href='qmxcmd://Cancel?confirm=no'>x</a></body></html>");
    std::vector<std::string> calls;
    CPushMsgDlg dialog(system, system->GetCore(), kTemplateSmallDialog, "p1", 300, 200, 0,
                       system->GetUI()->GetResourceModule(), kDisplayPopup, nullptr);
    std::vector<std::int32_t> results;
    auto pages = std::make_shared<Pages>([&](platform::html::HtmlBrowser& browser) {
        // The driver belongs to the thread, so it also plays the window that Browse opens while
        // the click on "browse" is still running. Ending that inner window here lets the outer
        // click return.
        if (browser.LocationURL() == offer) {
            platform::html::click(browser, "done");
            return;
        }
        const auto record = [&calls](std::string name) {
            // The name is captured by value, because the function is kept and called after record
            // has returned. The list of calls is captured by reference and outlives the dialog's
            // run.
            return [&calls, name](const std::vector<std::u16string>& arguments,
                                  std::u16string& result) {
                calls.push_back(name + (arguments.empty()
                                            ? std::string()
                                            : '(' + platform::utf16ToUtf8(arguments[0]) + ')'));
                // The answer is the message under which the system files the clicks; the tracking
                // check for "p1" below rests on it.
                if (name == "GetCurrentMsgID") result = u"p1";
                return S_OK;
            };
        };
        for (const char* name :
             {"GetCurrentMsgID", "setMsgRotation", "ActionCompleted", "onBrowse"}) {
            // Defined before the first click, since the commands call these functions while they
            // run.
            browser.defineScriptFunction(name, record(name));
        }
        for (const char* id : {"cookie", "connect", "browse", "cancel"}) {
            calls.push_back(std::string("click ") + id);
            platform::html::click(browser, id);
            // Read straight after each click: the result belongs to the command just run and the
            // next one may replace it.
            results.push_back(dialog.GetPage()->GetResultCode());
        }
    });
    platform::html::setThreadPageDriver(pages);
    // The dialog's result is 2, while the page's own code after Cancel is 6. The two are separate
    // numbers and are checked separately.
    EXPECT_EQ(dialog.DoModal(), 2);
    platform::html::setThreadPageDriver(nullptr);

    EXPECT_EQ(results, (std::vector<std::int32_t>{-1, 0, 0, 6})) << testing::PrintToString(calls);
    const std::string data = GetServerDataString(kHostBaseKey).c_str();
    EXPECT_NE(data.find("s9"), std::string::npos) << data;
    EXPECT_TRUE(system->IsMessageTracked("p1", nullptr, "Click"));
    // The inner window was ended by Continue, and Browse passes its result on to the page's script
    // as 0.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "onBrowse(0)"), calls.end());
    // Four clicks, four calls of each kind: every command stops the rotation of messages while it
    // works and lets it go on afterwards, Cancel included.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setMsgRotation(false)"), 4);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setMsgRotation(true)"), 4);
    system->Shutdown();
}

TEST_F(Windows, ResourceCentreFromItsAssetsAtItsDefaultSize) {
    CMessagingSystem* system = started();
    IWorkflowProvider* provider = system->GetProductCore()->GetWorkflowProvider();
    const std::filesystem::path folder = provider->GetFolder().c_str();
    std::filesystem::create_directories(folder / "rc");
    // Maps the names rc_configure and rc_container to files relative to the workflow folder. The
    // resource centre finds both its settings and its page through these entries.
    writeAll(folder / "WorkflowMessages.xml",
             "<wm:workflowmessages xmlns:wm='urn:veltrane-zel-workflowmessages'><downloads>"
             "<download name='rc_configure' localpath='rc/config.xml'/>"
             "<download name='rc_container' localpath='rc/container.htm'/></downloads>"
             "</wm:workflowmessages>");
    // Only a title is given and no size, so the window has to use its default of 770 by 650.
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
    // A single entry also shows that one page was completed and that its Continue ended the
    // window.
    EXPECT_EQ(sizes, (std::vector<std::string>{"770x650"}));
    EXPECT_TRUE(system->GetResourceCenterProperties().IsEmpty());  // only while it runs
    system->Shutdown();
}

class PendingJobs : public Windows {
protected:
    void SetUp() override {
        // The base comes first, because the folders used below are made from what it sets up.
        Windows::SetUp();
        std::filesystem::create_directories(record());
        std::filesystem::copy_file(DOWNLOAD_PROGRAM_PATH, product() / "JOV.exe");
    }
    std::filesystem::path record() const { return dir() / "record"; }
    // Has to be the very path the product builds for a job, as the launched program is expected to
    // receive it word for word.
    std::filesystem::path paramFile(const std::string& job) const {
        return dir() / "data" / "common" / "Veltrane" / "Downloads" / "PRD" / job /
               "jov_params.xml";
    }
    void addJob(const std::string& job, DWORD state, bool with_parameters = true) {
        const std::string key = std::string(kHostBaseKey) + "\\JOV\\PendingJobs\\" + job;
        RegWriteDwordValue(HKEY_CURRENT_USER, key.c_str(), "state", state);
        // Leaves a job that is entered in the registry but has no parameter file, which the
        // product must not launch.
        if (!with_parameters) return;
        std::filesystem::create_directories(paramFile(job).parent_path());
        writeAll(paramFile(job), "<jov_params/>");
    }
    // Waits for the stand-in's record of one start.
    std::string argv() {
        // Waits up to 200 times 25 ms, about 5 seconds. If no program starts, the file stays
        // missing and the comparison in the test fails.
        for (int i = 0; i < 200 && !std::filesystem::exists(record() / "argv.txt"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return readAll(record() / "argv.txt");
    }
};

TEST_F(PendingJobs, OneStartedJobGetsItsExactArguments) {
    // Set before the launch, so that the started program inherits the variable and knows where to
    // leave its record.
    testing_support::ScopedEnv env("FLARION_RECORD_DIR", record().string());
    CMessagingSystem* system = started();
    addJob("p1", 1);
    EXPECT_EQ(system->RunPendingJobs(1), kJobLaunched);
    // The record has one argument per line. The first is the name handed over at the start, which
    // differs from the file name JOV.exe.
    EXPECT_EQ(argv(), "VeltraneDownloadMgr\n-file=" + paramFile("p1").string() + "\n-launch=1\n");
    system->Shutdown();
}

TEST_F(PendingJobs, ListsByStateMessageAndTrigger) {
    CMessagingSystem* system = started();
    struct Case {
        const char* name;
        // Job id, state and whether a parameter file exists, in the order addJob takes them.
        std::vector<std::tuple<std::string, DWORD, bool>> jobs;
        std::int32_t trigger;
        std::int32_t result;
    };
    // The "up" rows differ only in the trigger: 1 gives 0 and 0 launches, so 0 is the product's
    // launch. An orphan is a job whose message is not known; it starts at trigger 2, but only with
    // its parameter file. States 3 and 7 are passed over.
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
        // Both halves of each job are removed, since a job left behind would be counted in the
        // next case. For a case without jobs the folder may not exist, which remove_all accepts.
        for (const auto& [job, state, parameters] : c.jobs) {
            const std::string key = std::string(kHostBaseKey) + "\\JOV\\PendingJobs\\" + job;
            RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
        }
        std::filesystem::remove_all(dir() / "data" / "common" / "Veltrane" / "Downloads");
    }
    system->Shutdown();
}

}  // namespace
