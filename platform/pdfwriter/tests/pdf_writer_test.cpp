// The PDF writer checked with outside readers: qpdf, pdfinfo, pdftotext, pdffonts, pdftoppm.
#include "platform/pdfwriter/pdf_writer.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/tool_run.h"
#include "writer_test_support.h"

using namespace platform::pdfwriter;
using namespace pdfwriter_test;

namespace {

// Runs of blanks as one, so that column layouts do not matter.
std::string squeezed(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

std::string fontFile() {
    ToolRun r = run("fc-match -f '%{file}' 'Liberation Sans'");
    return r.status == 0 ? r.output : std::string();
}

std::vector<WORD> glyphsOf(const std::string& file, const std::string& text) {
    std::vector<WORD> out;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return out;
    if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
        for (char c : text)
            out.push_back(static_cast<WORD>(FT_Get_Char_Index(face, static_cast<FT_ULong>(c))));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

// Advance widths in 1/1200 inch at `points`.
std::vector<INT> advancesOf(const std::string& file, const std::vector<WORD>& glyphs, int points) {
    std::vector<INT> out;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return out;
    if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
        for (WORD g : glyphs) {
            FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE);
            out.push_back(
                static_cast<INT>(face->glyph->advance.x * points * 1200 / 72 / face->units_per_EM));
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

struct Dib24 {
    BITMAPINFO info{};
    std::array<std::uint8_t, 16> bits{};
};
Dib24 fourColours() {
    Dib24 d;
    d.info.bmiHeader = BITMAPINFOHEADER{40, 2, 2, 1, 24, 0, 0, 0, 0, 0, 0};
    // Bottom row: red, green; top row: blue, white (blue, green, red bytes; rows of 8 bytes).
    const std::uint8_t rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    std::copy(std::begin(rows), std::end(rows), d.bits.begin());
    return d;
}

class PdfWriterTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    Writer w = makeWriter();
};

TEST_F(PdfWriterTest, EveryCallMakesADocumentThatTheReadersAccept) {
    const std::string font = fontFile();
    ASSERT_FALSE(font.empty());
    const auto target = dir.path() / "all calls.pdf";
    open(*w, target, u"Flarion Test Creator");
    ASSERT_EQ(w->beginDocument(), S_OK);

    // Page 1: letter, every drawing call once.
    ASSERT_EQ(w->beginPage(), S_OK);
    ASSERT_EQ(w->savePageState(), S_OK);
    EXPECT_EQ(w->setStrokeColor(RGB(0, 0, 255)), S_OK);
    const WORD dash[] = {60, 30};
    EXPECT_EQ(w->setDash(dash, 2, 0), S_OK);
    EXPECT_EQ(w->setLineCap(1), S_OK);
    EXPECT_EQ(w->setLineJoin(2), S_OK);
    EXPECT_EQ(w->setLineWidth(12), S_OK);
    EXPECT_EQ(w->newPath(), S_OK);
    EXPECT_EQ(w->moveTo(600, 1200), S_OK);
    EXPECT_EQ(w->curveTo(1200, 2400, 2400, 0, 3600, 1200), S_OK);
    EXPECT_EQ(w->stroke(), S_OK);
    EXPECT_EQ(w->setDash(nullptr, 0, 0), S_OK);
    EXPECT_EQ(w->saveState(), S_OK);
    const PdfMatrix shift{1, 0, 0, 1, 1200, 1200};
    EXPECT_EQ(w->concatMatrix(&shift), S_OK);
    EXPECT_EQ(w->setFillColor(RGB(255, 0, 0)), S_OK);
    rectangle(*w, 0, 0, 1200, 1200);
    EXPECT_EQ(w->fill(1), S_OK);
    EXPECT_EQ(w->stroke(), S_OK);
    EXPECT_EQ(w->clip(1), S_OK);
    EXPECT_EQ(w->restoreState(), S_OK);
    const COLORREF colours[] = {RGB(255, 255, 0), RGB(0, 128, 255), RGB(0, 0, 0)};
    for (const INT kind : {kGradientLinear, kGradientRadial, kGradientRectangular}) {
        const PdfGradient g{kind, 30, 0, 0x8000, 0x8000, 3, colours};
        rectangle(*w, 1200 + kind * 1500, 3600, 2400 + kind * 1500, 4800);
        EXPECT_EQ(w->fillGradient(&g), S_OK) << kind;
    }
    Dib24 dib = fourColours();
    const PdfMatrix place{36, 0, 0, 36, 1200, 6000};
    EXPECT_EQ(w->saveState(), S_OK);
    EXPECT_EQ(w->concatMatrix(&place), S_OK);
    EXPECT_EQ(w->drawImage(0, &dib.info, dib.bits.data()), S_OK);
    EXPECT_EQ(w->restoreState(), S_OK);
    rectangle(*w, 1200, 7200, 2400, 7800);
    EXPECT_EQ(w->fillImage(1, &place, &dib.info, dib.bits.data()), S_OK);
    EXPECT_EQ(w->pageItem(1, 2, 3), S_OK);

    const PdfFont face{font.c_str(), 0};
    EXPECT_EQ(w->textBreak(), S_OK);
    EXPECT_EQ(w->setFont(&face, 24), S_OK);
    EXPECT_EQ(w->setTextColor(RGB(0, 100, 0)), S_OK);
    const std::vector<WORD> glyphs = glyphsOf(font, "Hello");
    std::vector<INT> positions;
    const std::vector<INT> advances = advancesOf(font, glyphs, 24);
    INT x = 1200;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        positions.push_back(x);
        positions.push_back(9000);
        x += advances[i];
    }
    EXPECT_EQ(w->beginText(), S_OK);
    EXPECT_EQ(w->showGlyphs(glyphs.data(), positions.data(), static_cast<INT>(glyphs.size())),
              S_OK);
    EXPECT_EQ(w->endText(), S_OK);

    const PdfLinkRect area{1200, 8600, 2400, 9000};
    const PdfLinkTarget web{{0, 0, 0, 0, 0}, "http://example.test/a'b\\c d"};
    EXPECT_EQ(w->addLink(&area, &web, 0), S_OK);
    EXPECT_EQ(w->endLink(), S_OK);
    const PdfLinkTarget inside{{0, 0, 0, 0, 0}, "_PAGE0#Chapter 'One'"};
    EXPECT_EQ(w->addLink(&area, &inside, 0), S_OK);
    EXPECT_EQ(w->endLink(), S_OK);
    EXPECT_EQ(w->restorePageState(), S_OK);
    ASSERT_EQ(w->endPage(), S_OK);

    // Page 2: landscape, with the destination the link above goes to.
    const PdfPageSize landscape{13200, 10200};
    EXPECT_EQ(w->setPageSize(&landscape), S_OK);
    ASSERT_EQ(w->beginPage(), S_OK);
    const PdfLinkRect spot{2400, 1200, 3600, 1320};
    const PdfLinkTarget name{{0, 0, 0, 0, 0}, "Chapter 'One'"};
    EXPECT_EQ(w->addLink(&spot, &name, 0), S_OK);
    ASSERT_EQ(w->endPage(), S_OK);
    ASSERT_EQ(w->endDocument(), S_OK);
    EXPECT_EQ(w->finish(), S_OK);

    const std::string pdf = shellQuoted(target);
    const ToolRun check = run("qpdf --check " + pdf);
    EXPECT_EQ(check.status, 0) << check.output;

    const ToolRun info = run("pdfinfo -f 1 -l 2 " + pdf);
    const std::string facts = squeezed(info.output);
    EXPECT_NE(facts.find("Pages: 2"), std::string::npos) << facts;
    EXPECT_NE(facts.find("Page 1 size: 612 x 792 pts"), std::string::npos);
    EXPECT_NE(facts.find("Page 2 size: 792 x 612 pts"), std::string::npos);
    EXPECT_NE(facts.find("Creator: Flarion Test Creator\n"), std::string::npos);
    EXPECT_EQ(facts.find("not to be seen"), std::string::npos);

    const ToolRun dests = run("pdfinfo -dests " + pdf);
    EXPECT_NE(dests.output.find("Chapter 'One'"), std::string::npos) << dests.output;

    const ToolRun json = run("qpdf --json=1 --json-key=objects " + pdf);
    std::string objects;
    for (const char c : json.output)
        if (c != ' ' && c != '\n') objects += c;
    EXPECT_NE(objects.find("\"/URI\":\"http://example.test/a'b%5Cc%20d\""), std::string::npos)
        << objects;
    EXPECT_NE(objects.find("\"/Dest\":\"Chapter'One'\""), std::string::npos);
    // Both links' area: 72 to 144 points across, 612 - 9000 × 72/1200 = 252 up to 276.
    EXPECT_NE(objects.find("\"/Rect\":[72,252,144,276]"), std::string::npos);

    const ToolRun text = run("pdftotext -f 1 -l 1 " + pdf + " -");
    EXPECT_NE(text.output.find("Hello"), std::string::npos) << text.output;

    const ToolRun fonts = run("pdffonts " + pdf);
    EXPECT_NE(fonts.output.find("LiberationSans"), std::string::npos) << fonts.output;
    std::istringstream lines(fonts.output);
    std::string line;
    int listed = 0;
    while (std::getline(lines, line)) {
        if (line.find('+') == std::string::npos) continue;  // subset names carry a tag
        ++listed;
        EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;  // embedded, subset
    }
    EXPECT_EQ(listed, 1) << fonts.output;
}

TEST_F(PdfWriterTest, PlacesShapesImagesAndGradientsOnThePageAsDrawn) {
    // A page of one inch; units y up from the bottom-left corner.
    const auto target = dir.path() / "places.pdf";
    open(*w, target, u"t");
    const PdfPageSize inch{1200, 1200};
    ASSERT_EQ(w->setPageSize(&inch), S_OK);
    ASSERT_EQ(w->beginDocument(), S_OK);
    ASSERT_EQ(w->beginPage(), S_OK);
    // Bottom-left quarter red.
    EXPECT_EQ(w->setFillColor(RGB(255, 0, 0)), S_OK);
    rectangle(*w, 0, 0, 600, 600);
    EXPECT_EQ(w->fill(0), S_OK);
    // Top-right quarter: the 2 × 2 image scaled to 600 units (36 points).
    Dib24 dib = fourColours();
    EXPECT_EQ(w->saveState(), S_OK);
    const PdfMatrix place{36, 0, 0, 36, 600, 600};
    EXPECT_EQ(w->concatMatrix(&place), S_OK);
    EXPECT_EQ(w->drawImage(0, &dib.info, dib.bits.data()), S_OK);
    EXPECT_EQ(w->restoreState(), S_OK);
    // Top-left quarter: white at the top to black at the bottom (centre on the top edge).
    const COLORREF ramp[] = {RGB(255, 255, 255), RGB(0, 0, 0)};
    const PdfGradient down{kGradientLinear, 0, 0, 0, 0, 2, ramp};
    rectangle(*w, 0, 600, 600, 1200);
    EXPECT_EQ(w->fillGradient(&down), S_OK);
    // Bottom-right quarter: the image over all of it, clipped to its lower half, so that only
    // the image's bottom row shows; the clip ends with the state.
    EXPECT_EQ(w->saveState(), S_OK);
    rectangle(*w, 600, 0, 1200, 300);
    EXPECT_EQ(w->clip(0), S_OK);
    const PdfMatrix below{36, 0, 0, 36, 600, 0};
    EXPECT_EQ(w->concatMatrix(&below), S_OK);
    EXPECT_EQ(w->drawImage(0, &dib.info, dib.bits.data()), S_OK);
    EXPECT_EQ(w->restoreState(), S_OK);
    rectangle(*w, 1100, 1100, 1200, 1200);
    EXPECT_EQ(w->fill(0), S_OK);  // outside the clip above: drawn
    // Above the clipped image, a band filled with the image repeated in cells of 150 units.
    rectangle(*w, 600, 300, 1200, 450);
    const PdfMatrix cell{9, 0, 0, 9, 600, 300};
    EXPECT_EQ(w->fillImage(0, &cell, &dib.info, dib.bits.data()), S_OK);
    ASSERT_EQ(w->endPage(), S_OK);
    ASSERT_EQ(w->endDocument(), S_OK);

    const Picture p = render(target, 100, dir.path() / "places");
    ASSERT_EQ(p.width, 100);
    ASSERT_EQ(p.height, 100);
    EXPECT_TRUE(near(p.at(25, 75), RGB(255, 0, 0)));  // bottom-left
    EXPECT_TRUE(near(p.at(75, 25), RGB(0, 0, 0)) == false);
    EXPECT_TRUE(near(p.at(62, 37), RGB(255, 0, 0)));      // image bottom-left pixel: red
    EXPECT_TRUE(near(p.at(87, 37), RGB(0, 255, 0)));      // bottom-right: green
    EXPECT_TRUE(near(p.at(62, 12), RGB(0, 0, 255)));      // top-left: blue
    EXPECT_TRUE(near(p.at(87, 12), RGB(255, 255, 255)));  // top-right: white
    EXPECT_TRUE(near(p.at(62, 87), RGB(255, 0, 0)));      // the clipped image's bottom row
    EXPECT_TRUE(near(p.at(87, 87), RGB(0, 255, 0)));
    EXPECT_TRUE(near(p.at(62, 62), RGB(255, 255, 255)));  // outside the clip: nothing drawn
    for (const int x : {53, 65}) {                        // the band's first two copies
        EXPECT_TRUE(near(p.at(x, 72), RGB(255, 0, 0))) << x;
        EXPECT_TRUE(near(p.at(x + 6, 72), RGB(0, 255, 0))) << x;
        EXPECT_TRUE(near(p.at(x, 65), RGB(0, 0, 255))) << x;
    }
    EXPECT_TRUE(near(p.at(95, 5), RGB(255, 0, 0)));  // after the clip ended
    EXPECT_GT(GetRValue(p.at(25, 3)), 230);          // gradient top: near white
    EXPECT_LT(GetRValue(p.at(25, 47)), 25);          // gradient bottom: near black
    EXPECT_GT(GetRValue(p.at(25, 15)), GetRValue(p.at(25, 35)));
}

TEST_F(PdfWriterTest, PalettedAndGreyImagesKeepTheirColours) {
    const auto target = dir.path() / "palettes.pdf";
    open(*w, target, u"t");
    const PdfPageSize inch{1200, 1200};
    ASSERT_EQ(w->setPageSize(&inch), S_OK);
    ASSERT_EQ(w->beginDocument(), S_OK);
    ASSERT_EQ(w->beginPage(), S_OK);
    // 1-, 4- and 8-bit images of two pixels across, one row, each in a band of the page.
    struct Paletted {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    };
    auto placeBand = [&](int bpp, std::uint8_t packed, int band) {
        Paletted info{};
        info.header = BITMAPINFOHEADER{40, 2, 1, 1, static_cast<WORD>(bpp), 0, 0, 0, 0, 2, 0};
        info.colours[0] = RGBQUAD{255, 0, 0, 0};  // blue
        info.colours[1] = RGBQUAD{128, 128, 128, 0};
        const std::uint8_t bits[4] = {packed, bpp == 8 ? std::uint8_t{1} : std::uint8_t{0}, 0, 0};
        EXPECT_EQ(w->saveState(), S_OK);
        const PdfMatrix m{72, 0, 0, 24, 0, static_cast<double>(band * 400)};
        EXPECT_EQ(w->concatMatrix(&m), S_OK);
        EXPECT_EQ(w->drawImage(0, reinterpret_cast<const BITMAPINFO*>(&info), bits), S_OK);
        EXPECT_EQ(w->restoreState(), S_OK);
    };
    placeBand(1, 0x40, 0);  // pixels 0, 1
    placeBand(4, 0x01, 1);  // pixels 0, 1
    placeBand(8, 0x00, 2);  // pixels 0, then 1 from the next byte
    ASSERT_EQ(w->endPage(), S_OK);
    ASSERT_EQ(w->endDocument(), S_OK);
    const Picture p = render(target, 100, dir.path() / "palettes");
    ASSERT_EQ(p.height, 100);
    for (const int y : {83, 50, 17}) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(near(p.at(25, y), RGB(0, 0, 255)));
        EXPECT_TRUE(near(p.at(75, y), RGB(128, 128, 128)));
    }
}

TEST_F(PdfWriterTest, APictureDrawnAgainIsStoredOnceAndShowsEveryTime) {
    const auto target = dir.path() / "again.pdf";
    open(*w, target, u"t");
    const PdfPageSize inch{1200, 1200};
    ASSERT_EQ(w->setPageSize(&inch), S_OK);
    ASSERT_EQ(w->beginDocument(), S_OK);
    const Dib24 logo = fourColours();
    Dib24 other = fourColours();
    other.bits[0] = 255;  // bottom-left red becomes magenta: one byte apart
    const PdfMatrix whole{72, 0, 0, 72, 0, 0};
    for (int page = 0; page < 3; ++page) {
        ASSERT_EQ(w->beginPage(), S_OK);
        EXPECT_EQ(w->saveState(), S_OK);
        EXPECT_EQ(w->concatMatrix(&whole), S_OK);
        EXPECT_EQ(w->drawImage(0, &(page == 1 ? other : logo).info,
                               (page == 1 ? other : logo).bits.data()),
                  S_OK);
        EXPECT_EQ(w->restoreState(), S_OK);
        ASSERT_EQ(w->endPage(), S_OK);
    }
    ASSERT_EQ(w->endDocument(), S_OK);

    // Each page shows its own picture, the one between shows the other.
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const Picture p = render(target, 100, dir.path() / ("again-" + std::to_string(page)), page);
        ASSERT_EQ(p.width, 100);
        EXPECT_TRUE(near(p.at(25, 75), page == 2 ? RGB(255, 0, 255) : RGB(255, 0, 0)));
        EXPECT_TRUE(near(p.at(75, 75), RGB(0, 255, 0)));
        EXPECT_TRUE(near(p.at(25, 25), RGB(0, 0, 255)));
    }
    // Three placements of two stored pictures: pdfimages names the object of each.
    const std::vector<std::string> objects = listedObjects(target);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0], objects[2]);
    EXPECT_NE(objects[0], objects[1]);
}

// One picture painted three times on one page, and in a pattern between: every copy shows, and
// the page names each of its pictures once among its resources (qpdf warns of a repeated key).
TEST_F(PdfWriterTest, APicturePaintedAgainOnOnePageIsNamedOnceAmongItsResources) {
    const auto target = dir.path() / "thrice.pdf";
    open(*w, target, u"t");
    const PdfPageSize size{3600, 1200};
    ASSERT_EQ(w->setPageSize(&size), S_OK);
    ASSERT_EQ(w->beginDocument(), S_OK);
    ASSERT_EQ(w->beginPage(), S_OK);
    const Dib24 logo = fourColours();
    for (const float left : {0.0f, 1200.0f, 2400.0f}) {
        const PdfMatrix place{72, 0, 0, 72, left, 0};
        EXPECT_EQ(w->saveState(), S_OK);
        EXPECT_EQ(w->concatMatrix(&place), S_OK);
        EXPECT_EQ(w->drawImage(0, &logo.info, logo.bits.data()), S_OK);
        EXPECT_EQ(w->restoreState(), S_OK);
        if (left == 0.0f) {
            // The same picture as a pattern over a strip along the bottom of the first inch.
            EXPECT_EQ(w->moveTo(0, 0), S_OK);
            EXPECT_EQ(w->lineTo(1200, 0), S_OK);
            EXPECT_EQ(w->lineTo(1200, 100), S_OK);
            EXPECT_EQ(w->lineTo(0, 100), S_OK);
            EXPECT_EQ(w->closePath(), S_OK);
            const PdfMatrix cell{72, 0, 0, 72, 0, 0};
            EXPECT_EQ(w->fillImage(0, &cell, &logo.info, logo.bits.data()), S_OK);
            EXPECT_EQ(w->newPath(), S_OK);
        }
    }
    ASSERT_EQ(w->endPage(), S_OK);
    ASSERT_EQ(w->endDocument(), S_OK);

    const ToolRun check = run("qpdf --check " + shellQuoted(target));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    const Picture p = render(target, 100, dir.path() / "thrice", 1);
    ASSERT_EQ(p.width, 300);
    for (const int inch : {0, 1, 2}) {
        SCOPED_TRACE(inch);
        EXPECT_TRUE(near(p.at(100 * inch + 25, 60), RGB(255, 0, 0)));
        EXPECT_TRUE(near(p.at(100 * inch + 75, 60), RGB(0, 255, 0)));
        EXPECT_TRUE(near(p.at(100 * inch + 25, 25), RGB(0, 0, 255)));
    }
}

TEST_F(PdfWriterTest, TargetsAndFailuresNeverLeaveAHalfWrittenFile) {
    // Relative and missing targets are refused before anything is written.
    ASSERT_EQ(w->start(), S_OK);
    EXPECT_EQ(w->setOutputTarget(bstrOf(u"out.pdf").get()), E_INVALIDARG);
    EXPECT_EQ(w->beginDocument(), E_INVALIDARG);
    EXPECT_EQ(
        w->setOutputTarget(bstrOf((dir.path() / "no such folder" / "x.pdf").u16string()).get()),
        S_OK);
    EXPECT_TRUE(FAILED(w->beginDocument()));

    // A document abandoned half-way leaves the file that was there, and no temporary file.
    const auto target = dir.path() / "kept.pdf";
    { std::ofstream(target) << "earlier document"; }
    open(*w, target, u"t");
    ASSERT_EQ(w->beginDocument(), S_OK);
    ASSERT_EQ(w->beginPage(), S_OK);
    rectangle(*w, 0, 0, 100, 100);
    EXPECT_EQ(w->fill(0), S_OK);
    EXPECT_EQ(w->finish(), E_FAIL);
    std::ifstream in(target);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "earlier document");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);

    // A new output forgets the last one's target: no target, no document.
    ASSERT_EQ(w->start(), S_OK);
    EXPECT_EQ(w->beginDocument(), E_INVALIDARG);
    IPdfWriterSettings* settings = nullptr;
    ASSERT_EQ(w->settings(&settings), S_OK);
    BSTR back = nullptr;
    ASSERT_EQ(settings->getOutputTarget(&back), S_OK);
    EXPECT_EQ(SysStringLen(back), 0u);
    SysFreeString(back);
    settings->Release();
}

// A file system that fills up while the document is written, at every stage (the pages and
// their pictures, the fonts embedded at the end): the writer answers whether the whole document
// was written, leaves no part of one, and never crashes. A child process with a file size limit
// stands in for the full disk (the limit's signal ignored, so writes fail with EFBIG).
TEST_F(PdfWriterTest, AFullFileSystemFailsTheDocumentWithoutACrash) {
    const std::string font = fontFile();
    ASSERT_FALSE(font.empty());
    const std::vector<WORD> glyphs = glyphsOf(font, "Hello, full disk");
    const std::vector<INT> advances = advancesOf(font, glyphs, 24);
    std::vector<INT> positions;
    INT x = 1200;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        positions.push_back(x);
        positions.push_back(9000);
        x += advances[i];
    }
    for (rlim_t limit = 256; limit < 40000; limit += 1531) {
        SCOPED_TRACE("file size limit " + std::to_string(limit));
        const auto target = dir.path() / "full.pdf";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // No test assertions here: the child's answer is its exit status alone.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit bound{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &bound);
            Writer writer = makeWriter();
            writer->start();
            writer->setOutputTarget(bstrOf(target.u16string()).get());
            if (writer->beginDocument() != S_OK) ::_exit(3);
            const PdfFont face{font.c_str(), 0};
            for (int page = 0; page < 3; ++page) {
                writer->beginPage();
                writer->newPath();
                writer->moveTo(600, 600);
                writer->lineTo(6000, 600 + page * 100);
                writer->lineTo(3000, 6000);
                writer->closePath();
                writer->fill(0);
                // A picture of its own on every page, the first one again on the last.
                Dib24 picture = fourColours();
                picture.bits[0] = static_cast<std::uint8_t>(page == 2 ? 0 : page);
                const PdfMatrix place{36, 0, 0, 36, 1200, 1200};
                writer->saveState();
                writer->concatMatrix(&place);
                writer->drawImage(0, &picture.info, picture.bits.data());
                writer->restoreState();
                writer->setFont(&face, 24);
                writer->beginText();
                writer->showGlyphs(glyphs.data(), positions.data(),
                                   static_cast<INT>(glyphs.size()));
                writer->endText();
                writer->endPage();
            }
            const bool ended = writer->endDocument() == S_OK;
            const bool finished = writer->finish() == S_OK;
            writer.reset();
            ::_exit(ended && finished ? 1 : ended != finished ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        const int answer = WEXITSTATUS(status);
        ASSERT_TRUE(answer == 0 || answer == 1) << "answer " << answer;
        if (answer == 1) {
            EXPECT_EQ(run("qpdf --check " + shellQuoted(target) + " >/dev/null").status, 0);
        } else {
            EXPECT_FALSE(std::filesystem::exists(target));
        }
        std::filesystem::remove(target);
        int files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
            ++files;
        EXPECT_EQ(files, 0);
    }
}

// Matrices that can each be inverted may together scale the page past what cairo can invert:
// its context then fails and draws nothing more. The writer says so in the log, makes nothing for
// the pictures drawn after (under the leak checker, each one left something behind), and fails
// the document rather than write one that lacks them.
TEST_F(PdfWriterTest, APageThatCannotBeDrawnFailsItsDocumentAndSaysSo) {
    const auto target = dir.path() / "failed.pdf";
    open(*w, target, u"t");
    ASSERT_EQ(w->beginDocument(), S_OK);
    ASSERT_EQ(w->beginPage(), S_OK);
    rectangle(*w, 0, 0, 1200, 1200);
    EXPECT_EQ(w->fill(0), S_OK);
    testing::internal::CaptureStderr();
    const PdfMatrix tiny{1e-30f, 0, 0, 1e-30f, 0, 0};
    HRESULT concatenated = S_OK;
    for (int i = 0; i < 8 && concatenated == S_OK; ++i) concatenated = w->concatMatrix(&tiny);
    EXPECT_EQ(concatenated, E_FAIL);
    const Dib24 picture = fourColours();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w->drawImage(0, &picture.info, picture.bits.data()), E_FAIL);
    const PdfMatrix place{36, 0, 0, 36, 1200, 1200};
    EXPECT_EQ(w->fillImage(0, &place, &picture.info, picture.bits.data()), E_FAIL);
    EXPECT_EQ(w->endPage(), E_FAIL);
    EXPECT_EQ(w->endDocument(), E_FAIL);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(
        log.find("pdfwriter: a page of the document " + target.string() + " could not be drawn: "),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("was not written: a page could not be drawn"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(w->finish(), E_FAIL);
}

TEST_F(PdfWriterTest, CallsOutOfOrderOrOutOfRangeAreRefused) {
    EXPECT_EQ(w->beginPage(), E_UNEXPECTED);
    EXPECT_EQ(w->moveTo(0, 0), E_UNEXPECTED);
    const auto target = dir.path() / "order.pdf";
    open(*w, target, u"t");
    ASSERT_EQ(w->beginDocument(), S_OK);
    ASSERT_EQ(w->beginPage(), S_OK);
    EXPECT_EQ(w->restoreState(), E_UNEXPECTED);  // no save to go back to
    EXPECT_EQ(w->endLink(), E_UNEXPECTED);
    const WORD gaps[] = {0, 0};
    EXPECT_EQ(w->setDash(gaps, 2, 0), E_INVALIDARG);
    EXPECT_EQ(w->setLineCap(3), E_INVALIDARG);
    const PdfMatrix flat{0, 0, 0, 0, 0, 0};
    EXPECT_EQ(w->concatMatrix(&flat), E_INVALIDARG);
    const WORD glyph = 1;
    const INT at[2] = {0, 0};
    EXPECT_EQ(w->showGlyphs(&glyph, at, 1), E_UNEXPECTED);  // no text object, no font
    const PdfFont none{"/nonexistent/font.ttf", 0};
    EXPECT_TRUE(FAILED(w->setFont(&none, 12)));
    BITMAPINFO rle{};
    rle.bmiHeader = BITMAPINFOHEADER{40, 2, 2, 1, 8, 1, 0, 0, 0, 0, 0};
    const std::uint8_t bits[8] = {};
    EXPECT_EQ(w->drawImage(0, &rle, bits), E_INVALIDARG);
    BITMAPINFO huge{};
    huge.bmiHeader = BITMAPINFOHEADER{40, 30000, 30000, 1, 24, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(w->drawImage(0, &huge, bits), E_INVALIDARG);
    // A header claiming to be longer than any is not followed to a colour table far past it.
    BITMAPINFO lying{};
    lying.bmiHeader = BITMAPINFOHEADER{0x7FFFFF00, 2, 2, 1, 8, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(w->drawImage(0, &lying, bits), E_INVALIDARG);
    // A destination without a name is dropped rather than spoiling the document.
    const PdfLinkRect r{0, 0, 10, 10};
    const PdfLinkTarget empty{{0, 0, 0, 0, 0}, ""};
    EXPECT_EQ(w->addLink(&r, &empty, 0), S_OK);
    ASSERT_EQ(w->endPage(), S_OK);
    ASSERT_EQ(w->endDocument(), S_OK);
    const ToolRun check = run("qpdf --check " + shellQuoted(target));
    EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
