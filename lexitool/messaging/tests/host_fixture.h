/*
 * Builds a running product for tests and hands it over with its messages already in the cache.
 * SetUp prepares the folders, server answers, registry values and language bundle; started() then
 * relies on all of that to take the system through its start and a retrieval. A test that needs
 * the push page calls writePushAsset afterwards, since the folder comes from the product core. At
 * the end, parkedThreadsEnd tells whether the library's background threads have finished.
 */
#pragma once
// A product started as a host starts it (Init, CreateProduct, one retrieval, OnAppLaunch) against
// the message server stand-in, with the user interface's language bundle and a product folder
// written by the test. Its four messages: an update offer "up" and the popup "p1" at launch, the
// bubble "b1", the popup "ex" at exit.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "message_data.h"
#include "message_server.h"
#include "messaging/parked_threads.h"
#include "messaging_fixture.h"
#include "messaging_system.h"
#include "product_core.h"
#include "system_functions.h"

namespace messaging_test {

inline constexpr const char* kHostBaseKey = "Software\\Veltrane\\Writer";

// Priorities 1 to 4 and timestamps 5 to 8 follow the order of the list, so the order of results
// can be predicted. The trigger is written "launch" in one message and "Launch" in another, which
// covers both spellings. Only p1 has a body besides its detail, and b1 has a delay and a duration
// in place of a trigger.
inline constexpr const char* kHostMessages =
    "<response type=\"messages\" status=\"ok\" version=\"1\">"
    "<messagelist ids=\"up, p1, b1, ex\"/>"
    "<messages>"
    "<message id=\"up\" modified-timestamp=\"5\" pushdisplaytype=\"Popup\" type=\"Update\" "
    "pushpopupdisplaytrigger=\"launch\" priority=\"1\" title=\"New version\">"
    "<contents><content type=\"detail\" width=\"320\" height=\"200\" "
    "localpath=\"up/d.htm\">u</content></contents>"
    "</message>"
    "<message id=\"p1\" modified-timestamp=\"6\" pushdisplaytype=\"Popup\" type=\"News\" "
    "pushpopupdisplaytrigger=\"Launch\" pushdonotshowmeoption=\"Absent\" priority=\"2\" "
    "title=\"Hello\"><contents><content type=\"detail\" width=\"300\" height=\"200\" "
    "localpath=\"p1/detail.htm\">&lt;p&gt;</content><content type=\"body\" "
    "localpath=\"p1/body.htm\">Body of p1</content>"
    "</contents></message>"
    "<message id=\"b1\" modified-timestamp=\"7\" pushdisplaytype=\"Bubble\" type=\"News\" "
    "pushbubbledelay=\"30\" duration=\"5\" priority=\"3\" title=\"Tip\"><contents>"
    "<content type=\"detail\" width=\"200\" height=\"100\" "
    "localpath=\"b1/d.htm\">b</content></contents></message>"
    "<message id=\"ex\" modified-timestamp=\"8\" pushdisplaytype=\"Popup\" type=\"News\" "
    "pushpopupdisplaytrigger=\"exit\" priority=\"4\" title=\"Bye\"><contents>"
    "<content type=\"detail\" width=\"300\" height=\"200\" "
    "localpath=\"ex/d.htm\">e</content></contents></message>"
    "</messages></response>\n";

// Dialog 127 is the only WS_CHILD, so it needs a parent window; the others are top-level popups.
// None has controls.
inline constexpr const char* kHostBundle = R"({
  "strings": {"12": "Not connected.", "24": "Administrators only.", "58": "Cancel?",
              "88": "file:///", "89": "You are not connected."},
  "dialogs": {
    "121": {"caption": "Setup", "x": 0, "y": 0, "width": 200, "height": 150,
            "style": ["WS_POPUP", "WS_CAPTION"], "controls": []},
    "127": {"caption": "Messages", "x": 0, "y": 0, "width": 200, "height": 150,
            "style": ["WS_CHILD"], "controls": []},
    "128": {"caption": "Browser", "x": 0, "y": 0, "width": 200, "height": 150,
            "style": ["WS_POPUP", "WS_CAPTION"], "controls": []},
    "137": {"caption": "", "x": 0, "y": 0, "width": 200, "height": 150,
            "style": ["WS_POPUP", "WS_CAPTION"], "controls": []},
    "138": {"caption": "Message", "x": 0, "y": 0, "width": 200, "height": 150,
            "style": ["WS_POPUP", "WS_CAPTION"], "controls": []}
  }
})";

class HostFixture : public MessagingFixture {
protected:
    HostFixture()
        : m_ca_env("FLARION_EXTRA_CA_FILE", ""), m_language("FLARION_UI_LANGUAGE", "EN") {}

    // The CA file and the URL exist only after start(), so they are set after it. If the start
    // fails, the ASSERT leaves SetUp and gtest doesn't run the test body.
    void SetUp() override {
        writeProductModule(product());
        writeScenario("messages.xml", kHostMessages);
        writeScenario("message_policy.xml",
                      "<response type=\"message_policy\" status=\"ok\"><messagepolicies>"
                      "<policy type=\"auto_update\" value=\"opt-in\"/>"
                      "</messagepolicies></response>\n");
        writeScenario("message_tracking.xml",
                      "<response type=\"message_tracking\" status=\"ok\"/>\n");
        ASSERT_TRUE(m_server.start()) << m_server.error();
        m_ca_file.emplace("FLARION_EXTRA_CA_FILE", m_server.ca().caFile().string());
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kHostBaseKey, "SourceID", "PRD");
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kHostBaseKey, "version", "4.2");
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kHostBaseKey, "MessageServerURL",
                            m_server.url("/qmx").c_str());
        std::filesystem::create_directories(dir() / "data" / "lang" / "EN");
        writeAll(dir() / "data" / "lang" / "EN" / "QMXRes.json", kHostBundle);
        // The library keeps its data folders private.
        std::filesystem::permissions(dir() / "data", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(product() / "QMXUI");
    }

    // Creates the folder first, so it can run before the server starts, and a test can call it
    // again to replace an answer.
    void writeScenario(const char* name, const std::string& text) {
        std::filesystem::create_directories(m_server.scenario());
        writeAll(m_server.scenario() / name, text);
    }
    std::filesystem::path product() const { return dir() / "product"; }

    // Init, CreateProduct and one finished retrieval; the cached document is refreshed.
    CMessagingSystem* started() {
        // The static_cast is unchecked and holds only as long as CreateMessagingSystem makes a
        // CMessagingSystem. The same applies to the message data below. The function returns a
        // value, so it has to use EXPECT: gtest's ASSERT macros need a void function.
        auto* system = static_cast<CMessagingSystem*>(CreateMessagingSystem());
        EXPECT_TRUE(system->Init("ctx"));
        // A local string, so the pointer given twice to CreateProduct stays valid for the whole
        // call.
        const std::string folder = product().string() + "/";
        EXPECT_NE(system->CreateProduct(folder.c_str(), "Writer.NLR", folder.c_str(), "QMXRes.dll",
                                        kHostBaseKey, nullptr, nullptr),
                  nullptr);
        auto* data = static_cast<VTRQMX::CMessageData*>(system->GetMessageData());
        EXPECT_TRUE(data->Retrieve(true, 0));
        EXPECT_TRUE(data->WaitForRetrieval(30000));
        EXPECT_EQ(system->OnAppLaunch(0, 0), 0);
        // Waits a second time in case the launch has begun a retrieval of its own; without this a
        // test could read the cache while it is being changed.
        EXPECT_TRUE(data->WaitForRetrieval(30000));
        return system;
    }

    // Whether every thread the library parked has ended (and been joined) within 30 s: the
    // module could then be unloaded.
    static bool parkedThreadsEnd() {
        // 600 rounds of 50 ms give the 30 s. The first round doesn't sleep, so the call returns at
        // once if nothing is left to join.
        for (int i = 0; i < 600; ++i) {
            if (VTRQMX::JoinFinishedThreads()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The push page as the "pushmsg" asset of the product's workflow folder.
    void writePushAsset(CMessagingSystem* system) {
        IWorkflowProvider* provider = system->GetProductCore()->GetWorkflowProvider();
        ASSERT_NE(provider, nullptr);
        const std::filesystem::path folder = provider->GetFolder().c_str();
        std::filesystem::create_directories(folder / "assets");
        // The localpath is relative to the provider's folder, so it has to match the file written
        // below it, assets/push.htm.
        writeAll(folder / "WorkflowMessages.xml",
                 "<wm:workflowmessages xmlns:wm='urn:veltrane-zel-workflowmessages'><downloads>"
                 "<download name='pushmsg' localpath='assets/push.htm'/></downloads>"
                 "</wm:workflowmessages>");
        writeAll(folder / "assets" / "push.htm",
                 "<html><head><title>ignored</title></head><body>"
                 "<a id='continue' href='qmxcmd://Continue'>OK</a></body></html>");
    }

    // Open to derived tests, which can change its scenario or read its log and requests.
    message_server_test::MessageServer m_server;

private:
    testing_support::ScopedEnv m_ca_env;
    testing_support::ScopedEnv m_language;
    // Filled in SetUp, because the server's CA file has no path before the start.
    std::optional<testing_support::ScopedEnv> m_ca_file;
};

// Keeps the order and any duplicates, so a test can compare the outcome with a plain list such as
// {"up", "p1"}. Each id is copied into its own string and outlives the nodes.
inline std::vector<std::string> idsOf(const XmlNodeList& messages) {
    std::vector<std::string> ids;
    for (const XmlNode& message : messages) ids.push_back(GetMessageId(message).c_str());
    return ids;
}

}  // namespace messaging_test
