// One retrieval end to end over HTTPS: the message data object against the message server
// stand-in, with a product folder, a CA and a certificate made by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "message_data.h"
#include "message_server.h"
#include "messaging_fixture.h"
#include "msg_util.h"
#include "platform/kernel/sync.h"
#include "product_core.h"
#include "request_document.h"

namespace {

using message_server_test::MessageServer;
using messaging_test::MessagingFixture;
using VTRQMX::CMessageData;

constexpr const char* kBaseKey = "Software\\Veltrane\\Writer";

// The messagelist names m1 and m2 only, so the third message, "gone", must not reach the cache.
// The texts are escaped: "Hello &amp; welcome" has to land in body.htm as "Hello & welcome". The
// m2 path uses a backslash and still has to end up as m2/detail.htm. The highest timestamp is 9,
// the value the second request sends as its filter.
constexpr const char* kMessages =
    "<response type=\"messages\" status=\"ok\" version=\"1\">"
    "<messagelist ids=\"m1, m2\"/>"
    "<messages>"
    "<message id=\"m1\" modified-timestamp=\"5\" pushdisplaytype=\"Popup\" priority=\"2\">"
    "<contents><content type=\"body\" localpath=\"m1/body.htm\">Hello &amp; welcome</content>"
    "</contents></message>"
    "<message id=\"m2\" modified-timestamp=\"9\"><contents>"
    "<content type=\"detail\" localpath=\"m2\\detail.htm\">&lt;p&gt;</content></contents>"
    "</message>"
    "<message id=\"gone\" modified-timestamp=\"9\"/>"
    "</messages></response>\n";

class Exchange : public MessagingFixture {
protected:
    Exchange() : m_ca_env("FLARION_EXTRA_CA_FILE", "") {}

    // The order matters: the scenario files are there before the server starts, while the CA file
    // and the URL are taken from the started server. A failed start ends SetUp through the ASSERT,
    // and gtest then skips the test body.
    void SetUp() override {
        writeProductModule(product());
        writeScenario("messages.xml", kMessages);
        writeScenario("message_policy.xml",
                      "<response type=\"message_policy\" status=\"ok\"><messagepolicies>"
                      "<policy type=\"auto_update\" value=\"disable\"/>"
                      "</messagepolicies></response>\n");
        writeScenario("message_tracking.xml",
                      "<response type=\"message_tracking\" status=\"ok\"/>\n");
        // Decoded, the value is a<b"& and that is how the registry has to hold it. The next
        // request must escape it again.
        writeScenario("servercookies.xml",
                      "<servercookies><cookie key=\"session\" value=\"a&lt;b&quot;&amp;\"/>"
                      "</servercookies>\n");
        ASSERT_TRUE(m_server.start()) << m_server.error();
        m_ca_file.emplace("FLARION_EXTRA_CA_FILE", m_server.ca().caFile().string());
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "SourceID", "PRD");
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "version", "4.2");
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "MessageServerURL",
                            m_server.url("/qmx").c_str());
    }

    // Creates the folder first, so it works before the server has started. A test may call it
    // again under the same name to change the answer between exchanges.
    void writeScenario(const char* name, const std::string& text) {
        std::filesystem::create_directories(m_server.scenario());
        writeAll(m_server.scenario() / name, text);
    }
    std::filesystem::path product() const { return dir() / "product"; }
    // PRD is the SourceID written in SetUp and EN the language the request reports, so cache(1)
    // ends in PRD/EN/MessageCache1. Changing either value moves the cache.
    std::filesystem::path cache(int number) const {
        return dir() / "data" / "Veltrane" / "Messages" / "PRD" / "EN" /
               ("MessageCache" + std::to_string(number));
    }
    CoreStartValues values() const {
        CoreStartValues start;
        // Taken from a member and not from a temporary product().string(), whose buffer would be
        // gone after this statement.
        start.product_folder = m_product_text.c_str();
        start.data_module_file = "Writer.NLR";
        start.base_key = kBaseKey;
        return start;
    }
    // Sets the context before the core is created; the request then carries it as
    // appcontext="ctx". The caller ends the object with Release(). A failed CreateCore is reported
    // but doesn't stop the test, because an EXPECT in a helper only records the failure.
    CMessageData* created() {
        CMessageData* data = CMessageData::Create();
        data->SetApplicationContext("ctx");
        EXPECT_NE(data->CreateCore(values()), nullptr);
        return data;
    }

    MessageServer m_server;

private:
    testing_support::ScopedEnv m_ca_env;
    // Optional because the path of the CA file is known only once the server runs, after the
    // constructor is done.
    std::optional<testing_support::ScopedEnv> m_ca_file;
    // Initialised through product(), which needs the base class's dir(); the base is complete by
    // the time members are initialised.
    std::string m_product_text = product().string();
};

// Our own schema of the request document: what the server relies on.
constexpr const char* kRequestSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="multipart"><xs:complexType><xs:sequence>
    <xs:element name="productmanifest"><xs:complexType><xs:sequence>
      <xs:element name="licenseinfolist"><xs:complexType><xs:sequence>
        <xs:element name="licenseinfo" maxOccurs="unbounded"><xs:complexType><xs:sequence>
          <xs:element name="servercookies"><xs:complexType><xs:sequence>
            <xs:element name="cookie" minOccurs="0" maxOccurs="unbounded"><xs:complexType>
              <xs:attribute name="key" use="required"/><xs:attribute name="value" use="required"/>
            </xs:complexType></xs:element>
          </xs:sequence></xs:complexType></xs:element>
        </xs:sequence><xs:anyAttribute processContents="lax"/></xs:complexType></xs:element>
      </xs:sequence></xs:complexType></xs:element>
      <xs:element name="korvoinfo"><xs:complexType><xs:anyAttribute processContents="lax"/>
      </xs:complexType></xs:element>
    </xs:sequence><xs:attribute name="version" use="required"/></xs:complexType></xs:element>
    <xs:element name="systeminfo"><xs:complexType>
      <xs:attribute name="version"/><xs:attribute name="online" use="required"/>
      <xs:attribute name="os_version"/><xs:attribute name="hwfpid"/>
      <xs:attribute name="countrycode"/>
    </xs:complexType></xs:element>
    <xs:element name="request" maxOccurs="unbounded"><xs:complexType><xs:sequence>
      <xs:any processContents="skip" minOccurs="0" maxOccurs="unbounded"/>
    </xs:sequence><xs:attribute name="version" use="required"/>
    <xs:attribute name="type" use="required"/></xs:complexType></xs:element>
  </xs:sequence></xs:complexType></xs:element>
</xs:schema>
)";

// Runs two exchanges on one object. The first starts from nothing and fills cache 1; the second
// depends on what the first left behind: the cookie, the last timestamp and the cache number. The
// blocks therefore can't be reordered.
TEST_F(Exchange, OneRetrievalFillsTheCacheAndStoresTheAnswers) {
    // Set before the exchanges, for the dump files that the end of the test reads from run/tmp.
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "CommunicationDump", "Enabled");
    CMessageData* data = created();
    // Two counted launches have to show up as launchcount="2" in the request. After the exchange
    // succeeds, the stored count must be back at 0.
    data->CountLaunch();
    data->CountLaunch();
    ASSERT_TRUE(data->Retrieve(true, 0));
    // Retrieve only starts the work, so the test waits up to 30 s for it. Both are ASSERTs since
    // everything below reads what the finished retrieval wrote.
    ASSERT_TRUE(data->WaitForRetrieval(30000));
    ASSERT_NE(m_server.log().find("POST /qmx status=200"), std::string::npos) << m_server.log();

    const std::string request = m_server.request(1);
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test:
    // 0 means the request starts with exactly this text.
    EXPECT_EQ(request.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<multipart>\n"
                            "<productmanifest version=\"1\">\n  <licenseinfolist>\n\t  "
                            "<licenseinfo sourceid=\"PRD\" language=\"EN\" launchcount=\"2\" "
                            "totallaunchcount=\"0\" product=\"1\" version=\"4.2\" "
                            "appcontext=\"ctx\">\n\t\t<servercookies>\n\t\t</servercookies>\n",
                            0),
              0u)
        << request;
    EXPECT_NE(request.find("<systeminfo version=\"1\" online=\"true\" os_version=\"5.1.2600.2\""),
              std::string::npos);
    EXPECT_NE(request.find("<request version=\"3\" type=\"messages\">\n<filter type=\"timestamp\" "
                           "value=\"0\" />\n</request>\n"),
              std::string::npos);
    // Nothing has been tracked yet, so the policy request is the last part before the closing tag.
    const std::string end = "<request version=\"1\" type=\"message_policy\" />\n\n</multipart>";
    EXPECT_EQ(request.substr(request.size() - end.size()), end);

    // The other cache was written and is now the current one.
    DWORD number = 0;
    EXPECT_TRUE(RegReadDwordValue(HKEY_CURRENT_USER, kBaseKey, "CacheNumber", &number));
    // The first committed retrieval gives cache number 1, the second one below gives 2.
    EXPECT_EQ(number, 1u);
    const auto messages = cache(1) / "Messages";
    EXPECT_EQ(readAll(messages / "m1" / "body.htm"), "Hello & welcome");
    EXPECT_EQ(readAll(messages / "m2" / "detail.htm"), "<p>");
    const std::string stored = readAll(messages / "Messages.xml");
    // The text of the content element has moved to body.htm; the stored document keeps just the
    // empty element with its path.
    EXPECT_NE(stored.find("<content type=\"body\" localpath=\"m1/body.htm\"/>"), std::string::npos)
        << stored;
    EXPECT_EQ(stored.find("gone"), std::string::npos);  // not listed: pruned
    // std::system returns 0 only if the shell ran and xmllint found the document well formed. The
    // quotes keep the path in one piece.
    EXPECT_EQ(
        std::system(("xmllint --noout '" + (messages / "Messages.xml").string() + "'").c_str()), 0);
    EXPECT_EQ(GetLaunchCount(kBaseKey), 0u);
    const std::string cookie_key = std::string(kBaseKey) + "\\NXC\\ServerData";
    EXPECT_STREQ(RegReadStringValue(HKEY_CURRENT_USER, cookie_key.c_str(), "session").c_str(),
                 "a<b\"&");
    char policy[64] = {};
    // Passed by pointer along with the buffer, and holds the buffer's size on entry.
    DWORD size = sizeof policy;
    EXPECT_TRUE(data->GetPolicyValue("auto_update", policy, &size));
    EXPECT_STREQ(policy, "disable");

    // The second exchange carries the cookie, escaped, and the tracking activity; it rebuilds
    // the other cache from the one just written.
    XmlDocument document;
    // Opening the store also brings the last timestamp to 9, the highest of the two kept messages,
    // so the next request asks from there and not from 0.
    ASSERT_TRUE(data->OpenStore(document));
    EXPECT_EQ(document.toText(), stored);
    // Two and not three: the pruned message doesn't count.
    EXPECT_EQ(data->CountMessages("", true), 2);
    // Gives the second request something to report. Without this activity it would have no
    // message_tracking part, as the first request showed.
    data->TrackMessage("m1", "window", "View");
    ASSERT_TRUE(data->Retrieve(true, 0));
    ASSERT_TRUE(data->WaitForRetrieval(30000));
    const std::string second = m_server.request(2);
    // The stored a<b"& has to be escaped again; written raw it would break the attribute and the
    // whole request.
    EXPECT_NE(second.find("<cookie key=\"session\" value=\"a&lt;b&quot;&amp;\" />"),
              std::string::npos)
        << second;
    EXPECT_NE(second.find("<filter type=\"timestamp\" value=\"9\" />"), std::string::npos);
    EXPECT_NE(second.find("type=\"message_tracking\""), std::string::npos);
    EXPECT_NE(second.find("m1"), std::string::npos);
    EXPECT_TRUE(RegReadDwordValue(HKEY_CURRENT_USER, kBaseKey, "CacheNumber", &number));
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(readAll(cache(2) / "Messages" / "m1" / "body.htm"), "Hello & welcome");
    // Parsing the request back shows that the cookie and the tracking part leave it well formed.
    auto reparsed = XmlDocument::loadText(second);
    EXPECT_TRUE(reparsed.has_value());

    // The dumps: the request passes our schema, and curl posting it gets the same answer.
    const auto temporary = dir() / "run" / "tmp";
    writeAll(dir() / "request.xsd", kRequestSchema);
    EXPECT_EQ(std::system(("xmllint --noout --schema '" + (dir() / "request.xsd").string() + "' '" +
                           (temporary / "RequestDump.txt").string() + "' 2>/dev/null")
                              .c_str()),
              0);
    // Masking with perms::all drops the type and special bits. What remains must be exactly 0600,
    // so other accounts can't read the dump.
    EXPECT_EQ(std::filesystem::status(temporary / "ServerDump1.txt").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The "@" makes curl read the body from the file, and --data-binary sends it unchanged, where
    // plain -d would strip the line breaks. The arguments go as a list, so nothing needs quoting.
    EXPECT_TRUE(testing_support::runProgram(
        {"curl", "-sS", "--cacert", m_server.ca().caFile().string(), "--data-binary",
         "@" + (temporary / "RequestDump.txt").string(), "-H", "content-type: text/xml", "-o",
         (dir() / "curl.txt").string(), m_server.url("/qmx")}));
    EXPECT_EQ(readAll(dir() / "curl.txt"), readAll(temporary / "ServerDump1.txt"));

    data->Release();
}

// Communicate hands all five exchange options on: a full refresh asks from timestamp 0, a run
// without commit leaves the cache number, a preload asks for the preload messages and leaves the
// tracking out.
TEST_F(Exchange, CommunicateHandsOnItsFiveOptions) {
    CMessageData* data = created();
    ExchangeResult result;
    data->Communicate(result, false, false, true, false, true);
    ASSERT_EQ(result.GetCode(), ExchangeResult::kSuccess);
    DWORD committed = 0;
    // The number after the committed run is the reference the run without commit is compared with.
    ASSERT_TRUE(RegReadDwordValue(HKEY_CURRENT_USER, kBaseKey, "CacheNumber", &committed));
    XmlDocument document;
    ASSERT_TRUE(data->OpenStore(document));  // the last timestamp becomes 9

    data->TrackMessage("m1", "window", "View");
    // The last timestamp is 9 by now, so a filter value of 0 in the second request can come only
    // from the full refresh flag.
    data->Communicate(result, false, false, false, true, true);
    EXPECT_EQ(result.GetCode(), ExchangeResult::kSuccess);
    const std::string full = m_server.request(2);
    EXPECT_NE(full.find("<filter type=\"timestamp\" value=\"0\" />"), std::string::npos) << full;
    DWORD number = 0;
    EXPECT_TRUE(RegReadDwordValue(HKEY_CURRENT_USER, kBaseKey, "CacheNumber", &number));
    EXPECT_EQ(number, committed);

    // Tracks another activity first, so the preload request has something to leave out; with
    // nothing waiting, the check for a missing tracking part would prove little.
    data->TrackMessage("m1", "window", "Click");
    data->Communicate(result, true, false, false, false, true);
    const std::string preload = m_server.request(3);
    EXPECT_NE(preload.find("type=\"preload_messages\""), std::string::npos) << preload;
    EXPECT_EQ(preload.find("type=\"messages\""), std::string::npos);
    EXPECT_EQ(preload.find("type=\"message_tracking\""), std::string::npos);
    data->Release();
}

TEST_F(Exchange, FailuresGiveTheirCodesAndLeaveTheCache) {
    CMessageData* data = created();
    DWORD before = 0;
    // The result is ignored on purpose of the comparison: if there is no value yet, before stays
    // 0, and after is read in the same way.
    RegReadDwordValue(HKEY_CURRENT_USER, kBaseKey, "CacheNumber", &before);
    struct Case {
        const char* path;
        std::int32_t code;
    };
    // Only a complete answer that fails to parse counts as kInvalidXml. A truncated answer is
    // kNoResponse, just like an HTTP error, a redirect loop or a plain HTTP address.
    const Case cases[] = {
        {"/fault/500", ExchangeResult::kNoResponse},
        {"/fault/notxml", ExchangeResult::kInvalidXml},
        {"/fault/truncated", ExchangeResult::kNoResponse},
        {"/fault/loop", ExchangeResult::kNoResponse},
        {"/fault/http", ExchangeResult::kNoResponse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The same object is used for all cases, so the new address takes effect only because each
        // exchange reads it from the registry again. The differing code for /fault/notxml shows
        // that it does.
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "MessageServerURL",
                            m_server.url(c.path).c_str());
        ExchangeResult result;
        data->Communicate(result, false, false, true, false, true);
        EXPECT_EQ(result.GetCode(), c.code);
    }
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "MessageServerURL",
                        m_server.url("/qmx").c_str());
    // Here the transport works and the document parses, but its status says failed. The server's
    // text has to come back as the detail, without the blanks around it.
    writeScenario("messages.xml",
                  "<response type=\"messages\" status=\"failed\"> server says no </response>");
    ExchangeResult result;
    // Commit is on in the failing runs, so the unchanged cache number is due to the failure.
    data->Communicate(result, false, false, true, false, true);
    EXPECT_EQ(result.GetCode(), ExchangeResult::kExtractionFailed);
    EXPECT_STREQ(result.GetDetail().c_str(), "server says no");
    DWORD after = 0;
    RegReadDwordValue(HKEY_CURRENT_USER, kBaseKey, "CacheNumber", &after);
    EXPECT_EQ(after, before);
    data->Release();
}

// A launch sets the two flags before it looks for a running exchange, so the host thread may
// write them while the retrieval thread's exchange reads them. Here one thread sets them as a
// launch does while exchanges run on another; run under ThreadSanitizer it reports any access
// to them that is not atomic.
TEST_F(Exchange, TheFlagsALaunchSetsMayChangeWhileAnExchangeReadsThem) {
    VTRQMX::CMsgUtil engine;
    auto* core = new CQMXPrivilegeCore();
    ASSERT_TRUE(core->InitializeCore(values()));
    engine.SetCore(core);
    // The loop flag is atomic itself, or ThreadSanitizer would report the test instead of the
    // engine. Relaxed order is enough: the flag guards no other data, and join() orders the end of
    // the thread.
    std::atomic<bool> exchanging{true};
    std::thread launches([&] {
        for (std::int32_t i = 0; exchanging.load(std::memory_order_relaxed); ++i) {
            // Alternates with i: 0 sets false and 0, 1 sets true and 1, so the values keep
            // changing during an exchange.
            engine.SetAutoUpdate((i & 1) != 0);
            engine.SetRetrievalMode(i & 1);
        }
    });
    for (int round = 0; round < 3; ++round) {
        // EXPECT and not ASSERT: an early return here would destroy a thread that is still
        // joinable, and that calls std::terminate.
        EXPECT_EQ(engine.Exchange(VTRQMX::ExchangeOptions{}).GetCode(), ExchangeResult::kSuccess)
            << "round " << round;
    }
    // Must come before join(), which would otherwise wait forever for a loop that never ends.
    exchanging = false;
    launches.join();
}

TEST_F(Exchange, AnotherExchangeRunningEndsAtOnce) {
    CMessageData* data = created();
    {
        // TRUE makes this thread the owner at once, so the named mutex looks just as it does while
        // another exchange runs. The inner block closes the handle, and after it the lock counts
        // as free again.
        const platform::kernel::UniqueKernelHandle other(
            CreateMutexA(nullptr, TRUE, kExchangeMutexName));
        ASSERT_TRUE(other);
        EXPECT_TRUE(data->IsExchangeInProgress());
        // The two entries refuse differently: Retrieve answers false and starts nothing,
        // Communicate reports kUnknownError.
        EXPECT_FALSE(data->Retrieve(true, 0));
        ExchangeResult result;
        data->Communicate(result, false, false, true, false, true);
        EXPECT_EQ(result.GetCode(), ExchangeResult::kUnknownError);
    }
    EXPECT_FALSE(data->IsExchangeInProgress());
    // No POST in the log means the lock is tested before the server is contacted.
    EXPECT_EQ(m_server.log().find("POST"), std::string::npos);
    data->Release();
}

TEST_F(Exchange, ReleaseDuringAStallReturnsSoonAndFreesTheLock) {
    RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "MessageServerURL",
                        m_server.url("/fault/stalled").c_str());
    CMessageData* data = created();
    ASSERT_TRUE(data->Retrieve(true, 0));
    // Waits at most 400 x 25 ms = 10 s for the request to reach the server. Releasing earlier
    // could end the exchange before it stalls, and the test would then show nothing.
    for (int i = 0; i < 400 && m_server.log().find("POST /fault/stalled") == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(data->IsExchangeInProgress());
    const auto start = std::chrono::steady_clock::now();
    data->Release();
    const auto took = std::chrono::steady_clock::now() - start;
    // The limit covers Release alone. The lock may be given up a little later, which is why it is
    // polled separately below.
    EXPECT_LT(took, std::chrono::milliseconds(1300));
    bool freed = false;
    // Polls for at most 200 x 10 ms, about 2 s. OpenMutexA fails once the last handle to the name
    // is closed, so a null handle means freed. The handle of a successful probe is a temporary and
    // closes with the statement; kept open, it would keep the mutex alive itself.
    for (int i = 0; i < 200 && !freed; ++i) {
        freed = !platform::kernel::UniqueKernelHandle(
            OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kExchangeMutexName));
        if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(freed);
}

}  // namespace
