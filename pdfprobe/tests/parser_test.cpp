// The tokenizer and the value readers over small file images.
#include "parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pdfprobe {
namespace {

// A parser over "%PDF-<version>" and the given lines, positioned after the header line.
class ParserOver {
public:
    // The image is a member so that the bytes handed to openHeader() stay alive while the parser
    // reads them. Being declared before the parser, it is also destroyed after it.
    explicit ParserOver(const std::string& body, const std::string& version = "1.4")
        : m_image("%PDF-" + version + "\n" + body) {
        // Kept for the test to check, because gtest's ASSERT macros cannot be used in a
        // constructor.
        ok = parser.openHeader(reinterpret_cast<const std::uint8_t*>(m_image.data()),
                               m_image.size());
    }
    // Reads until NextToken() gives an empty token, which stands for the end of the image or a
    // failure; status() has the reason. The tokens are copied, so the list does not depend on how
    // long a view stays valid.
    std::vector<std::string> tokens() {
        std::vector<std::string> out;
        for (std::string_view t = parser.NextToken(); !t.empty(); t = parser.NextToken())
            out.emplace_back(t);
        return out;
    }

    std::string m_image;
    CPDFParser parser;
    bool ok = false;
};

using Tokens = std::vector<std::string>;

TEST(Tokenizer, CutsTokensAtDelimitersAndSkipsComments) {
    struct Case {
        const char* body;
        Tokens want;
    };
    // A slash starts a new token even without a blank before it, and a % ends the token it
    // touches, as in R%tail. The longest delimiter is taken first: "<<<>>>" is cut into <<, <, >>
    // and >.
    const Case cases[] = {
        {"/Type/Catalog/Pages 2 0 R>>", {"/Type", "/Catalog", "/Pages", "2", "0", "R", ">>"}},
        {"<</Size 6>>", {"<<", "/Size", "6", ">>"}},
        {"[0 0 612 792]", {"[", "0", "0", "612", "792", "]"}},
        // Spread over lines with comments, the same tokens as on one line.
        {"/Type % a comment\r\n/Catalog%another\n\n  /Pages\r2 0\n\rR>>",
         {"/Type", "/Catalog", "/Pages", "2", "0", "R", ">>"}},
        {"1 0 R%tail\n>>", {"1", "0", "R", ">>"}},
        {"<<<>>>", {"<<", "<", ">>", ">"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ParserOver p(c.body);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.tokens(), c.want);
        // The end of the image is a structural failure.
        EXPECT_EQ(p.parser.status(), PDF_STATUS_STRUCTURE);
    }
}

// Backward reads take every kind of line end as one and stop at the start of the image.
TEST(Tokenizer, ReadLineBackwardWalksToTheStart) {
    // The body has four kinds of line end: \r\n, \n\r, \r alone and \n alone. Were a pair counted
    // as two, an empty line would turn up between the words.
    ParserOver p("one\r\ntwo\n\rthree\rfour\nfive\n");
    ASSERT_TRUE(p.ok);
    // Starts behind the last newline, so the first step back has to pass that newline and stop at
    // the start of "five".
    ASSERT_TRUE(p.parser.SeekTo(static_cast<std::int64_t>(p.m_image.size())));
    Tokens lines;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(p.parser.ReadLineBackward());
        // The token comes from the line just read; the position stays at the line's start.
        lines.emplace_back(p.parser.NextToken());
    }
    EXPECT_EQ(lines, (Tokens{"five", "four", "three", "two", "one"}));
    // After five lines of body the sixth step reaches the header, and the seventh has nowhere to
    // go and sets a syntax error.
    EXPECT_TRUE(p.parser.ReadLineBackward());  // the header line
    EXPECT_FALSE(p.parser.ReadLineBackward());
    EXPECT_EQ(p.parser.status(), PDF_STATUS_SYNTAX);
}

TEST(Tokenizer, ReadsHeaderVersionsAndRefusesOtherFiles) {
    struct Case {
        std::string image;
        bool ok;
        PDFDocStatus status;
        std::int32_t major, minor;
    };
    // The mark must stand at the very first byte: one newline before it makes the file no PDF. A
    // version below 1 is a syntax error, since the mark itself was recognized. The version columns
    // matter only where ok is true.
    const Case cases[] = {
        {"%PDF-1.7\n", true, 0, 1, 7},
        {"%PDF-2.0\r\n", true, 0, 2, 0},
        {"%PDF-0.9\n", false, PDF_STATUS_SYNTAX, 0, 0},
        {"%!PS-Adobe-3.0\n", false, PDF_STATUS_POSTSCRIPT, 0, 0},
        {"\n%PDF-1.4\n", false, PDF_STATUS_NOT_PDF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // Used directly, as ParserOver would put its own header in front of the image.
        CPDFParser parser;
        EXPECT_EQ(parser.openHeader(reinterpret_cast<const std::uint8_t*>(c.image.data()),
                                    c.image.size()),
                  c.ok);
        EXPECT_EQ(parser.status(), c.status);
        if (c.ok) {
            EXPECT_EQ(parser.versionMajor(), c.major);
            EXPECT_EQ(parser.versionMinor(), c.minor);
        }
    }
}

TEST(ValueReader, ReadsLiteralAndHexStrings) {
    struct Case {
        const char* body;
        std::string want;
    };
    // An octal code takes at most three digits, so \0618 is the character 1 (octal 061) followed
    // by 8, and a single digit will do, as in \0. An unknown escape loses its backslash: \q gives
    // q. A backslash before a line end joins the lines, while a bare \r\n becomes \n. A missing
    // last hex digit counts as 0, so <7> is 0x70.
    const Case cases[] = {
        {"(a\\)b)", "a)b"},
        {"(a(b)c)", "a(b)c"},
        {"(\\101\\0618)",
         "A\x31"
         "8"},
        {"(\\n\\r\\t\\b\\f\\\\\\q)", "\n\r\t\b\f\\q"},
        {"(\\0)", std::string(1, '\0')},
        {"(one\\\ntwo)", "onetwo"},
        {"(one\r\ntwo)", "one\ntwo"},
        {"(100% sure)", "100% sure"},
        {"<48 65 6C6C\n6f>", "Hello"},
        {"<7>", "\x70"},
        {"  % comment first\n (x)", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The name behind the string shows whether the reader stopped exactly at its end.
        ParserOver p(std::string(c.body) + " /After");
        ASSERT_TRUE(p.ok);
        CPDFString s;
        ASSERT_TRUE(p.parser.ReadString(s));
        EXPECT_EQ(s.bytes(), c.want);
        // Tokens continue right behind the string.
        EXPECT_EQ(p.parser.NextToken(), "/After");
    }
    // A character that is no hex digit, a value of another type, and a string without its closing
    // parenthesis. Only failure is required here, not a particular status.
    for (const char* bad : {"<4G>", "/NotAString", "(unterminated"}) {
        SCOPED_TRACE(bad);
        ParserOver p(bad);
        CPDFString s;
        EXPECT_FALSE(p.parser.ReadString(s));
        EXPECT_NE(p.parser.status(), PDF_STATUS_OK);
    }
}

TEST(ValueReader, DecodesNameCodesExceptInVersion11) {
    CPDFString name;
    // 0x42 is B. The leading slash stays part of the name's bytes. In version 1.1 the # is an
    // ordinary character, so the same text comes back unchanged.
    ParserOver v14("/A#42");
    ASSERT_TRUE(v14.parser.ReadName(name));
    EXPECT_EQ(name.bytes(), "/AB");
    ParserOver v11("/A#42", "1.1");
    ASSERT_TRUE(v11.parser.ReadName(name));
    EXPECT_EQ(name.bytes(), "/A#42");
    // The code needs two digits; with one the name is refused and not kept as written.
    ParserOver bad("/A#4");
    EXPECT_FALSE(bad.parser.ReadName(name));
    EXPECT_EQ(bad.parser.status(), PDF_STATUS_SYNTAX);
}

TEST(ValueReader, SkipValuePassesOverWholeValues) {
    // Brackets inside strings do not count: in the second value the ] of (a]b) closes nothing, and
    // <3E3E> is a hex string. "5 0 R" is one value of three tokens, so a skip that stopped after
    // the 5 would leave 0 as the next token.
    const char* values[] = {
        "<< /A [1 2 << /B (])>>) >> ] /C <</D <</E 1>> >> >>",
        "[ (a]b) <3E3E> [ [ ] ] 1 0 R ]",
        "5 0 R",
        "(string with >> and %)",
        "/Name",
        "true",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ParserOver p(std::string(value) + "\n/Next");
        ASSERT_TRUE(p.parser.SkipValue());
        EXPECT_EQ(p.parser.NextToken(), "/Next");
    }
    // A stop token that comes next is left for the caller.
    ParserOver stop(">> /Next");
    // Lets a caller that loops over a dictionary's entries see the closing >> itself: the call
    // succeeds without consuming anything.
    ASSERT_TRUE(stop.parser.SkipValue(">>"));
    EXPECT_EQ(stop.parser.NextToken(), ">>");
}

TEST(ValueReader, NestingBeyondTheBoundIsASyntaxError) {
    // 200 must stay above kMaxNesting for this check to hold. The second parser nests exactly
    // kMaxNesting deep, which is still allowed.
    ParserOver deep(std::string(200, '[') + std::string(200, ']'));
    EXPECT_FALSE(deep.parser.SkipValue());
    EXPECT_EQ(deep.parser.status(), PDF_STATUS_SYNTAX);
    ParserOver fine(std::string(kMaxNesting, '[') + std::string(kMaxNesting, ']') + " /Next");
    EXPECT_TRUE(fine.parser.SkipValue());
    EXPECT_EQ(fine.parser.NextToken(), "/Next");
}

TEST(ValueReader, ReadsReferencesRectanglesAndLooksAhead) {
    ParserOver p("12 0 R [612 792 0 0] [1 2 3]");
    // Neither look ahead moves the position, as ReadReference() still finds the 12 afterwards.
    // PeekToken("1") is true although the whole token is 12, so it compares only the beginning.
    EXPECT_TRUE(p.parser.IsReference());
    EXPECT_TRUE(p.parser.PeekToken("1"));
    CPDFObjRef ref;
    ASSERT_TRUE(p.parser.ReadReference(ref));
    EXPECT_EQ(ref, (CPDFObjRef{12, 0}));
    EXPECT_FALSE(p.parser.IsReference());
    CPDFRect rect;
    // The corners come in reverse order, [612 792 0 0], and are sorted: left and bottom are 0, and
    // the width is 612, not -612.
    ASSERT_TRUE(p.parser.ReadRect(rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.bottom, 0);
    EXPECT_EQ(rect.width(), 612);
    EXPECT_EQ(rect.height(), 792);
    // Three numbers are not a rectangle; the closing bracket where the fourth is due is a syntax
    // error.
    EXPECT_FALSE(p.parser.ReadRect(rect));
    EXPECT_EQ(p.parser.status(), PDF_STATUS_SYNTAX);
}

}  // namespace
}  // namespace pdfprobe
