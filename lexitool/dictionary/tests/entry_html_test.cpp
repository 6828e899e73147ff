/*
 * Turns entries of the fixture book into HTML fragments and checks them, first against exact text
 * and then with an HTML parser. An entry is looked up by headword, converted to UTF-16,
 * transformed under a set of section settings and converted back for comparison. The settings
 * decide which sections appear and in which colour, and the window background decides how the
 * palette is read. That background is a system colour, so the fixture class sets it before each of
 * its tests and restores it afterwards.
 */
#include "entry_html.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "element_search.h"
#include "platform/base/text.h"
#include "platform/window/system_metrics.h"
#include "testing/temp_dir.h"

namespace lexitool::dictionary {
namespace {

// Starts with every section at its default, so that a test changes just the slots it is about.
SectionSettings shown() {
    SectionSettings settings;
    settings.fill(kSectionDefault);
    return settings;
}

// The fixture book's entry of `headword` (the first homograph).
std::u16string fixtureEntry(const std::string& headword) {
    std::ifstream book(LXPENG_FIXTURE_BOOK);
    for (std::string line; std::getline(book, line);) {
        // Matching the closing tag too makes the comparison exact: a search for "red" does not
        // stop at a longer headword that begins with it.
        if (line.starts_with("<hw>" + headword + "</hw>")) {
            return platform::utf8ToUtf16(line);
        }
    }
    // Reports the failure without ending the test, and the caller goes on with an empty entry.
    ADD_FAILURE() << headword << " is not in the fixture";
    return u"";
}

// A missing fragment becomes the text "<null>", so it shows up as a readable mismatch and is not
// dereferenced.
std::string html(const std::string& headword, const SectionSettings& settings = shown()) {
    const auto fragment = TransformEntry(fixtureEntry(headword), settings);
    return fragment ? platform::utf16ToUtf8(*fragment) : "<null>";
}

// Returns what the command prints to standard output and drops its exit status. Callers that want
// error messages must add 2>&1.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}

class WhiteWindow : public ::testing::Test {
protected:
    void SetUp() override { setWindow(0xFFFFFF); }
    void TearDown() override { setWindow(saved); }
    void setWindow(COLORREF colour) {
        const INT element = COLOR_WINDOW;
        SetSysColors(1, &element, &colour);
    }
    // Initialised when the fixture object is built, which is before SetUp changes the colour.
    COLORREF saved = GetSysColor(COLOR_WINDOW);
};

TEST_F(WhiteWindow, GoldenFragments) {
    const std::string ss = "<SPAN STYLE=\"Font-family:sans-serif;\">";
    // The é typed directly and the reference &#233; both come through as they are; the ampersand
    // of a valid reference is not escaped again.
    EXPECT_EQ(html("cafe"),
              "<SPAN STYLE=\"Color:#000000\">" + ss +
                  "<B>cafe</B></SPAN></SPAN>"
                  "<SPAN STYLE=\"Color:#000000\">" +
                  ss + "<SPAN STYLE=\"Font-weight:lighter;\"><B>&gt;noun</B></SPAN></SPAN></SPAN>" +
                  ss + "<B> 1 </B></SPAN>" + ss +
                  "a small restaurant; also written café or caf&#233;</SPAN>" + ss +
                  "[borrowed from French]</SPAN>");
    // "line": an empty "br" still breaks the line; "<br/>" is not an element and shows as text.
    const std::string line = html("line");
    EXPECT_NE(line.find(">a long thin mark</SPAN><BR>"), std::string::npos) << line;
    EXPECT_NE(line.find("&lt;br/&gt;"), std::string::npos) << line;
    // "sc": small, sans-serif, capitals.
    EXPECT_NE(html("NATO").find(ss + "<SMALL><SPAN STYLE=\"Text-transform:uppercase;\">nato</SPAN>"
                                     "</SMALL></SPAN>"),
              std::string::npos);
}

TEST_F(WhiteWindow, SectionsHideAndColour) {
    SectionSettings settings = shown();
    settings[5] = 0;        // definitions hidden
    // The value is 0x10000 plus the palette index 0xB.
    settings[7] = 0x1000B;  // etymology in palette 11 (red)
    const std::string ohm = html("ohm", settings);
    EXPECT_EQ(ohm.find("unit of electrical"), std::string::npos) << ohm;
    EXPECT_NE(ohm.find("<SPAN STYLE=\"Color:#FF0000\">"
                       "<SPAN STYLE=\"Font-family:sans-serif;\">"
                       "<BR><SMALL>-ORIGIN </SMALL>named after a physicist"),
              std::string::npos)
        << ohm;
    // The same settings are still in force, so the definitions of this entry have to be missing as
    // well.
    const std::string phonetic = html("phonetic", settings);
    EXPECT_EQ(phonetic.find("linguistics"), std::string::npos) << phonetic;  // "com" went too
    // "et" is not "etym": brackets, no colour.
    EXPECT_NE(html("cafe", settings)
                  .find("</SPAN><SPAN STYLE=\"Font-family:sans-serif;\">"
                        "[borrowed from French]</SPAN>"),
              std::string::npos);
    // Text outside every known element is dropped; unknown elements inside show as text.
    const std::string mystery = html("mystery");
    EXPECT_EQ(mystery.find("outside text"), std::string::npos);
    EXPECT_NE(mystery.find("&lt;zz&gt;an element the tool does not know&lt;/zz&gt;"),
              std::string::npos);
}

TEST_F(WhiteWindow, PaletteFollowsTheWindowBackground) {
    SectionSettings settings = shown();
    settings[0] = 0x1000F;  // headword in white
    // Against a white window the palette colours are used unchanged; after the switch to black
    // below, the same setting gives the inverse.
    EXPECT_TRUE(html("red", settings).starts_with("<SPAN STYLE=\"Color:#FFFFFF\">"));
    setWindow(0x000000);
    EXPECT_TRUE(html("red", settings).starts_with("<SPAN STYLE=\"Color:#000000\">"));
    // COLORREF keeps red in its lowest byte while HTML writes red first. Blue is therefore #0000FF
    // in the page, and its inverse is #FFFF00.
    settings[0] = 0x10002;  // COLORREF 0xFF0000 is blue; on black its inverse, yellow
    EXPECT_TRUE(html("red", settings).starts_with("<SPAN STYLE=\"Color:#FFFF00\">"));
}

TEST_F(WhiteWindow, LinksOnlyToEntryNumbersAndHostileMarkupEscaped) {
    const std::string reserve = html("reserve");
    EXPECT_NE(reserve.find("<A HREF=\"4\">bank</A>"), std::string::npos) << reserve;
    const std::string tea = html("tea");
    EXPECT_NE(tea.find("<A HREF=\"99999\">"), std::string::npos);  // checked when followed
    const std::string hostile = html("hostile");
    // The transform writes its own tags in capitals, so a lower-case tag could only have come from
    // the entry. The javascript text is searched together with its closing quote and bracket,
    // because the words alone may appear as plain text.
    for (const char* absent : {"<script", "<img", "<a ", "javascript:alert(3)\">", "onclick"}) {
        EXPECT_EQ(hostile.find(absent), std::string::npos) << absent << "\n" << hostile;
    }
    EXPECT_NE(hostile.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

TEST_F(WhiteWindow, EveryFixturePageParsesAndHoldsOnlyTheTransformsTags) {
    testing_support::TempDir dir;
    std::ifstream book(LXPENG_FIXTURE_BOOK);
    std::string line;
    // Skips the book's three header lines, which are not entries.
    for (int header = 0; header < 3; ++header) {
        std::getline(book, line);
    }
    int n = 0;
    for (; std::getline(book, line); ++n) {
        for (const int step : {-3, 0, 7}) {
            SectionSettings settings = shown();
            // Hides the definitions in every other entry, so both page shapes reach the parser.
            settings[5] = n % 2 == 0 ? 0 : kSectionDefault;
            const auto fragment = TransformEntry(platform::utf8ToUtf16(line), settings);
            ASSERT_TRUE(fragment);
            const std::string page =
                "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                "charset=utf-8\"></HEAD><BODY><SPAN STYLE=\"Font-size:12\">" +
                platform::utf16ToUtf8(WrapEntryHtml(*fragment, step)) + "</SPAN></BODY></HTML>";
            const auto path = dir.path() / "page.htm";
            std::ofstream(path, std::ios::binary) << page;
            const std::string file = path.string();
            // With --noout, xmllint prints nothing for a page it accepts, so any output is a parse
            // complaint.
            EXPECT_EQ(run("xmllint --html --noout '" + file + "' 2>&1"), "") << line << "\n"
                                                                             << page;
            // Counts the elements outside the allowed set and adds the attributes other than style
            // and href; the sum must be zero. The names are lower-case here because the HTML
            // parser folds them.
            EXPECT_EQ(run("xmllint --html --xpath 'count(//body//*[not(self::span or self::b or "
                          "self::i or self::small or self::sup or self::sub or self::a or "
                          "self::br)]) + count(//body//@*[not(name()=\"style\" or "
                          "name()=\"href\")])' '" +
                          file + "' 2>&1"),
                      "0\n")
                << page;
        }
    }
    // Without this count, an empty or shortened book would pass with few pages checked or none.
    EXPECT_EQ(n, 40);
}

TEST(EntryHtml, FontSizeWrapper) {
    // One step is ten percentage points from 100: -3 gives 70 and 7 gives 170.
    EXPECT_EQ(WrapEntryHtml(u"x", -3), u"<SPAN STYLE=\"Font-size:70%\">x</SPAN>");
    EXPECT_EQ(WrapEntryHtml(u"x", 7), u"<SPAN STYLE=\"Font-size:170%\">x</SPAN>");
}

}  // namespace
}  // namespace lexitool::dictionary
