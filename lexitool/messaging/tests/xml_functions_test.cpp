// Result texts, XML files and the message node functions.
#include "xml_functions.h"

#include <sys/stat.h>

#include "messaging_fixture.h"
#include "system_functions.h"

namespace {

using messaging_test::MessagingFixture;

// Checks the texts made from exchange results, the loading and saving of XML files, the lookups on
// message nodes and the parsing of tokens and numbers. The tests that need messages parse the same
// constant text into a document of their own, so an edit made in one test does not reach another.
// Nodes are found by id first and then handed to the attribute and context functions. Files are
// written under the fixture's folder.
class XmlFunctions : public MessagingFixture {};

// Order matters here: the lookup with an empty id expects message 12, so it has to stay first. The
// others supply a missing priority and contexts, an id containing quotes, a priority that is no
// number, and negative values.
constexpr const char* kMessages = R"(<messages>
  <message id="12" type="push" priority="7" modified-timestamp="1700000000">
    <contexts><context id="a"/><context id="b"/></contexts>
  </message>
  <message id="m12" type="bubble" modified-timestamp="4102444800"/>
  <message id="x']|//message[@id='12" priority="junk"/>
  <message id="neg" priority="-3" modified-timestamp="-5"/>
</messages>)";

// A function that returns a value cannot use ASSERT_TRUE, so a failed parse is recorded and an
// empty document is returned.
XmlDocument messages() {
    auto document = XmlDocument::loadText(kMessages);
    EXPECT_TRUE(document);
    return document ? std::move(*document) : XmlDocument();
}

TEST_F(XmlFunctions, ResultTexts) {
    struct Case {
        ExchangeResult result;
        const char* want;
    };
    // A detail follows the base text after " - ", and an empty detail adds no separator, as code 5
    // shows. Code 77 has no text of its own and takes that of code 1.
    const Case cases[] = {
        {ExchangeResult(), ""},
        {ExchangeResult(1), "Uknown error occured"},
        {ExchangeResult(2), "No response from server"},
        {ExchangeResult(3, "could not create MSXML document"),
         "Error using MSXML2 - could not create MSXML document"},
        {ExchangeResult(4), "Response is invalid XML"},
        {ExchangeResult(5, ""), "Error extracting messages"},
        {ExchangeResult(77, "x"), "Uknown error occured - x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_STREQ(c.result.GetText().c_str(), c.want);
    }
}

TEST_F(XmlFunctions, FilesLoadSaveAndRefuseEmptyOrRelativePaths) {
    const auto bad = dir() / "bad.xml";
    for (const char* text : {"", "not xml"}) {
        writeAll(bad, text);
        XmlDocument document;
        const ExchangeResult result = CreateAndLoadXmlFile(document, bad.c_str());
        EXPECT_EQ(result.GetCode(), 4);
        EXPECT_STREQ(result.GetText().c_str(), "Response is invalid XML");
    }
    XmlDocument document = messages();
    const auto file = dir() / "Messages.xml";
    // The old file is made read-only before the save, which must still succeed and leave mode 0600
    // instead of keeping 0444.
    writeAll(file, "old");
    ::chmod(file.c_str(), 0444);
    EXPECT_TRUE(SaveXmlFile(document, file.c_str()).Succeeded());
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    XmlDocument loaded;
    ASSERT_TRUE(LoadXmlFile(loaded, file.c_str()).Succeeded());
    EXPECT_STREQ(GetMessageType(FindMessage(loaded, "m12")).c_str(), "bubble");

    // Code 4 also reports a refused path, not only invalid XML.
    EXPECT_EQ(SaveXmlFile(document, "Messages.xml").GetCode(), 4);
    EXPECT_EQ(SaveXmlFile(document, "").GetCode(), 4);
    EXPECT_FALSE(std::filesystem::exists("Messages.xml"));

    const auto one = dir() / "one.xml";
    ASSERT_TRUE(SaveNodeAsXmlFile(FindMessage(document, "12"), one.c_str()).Succeeded());
    const std::string text = readAll(one);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<message id=\"12\"", 0), 0u)
        << text;
    EXPECT_EQ(SaveNodeAsXmlFile(XmlNode(), one.c_str()).GetCode(), 5);
}

TEST_F(XmlFunctions, MessageAttributesAndLookupsQuoteTheirValues) {
    XmlDocument document = messages();
    EXPECT_STREQ(MakeAttributePredicate("id", "m12").c_str(), "[@id='m12']");
    // An empty id finds the first message, while an unknown id such as "zz" gives a null node.
    EXPECT_STREQ(GetMessageId(FindMessage(document, "")).c_str(), "12");
    EXPECT_STREQ(GetMessageType(FindMessage(document, "12")).c_str(), "push");
    // Non-numeric ids are found, and an id cannot inject a query of its own.
    EXPECT_STREQ(GetMessageType(FindMessage(document, "m12")).c_str(), "bubble");
    // Pasted unescaped between the quotes, this id would give [@id='x']|//message[@id='12'], which
    // also selects message 12.
    const XmlNode injected = FindMessage(document, "x']|//message[@id='12");
    EXPECT_STREQ(GetMessageId(injected).c_str(), "x']|//message[@id='12");
    EXPECT_TRUE(FindMessage(document, "zz").isNull());

    EXPECT_EQ(GetMessagePriority(FindMessage(document, "12")), 7);
    // A missing priority and the text "junk" both read as 0, so callers cannot tell them from a
    // real 0.
    EXPECT_EQ(GetMessagePriority(FindMessage(document, "m12")), 0);
    EXPECT_EQ(GetMessagePriority(injected), 0);
    EXPECT_EQ(GetMessagePriority(FindMessage(document, "neg")), -3);
    // The value exceeds 2147483647, so the timestamp must stay 64 bits wide throughout.
    EXPECT_EQ(GetModifiedTimestamp(FindMessage(document, "m12")), 4102444800);
    EXPECT_EQ(GetModifiedTimestamp(XmlNode()), 0);
    EXPECT_STREQ(GetLatestTimestamp(&document).c_str(), "4102444800");
    EXPECT_STREQ(GetLatestTimestamp(nullptr).c_str(), "0");
    auto empty = XmlDocument::loadText("<messages/>");
    ASSERT_TRUE(empty);
    EXPECT_STREQ(GetLatestTimestamp(&*empty).c_str(), "0");

    const XmlNode message = FindMessage(document, "12");
    EXPECT_STREQ(SelectNodeText(message, "contexts/context[2]/@id").c_str(), "b");
    SetNodeText(message, "@type", "changed & <quoted>");
    EXPECT_STREQ(GetMessageType(message).c_str(), "changed & <quoted>");
    // Setting an attribute that does not exist leaves the node without it.
    SetNodeText(message, "@missing", "x");
    EXPECT_TRUE(GetNodeAttribute(message, "missing").IsEmpty());
    EXPECT_TRUE(SelectNodeText(message, "[broken").IsEmpty());
}

TEST_F(XmlFunctions, ContextsDecideWhereAMessageShows) {
    XmlDocument document = messages();
    const XmlNode with = FindMessage(document, "12");
    const XmlNode without = FindMessage(document, "m12");
    std::vector<WStringEx> contexts;
    ASSERT_TRUE(GetMessageContexts(with, contexts));
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_STREQ(contexts[1].c_str(), "b");
    struct Case {
        const XmlNode* node;
        const char* context;
        bool has;
        bool matches;
    };
    const XmlNode none;
    // The two answers differ in two rows: a message without contexts matches "c" though it does
    // not list it, and a null node has the empty context yet matches nothing. "B" against "b"
    // shows that case counts.
    const Case cases[] = {
        {&with, "b", true, true}, {&with, "c", false, false},   {&with, "B", false, false},
        {&with, "", true, true},  {&without, "c", false, true}, {&none, "a", false, false},
        {&none, "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        EXPECT_EQ(MessageHasContext(*c.node, c.context), c.has);
        EXPECT_EQ(MessageMatchesContext(*c.node, c.context), c.matches);
    }
}

TEST_F(XmlFunctions, SplitTokensAndDecimals) {
    std::vector<WStringEx> pieces;
    EXPECT_EQ(SplitTokens("  first , second\t", ",", pieces), 2);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_STREQ(pieces[0].c_str(), "first");
    EXPECT_STREQ(pieces[1].c_str(), "second");
    pieces.clear();
    // Each character of the separator text splits on its own.
    EXPECT_EQ(SplitTokens("a;b,c", ";,", pieces), 3);
    EXPECT_EQ(SplitTokens("", ",", pieces), 0);

    struct Case {
        const char* text;
        std::int64_t want;
    };
    // Leading blanks and a sign are accepted and reading stops at the first non-digit, so "  -7x"
    // gives -7. Twenty nines exceed 64 bits and clamp to the nearest limit.
    const Case cases[] = {{"42", 42},
                          {"  -7x", -7},
                          {"+3", 3},
                          {"", 0},
                          {"x1", 0},
                          {"99999999999999999999", INT64_MAX},
                          {"-99999999999999999999", INT64_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDecimal(c.text), c.want);
    }
}

}  // namespace
