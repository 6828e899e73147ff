// The Print sheet's preview painter: the picture of each layout kind, checked call by call
// against journals kept beside this test (PRESSROOM_UPDATE_GOLDENS=1 rewrites them), and the
// bad values stored settings can carry.
#include "ui/print_preview.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/device.h"
#include "platform/window/window.h"
#include "printers/records.h"

namespace {

using namespace pressroom;
namespace gdi = platform::gdi;

// Sizes are in 1/1200 inch, so Letter's 10200 x 13200 is 8.5 x 11 inches.
PageDefinitionRecord page(const char* name, INT width, INT height, INT orientation, INT kind = 1) {
    tagFORM form{};
    SetRecordName(form, name);
    form.width = width;
    form.height = height;
    form.kind = kind;
    form.orientation = orientation;
    return MakePageDefinition(&form);
}

const PageDefinitionRecord kA4 = page("A4", 9921, 14031, 1);
// Width and height stay those of the upright sheet; only orientation 2 tells the painter that the
// page lies on its side.
const PageDefinitionRecord kA4Landscape = page("A4", 9921, 14031, 2);
const PageDefinitionRecord kLetter = page("Letter", 10200, 13200, 1);

// One page per sheet at 100 percent, so a test changes just the fields it is about. Everything not
// set here is zero, borders and presentations included.
PrintPreviewSnapshot snapshot(INT kind, const PageDefinitionRecord& sheet) {
    PrintPreviewSnapshot s{};
    s.layoutKind = kind;
    s.sheet = sheet;
    s.pagesAcross = 1;
    s.pagesDown = 1;
    s.horizontalPercent = 100;
    s.verticalPercent = 100;
    return s;
}

// Handles differ from run to run: number them by first appearance.
std::vector<std::string> normalised(const std::vector<std::string>& lines) {
    // Shared by all lines of the journal, so a handle keeps its number from one call to the next:
    // if #685 comes first and #12 second, they become #h1 and #h2, and a later #685 is #h1 again.
    std::map<std::string, int> ids;
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        std::string result;
        for (std::size_t i = 0; i < line.size();) {
            std::size_t end = i + 1;
            while (line[i] == '#' && end < line.size() && std::isdigit(line[end])) ++end;
            // end moves past i + 1 only when digits follow a '#'. Otherwise this is an ordinary
            // character, or a '#' standing alone, and is copied as it is.
            if (end == i + 1) {
                result += line[i++];
                continue;
            }
            // The size is read before the insertion, so the first handle gets 1. For a handle
            // already known, emplace changes nothing and returns the existing entry with its old
            // number.
            const auto entry =
                ids.emplace(line.substr(i, end - i), static_cast<int>(ids.size()) + 1);
            result += "#h" + std::to_string(entry.first->second);
            i = end;
        }
        out.push_back(result);
    }
    return out;
}

std::string goldenPath(const std::string& name) {
    return std::string(PRESSROOM_UI_GOLDENS) + "/print_preview_" + name + ".txt";
}

class PrintPreview : public testing::Test {
protected:
    PrintPreview() {
        EXPECT_TRUE(
            m_window.CreateEx(0, nullptr, "Preview", WS_POPUP, RECT{0, 0, 300, 300}, nullptr, 0));
    }
    ~PrintPreview() override {
        if (m_image) m_image->Release();
    }

    // Paints into a 200 x 160 image and answers the journal of the pass.
    std::vector<std::string> paint(const PrintPreviewSnapshot& s,
                                   std::vector<PageDefinitionRecord> pages) {
        if (m_image) m_image->Release();
        // Kept after the pass so that at() can read its pixels. at() therefore needs a paint()
        // before it and sees the latest picture only.
        m_image = new CMemoryDC(&m_window, SIZE{200, 160});
        // Switched on before painting, so that the journal covers the whole pass.
        gdi::setJournal(m_image->GetSafeHdc(), true);
        CPrintDlgPaintData data(s, std::move(pages));
        const SIZE size{200, 160};
        m_painter.PaintPreview(m_image, &size, &data);
        return normalised(gdi::journal(m_image->GetSafeHdc()));
    }

    static void expectGolden(const std::string& name, const std::vector<std::string>& lines) {
        const std::string path = goldenPath(name);
        // The variable only has to exist; its value is not looked at, so 0 rewrites the journals
        // as well. In this mode nothing is compared.
        if (std::getenv("PRESSROOM_UPDATE_GOLDENS")) {
            std::ofstream out(path);
            for (const std::string& line : lines) out << line << '\n';
            return;
        }
        std::ifstream in(path);
        // A missing journal ends this function but not the calling test, which goes on with its
        // next case.
        ASSERT_TRUE(in) << path;
        std::vector<std::string> want;
        for (std::string line; std::getline(in, line);) want.push_back(line);
        EXPECT_EQ(lines, want) << name;
    }

    COLORREF at(int x, int y) const { return GetPixel(m_image->GetSafeHdc(), x, y); }

    CWnd m_window;
    CPrintDlgPreviewPainter m_painter;
    CMemoryDC* m_image = nullptr;
};

constexpr COLORREF kGrey = RGB(223, 223, 223);

std::vector<std::string> textsOf(const std::vector<std::string>& journal) {
    std::vector<std::string> texts;
    for (const std::string& line : journal)
        if (line.rfind("ExtTextOut", 0) == 0 || line.rfind("TextOut", 0) == 0)
            texts.push_back(line);
    return texts;
}

// rfind with position 0 can match only at the start of the line, so the prefix is not counted when
// it turns up inside another call's arguments.
int countOf(const std::vector<std::string>& journal, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : journal) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

TEST_F(PrintPreview, EachLayoutKindMatchesItsJournal) {
    PrintPreviewSnapshot scaled = snapshot(kLayoutScaled, kA4Landscape);
    // Unequal percentages, so that a mix-up of the two axes would change the journal.
    scaled.horizontalPercent = 50;
    scaled.verticalPercent = 70;
    PrintPreviewSnapshot enlarged = snapshot(kLayoutEnlarged, kA4);
    enlarged.horizontalPercent = 200;
    enlarged.verticalPercent = 200;
    PrintPreviewSnapshot bound = snapshot(kLayoutFitToSheet, kLetter);
    bound.sheet.binding[0] = 600;
    struct Case {
        const char* name;
        PrintPreviewSnapshot s;
    } const cases[] = {
        {"kind0", snapshot(kLayoutUnchanged, kLetter)},
        {"kind1", bound},
        {"kind3", scaled},
        {"kind4_200", enlarged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto journal = paint(c.s, {kA4});
        // Also holds while the journals are being rewritten, when expectGolden() compares nothing,
        // so a picture without any rectangle cannot pass unnoticed into a new golden.
        EXPECT_GT(countOf(journal, "Rectangle("), 0);
        expectGolden(c.name, journal);
    }
}

TEST_F(PrintPreview, EnlargedAtTwiceTheSheetSizeDrawsTwoByTwoSheets) {
    PrintPreviewSnapshot s = snapshot(kLayoutEnlarged, kA4);
    s.horizontalPercent = 200;
    s.verticalPercent = 200;
    const auto journal = paint(s, {kA4});
    // One clip region per sheet.
    EXPECT_EQ(countOf(journal, "ExtSelectClipRgn(#"), 4);
}

TEST_F(PrintPreview, SeveralPagesPerSheetNumberDownTheFirstColumnFirst) {
    PrintPreviewSnapshot s = snapshot(kLayoutSeveralPerSheet, kA4);
    s.pagesAcross = 2;
    s.pagesDown = 3;
    s.order = 0;
    s.borders = 1;
    const auto journal = paint(s, {kA4Landscape});
    expectGolden("kind2_2x3_order0", journal);
    // Each cell's number is written in its middle: 1, 2, 3 share the first column's x and go
    // down; 4 starts the second column.
    std::vector<std::pair<int, int>> at_number(7);
    int found = 0;
    for (const std::string& line : textsOf(journal)) {
        // ExtTextOutX(x,y,...,"n")
        const std::size_t open = line.find('(');
        // The line ends in a quote and a bracket, at size - 2 and size - 1. Searching backwards
        // from size - 3 steps over the closing quote and finds the one that opens the text.
        const std::size_t quote = line.rfind('"', line.size() - 3);
        int x = 0;
        int y = 0;
        if (open == std::string::npos || quote == std::string::npos ||
            std::sscanf(line.c_str() + open + 1, "%d,%d", &x, &y) != 2)
            continue;
        const int n = std::atoi(line.c_str() + quote + 1);
        // atoi gives 0 for text that does not start with a number, so other writing in the picture
        // drops out here.
        if (n < 1 || n > 6) continue;
        at_number[n] = {x, y};
        ++found;
    }
    // Fatal, because an entry of at_number that was never filled holds 0, 0 and would be compared
    // below as if it were a position.
    ASSERT_EQ(found, 6);
    EXPECT_NEAR(at_number[1].first, at_number[2].first, 2);
    EXPECT_NEAR(at_number[2].first, at_number[3].first, 2);
    EXPECT_LT(at_number[1].second, at_number[2].second);
    EXPECT_LT(at_number[2].second, at_number[3].second);
    // More than 10 pixels to the right of 1 means another column, beyond the 2 pixels of play
    // allowed within a column.
    EXPECT_GT(at_number[4].first, at_number[1].first + 10);
    EXPECT_NEAR(at_number[4].second, at_number[1].second, 2);
}

// The count of slides is held between 0 and 16: 20 draws 16, and -5 draws none, as 0 does.
TEST_F(PrintPreview, SmallSlidesGridAndCap) {
    struct Case {
        const char* name;
        INT slides;
        int want_slides;
    } const cases[] = {
        {"slides6", 6, 6}, {"slides20", 20, 16}, {"slides0", 0, 0}, {"slides_negative", -5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintPreviewSnapshot s = snapshot(kLayoutFitToSheet, kA4Landscape);
        s.presentations = 1;
        s.printWhat = 11;
        s.slideCount = c.slides;
        const auto journal = paint(s, {kA4Landscape});
        // The sheet's outline pen, then one pen per slide for its lines of text.
        EXPECT_EQ(countOf(journal, "SelectObject(#"), 1 + c.want_slides);
        // The two cases without slides have no journal file; the pen count above is their whole
        // check.
        if (c.slides == 6 || c.slides == 20) expectGolden(c.name, journal);
    }
}

// An empty page list, as opposed to a page of no size: no sheet is drawn at all, but some text
// still is.
TEST_F(PrintPreview, WithoutADocumentPageOnlyTheMessageShows) {
    const auto journal = paint(snapshot(kLayoutUnchanged, kA4), {});
    EXPECT_EQ(countOf(journal, "Rectangle("), 0);
    EXPECT_FALSE(textsOf(journal).empty());
}

TEST_F(PrintPreview, ScaledRefusesACustomFormThatUnchangedDraws) {
    const PageDefinitionRecord custom = page("Custom", 9000, 9000, 1, kFormKindCustom);
    EXPECT_EQ(countOf(paint(snapshot(kLayoutScaled, kA4), {custom}), "Rectangle("), 0);
    // The middle of the 200 x 160 image shows the background. It has to be read here, since the
    // next paint() replaces the image.
    EXPECT_EQ(at(100, 80), kGrey);
    EXPECT_GT(countOf(paint(snapshot(kLayoutUnchanged, kA4), {custom}), "Rectangle("), 0);
}

// Reaching the check at all is part of the test, since the painter must come back from each case.
// Two counts of 0x7FFFFFFF would otherwise mean about 4.6e18 cells, too many to loop over and too
// large for 32 bits.
TEST_F(PrintPreview, StoredValuesOutOfRangeDrawWithinBounds) {
    struct Case {
        const char* name;
        PrintPreviewSnapshot s;
    };
    PrintPreviewSnapshot zero_across = snapshot(kLayoutSeveralPerSheet, kA4);
    zero_across.pagesAcross = 0;
    PrintPreviewSnapshot negative = snapshot(kLayoutSeveralPerSheet, kA4);
    negative.pagesAcross = -3;
    negative.pagesDown = -7;
    PrintPreviewSnapshot huge = snapshot(kLayoutSeveralPerSheet, kA4);
    huge.pagesAcross = 0x7FFFFFFF;
    huge.pagesDown = 0x7FFFFFFF;
    // An A4 page blown up onto sheets of 1 x 1 units asks for far more sheets than the cap allows.
    PrintPreviewSnapshot big_poster = snapshot(kLayoutEnlarged, page("Tiny", 1, 1, 1));
    big_poster.horizontalPercent = 0x7FFFFFFF;
    big_poster.verticalPercent = 0x7FFFFFFF;
    // With sides of 0, the number of sheets cannot be found by dividing by the sheet's size.
    PrintPreviewSnapshot empty_sheet = snapshot(kLayoutEnlarged, page("Empty", 0, 0, 1));
    PrintPreviewSnapshot unknown_kind = snapshot(77, kA4);
    const Case cases[] = {{"zero across", zero_across},
                          {"negative counts", negative},
                          {"huge counts", huge},
                          {"poster over the cap", big_poster},
                          {"sheet of no size", empty_sheet},
                          {"unknown kind", unknown_kind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto journal = paint(c.s, {kA4});
        // One clip region goes with each sheet and the cap applies to each direction, so the cap
        // squared is the upper limit. Kinds other than enlarged are held to the same limit.
        EXPECT_LE(countOf(journal, "ExtSelectClipRgn(#"),
                  CPrintDlgPreviewPainter::kMaxEnlargedSheets *
                      CPrintDlgPreviewPainter::kMaxEnlargedSheets);
    }
}

}  // namespace
