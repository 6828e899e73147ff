// Filter conditions over the manifest, the system information and the registry; message dates.
#include "msg_filter.h"

#include "messaging_fixture.h"
#include "platform/base/wall_clock.h"

namespace {

using messaging_test::MessagingFixture;
using VTRQMX::CMsgFilter;

constexpr const char* kManifest =
    "<ProductManifest><product name='Writer' version='5'/><lang code='en'/></ProductManifest>";
constexpr const char* kSystemInfo = "<systeminfo online='false' os='linux'/>";

// setWallClock takes a plain function, so the time it returns has to live outside the fixture.
// Each row of the date table stores its own second here first.
std::int64_t g_now = 0;
std::int64_t fakeNow() { return g_now; }

class MsgFilter : public MessagingFixture {
protected:
    MsgFilter() {
        EXPECT_TRUE(m_filter.SetProductManifest(kManifest));
        EXPECT_TRUE(m_filter.SetSystemInfo(kSystemInfo));
        // The name and the value are stored with capitals, while the conditions ask for level,
        // mode and fast. The rows pass because key, name and value are all lowered when the
        // registry is copied into the document.
        RegWriteStringValue(HKEY_LOCAL_MACHINE, "Software\\Example", "Level", "3");
        RegWriteStringValue(HKEY_LOCAL_MACHINE, "Software\\Example", "Mode", "Fast");
        // All bits set is read back as a signed number: the table asks for '-1', not 4294967295.
        RegWriteDwordValue(HKEY_CURRENT_USER, "Software\\Flags", "All", 0xFFFFFFFFu);
        RegWriteDwordValue(HKEY_CURRENT_USER, "Software\\Flags", "Three", 3);
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Flags", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr);
        // The size of 2 covers the digit and its terminator. The text would equal '3' if this type
        // were read, so the false row shows that the type is left out.
        RegSetValueExA(key, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("3"), 2);
        // The literal holds three bytes, the digit, the written zero and the literal's own
        // terminator, which is how a list of one string has to end.
        RegSetValueExA(key, "Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>("3\0"), 3);
        // These are the same bytes as the DWORD 3 stored under Three, so the type is what
        // separates the row that holds from the one that does not.
        const BYTE three[4] = {3, 0, 0, 0};
        RegSetValueExA(key, "Bin", 0, REG_BINARY, three, 4);
        RegCloseKey(key);
        // A key without values still satisfies a condition that names just the key.
        RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Empty", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr);
        RegCloseKey(key);
    }
    // The date test installs fakeNow and does not take it out itself. The destructor does so even
    // when an ASSERT ends the test early.
    ~MsgFilter() override { platform::setWallClock(nullptr); }
    CMsgFilter m_filter;
};

TEST_F(MsgFilter, ConditionTable) {
    // Both queries are well formed and differ in the name they look for, so a false result for
    // product_no means that nothing matched, not that the query was rejected.
    const std::string product_yes = "/ProductManifest/product[@name='Writer']";
    const std::string product_no = "/ProductManifest/product[@name='Other']";
    const std::string key_yes = "/registry/regkey[@name='HKLM\\Software\\Example']";
    struct Case {
        std::string condition;
        bool want;
    };
    // AND binds tighter than OR. The row that proves it is yes OR no AND no: grouped as yes OR (no
    // AND no) it is true, while reading from left to right would give (yes OR no) AND no, which is
    // false. A broken part counts as false and does not spoil the rest, so "[[broken OR yes" still
    // holds.
    const Case cases[] = {
        {"", true},
        {product_yes, true},
        {product_no, false},
        {"//lang[@code='en']", true},
        {"/*/lang", true},
        {"/productmanifest/product", false},  // prefix found without case, query is exact
        {"/systeminfo[@os='linux']", true},
        {"/systeminfo[@online='true']", false},
        {product_no + " OR " + product_yes, true},
        {product_no + " | " + product_yes, true},
        {product_no + " or " + product_yes, false},  // not an operator: one invalid query
        {product_yes + " AND " + product_no, false},
        {product_yes + " AND " + product_no + " OR " + product_yes, true},
        {product_no + " AND " + product_yes + " OR " + product_no, false},
        {product_yes + " OR " + product_no + " AND " + product_no, true},
        {product_no + " OR " + product_yes + " AND " + product_no, false},
        {"[[broken OR " + product_yes, true},
        {"[[broken AND " + product_yes, false},
        {key_yes, true},
        {"/registry/regkey[@name='hklm/software/EXAMPLE']", true},
        {"/registry/regkey[@name='HKLM\\Software\\Missing']", false},
        {"/registry/regkey[@notexist='HKCU/Software/Missing']", true},
        {"/registry/regkey[@notexist='HKLM\\Software\\Example']", false},
        {"/registry/regkey[@name='HKXX\\Software\\Example']", false},
        {key_yes + "/regval[@name='level' and @value='3']", true},
        {key_yes + "/regval[@name='mode' and @value='fast']", true},
        {key_yes + "/regval[@name='level' and @value='4']", false},
        {"/registry/regkey[@name='HKCU\\Software\\Flags']/regval[@name='all' and @value='-1']",
         true},
        {"/registry/regkey[@name='HKCU\\Software\\Flags']/regval[@name='three' and @value='3']",
         true},
        {"/registry/regkey[@name='HKCU\\Software\\Flags']/regval[@name='expand']", false},
        {"/registry/regkey[@name='HKCU\\Software\\Flags']/regval[@name='multi']", false},
        {"/registry/regkey[@name='HKCU\\Software\\Flags']/regval[@name='bin']", false},
        {"/registry/regkey[@name='HKCU\\Software\\Empty']", true},
        {"/registry/regkey[@name=]", false},
        {"/registry/regkey[@name='']", false},
    };
    // The rows share one filter, so a row also runs against whatever the earlier ones left in it,
    // such as a registry document built for another key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(m_filter.EvaluateCondition(c.condition.c_str()), c.want);
    }
}

TEST_F(MsgFilter, RegistryDocumentSteps) {
    // The regval test for 'x' does not narrow what is copied: both values of the key appear in the
    // result although neither is called x. The absent key is recorded under notexist, so that a
    // query for it finds an element.
    auto document = m_filter.BuildRegistryDocument(
        "/registry/regkey[@name='HKLM\\Software\\Example']/regval[@name='x'] AND "
        "/registry/regkey[@notexist='hkcu/none']");
    ASSERT_TRUE(document);
    // Comparing from <registry> onwards leaves out whatever the text form puts in front of the
    // root element.
    EXPECT_EQ(document->toText().substr(document->toText().find("<registry>")),
              "<registry><regkey name=\"hklm\\software\\example\"><regval name=\"level\" "
              "value=\"3\"/><regval name=\"mode\" value=\"fast\"/></regkey><regkey "
              "notexist=\"hkcu/none\"/></registry>\n");
    // A path that starts with no known root key adds nothing, and no document is returned.
    EXPECT_FALSE(m_filter.BuildRegistryDocument("/registry/regkey[@name='nowhere\\x']"));
    // These conditions break off at different points of the regkey syntax, or name a root key
    // without a subkey. The result is dropped on purpose: the call has to come back without
    // reading past the end of the text.
    for (const char* odd : {"regkey[@name=]", "regkey[@name=", "regkey[", "regkey[@name='",
                            "regkey", "regkey[@notexist=]x]", "regkey[@name='hklm']"}) {
        SCOPED_TRACE(odd);
        (void)m_filter.BuildRegistryDocument(odd);
    }
}

TEST_F(MsgFilter, OnlineFlagAndFailedLoads) {
    // Without system information there is no online attribute to change, so setting fails and
    // reading gives false.
    CMsgFilter fresh;
    EXPECT_FALSE(fresh.SetOnline(true));
    EXPECT_FALSE(fresh.GetOnline());
    EXPECT_TRUE(m_filter.SetOnline(true));
    EXPECT_TRUE(m_filter.GetOnline());
    // The flag is written into the document that conditions query. The same condition is false in
    // the table, where the attribute still has its loaded value.
    EXPECT_TRUE(m_filter.EvaluateCondition("/systeminfo[@online='true']"));
    EXPECT_TRUE(m_filter.SetOnline(false));
    EXPECT_FALSE(m_filter.GetOnline());
    // The value is compared with case, so 'TRUE' does not count as online.
    EXPECT_TRUE(m_filter.SetSystemInfo("<systeminfo online='TRUE'/>"));
    EXPECT_FALSE(m_filter.GetOnline());
    // SetOnline changes an existing attribute and does not add a missing one.
    EXPECT_TRUE(m_filter.SetSystemInfo("<systeminfo/>"));
    EXPECT_FALSE(m_filter.SetOnline(true));
    // A failed load also drops the manifest loaded before it, so even the root element is no
    // longer found afterwards.
    EXPECT_FALSE(m_filter.SetProductManifest("<broken"));
    EXPECT_FALSE(m_filter.EvaluateCondition("/ProductManifest"));
    EXPECT_FALSE(m_filter.SetProductManifest(nullptr));
}

TEST_F(MsgFilter, DatesAreSixtyFourBit) {
    // The end 2208988800 lies above 2147483647, the largest signed 32-bit number, and would turn
    // negative if it were cut to that size.
    auto document = XmlDocument::loadText(R"(<messages>
      <message id="plain"/>
      <message id="window" valid-from="1000000000" valid-to="2000000000"/>
      <message id="after2038" valid-from="1000000000" valid-to="2208988800"/>
      <message id="short" valid-to="999999999"/>
      <message id="letters" valid-to="2000000000xyz"/>
      <message id="invalid" validity="/ProductManifest/none" visibility="/ProductManifest/none"/>
    </messages>)");
    ASSERT_TRUE(document);
    auto message = [&](const char* id) { return FindMessage(*document, id); };
    struct Case {
        const char* id;
        std::int64_t now;
        bool valid;
        bool visible;
    };
    // Validity looks at the end date and visibility at both, so "window" is valid but not yet
    // visible at its start second. The nine digits of "short" are not applied as an end, whereas
    // "letters" is read up to its tenth digit and ends after 2000000000. "invalid" has no dates
    // and fails through its conditions.
    const Case cases[] = {
        {"plain", 5000000000, true, true},
        {"window", 1000000000, true, false},  // the start second is outside the window
        {"window", 1000000001, true, true},
        {"window", 2000000000, true, true},  // the end second is inside
        {"window", 2000000001, false, false},
        {"after2038", 2147483648, true, true},
        {"after2038", 2208988800, true, true},
        {"after2038", 2208988801, false, false},
        {"short", 5000000000, true, true},
        {"letters", 2000000000, true, true},
        {"letters", 2000000001, false, true},  // visibility needs both dates
        {"invalid", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " at " + std::to_string(c.now));
        // IsMessageVisible and the one-argument IsMessageValid are given no time and have to ask
        // the clock, so it must show the same second that is passed to the other overload.
        g_now = c.now;
        platform::setWallClock(&fakeNow);
        EXPECT_EQ(m_filter.IsMessageValid(message(c.id), c.now), c.valid);
        EXPECT_EQ(m_filter.IsMessageValid(message(c.id)), c.valid);
        EXPECT_EQ(m_filter.IsMessageVisible(message(c.id)), c.visible);
    }
}

}  // namespace
