// The request document, byte for byte, and the values that shape it.
#include "request_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "messaging_fixture.h"
#include "msg_util.h"
#include "platform/base/os_version.h"
#include "product_core.h"

namespace {

using messaging_test::MessagingFixture;
using VTRQMX::CMsgUtil;

constexpr const char* kBaseKey = "Software\\Veltrane\\Writer";

class RequestDocument : public MessagingFixture {
protected:
    // LANG supplies both the language EN and the country GB in the expected document. LC_ALL is
    // emptied because a value there would take precedence over LANG.
    RequestDocument() : m_lang("LANG", "en_GB.UTF-8"), m_all("LC_ALL", "") {
        // The module has to be on disk before InitializeCore runs, since the start values below
        // name its folder and file.
        writeProductModule(dir() / "product");
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "SourceID", "PRD");
        RegWriteStringValue(HKEY_LOCAL_MACHINE, kBaseKey, "version", "4.2");
        SetLaunchCount(kBaseKey, 41);
        const std::string cookies = std::string(kBaseKey) + "\\NXC\\ServerData";
        RegWriteStringValue(HKEY_CURRENT_USER, cookies.c_str(), "a", "1");
        // Stored as a number to show that it is left out: the expected document has a cookie for a
        // and none for b.
        RegWriteDwordValue(HKEY_CURRENT_USER, cookies.c_str(), "b", 2);
        auto* core = new CQMXPrivilegeCore();
        CoreStartValues start;
        start.product_folder = m_folder.c_str();
        start.data_module_file = "Writer.NLR";
        start.base_key = kBaseKey;
        EXPECT_TRUE(core->InitializeCore(start));
        // The fixture keeps no pointer of its own; later code reaches the core through
        // GetCurrentCore.
        engine.SetCore(core);
        engine.SetApplicationContext("ctx");
    }
    // The platform version is shared by the whole process and one case lowers it. Resetting it
    // here also covers a case that ends early on a failed assertion.
    ~RequestDocument() override { platform::setPlatformVersion({}); }

    CMsgUtil engine;

private:
    std::string m_folder = (dir() / "product").string();
    testing_support::ScopedEnv m_lang;
    testing_support::ScopedEnv m_all;
};

TEST_F(RequestDocument, GoldenDocument) {
    // The parts go into the document in the order they are joined: messages first, then the policy
    // request. The document builder adds the manifest and system information ahead of them.
    const std::string parts = engine.BuildMessagesRequest(false) + BuildPolicyRequest();
    EXPECT_EQ(engine.BuildRequestDocument(parts),
              "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<multipart>\n"
              "<productmanifest version=\"1\">\n  <licenseinfolist>\n\t  <licenseinfo "
              "sourceid=\"PRD\" language=\"EN\" launchcount=\"41\" totallaunchcount=\"0\" "
              "product=\"1\" version=\"4.2\" appcontext=\"ctx\">\n\t\t<servercookies>\n"
              "\t\t\t<cookie key=\"a\" value=\"1\" />\n\t\t</servercookies>\n\t  </licenseinfo>\n"
              "  </licenseinfolist>\n <korvoinfo custid=\"\" productid=\"\" servicetag=\"\" /> \n"
              "</productmanifest>\n"
              "<systeminfo version=\"1\" online=\"false\" os_version=\"5.1.2600.2\" hwfpid=\"\" "
              "countrycode=\"GB\" />\n\n"
              "<request version=\"3\" type=\"messages\">\n<filter type=\"timestamp\" value=\"0\" "
              "/>\n</request>\n<request version=\"1\" type=\"message_policy\" />\n\n</multipart>");
    // Building the document doesn't count as a launch: the stored 41 goes to 42 only through this
    // call.
    EXPECT_TRUE(IncrementLaunchCount(kBaseKey));
    EXPECT_EQ(GetLaunchCount(kBaseKey), 42u);
}

TEST_F(RequestDocument, ResettingTheLaunchCountLeavesAStoredZeroNumber) {
    const std::string key = std::string(kBaseKey) + "\\msgsys";
    const BYTE zeros[4] = {};
    // Starting points for the reset: a number other than zero, no value, four zero bytes stored as
    // binary, the text "0", and a zero that is already right. The binary one has the same bytes as
    // the wanted result but the wrong type, so comparing contents alone would not tell them apart.
    const std::function<void()> stored_before[] = {
        [] {},  // as the fixture left it: 41
        [&] { RegRemoveValue(HKEY_CURRENT_USER, key.c_str(), "Launches"); },
        [&] { RegWriteBinaryValue(HKEY_CURRENT_USER, key.c_str(), "Launches", zeros, 4); },
        [&] { RegWriteStringValue(HKEY_CURRENT_USER, key.c_str(), "Launches", "0"); },
        [&] { RegWriteDwordValue(HKEY_CURRENT_USER, key.c_str(), "Launches", 0); },
    };
    for (std::size_t index = 0; index < std::size(stored_before); ++index) {
        SCOPED_TRACE(index);
        stored_before[index]();
        EXPECT_TRUE(ResetLaunchCount(kBaseKey));
        HKEY opened = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened),
                  ERROR_SUCCESS);
        // Closes the key at the end of each round, and also when an assertion below leaves the
        // test.
        const platform::registry::UniqueKey owner(opened);
        // Filled with ones so that the zeros compared below must come from the query. The buffer
        // is larger than a DWORD, so a longer stored value would show up in the size.
        BYTE data[8] = {1, 1, 1, 1};
        DWORD type = 0;
        DWORD size = sizeof data;
        ASSERT_EQ(RegQueryValueExA(opened, "Launches", nullptr, &type, data, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(size, 4u);
        EXPECT_EQ(std::memcmp(data, zeros, 4), 0);
    }
}

TEST_F(RequestDocument, VersionsFiltersAndOverrides) {
    struct Case {
        DWORD version;
        const char* messages;
        const char* preload;
    };
    // The preload request knows fewer versions than the messages request: a setting of 2 gives it
    // version 1, while 3 gives 3. For 7 and 0 it is empty.
    const Case cases[] = {
        {1, "<request version=\"1\" type=\"messages\">\n", "version=\"1\""},
        {2, "<request version=\"2\" type=\"messages\">\n", "version=\"1\""},
        {3, "<request version=\"3\" type=\"messages\">\n", "version=\"3\""},
        {7, "", ""},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        RegWriteDwordValue(HKEY_LOCAL_MACHINE, kBaseKey, "RequestVersion", c.version);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(engine.BuildMessagesRequest(true).rfind(c.messages, 0), 0u);
        const std::string preload = BuildPreloadRequest(kBaseKey);
        EXPECT_EQ(preload.empty(), *c.preload == '\0');
        EXPECT_NE(preload.find(c.preload), std::string::npos);
    }
    // The loop ended with version 0, so a supported version is set again before the filters are
    // examined.
    RegWriteDwordValue(HKEY_LOCAL_MACHINE, kBaseKey, "RequestVersion", 3);
    // Mode 1 adds the msgtype filter when the argument is false; passing true leaves it out, as
    // the check after the document shows.
    engine.SetRetrievalMode(1);
    engine.SetLastTimestamp("17");
    EXPECT_EQ(engine.BuildMessagesRequest(false),
              "<request version=\"3\" type=\"messages\">\n<filter type=\"timestamp\" value=\"17\" "
              "/>\n<filter type=\"msgtype\" value=\"Update\" />\n</request>\n");
    EXPECT_EQ(engine.BuildMessagesRequest(true).find("msgtype"), std::string::npos);

    WOverideData& overrides = engine.GetCurrentCore()->GetOverrideData();
    // The country goes before the address: with both set, the countrycode override closes the
    // request. The address is used once the country is empty, and with both empty there is no
    // override at all.
    overrides.SetLocation("DE", "10.0.0.1");
    EXPECT_NE(engine.BuildMessagesRequest(true).find(
                  "<override type=\"countrycode\" value=\"DE\" />\n</request>"),
              std::string::npos);
    overrides.SetLocation("", "10.0.0.1");
    EXPECT_NE(engine.BuildMessagesRequest(true).find(
                  "<override type=\"ipaddress\" value=\"10.0.0.1\" />"),
              std::string::npos);
    overrides.SetLocation("", "");
    EXPECT_EQ(engine.BuildMessagesRequest(true).find("override"), std::string::npos);

    platform::PlatformVersion old;
    // With major version 4 the os_version attribute stays in place but is empty. The same call
    // also shows that the second argument is escaped into hwfpid.
    old.major = 4;
    platform::setPlatformVersion(old);
    EXPECT_NE(BuildSystemInfo(true, "<&\"")
                  .find("online=\"true\" os_version=\"\" "
                        "hwfpid=\"&lt;&amp;&quot;\""),
              std::string::npos);
}

TEST_F(RequestDocument, ValuesAreEscaped) {
    engine.SetApplicationContext("a\"&'b");
    const std::string cookies = std::string(kBaseKey) + "\\NXC\\ServerData";
    // Puts markup characters in a cookie's name as well as its value, since both end up inside
    // attributes.
    RegWriteStringValue(HKEY_CURRENT_USER, cookies.c_str(), "k\"<", "v&'>");
    const std::string text = engine.BuildRequestDocument(BuildPolicyRequest());
    // Parsing the whole document catches an unescaped character anywhere in it; the search after
    // it pins the exact escapes of the context.
    EXPECT_TRUE(XmlDocument::loadText(text).has_value()) << text;
    EXPECT_NE(text.find("appcontext=\"a&quot;&amp;&apos;b\""), std::string::npos);
}

}  // namespace
