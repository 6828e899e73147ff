#include "platform/html/page_script.h"

#include <gtest/gtest.h>

namespace {

using platform::html::PageScript;
using platform::html::ScriptAction;
using platform::html::ScriptValue;

TEST(PageScript, ParsesPagesAndActions) {
    const auto pages = PageScript::parse(
        "# sign in\n"
        "page login.htm\n"
        "call SetParam \"subdomain\" \"a \\\"b\\\" \\\\ c\"\n"
        "call SetSize 400 -300\r\n"
        "\n"
        "click ButtonClose\n"
        "page manage.htm\n"
        "key ButtonClose 32\n");
    ASSERT_TRUE(pages) << pages.error();
    ASSERT_EQ(pages->size(), 2u);
    const auto& first = (*pages)[0];
    EXPECT_EQ(first.page, "login.htm");
    ASSERT_EQ(first.actions.size(), 3u);
    EXPECT_EQ(first.actions[0].arguments[1], ScriptValue(std::u16string(u"a \"b\" \\ c")));
    EXPECT_EQ(first.actions[1].arguments[1], ScriptValue(int32_t{-300}));
    EXPECT_EQ(first.actions[2].kind, ScriptAction::Kind::Click);
    EXPECT_EQ((*pages)[1].actions[0].kind, ScriptAction::Kind::Key);
}

TEST(PageScript, RejectsMalformedLinesNamingTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"click X\n", "line 1: an action before the first page"},
        {"page a\ncall F \"open\n", "line 2: unterminated text"},
        {"page a\ncall F 99999999999\n", "line 2: not a text or a 32-bit integer: 99999999999"},
        {"page a\ncall F \"\\q\"\n", "line 2: unknown escape \\q"},
        {"page a\njump X\n", "line 2: unknown command jump"},
        {"page a\nkey X\n", "line 2: key takes an element id and a key code"},
        {"page a\nclick X 1\n", "line 2: click takes only an element id"},
        {"page\n", "line 1: page takes one file name"},
    };
    for (const auto& c : cases) {
        const auto parsed = PageScript::parse(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

}  // namespace
