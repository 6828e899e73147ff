// The page's qmx_data pairs, PageDimension values and the resource centre's settings texts.
#include "page_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/xml/xml.h"
#include "resource_center_data.h"

namespace {

using Pairs = std::map<std::string, std::string>;

// The map goes in holding an "old" entry that no row expects back, so the table also shows that
// earlier contents are dropped, whether the text yields pairs or the call returns false.
TEST(PageData, TableOfTexts) {
    struct Case {
        const char* text;
        bool stored;
        Pairs pairs;
    };
    // A key runs to its first colon and may hold a blank, as in "a b:1". Blanks after the colon
    // are skipped and the value then runs to the next blank, so "a: c:3" gives a the value "c:3"
    // rather than two pairs. A key left without a value is dropped, and a repeated key keeps its
    // last value.
    const Case cases[] = {
        {"", false, {}},
        {"no colon here", false, {}},
        {"PageDimension:400,300", true, {{"PageDimension", "400,300"}}},
        {"  a : 1   b:2\tc:3 ", true, {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"a:1 a:2", true, {{"a", "2"}}},
        {"a:1 b: ", true, {{"a", "1"}}},
        {"a: c:3", true, {{"a", "c:3"}}},
        {"a:1 b:", true, {{"a", "1"}}},
        {"a:1 trailing", true, {{"a", "1"}}},
        {"x::y", true, {{"x", ":y"}}},
        {"a b:1", true, {{"a b", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VTRQMX::PageDataMap data{{"old", "value"}};
        EXPECT_EQ(VTRQMX::ParsePageData(c.text, data), c.stored);
        EXPECT_EQ(data, c.pairs);
    }
}

TEST(PageData, PageDimensionValues) {
    struct Case {
        const char* value;
        bool ok;
        std::int32_t width, height;
    };
    // Blanks may lead a number, but one before the comma fails the value. Text after the second
    // number is ignored, so "+4,-3px" reads as 4 and -3. 99999999999 doesn't fit the 32-bit fields
    // and is refused, not cut down.
    const Case cases[] = {
        {"400,300", true, 400, 300},    {" 400, 300", true, 400, 300}, {"+4,-3px", true, 4, -3},
        {"400 ,300", false, 0, 0},      {"400", false, 0, 0},          {"400,", false, 0, 0},
        {"a,b", false, 0, 0},           {"--4,3", false, 0, 0},        {"", false, 0, 0},
        {"99999999999,1", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto dimension = VTRQMX::ParsePageDimension(c.value);
        ASSERT_EQ(dimension.has_value(), c.ok);
        // A refused value has no dimension to read, so the row ends here.
        if (!c.ok) continue;
        EXPECT_EQ(dimension->width, c.width);
        EXPECT_EQ(dimension->height, c.height);
    }
}

TEST(ResourceCenterData, AddParametersTable) {
    struct Case {
        const char* text;
        Pairs pairs;
    };
    // Text without any "=" is read by position: "a||c" leaves the second slot out, yet c still
    // lands in the third, and a fourth part is dropped. Once an "=" appears, parts are named: the
    // first "=" splits, so b gets "x=y", and a bare d is stored empty. Quotes come off in pairs,
    // so a lone one stays in the value.
    const Case cases[] = {
        {"", {}},
        {"a|b|c", {{"subtypelevel1", "a"}, {"subtypelevel2", "b"}, {"msgid", "c"}}},
        {"a||c", {{"subtypelevel1", "a"}, {"msgid", "c"}}},
        {" a | b |c|d", {{"subtypelevel1", "a"}, {"subtypelevel2", "b"}, {"msgid", "c"}}},
        {"width=800|title=\"Hi\"|=ignored", {{"width", "800"}, {"title", "Hi"}}},
        {"a=1||b=x=y|c=\"|d", {{"a", "1"}, {"b", "x=y"}, {"c", "\""}, {"d", ""}}},
        {"a=\"\"|b=\"q", {{"a", ""}, {"b", "\"q"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        VTRQMX::CResourceCenterData data;
        data.AddParameters(c.text);
        EXPECT_EQ(data.Values(), c.pairs);
    }
}

TEST(ResourceCenterData, ToXmlInNameOrderEscapedAndLoadedBack) {
    VTRQMX::CResourceCenterData data;
    // b is added before a, so the expected order comes from the names and not from insertion. The
    // third name carries all five characters that XML escapes.
    data.AddParameters("b=2|a=1|t<\"&'>=\"x<y>&z\"");
    EXPECT_EQ(data.ToXml(),
              "<rc_datas><rc_data name=\"a\" value=\"1\" /><rc_data name=\"b\" value=\"2\" />"
              "<rc_data name=\"t&lt;&quot;&amp;&apos;&gt;\" value=\"x&lt;y&gt;&amp;z\" />"
              "</rc_datas>");
    EXPECT_EQ(data.GetValue("missing"), "");

    const auto file = std::filesystem::path(::testing::TempDir()) / "rc_configure.xml";
    // The unnamed stream closes at the end of the statement, so the text is on disk before Load
    // reads it.
    std::ofstream(file) << data.ToXml();
    VTRQMX::CResourceCenterData loaded;
    ASSERT_TRUE(loaded.Load(file));
    EXPECT_EQ(loaded.Values(), data.Values());
}

TEST(ResourceCenterData, LoadRules) {
    const auto folder = std::filesystem::path(::testing::TempDir());
    const auto file = folder / "rc_rules.xml";
    // Entries with an empty or absent name are skipped, an absent value is stored as empty, the
    // second a replaces the first, and the element called other is ignored.
    std::ofstream(file)
        << "<rc_datas><rc_data name=\"a\" value=\"1\"/><rc_data name=\"\" value=\"x\"/>"
           "<rc_data value=\"y\"/><rc_data name=\"b\"/><rc_data name=\"a\" value=\"2\"/>"
           "<other name=\"c\" value=\"3\"/></rc_datas>";
    VTRQMX::CResourceCenterData data;
    // Set before the load to show that Load merges into the values already held.
    data.AddParameters("kept=yes");
    ASSERT_TRUE(data.Load(file));
    EXPECT_EQ(data.Values(), (Pairs{{"a", "2"}, {"b", ""}, {"kept", "yes"}}));

    std::ofstream(folder / "rc_empty.xml") << "<rc_datas/>";
    EXPECT_TRUE(VTRQMX::CResourceCenterData().Load(folder / "rc_empty.xml"));
    // The root is never closed, so this is a parse failure, unlike the valid but empty root above.
    std::ofstream(folder / "rc_bad.xml") << "<rc_datas>";
    EXPECT_FALSE(VTRQMX::CResourceCenterData().Load(folder / "rc_bad.xml"));
    EXPECT_FALSE(VTRQMX::CResourceCenterData().Load(folder / "rc_missing.xml"));
}

}  // namespace
