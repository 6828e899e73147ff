// The messaging system as a host drives it: the top object without collaborators, window.external
// by dispatch id, and end to end over HTTPS against the message server stand-in with a product
// folder, a language bundle and pages written by the test. Pages are headless: a page driver
// plays the page's script.
#include "messaging_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host_fixture.h"
#include "message_data.h"
#include "message_server.h"
#include "message_windows.h"
#include "messaging/parked_threads.h"
#include "messaging_fixture.h"
#include "platform/base/wall_clock.h"
#include "platform/com/apartment.h"
#include "platform/html/driver.h"
#include "platform/window/message_box.h"
#include "product_core.h"
#include "system_functions.h"

namespace {

using messaging_test::MessagingFixture;

// The tests run the system in three settings: a bare top object whose calls give fallback answers,
// a scripting object called through IDispatch with packed VARIANT arguments, and a started product
// that exchanges data with a local server. The last group takes the system from started() or
// builds it by hand, acts on it, checks return values, page records or the requests the server
// received, and ends with Shutdown. The page driver and the wall clock are set outside the system
// object, so tests that replace them also put them back.
constexpr const char* kBaseKey = "Software\\Veltrane\\Writer";

// --- without collaborators --------------------------------------------------------------------

TEST(TopObject, AnswersItsMissingValuesWithoutCollaborators) {
    IPrivateMessagingSystem* system = CreateMessagingSystem();
    ASSERT_NE(system, nullptr);
    // No Init comes before this call, and the null result means that the calls below run without a
    // product.
    EXPECT_EQ(system->CreateProduct("/p/", "W.NLR", "/p/", "Q.dll", kBaseKey, nullptr, nullptr),
              nullptr);
    // The value -1 means that no selection or job run took place. A started system answers 0 even
    // when its selection turns out empty, so the two must stay distinct.
    EXPECT_EQ(system->OnAppLaunch(0, 0), -1);
    EXPECT_EQ(system->ProcessTrigger(1), -1);
    EXPECT_EQ(system->ShowPushMessages(0, 0), -1);
    EXPECT_EQ(system->RunPendingJobs(0), -1);
    EXPECT_EQ(system->CheckForUpdates(), 0);
    EXPECT_EQ(system->InvokeResourceCenter("a|b", 1, nullptr), -1);
    EXPECT_EQ(system->OpenMessageCenter(nullptr, nullptr), nullptr);
    EXPECT_EQ(system->OpenHTMLWindow(nullptr, nullptr, "about:blank"), nullptr);
    EXPECT_EQ(system->CountMessagesOfType("", 1), 0);
    EXPECT_TRUE(system->GetPushMessages(2, 1).empty());
    EXPECT_EQ(system->GetMessageData(), nullptr);
    system->Shutdown();
}

// The size argument works in both directions: it passes the buffer's capacity in and, when that is
// too small, brings the needed size out. Both count the terminating zero, so "abcd" fits in 5 but
// not in 4, and the refused call changes 4 to 5.
TEST(TopObject, NodeAttributeSizesAndTheAppContextToken) {
    auto* system = static_cast<CMessagingSystem*>(CreateMessagingSystem());
    auto document = XmlDocument::loadText("<message id=\"abcd\" empty=\"\"/>");
    ASSERT_TRUE(document);
    const XmlNode message = document->root();
    char buffer[8] = {};
    DWORD size = 5;
    EXPECT_TRUE(system->GetNodeAttribute(message, "id", buffer, &size));
    EXPECT_STREQ(buffer, "abcd");
    size = 4;
    EXPECT_FALSE(system->GetNodeAttribute(message, "id", buffer, &size));
    EXPECT_EQ(size, 5u);
    size = 1;
    // A present but empty attribute succeeds with room for just the terminator, which keeps it
    // apart from the missing attribute on the next line.
    EXPECT_TRUE(system->GetNodeAttribute(message, "empty", buffer, &size));
    EXPECT_FALSE(system->GetNodeAttribute(message, "missing", buffer, &size));
    // A default-constructed node stands for no element, and the lookup must answer false for it.
    EXPECT_FALSE(system->GetNodeAttribute(XmlNode(), "id", buffer, &size));

    struct Case {
        const char* name;
        bool known;
    };
    // The name is matched without regard to case but over its whole length, so one letter less or
    // one more is a different, unknown token.
    for (const Case& c :
         {Case{"AppContext", true}, Case{"appcontext", true}, Case{"APPCONTEXT", true},
          Case{"AppContex", false}, Case{"AppContextX", false}, Case{"SourceID", false}}) {
        // The value starts out filled so that the emptiness check proves the call clears it, for
        // unknown names as well. The known token is empty too, because no context was given to
        // this system.
        WStringEx value("stale");
        EXPECT_EQ(system->GetTokenValue(c.name, value), c.known) << c.name;
        EXPECT_TRUE(value.IsEmpty());
    }
    system->Shutdown();
}

TEST(TopObject, ShutdownPairsTheApartment) {
    // The count is compared with its value on entry, not with zero, so the test does not depend on
    // initialisations already made in this process.
    const int before = platform::com::initializeCount();
    IPrivateMessagingSystem* system = CreateMessagingSystem();
    system->Shutdown();
    EXPECT_EQ(platform::com::initializeCount(), before);
}

// --- window.external --------------------------------------------------------------------------

struct Invocation {
    HRESULT hr = E_FAIL;
    VARIANT result{};
};

// Calls a method the way a script engine does: it looks up the id by name, then invokes by id. If
// the name is unknown, the lookup's error is returned with an empty result and Invoke is not
// reached.
Invocation invoke(IDispatch& object, const char16_t* name, std::vector<VARIANT> arguments = {}) {
    std::u16string text(name);
    OLECHAR* names[] = {text.data()};
    DISPID id = 0;
    Invocation call;
    VariantInit(&call.result);
    call.hr = object.GetIDsOfNames(IID_IUnknown, names, 1, 0, &id);
    if (FAILED(call.hr)) return call;
    // DISPPARAMS holds arguments last first, so (m, P, C) must be passed as C, P, m. Without the
    // reversal a method would read its first parameter from the caller's last.
    std::reverse(arguments.begin(), arguments.end());
    DISPPARAMS params{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
    call.hr = object.Invoke(id, IID_IUnknown, 0, DISPATCH_METHOD, &params, &call.result, nullptr,
                            nullptr);
    // The strings made by text() are released here once the call is over. The result is not
    // cleared, so a caller that receives a string has to do that itself.
    for (VARIANT& argument : arguments) VariantClear(&argument);
    return call;
}

VARIANT text(const char16_t* value) {
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    // The VARIANT owns this allocated copy until VariantClear frees it.
    argument.bstrVal = SysAllocString(value);
    return argument;
}

VARIANT integer(std::int32_t value) {
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = value;
    return argument;
}

TEST(ScriptingObject, TwentyMethodsInDispatchOrderWithNeutralAnswersAlone) {
    CJavascriptExt external;
    const char16_t* names[] = {
        u"GetNextMessageID",      u"GetNextMessage",        u"GetMessage",
        u"GetMessageIDList",      u"OnMsgDisplayed",        u"ShowMessagePreferenceUI",
        u"NotifyMessageTracking", u"HasMessageBeenTracked", u"GetHighPriorityIconPath",
        u"ShowMessageArchive",    u"CloseWindow",           u"GetOptInOutStatus",
        u"QualifyRelativePath",   u"GetDownloadJobStatus",  u"GetMessageLocalPath",
        u"MessageDoNotDisplay",   u"GetRCMessages",         u"GetRCProperties",
        u"StartRCMoveWindow",     u"CheckForUpdates"};
    // The expected id starts at 1 and advances inside the check, so "GetMessage", third in the
    // list, must have id 3. Moving or inserting a name shifts the id of everything after it.
    for (DISPID expected = 1; const char16_t* name : names) {
        std::u16string copy(name);
        OLECHAR* one[] = {copy.data()};
        DISPID id = 0;
        EXPECT_EQ(external.GetIDsOfNames(IID_IUnknown, one, 1, 0, &id), S_OK);
        EXPECT_EQ(id, expected++);
    }

    auto status = invoke(external, u"GetDownloadJobStatus", {text(u"job")});
    EXPECT_EQ(status.hr, S_OK);
    EXPECT_EQ(status.result.vt, VT_I4);
    EXPECT_EQ(status.result.lVal, -1);
    // The id list answers with an empty string, while a single message, a path and the RC messages
    // answer with null. A script sees these as different values, so the type is checked along with
    // the content.
    auto list = invoke(external, u"GetMessageIDList");
    // The type has to be certain before bstrVal is read from the union, hence the assertion that
    // stops the test.
    ASSERT_EQ(list.result.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(list.result.bstrVal), 0u);
    VariantClear(&list.result);
    auto message = invoke(external, u"GetMessage", {text(u"m1")});
    EXPECT_EQ(message.result.vt, VT_NULL);
    auto qualified = invoke(external, u"QualifyRelativePath", {text(u"a/b.htm")});
    EXPECT_EQ(qualified.result.vt, VT_NULL);
    auto tracked = invoke(external, u"HasMessageBeenTracked", {text(u"m"), text(u"P"), text(u"C")});
    EXPECT_EQ(tracked.result.vt, VT_BOOL);
    EXPECT_EQ(tracked.result.boolVal, VARIANT_FALSE);
    auto updates = invoke(external, u"CheckForUpdates");
    EXPECT_EQ(updates.result.boolVal, VARIANT_FALSE);
    EXPECT_EQ(invoke(external, u"GetRCMessages", {integer(1)}).result.vt, VT_NULL);
    // The method takes three arguments, as PushPage passes them. With one it must report a wrong
    // count and not run with the others missing.
    EXPECT_EQ(invoke(external, u"NotifyMessageTracking", {text(u"m")}).hr,
              platform::html::DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(invoke(external, u"NoSuchMethod").hr, DISP_E_UNKNOWNNAME);
}

// --- end to end -------------------------------------------------------------------------------

// Plays the push page: reports a click through window.external, then continues.
class PushPage : public platform::html::PageDriver {
public:
    void documentComplete(platform::html::HtmlBrowser& browser) override {
        urls.push_back(browser.LocationURL());
        RECT client{};
        // Records the client area the dialog really gives the page, which can differ from the size
        // named in the page's address.
        GetClientRect(browser.host(), &client);
        sizes.push_back(std::to_string(client.right - client.left) + "x" +
                        std::to_string(client.bottom - client.top));
        // The click is reported before "continue" is pressed, because continuing ends the modal
        // dialog that hosts this browser.
        tracking = platform::html::callExternal(
            browser, "NotifyMessageTracking",
            {std::u16string(u"p1"), std::u16string(u"Push"), std::u16string(u"Click")});
        platform::html::click(browser, "continue");
    }
    std::vector<std::string> urls;
    std::vector<std::string> sizes;
    // Starts as a failure, so a page that never completes cannot pass the S_OK check.
    HRESULT tracking = E_FAIL;
};

using messaging_test::HostFixture;
using messaging_test::idsOf;
using messaging_test::kHostBaseKey;
using HostEndToEnd = HostFixture;

TEST_F(HostEndToEnd, PushPageClickIsTrackedSentAndEndsTheSelection) {
    CMessagingSystem* system = started();
    ASSERT_EQ(idsOf(system->GetPushMessages(2, 1)), (std::vector<std::string>{"up", "p1", "ex"}));
    writePushAsset(system);

    auto page = std::make_shared<PushPage>();
    // The driver has to be in place before the push call, since the page is loaded and answered
    // while that call is running.
    platform::html::setThreadPageDriver(page);
    EXPECT_EQ(system->ShowPushMessages(0, 2), 0);
    platform::html::setThreadPageDriver(nullptr);

    // Three ids were selected above, yet a single page opens. The assertion also guards the access
    // to urls[0].
    ASSERT_EQ(page->urls.size(), 1u);
    EXPECT_NE(page->urls[0].find("/assets/push.htm"), std::string::npos) << page->urls[0];
    EXPECT_EQ(page->tracking, S_OK);
    EXPECT_TRUE(system->IsMessageTracked("p1", "Push", "Click"));
    // Selecting again shows the effect of the click: p1 is gone, and the other two keep their
    // order.
    EXPECT_EQ(idsOf(system->GetPushMessages(2, 1)), (std::vector<std::string>{"up", "ex"}));

    auto* data = static_cast<VTRQMX::CMessageData*>(system->GetMessageData());
    ASSERT_TRUE(data->Retrieve(true, 0));
    // The tracking entry leaves with the next retrieval. Waiting for that to end, for up to 30 s,
    // makes sure the server has recorded the request before it is read.
    ASSERT_TRUE(data->WaitForRetrieval(30000));
    const std::string request = m_server.request(3);  // after the two of the start
    EXPECT_NE(request.find("type=\"message_tracking\""), std::string::npos) << request;
    EXPECT_NE(request.find("p1"), std::string::npos);
    system->Shutdown();
}

TEST_F(HostEndToEnd, PushWindowAddressAndSize) {
    CMessagingSystem* system = started();
    writePushAsset(system);
    auto page = std::make_shared<PushPage>();
    platform::html::setThreadPageDriver(page);
    {
        // The dialog lives in its own block, so it is destroyed before the page driver is taken
        // away.
        CPushMsgDlg dialog(system, system->GetCore(), kTemplateSmallDialog, "m12", 300, 200, 0,
                           system->GetUI()->GetResourceModule(), kDisplayPopup, nullptr);
        dialog.SetTitle("Title");
        EXPECT_EQ(dialog.DoModal(), 1);  // the page's Continue
        const std::string url = dialog.PageURL();
        EXPECT_NE(url.find("/assets/push.htm?msgid=m12&width=300&height=200&dnd=0&dsptype=popup"),
                  std::string::npos)
            << url;
    }
    platform::html::setThreadPageDriver(nullptr);
    // The page address names the requested 300 by 200, but the client area is 70 pixels higher:
    // 200 + 70 = 270. The width is unchanged.
    EXPECT_EQ(page->sizes, (std::vector<std::string>{"300x270"}));
    system->Shutdown();
}

TEST_F(HostEndToEnd, PopupSelectionFollowsTriggerPolicyAndKinds) {
    CMessagingSystem* system = started();
    // Stands in for the host's own display. By returning 1 from ShowPushMessage it takes the
    // message over, so the system opens no window and leaves no bubble pending. The sink is a
    // local object and must outlive the Shutdown call below.
    struct Sink : IMessagingSink {
        std::int32_t OnPageCommand(const char*, const char*, const char*, HWND) override {
            return 0;
        }
        void OnMessageViewed(const XmlNode&) override {}
        void ShowMessageArchive() override { ++archives; }
        std::uint8_t HandleOptInOut() override { return 1; }
        std::uint8_t ShowPushMessage(const char* id, std::int32_t kind, std::int32_t width,
                                     std::int32_t height, std::uint8_t dns) override {
            // An entry reads id/kind/size/dns, so "ex/2/300x200/1" is message ex of kind 2, 300 by
            // 200, with the dns argument 1.
            shown.push_back(std::string(id) + "/" + std::to_string(kind) + "/" +
                            std::to_string(width) + "x" + std::to_string(height) + "/" +
                            std::to_string(dns));
            return 1;
        }
        void Notify(const char*) override {}
        std::vector<std::string> shown;
        int archives = 0;
    } sink;
    system->SetSink(&sink);

    EXPECT_EQ(system->ShowPushMessages(1, 1), -1);  // bubbles only at launch and trigger 2
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(system->ShowPushMessages(2, 2), 0);  // trigger 2 never selects a popup
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(system->ShowPushMessages(1, 2), 0);
    EXPECT_EQ(system->ShowPushMessages(0, 0), 0);
    // With auto_update refused the update offer is a candidate and comes first.
    system->SetPolicyValue("auto_update", "opt-out", false);
    EXPECT_EQ(system->ShowPushMessages(0, 2), 0);
    // The list collects over all the calls above. The bubble b1 has to come from the (0, 0) call,
    // because the other calls that succeed ask for kind 2.
    EXPECT_EQ(sink.shown, (std::vector<std::string>{"ex/2/300x200/1", "p1/2/300x200/0",
                                                    "b1/1/200x100/1", "up/2/320x200/1"}));
    EXPECT_FALSE(system->IsBubblePending());  // the host showed the bubble itself
    system->Shutdown();
}

TEST_F(HostEndToEnd, ShutdownWithOpenWindowsAndASleepingBubble) {
    CMessagingSystem* system = started();
    const RECT area{0, 0, 300, 200};
    writeAll(product() / "QMXUI" / "MsgCenter.htm", "<html><body>centre</body></html>");
    ASSERT_NE(system->OpenMessageCenter(&area, nullptr), nullptr);
    ASSERT_NE(system->OpenMessageCenter(&area, nullptr), nullptr);  // the first is kept too
    ASSERT_NE(system->OpenMessageWindow(&area, nullptr, "p1", "Msg.htm?x=1"), nullptr);
    // Two message centres and one message window are open, and all three are left for Shutdown to
    // deal with.
    EXPECT_EQ(system->GetWindowCount(), 3u);
    EXPECT_EQ(system->ShowPushMessages(0, 1), 0);  // b1 waits 30 s on its own thread
    EXPECT_TRUE(system->IsBubblePending());
    const auto before = std::chrono::steady_clock::now();
    system->Shutdown();
    // The bubble still has most of its 30 s to wait, so ending within 5 s shows that Shutdown does
    // not sit out that sleep. A steady clock keeps changes of the system time out of the
    // measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

// The background retrieval is due once a day for as long as the product runs, not only on the
// first day: a launch on each later day fetches again, a second launch on the same day does not.
std::atomic<std::int64_t> g_host_now{1'700'000'000};
// The clock is installed as a plain function without arguments, so the time it returns has to sit
// in a global. It is atomic because threads other than the test's may ask for the time.
std::int64_t hostNow() { return g_host_now.load(); }
// Installs the test's clock for one scope and restores the normal one even when an assertion
// leaves the test early. It must be created before started(), so that the first retrievals are
// already dated by it.
struct HostClock {
    HostClock() { platform::setWallClock(&hostNow); }
    ~HostClock() { platform::setWallClock(nullptr); }
};

TEST_F(HostEndToEnd, BackgroundRetrievalRunsOnEveryDueDay) {
    const HostClock clock;
    CMessagingSystem* system = started();  // POST 1 forced, POST 2 the first day's launch
    auto* data = static_cast<VTRQMX::CMessageData*>(system->GetMessageData());
    // Confirms the starting count of two requests, on which every index in the loop rests.
    ASSERT_FALSE(m_server.request(2).empty());
    int posts = 2;
    for (int day = 1; day <= 3; ++day) {
        SCOPED_TRACE("day " + std::to_string(day));
        // Each round moves the clock by 90000 s: 86400 to make a retrieval due, then 3600 for a
        // launch that must not fetch. Round 1 therefore expects request 3 and no request 4, round
        // 2 request 4 and no request 5.
        g_host_now += 86400;
        EXPECT_EQ(system->OnAppLaunch(0, 0), 0);
        EXPECT_TRUE(data->WaitForRetrieval(30000));
        ++posts;
        EXPECT_FALSE(m_server.request(posts).empty());
        g_host_now += 3600;  // later the same day: not due
        // The launch reports 0 whether or not it fetches, so only the server's record tells the
        // two cases apart.
        EXPECT_EQ(system->OnAppLaunch(0, 0), 0);
        EXPECT_TRUE(data->WaitForRetrieval(30000));
        EXPECT_TRUE(m_server.request(posts + 1).empty());
    }
    system->Shutdown();
}

// A probe still waiting on the server when the product shuts down outlives the engine's wait;
// the module's unload check must count it until it has ended.
TEST_F(HostEndToEnd, ProbeOutlivingShutdownKeepsTheModuleLoaded) {
    // The hold is set before the product exists, so the probe begun by creating it meets a server
    // that does not answer. Removing the file later releases the probe.
    writeScenario("hold", "");
    auto* system = static_cast<CMessagingSystem*>(CreateMessagingSystem());
    ASSERT_TRUE(system->Init("ctx"));
    const std::string folder = product().string() + "/";
    EXPECT_NE(system->CreateProduct(folder.c_str(), "Writer.NLR", folder.c_str(), "QMXRes.dll",
                                    kHostBaseKey, nullptr, nullptr),
              nullptr);
    system->Shutdown();
    // False means that a thread is still running. This must be checked before the hold is removed,
    // or the probe might already have ended.
    EXPECT_FALSE(VTRQMX::JoinFinishedThreads());
    std::filesystem::remove(m_server.scenario() / "hold");
    EXPECT_TRUE(parkedThreadsEnd());
}

TEST_F(HostEndToEnd, MessageQueriesAndWindowPages) {
    CMessagingSystem* system = started();
    char buffer[64] = {};
    DWORD size = sizeof buffer;
    EXPECT_EQ(system->GetMessageBody("News", 0, buffer, &size), 0);
    EXPECT_STREQ(buffer, "Body of p1");
    size = 5;
    // "Body of p1" has 10 characters and needs 11 with its terminator. The refused call returns 27
    // and replaces the 5 in size with that 11.
    EXPECT_EQ(system->GetMessageBody("News", 0, buffer, &size), 27);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(system->GetMessageBody("News", 1, buffer, &size), 1);  // b1 has no body

    size = 3;  // "p1" needs more than its length plus one
    EXPECT_FALSE(system->GetMessageIdAt("News", 0, buffer, &size, 1));
    // Unlike GetMessageBody, this refusal leaves size as it was passed in, so a caller cannot
    // learn the needed size from it.
    EXPECT_EQ(size, 3u);
    size = sizeof buffer;
    EXPECT_TRUE(system->GetMessageIdAt("News", 0, buffer, &size, 1));
    EXPECT_STREQ(buffer, "p1");

    char folder[512] = {};
    size = sizeof folder;
    EXPECT_FALSE(system->GetMessageFolderById("b1", folder, &size));  // no body file

    const RECT area{0, 0, 300, 200};
    const HWND window = system->OpenMessageWindow(&area, nullptr, "42", "Msg.htm?x=1");
    ASSERT_NE(window, nullptr);
    // A second call with another id and page returns the same handle, whereas a second message
    // centre is a window of its own.
    EXPECT_EQ(system->OpenMessageWindow(&area, nullptr, "43", ""), window);  // exists once
    system->ReleaseMessageWindow();
    EXPECT_EQ(system->GetWindowCount(), 0u);
    system->Shutdown();
}

}  // namespace
