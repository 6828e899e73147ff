/*
 * Checks the two text helpers that read a service reply: one cuts an element's content out of the
 * markup, the other turns entities back into characters. They work in that order, extraction on
 * the raw reply and unescaping on the piece it returns.
 */
#include "user_info.h"

#include <gtest/gtest.h>

namespace {

using webaccount::ExtractElement;
using webaccount::XmlUnescape;

TEST(XmlUnescape, ReplacesOnlyWhatItKnows) {
    struct Case {
        std::u16string in;
        std::u16string want;
    };
    // 1114111 is U+10FFFF, the last code point, so 1114112 stays as written, as do zero and 55296
    // (0xD800, a surrogate). The result is not scanned again: "&amp;lt;" ends as "&lt;".
    const Case cases[] = {
        {u"a &amp; b", u"a & b"},
        {u"&lt;&gt;&apos;&quot;", u"<>'\""},
        {u"&#65;&#233;", u"A\u00e9"},
        {u"&#128512;", u"\U0001F600"},
        {u"&#1114111;", std::u16string(u"\U0010FFFF")},
        {u"&#1114112;", u"&#1114112;"},
        {u"&#55296;", u"&#55296;"},
        {u"&#0;", u"&#0;"},
        {u"&#;", u"&#;"},
        {u"&#x41;", u"&#x41;"},
        {u"&#65", u"&#65"},
        {u"&nbsp; & &amp", u"&nbsp; & &amp"},
        {u"&amp;lt;", u"&lt;"},
        {u"&#99999999999999999999;", u"&#99999999999999999999;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlUnescape(c.in), c.want);
    }
}

TEST(ExtractElement, FindsTheFirstElementByPlainText) {
    const std::u16string reply =
        u"<userinfo><company_name>A &lt;/company_name&gt; B</company_name>"
        u"<first_name>Ann</first_name><first_name>Second</first_name></userinfo>";
    const auto info = ExtractElement(reply, u"userinfo");
    // Extraction comes first, so an escaped end tag inside the value cannot end it.
    EXPECT_EQ(XmlUnescape(ExtractElement(info, u"company_name")), u"A </company_name> B");
    EXPECT_EQ(ExtractElement(info, u"first_name"), u"Ann");
    // Missing, unclosed and empty elements all give an empty string, so a caller cannot tell them
    // apart.
    EXPECT_EQ(ExtractElement(info, u"last_name"), u"");
    EXPECT_EQ(ExtractElement(u"<a>open only", u"a"), u"");
    EXPECT_EQ(ExtractElement(u"</a><a>x</a>", u"a"), u"x");
    EXPECT_EQ(ExtractElement(u"<a></a>", u"a"), u"");
}

}  // namespace
