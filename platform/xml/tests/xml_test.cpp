// Documents, XPath with the message namespaces, node handles and safe parsing.
#include "platform/xml/xml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;
using testing_support::TempDir;

// A failed load is recorded with its message and an empty Document comes back, so the calling test
// runs on. EXPECT is used because the ASSERT macros return without a value and cannot stand in a
// function that returns one.
Document parse(const std::string& text) {
    auto document = Document::loadText(text);
    EXPECT_TRUE(document) << (document ? "" : document.error().message);
    return document ? std::move(*document) : Document();
}

TEST(XmlDocument, RefusesWhatIsNotWellFormed) {
    // In turn: empty input, no markup at all, an element never closed, two root elements, and a
    // declaration with no root.
    for (const char* text : {"", "not xml", "<a><b></a>", "<a/><b/>", "<?xml version='1.0'?>"}) {
        SCOPED_TRACE(text);
        auto document = Document::loadText(text);
        // Must stop the test here, since the next lines read the error, which exists only when the
        // load failed.
        ASSERT_FALSE(document);
        EXPECT_NE(document.error().code, 0);
        EXPECT_FALSE(document.error().message.empty());
    }
    // The folder is freshly made, so the file name is sure to be missing and the failure comes
    // from opening, not from parsing.
    TempDir dir;
    EXPECT_FALSE(Document::loadFile(dir.path() / "missing.xml"));
}

TEST(XmlDocument, NeverLoadsExternalEntitiesOrExpandsThemIntoText) {
    TempDir dir;
    std::ofstream(dir.path() / "secret.txt") << "SECRET";
    // Entity x is external and points at a file that really exists, so a missing "SECRET" later
    // means it was not read in, not that it could not be found. Entity y is internal and is used
    // in an attribute value.
    const std::string text = "<?xml version='1.0'?><!DOCTYPE m [<!ENTITY x SYSTEM 'file://" +
                             (dir.path() / "secret.txt").string() +
                             "'><!ENTITY y 'inner'>]><m a='&y;'>&x;</m>";
    auto document = Document::loadText(text);
    // Both outcomes pass: the parser may refuse the document, or load it and report the document
    // type while leaving the file's content out of the text and the saved form.
    if (document) {
        EXPECT_TRUE(document->hasDocumentType());
        EXPECT_EQ(document->root().text().find("SECRET"), std::string::npos);
        EXPECT_EQ(document->toText().find("SECRET"), std::string::npos);
    }
    EXPECT_FALSE(parse("<m a='&amp;'/>").hasDocumentType());
    // A billion-laughs document is refused or stays small.
    std::string laughs = "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'>";
    // Ten entities, b to k, each ten times as long as the one before. With a at 10 characters, b
    // expands to 100, c to 1000 and k to 10^11, from a source of well under a thousand characters.
    for (char c = 'b'; c <= 'k'; ++c) {
        const char prev = static_cast<char>(c - 1);
        // The ten ampersands are only a placeholder, which the replace below swaps for the
        // references, "&a;&a;..." in the case of b. Searching from the end finds the right run,
        // because entities already finished have a letter after each ampersand.
        laughs += std::string("<!ENTITY ") + c + " '" + std::string(10, '&') + "'>";
        // each entity refers ten times to the one before
        laughs.replace(laughs.rfind(std::string(10, '&')), 10, [&] {
            std::string refs;
            for (int i = 0; i < 10; ++i) refs += std::string("&") + prev + ";";
            return refs;
        }());
    }
    laughs += "]><l>&k;</l>";
    auto bomb = Document::loadText(laughs);
    if (bomb) {
        // The limit is 1048576 bytes, far under the 10^11 that full expansion would give.
        EXPECT_LT(bomb->root().text().size(), 1u << 20);
    }
}

TEST(XmlDocument, XPathBindsDmAndWmAndPlainNamesMatchNoNamespace) {
    // The wm prefix is declared on the root but the plain downloads element inside stays in no
    // namespace, while the last messages element sets a default namespace that its message child
    // inherits.
    Document document = parse(
        "<root xmlns:wm='urn:veltrane-zel-workflowmessages'>"
        "<messages><message id='m1' priority='3'/><message id=\"it's\"/></messages>"
        "<wm:workflowmessages><downloads><download name='d' localpath='x/y'/></downloads>"
        "</wm:workflowmessages>"
        "<messages xmlns='urn:veltrane-zel-dynamicmessages'><message id='ns'/></messages>"
        "</root>");
    // Two and not three: the message with id ns is in the inherited default namespace, which an
    // unprefixed XPath name does not match.
    EXPECT_EQ(document.select("//messages/message").size(), 2u);
    // The document itself never declares a dm prefix, so this works only because the query side
    // binds it.
    EXPECT_EQ(document.select("//dm:messages/dm:message").size(), 1u);
    EXPECT_EQ(document.selectFirst("//dm:message/@id").text(), "ns");
    const Node download = document.selectFirst("//wm:workflowmessages/downloads/download");
    ASSERT_FALSE(download.isNull());
    EXPECT_EQ(download.attribute("localpath").value_or(""), "x/y");
    // An unknown prefix, a syntax error, a result that is a number instead of nodes, and an empty
    // expression all give an empty list, so callers cannot tell them from a query that found
    // nothing.
    EXPECT_TRUE(document.select("//x:undeclared").empty());
    EXPECT_TRUE(document.select("//message[").empty());
    EXPECT_TRUE(document.select("count(//message)").empty());
    EXPECT_TRUE(document.select("").empty());

    // Literals for any text, quotes included, select exactly the matching attribute.
    for (const char* id : {"m1", "it's", "ns"}) {
        SCOPED_TRACE(id);
        // The literal brings its own quotes, so none are written around it here: it's becomes
        // [@id="it's"].
        const auto hits = document.select("//*[@id=" + platform::xml::xpathLiteral(id) + "]");
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].attribute("id").value_or(""), id);
    }
}

TEST(XmlDocument, QueriesInTurnStartFromTheirOwnNodeAndPosition) {
    // The document's queries share one evaluation context: none may see where the last one was.
    const Document document = parse(
        "<r><a id='1'><b>x</b><b>y</b></a><a id='2'><b>z</b></a>"
        "<dm:c xmlns:dm='urn:veltrane-zel-dynamicmessages'/></r>");
    const Node second = document.selectFirst("/r/a[@id='2']");
    ASSERT_TRUE(second);
    // from_second chooses between a query from the second a element and one from the document.
    // first_text is compared only when count is above zero.
    struct Case {
        const char* xpath;
        bool from_second;
        const char* first_text;
        std::size_t count;
    };
    // The cases mix relative, absolute and positional paths so that a leftover node or position
    // would change an answer. For example, last() counts within each parent, so "//b[last()]"
    // gives y and z, and "../a" from the second element gives both a elements, the first with text
    // "xy".
    const Case cases[] = {
        {"b", true, "z", 1},          {"//b[last()]", false, "y", 2},   {"b[1]", true, "z", 1},
        {"/r/a/b[2]", false, "y", 1}, {"../a", true, "xy", 2},          {"//dm:c", true, "", 1},
        {".", true, "z", 1},          {"b[position()=2]", true, "", 0},
    };
    // The second round makes the first case follow the last one, and repeats each expression after
    // all the others have run.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.xpath);
            const auto nodes = c.from_second ? second.select(c.xpath) : document.select(c.xpath);
            ASSERT_EQ(nodes.size(), c.count);
            if (c.count > 0) {
                EXPECT_EQ(nodes.front().text(), c.first_text);
            }
        }
    }
}

// XPath 1.0 literals have no escapes, so text holding both kinds of quote can only be written as a
// concat of pieces.
TEST(XmlDocument, XPathLiteralTable) {
    struct Case {
        const char* in;
        const char* want;
    };
    // Text without a single quote goes in single quotes, and text with single quotes only goes in
    // double quotes. With both, it is split at each single quote: a'b"c gives 'a', then "'", then
    // 'b"c'. A quote at the start or end, or two in a row, leaves no empty piece.
    const Case cases[] = {
        {"abc", "'abc'"},
        {"", "''"},
        {"it's", "\"it's\""},
        {"a'b\"c", "concat('a', \"'\", 'b\"c')"},
        {"'\"", "concat(\"'\", '\"')"},
        {"x''", "\"x''\""},
        {"a'b'\"", "concat('a', \"'\", 'b', \"'\", '\"')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(platform::xml::xpathLiteral(c.in), c.want);
    }
    // Beyond the spelling, the literals are run through real queries to show that they evaluate
    // back to the original text.
    Document document = parse("<r a=\"x''\"/>");
    EXPECT_EQ(document.select("/r[@a=" + platform::xml::xpathLiteral("x''") + "]").size(), 1u);
    Document both = parse("<r a='a&apos;b\"c'/>");
    EXPECT_EQ(both.select("/r[@a=" + platform::xml::xpathLiteral("a'b\"c") + "]").size(), 1u);
}

TEST(XmlDocument, ElementWalksFindWhatTheirXPathFinds) {
    // Nesting, a root of the name looked for, namespaces (prefixed, default, and a plain child of
    // a namespaced parent), texts, comments, CDATA and entity references around the elements,
    // and a default attribute that only the document type declares.
    const Document document = parse(
        "<?xml version='1.0'?><!DOCTYPE message [<!ENTITY e '<message id=\"in-entity\"/>'>"
        "<!ATTLIST message id CDATA 'declared'>]>"
        "<message id='root' xmlns:wm='urn:veltrane-zel-workflowmessages'> t <!-- c -->"
        "<messages><message id='1'><contents><content n='1'/></contents>"
        "<messages><message id='1.1'/>&e;<message/></messages></message>"
        "<![CDATA[<message id='cdata'/>]]><downloads><download n='a'/></downloads>"
        "<message id='2'><contents><x><contents><content n='2'/></contents></x></contents>"
        "</message></messages>"
        "<wm:workflowmessages><wm:workflowmessage id='w'/><downloads><download n='b'/>"
        "</downloads></wm:workflowmessages>"
        "<messages xmlns='urn:veltrane-zel-dynamicmessages'><message id='ns'/></messages>"
        "<other><message id='3' type='Update'/></other></message>");
    const platform::xml::ElementName messages{"messages"};
    const platform::xml::ElementName workflow{"workflowmessages",
                                              platform::xml::kWorkflowMessagesNamespace};
    // Joins the serialised nodes in list order, so comparing two results checks content, count and
    // order together.
    const auto texts = [](const std::vector<Node>& nodes) {
        std::string all;
        for (const Node& node : nodes) all += node.toText() + "|";
        return all;
    };
    // Each case pairs an XPath with the walk that must give the same nodes. The second argument of
    // a walk names the parent that the element must sit directly in.
    struct Case {
        const char* xpath;
        std::vector<Node> walked;
    };
    const Case cases[] = {
        {"//messages/message", document.elements({"message"}, messages)},
        {"//message", document.elements({"message"})},
        {"//messages", document.elements(messages)},
        {"//wm:workflowmessages/wm:workflowmessage",
         document.elements({"workflowmessage", workflow.namespace_uri}, workflow)},
        {"//wm:workflowmessages/downloads", document.elements({"downloads"}, workflow)},
        {"//messages/downloads", document.elements({"downloads"}, messages)},
        {"//dm:messages/dm:message",
         document.elements({"message", platform::xml::kDynamicMessagesNamespace},
                           {{"messages", platform::xml::kDynamicMessagesNamespace}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xpath);
        // Without this, a walk and a query that both found nothing would count as equal.
        EXPECT_FALSE(c.walked.empty());
        EXPECT_EQ(texts(c.walked), texts(document.select(c.xpath)));
    }
    const Node outer = document.selectFirst("/message/messages");
    for (const Node& from : {outer, document.selectFirst("//message[@id='2']")}) {
        EXPECT_EQ(texts(from.elementsBelow({"content"}, {{"contents"}})),
                  texts(from.select(".//contents/content")));
        EXPECT_EQ(texts(from.elementsBelow({"download"}, {{"downloads"}})),
                  texts(from.select(".//downloads/download")));
        // Absolute walks from a node run over its whole document.
        EXPECT_EQ(texts(from.document().elements({"message"}, messages)),
                  texts(from.select("//messages/message")));
    }
    // An attribute node has no elements below it, so the walk gives an empty list.
    EXPECT_TRUE(document.selectFirst("//message[@id='2']/@id").elementsBelow({"x"}).empty());
    // Only the attributes written on the element count, as for @id.
    std::vector<Node> with_id;
    for (const Node& message : document.elements({"message"})) {
        if (message.hasAttribute("id")) with_id.push_back(message);
    }
    EXPECT_EQ(texts(with_id), texts(document.select("//message[@id]")));
    // The one left out is the bare message element beside id 1.1, whose id comes only from the
    // declared default.
    EXPECT_EQ(with_id.size(), document.elements({"message"}).size() - 1);
}

TEST(XmlDocument, EditingKeepsHandlesValid) {
    Document document = parse("<r><a id='1'><b>old</b></a><c/></r>");
    Node a = document.selectFirst("/r/a");
    Node b = document.selectFirst("/r/a/b");
    Node id = document.selectFirst("/r/a/@id");
    // The argument is plain text, not markup: the ampersand and brackets read back unchanged.
    // Replacing the content takes the b element out of the tree while a handle to it is still
    // held.
    a.setText("new & <text>");
    EXPECT_EQ(a.text(), "new & <text>");
    EXPECT_EQ(b.name(), "b");  // detached, still readable
    id.setText("2\"");
    EXPECT_EQ(a.attribute("id").value_or(""), "2\"");
    // The attribute leaves the element, but the handle taken earlier still reads its last value.
    a.removeAttribute("id");
    EXPECT_FALSE(a.attribute("id"));
    EXPECT_EQ(id.text(), "2\"");

    Document other;
    Node root = other.createRoot("messages");
    // The copy is taken before a is removed from its own document, which is why the copy still has
    // an a child further down.
    Node copy = root.appendCopy(document.root());
    a.remove();
    EXPECT_TRUE(document.select("/r/a").empty());
    EXPECT_EQ(a.text(), "new & <text>");
    EXPECT_EQ(copy.select("a").size(), 1u);
    Node element = root.appendElement("message");
    element.setAttribute("id", "x<y");
    EXPECT_EQ(other.select("/messages/message[@id='x<y']").size(), 1u);
    // Saving, loading and saving again must give the same text, which also covers the escaped "<"
    // in the id.
    auto again = Document::loadText(other.toText());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toText(), other.toText());
    EXPECT_EQ(element.parent(), root);
    // The two children are the copied r element and the new message.
    EXPECT_EQ(root.childElements().size(), 2u);

    // Destroyed at once: out of the tree, the handle null; a detached node is left alone.
    element.destroy();
    EXPECT_TRUE(element.isNull());
    EXPECT_EQ(root.childElements().size(), 1u);
    a.destroy();
    EXPECT_EQ(a.text(), "new & <text>");
}

TEST(XmlDocument, MovingAnElementWritesWhatItsCopyWould) {
    // Short texts, blank texts and names that the source's dictionary holds, a comment and a
    // processing instruction: all must belong to the target once moved, and be freed by it.
    const std::string source_text =
        "<r><m id='1' t='ab'>\n  <c k=''>caf\xc3\xa9 <![CDATA[<x>]]></c><!-- n --><?p d?>" +
        std::string(30, ' ') +
        "</m>"
        "<n xmlns:p='urn:p' p:a='1'/><o xmlns='urn:o'/></r>";
    // m is plain, n has a prefixed attribute and o has a default namespace; the last two stay in
    // the source and only a copy reaches the target.
    for (const char* name : {"m", "n", "o"}) {
        SCOPED_TRACE(name);
        Document source = parse(source_text);
        Document copied = parse("<s> </s>");
        Document moved = parse("<s> </s>");
        // Matching on local-name() is needed because o is in a namespace and its plain name would
        // find nothing.
        const Node element = source.selectFirst(std::string("/r/*[local-name()='") + name + "']");
        copied.root().appendCopy(element);
        const Node answer = moved.root().appendMoved(element);
        EXPECT_EQ(moved.toText(), copied.toText());
        ASSERT_FALSE(answer.isNull());
        // The handle passed in must stay readable after the call, whether its element was moved or
        // copied.
        EXPECT_EQ(answer.toText(), element.toText());
        // Only the plain element leaves its document.
        EXPECT_EQ(source.select("/r/*").size(), std::string(name) == "m" ? 2u : 3u);
    }
    // An element is never moved into itself.
    Document document = parse("<r><a><b/></a></r>");
    Node b = document.selectFirst("/r/a/b");
    // Moving a below its own descendant would make the tree a loop, so a copy of a as it stood is
    // appended to b and the original stays in place.
    b.appendMoved(document.selectFirst("/r/a"));
    EXPECT_NE(document.toText().find("<r><a><b><a><b/></a></b></a></r>"), std::string::npos);
}

TEST(XmlDocument, LargeDocumentsSaveAndLoadAsTheirText) {
    // Past the writer's and the reader's pieces, with texts that are escaped or kept as they are.
    std::string text = "<?xml version='1.0'?><!-- c --><r xmlns:p='urn:p'>";
    // The values exercise normalisation and escaping: a literal tab in an attribute is read as a
    // space while &#9; stays a tab, and a CR LF in text is read as LF while &#13; stays a carriage
    // return.
    for (int i = 0; i < 3000; ++i) {
        text += "<m id='m" + std::to_string(i) + "' v='\xc3\xa9 &amp; &#9;\t&#13;' p:a='x'>" +
                "<c>caf\xc3\xa9 &lt;\r\n<![CDATA[a < b]]></c><p:e/></m>\n";
    }
    Document document = parse(text + "</r>");
    TempDir dir;
    const auto file = dir.path() / "large.xml";
    ASSERT_TRUE(document.saveFile(file));
    // Binary mode keeps the bytes as written, so the comparison with toText is exact.
    std::ifstream in(file, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(saved.size(), 200000u);
    EXPECT_EQ(saved, document.toText());
    auto loaded = Document::loadFile(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->toText(), saved);
    // More queries than are kept compiled: each still answers.
    for (int i = 0; i < 200; i += 7) {
        // Steps of 7 below 200 make 29 different expressions, from m0 to m196.
        const std::string id = 'm' + std::to_string(i);
        EXPECT_EQ(loaded->selectFirst("/r/m[@id='" + id + "']/@id").text(), id);
    }
}

TEST(XmlDocument, SavesPrivatelyAndXmllintReadsIt) {
    TempDir dir;
    Document document = parse("<r><v>é &amp; ü</v></r>");
    const auto file = dir.path() / "out.xml";
    // The target already exists and is made read-only, so the save has to succeed over it.
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0444);
    ASSERT_TRUE(document.saveFile(file));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Only the owner may read and write: neither the old file's 0444 nor the usual creation mode
    // carries over.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto loaded = Document::loadFile(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->selectFirst("/r/v").text(), "é & ü");
    // The test needs xmllint on the path, since a command that is not found also gives a nonzero
    // status.
    const std::string command = "xmllint --noout '" + file.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check. The source had no declaration; saving adds it.
    EXPECT_EQ(loaded->toText().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
}

}  // namespace
