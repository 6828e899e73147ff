// Pages laid out on their sheets (bound, labels, fit to paper, several per sheet, posters) and
// frames on a printer with margins, on every output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paper_outputs.h"

namespace paper_outputs {
namespace {

// A page bound on its right edge (code 150) moves by the binding distance to the right: its
// figures and its text, once, on every output and for every application (the page layout moves
// the items; the page transform adds nothing of its own).
TEST(PaperOutputs, ABoundPageMovesByTheBindingDistanceOnce) {
    constexpr std::int32_t kDistance = 600;
    const fx::Binding binding{0x01, kDistance};
    const std::vector<fx::FixturePage> pages{{fx::kLetter}};
    const fx::Box& red = fx::kRedRectangle;
    for (const int dpi : {300, 1200}) {
        spoolhost_test::PrinterFile file{printersAt(dpi)};
        for (const DWORD application :
             {printing::applicationCode("SR9"), printing::applicationCode("KV9")})
            for (const auto output :
                 {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
                const std::string name =
                    application == printing::applicationCode("KV9") ? "KV9" : "SR9";
                SCOPED_TRACE(name + ", " + nameOf(output) + ", " + std::to_string(dpi) + " dpi");
                const Printed printed =
                    printFixture(file, "bound-" + name, output, dpi, pages,
                                 {.binding = binding, .application = application});
                const Rendered& rendered = printed.rendered;
                EXPECT_EQ(rendered.problem, "");
                ASSERT_EQ(rendered.pages.size(), 1u);
                const RgbImage& page = rendered.pages[0];
                const InkBox rectangle = inkIn(page, 0, 0, page.width, px(red.bottom) + 10);
                EXPECT_NEAR(rectangle.left, px(red.left + kDistance), 2);
                EXPECT_NEAR(rectangle.right, px(red.right + kDistance), 2);
                EXPECT_NEAR(rectangle.top, px(red.top), 2);
                EXPECT_NEAR(rectangle.bottom, px(red.bottom), 2);
                const int baseline = px(fx::kTextBaseline);
                const InkBox word = inkIn(page, 0, baseline - 60, page.width, baseline + 60);
                EXPECT_NEAR(word.left, px(fx::kTextX + kDistance), 5);
                EXPECT_NEAR(word.bottom, baseline, 3);
            }
    }
}

// A section of labels: the job's page, 12 inches along, holds three labels 4 inches wide and 2
// inches long. The raster printer and PostScript print each label on a sheet of the label's own
// paper (the printers take papers down to a label's size); on both the first label holds the red
// rectangle, shrunk to 95/100 as a label is, and the others what lies beside it, ink for ink.
// A PDF has no label paper: it holds the sheet of labels whole, as one page of the section's
// size.
TEST(PaperOutputs, LabelsPrintOnTheLabelsPaper) {
    constexpr std::int32_t kLabelWidth = 4800, kLabelLength = 2400;
    fx::FixturePage page{{"Labels", 4800, 14400, 0, false}};
    page.labelWidth = kLabelWidth;
    page.labelLength = kLabelLength;
    const fx::Box& red = fx::kRedRectangle;
    for (const int dpi : {300, 1200}) {
        spoolhost_test::PrinterFile file{
            printersAt(dpi, R"(, {"id": 70, "name": "A6", "size": [1050, 1480]},
                                 {"id": 300, "name": "Small label", "size": [500, 250]})")};
        std::vector<InkBox> raster_ink;
        for (const auto output :
             {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
            SCOPED_TRACE(std::string(nameOf(output)) + ", " + std::to_string(dpi) + " dpi");
            const Printed printed = printFixture(file, "labels", output, dpi, {page},
                                                 {.papers = fx::PaperRecords::kSection});
            const Rendered& rendered = printed.rendered;
            EXPECT_EQ(rendered.problem, "");
            if (output == fx::Output::kPdf) {
                ASSERT_EQ(rendered.pages.size(), 1u);
                checkPage(rendered.pages[0], page, true);
                continue;
            }
            ASSERT_EQ(rendered.pages.size(), 3u);
            for (std::size_t i = 0; i < rendered.pages.size(); ++i) {
                SCOPED_TRACE("label " + std::to_string(i + 1));
                const RgbImage& label = rendered.pages[i];
                EXPECT_NEAR(label.width, px(kLabelWidth), 2);
                EXPECT_NEAR(label.height, px(kLabelLength), 2);
                const InkBox ink = inkIn(label, 0, 0, label.width, label.height);
                if (output == fx::Output::kPrinter) raster_ink.push_back(ink);
                if (i > 0) {
                    EXPECT_TRUE(ink.empty());
                    continue;
                }
                EXPECT_NEAR(ink.left, px(red.left * 95 / 100), 2);
                EXPECT_NEAR(ink.top, px(red.top * 95 / 100), 2);
                EXPECT_NEAR(ink.right, px(red.right * 95 / 100), 2);
                EXPECT_NEAR(ink.bottom, px(red.bottom * 95 / 100), 2);
                // PostScript draws each label where the raster printer does.
                if (output == fx::Output::kPostScript && !raster_ink.empty()) {
                    EXPECT_NEAR(ink.left, raster_ink[0].left, 2);
                    EXPECT_NEAR(ink.top, raster_ink[0].top, 2);
                    EXPECT_NEAR(ink.right, raster_ink[0].right, 2);
                    EXPECT_NEAR(ink.bottom, raster_ink[0].bottom, 2);
                }
            }
        }
    }
}

// Margins of every paper of the printer with margins, in 1/10 mm: left, top, right, bottom
// (half an inch at the left, about a quarter at the top, unlike each other so that a turned or
// swapped offset shows).
constexpr int kMargins[4] = {127, 64, 85, 100};

// `printers` whose papers all have `kMargins` (a paper the job makes up takes them too).
std::string withMargins(std::string printers) {
    const std::string margins = R"(, "margins": [)" + std::to_string(kMargins[0]) + ", " +
                                std::to_string(kMargins[1]) + ", " + std::to_string(kMargins[2]) +
                                ", " + std::to_string(kMargins[3]) + "]";
    for (std::size_t at = printers.find(R"("size": [)"); at != std::string::npos;
         at = printers.find(R"("size": [)", at)) {
        at = printers.find(']', at) + 1;
        printers.insert(at, margins);
    }
    return printers;
}

// A margin in pixels at the check resolution.
int marginPixels(int tenth_mm) { return (tenth_mm * kCheckDpi + 127) / 254; }

// The raster printer's page image is its printable part; on paper it lies `left` and `top` in
// from the paper's corner, on a sheet `width` by `height` (white where the printer cannot
// print).
RgbImage onPaper(const RgbImage& printable, int left, int top, int width, int height) {
    RgbImage paper;
    paper.width = width;
    paper.height = height;
    paper.rgb.assign(static_cast<std::size_t>(width) * height * 3, 255);
    for (int y = 0; y < printable.height && y + top < height; ++y)
        for (int x = 0; x < printable.width && x + left < width; ++x)
            for (int c = 0; c < 3; ++c)
                paper.rgb[(static_cast<std::size_t>(y + top) * width + x + left) * 3 + c] =
                    printable.rgb[(static_cast<std::size_t>(y) * printable.width + x) * 3 + c];
    return paper;
}

// The printer's margins in pixels at the check resolution: left, top, right, bottom.
struct Edges {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The same job printed by the raster printer and as PostScript: as many sheets, and on paper
// each half of every sheet has the same ink on both, within the printable part (a PostScript
// page holds what lies in the margins too, which the printer leaves blank).
void expectPrintedAlike(const Printed& raster, const Printed& postscript, const Edges& edges) {
    EXPECT_EQ(raster.rendered.problem, "");
    EXPECT_EQ(postscript.rendered.problem, "");
    const std::vector<RgbImage>& sheets = postscript.rendered.pages;
    ASSERT_FALSE(sheets.empty());
    ASSERT_EQ(raster.rendered.pages.size(), sheets.size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        SCOPED_TRACE("sheet " + std::to_string(i + 1));
        const RgbImage& sheet = sheets[i];
        const RgbImage& printable = raster.rendered.pages[i];
        // The printable part and the margins make the paper.
        EXPECT_NEAR(sheet.width, printable.width + edges.left + edges.right, 2);
        EXPECT_NEAR(sheet.height, printable.height + edges.top + edges.bottom, 2);
        const RgbImage paper = onPaper(printable, edges.left, edges.top, sheet.width, sheet.height);
        const int bottom_edge = sheet.height - edges.bottom;
        for (const int side : {0, 1}) {
            SCOPED_TRACE(side == 0 ? "left half" : "right half");
            const int middle = sheet.width / 2;
            const int from = side == 0 ? edges.left : middle;
            const int to = side == 0 ? middle : sheet.width - edges.right;
            const InkBox ink = inkIn(sheet, from, edges.top, to, bottom_edge);
            const InkBox want = inkIn(paper, from, edges.top, to, bottom_edge);
            EXPECT_EQ(ink.empty(), want.empty());
            if (ink.empty() || want.empty()) continue;
            EXPECT_NEAR(ink.left, want.left, 2);
            EXPECT_NEAR(ink.top, want.top, 2);
            EXPECT_NEAR(ink.right, want.right, 2);
            EXPECT_NEAR(ink.bottom, want.bottom, 2);
        }
    }
}

// A page laid out on its sheet (shrunk to the sheet's printable part, several to a sheet,
// spread over several sheets as a poster, or cut into labels each on its own paper) prints on
// PostScript where the raster printer prints it, at the same size, on a printer with margins
// as on one without: on paper, each half of every sheet has the same ink on both. A page with
// no layout prints alike too. The footer line and the corner marks belong to the sheet's
// printable area, whatever layout or figure's transform the page ended in.
TEST(PaperOutputs, LaidOutPagesPrintAlikeOnPostScript) {
    fx::FixturePage labels{{"Labels", 4800, 14400, 0, false}};
    labels.labelWidth = 4800;
    labels.labelLength = 2400;
    struct Case {
        const char* name;
        std::vector<fx::FixturePage> pages;
        PrintOptions options;
        bool laidOut;  // the layout moves the page on the sheet
    };
    const std::vector<Case> cases{
        {"plain", {fx::FixturePage{fx::kA4}}, {.papers = fx::PaperRecords::kForm}, false},
        {"landscape",
         {fx::FixturePage{fx::kA4Landscape}},
         {.papers = fx::PaperRecords::kForm},
         false},
        {"two-per-sheet",
         {fx::FixturePage{fx::kA4}, fx::FixturePage{fx::kA4}},
         {.papers = fx::PaperRecords::kForm, .layout = {2, fx::kA4, 600, 0, 2, 1}},
         true},
        {"fit-to-paper",
         {fx::FixturePage{fx::kA4}},
         {.papers = fx::PaperRecords::kForm, .layout = {1, fx::kA4, 1800, 0, 0, 0}},
         true},
        {"poster",
         {fx::FixturePage{fx::kA4}},
         {.papers = fx::PaperRecords::kForm, .layout = {3, fx::kA4, 0, 200, 0, 0}},
         true},
        {"labels", {labels}, {.papers = fx::PaperRecords::kSection}, true},
        {"plain-marks",
         {fx::FixturePage{fx::kA4, true, true}},
         {.papers = fx::PaperRecords::kForm, .layout = {0, fx::kA4, 0, 0, 0, 0, true}},
         false},
        {"fit-marks",
         {fx::FixturePage{fx::kA4}},
         {.papers = fx::PaperRecords::kForm, .layout = {1, fx::kA4, 1800, 0, 0, 0, true}},
         true},
        {"fit-footer",
         {fx::FixturePage{fx::kA4}},
         {.papers = fx::PaperRecords::kForm,
          .layout = {1, fx::kA4, 1800, 0, 0, 0, false, "Footer of the sheet"}},
         true},
    };
    for (const int dpi : {300, 1200})
        for (const bool margins : {false, true}) {
            // The printers take papers down to a label's size.
            std::string printers =
                printersAt(dpi, R"(, {"id": 70, "name": "A6", "size": [1050, 1480]},
                                   {"id": 300, "name": "Small label", "size": [500, 250]})");
            if (margins) printers = withMargins(printers);
            spoolhost_test::PrinterFile file{printers};
            for (const Case& c : cases) {
                // A corner mark's line is one device pixel wide: from a page of 1200 dpi it is
                // too faint to count as ink at the check's resolution.
                if (c.options.layout.cornerMarks && dpi > 600) continue;
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(dpi) + " dpi" +
                             (margins ? ", with margins" : ""));
                // A landscape sheet is the paper turned a quarter to the left (the printers'
                // angle of 90 degrees), its margins with it.
                const int turn = c.pages[0].paper.landscape ? 1 : 0;
                const auto edge = [&](int side) {
                    return margins ? marginPixels(kMargins[(side + turn) % 4]) : 0;
                };
                const int left = edge(0), top = edge(1), right = edge(2), bottom = edge(3);
                const Printed raster =
                    printFixture(file, c.name, fx::Output::kPrinter, dpi, c.pages, c.options);
                const Printed postscript =
                    printFixture(file, c.name, fx::Output::kPostScript, dpi, c.pages, c.options);
                expectPrintedAlike(raster, postscript, {left, top, right, bottom});
                // The layout moved the page on the raster printer: it is not at full size
                // there.
                if (!c.laidOut || margins || raster.rendered.pages.empty()) continue;
                const RgbImage& page = raster.rendered.pages[0];
                const InkBox first = inkIn(page, 0, 0, page.width, page.height);
                EXPECT_NE(first.top, px(fx::kRedRectangle.top));
                EXPECT_NE(first.bottom - first.top, px(fx::kTextBaseline - fx::kRedRectangle.top));
            }
        }
}

// Pages whose last frame is a figure, and decorated text on a sheet of two pages: a figure's
// transform ends with its page and cell, so the next cell, the next tile of a poster and the next
// sheet each print where the raster printer prints them; at 1200 dpi a frame's transform scales
// by 1 and hid this, at 300 and 600 dpi it does not. The highlight and line behind and under a
// word stand under the word in its cell.
TEST(PaperOutputs, PagesEndingInAFigureLeaveTheNextPageInPlace) {
    fx::FixturePage figure_last{fx::kA4, true, true};
    fx::FixturePage decorated{fx::kA4, true, false,
                              spoolhost::kAttrUnderline | spoolhost::kAttrHighlight};
    struct Case {
        const char* name;
        std::vector<fx::FixturePage> pages;
        fx::Layout layout;
    };
    const std::vector<Case> cases{
        {"two sheets", {figure_last, figure_last}, {}},
        {"two per sheet", {figure_last, figure_last, figure_last}, {2, fx::kA4, 600, 0, 2, 1}},
        {"poster of four tiles", {figure_last}, {4, fx::kA4, 0, 200, 0, 0}},
        {"two per sheet, decorated", {decorated, decorated}, {2, fx::kA4, 600, 0, 2, 1}},
    };
    for (const int dpi : {300, 600}) {
        spoolhost_test::PrinterFile file{printersAt(dpi)};
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(dpi) + " dpi");
            const PrintOptions options{.papers = fx::PaperRecords::kForm, .layout = c.layout};
            const std::string job = "figure-last-" + std::to_string(i);
            const Printed raster =
                printFixture(file, job, fx::Output::kPrinter, dpi, c.pages, options);
            const Printed postscript =
                printFixture(file, job, fx::Output::kPostScript, dpi, c.pages, options);
            expectPrintedAlike(raster, postscript, {});
            if (c.layout.kind == 4) {
                EXPECT_EQ(postscript.rendered.pages.size(), 4u);
            }
        }
    }
}

// Several pages per sheet fill each sheet before the next one starts, in the grid's order
// (across or down first, forward or from the last cell back), and a last sheet left part empty
// still comes out. The raster printer and PostScript print sheets (PNG files, the document's
// %%Pages and ghostscript's pages); a PDF keeps each page of the job as a page of its own. Each
// cell of a sheet has ink exactly when a page landed in it.
TEST(PaperOutputs, SeveralPagesPerSheetFillEachSheet) {
    struct Case {
        const char* name;
        fx::Layout layout;
        std::size_t pages;
        // Per sheet, the cells holding a page: row by row, left to right, 'x' inked.
        std::vector<std::string> sheets;
        fx::PaperRecords papers = fx::PaperRecords::kForm;  // the records each page has
    };
    const auto grid = [](std::int32_t columns, std::int32_t rows) {
        fx::Layout layout{2, fx::kA4, 600, 0, columns, rows};
        return layout;
    };
    fx::Layout reverse = grid(2, 1);
    reverse.reverse = true;
    fx::Layout down = grid(2, 2);
    down.downFirst = true;
    fx::Layout numbered = grid(2, 1);
    numbered.numbers = true;
    fx::Layout framed = grid(2, 2);
    framed.borders = true;
    fx::Layout counted = grid(2, 1);
    counted.counter = 2;  // the last cell
    const Case cases[] = {
        {"2x1, one page", grid(2, 1), 1, {"x."}},
        {"2x1, two pages", grid(2, 1), 2, {"xx"}},
        {"2x1, three pages", grid(2, 1), 3, {"xx", "x."}},
        {"2x1, three pages of sections", grid(2, 1), 3, {"xx", "x."}, fx::PaperRecords::kSection},
        {"2x1, three pages of sections and forms",
         grid(2, 1),
         3,
         {"xx", "x."},
         fx::PaperRecords::kBoth},
        {"2x2, five pages", grid(2, 2), 5, {"xxxx", "x..."}},
        {"2x2, two pages", grid(2, 2), 2, {"xx.."}},
        {"2x1 from the last cell, three pages", reverse, 3, {"xx", ".x"}},
        {"2x2 down first, two pages", down, 2, {"x.x."}},
        {"2x1 with page numbers, three pages", numbered, 3, {"xx", "x."}},
        {"2x2 with borders, three pages", framed, 3, {"xxx."}},
        {"2x1 from the counter's last cell, two pages", counted, 2, {".x", "x."}},
    };
    int job = 0;
    const auto check = [&job](spoolhost_test::PrinterFile& file, int dpi, const Case& c,
                              fx::Output output) {
        const std::vector<fx::FixturePage> pages(c.pages, fx::FixturePage{fx::kA4});
        const PrintOptions options{.papers = c.papers, .layout = c.layout};
        const Printed printed =
            printFixture(file, "sheets" + std::to_string(++job), output, dpi, pages, options);
        const Rendered& rendered = printed.rendered;
        EXPECT_EQ(rendered.problem, "");
        if (output == fx::Output::kPdf) {
            const std::string info = run("pdfinfo " + quoted(printed.pdf)).output;
            const std::size_t at = info.find("\nPages:");
            ASSERT_NE(at, std::string::npos) << info;
            EXPECT_EQ(std::atoi(info.c_str() + at + 7), static_cast<int>(c.pages)) << info;
            EXPECT_EQ(rendered.pages.size(), c.pages);
            return;
        }
        if (output == fx::Output::kPostScript) {
            const auto documents = sortedFiles(printed.out, ".ps");
            ASSERT_EQ(documents.size(), 1u);
            std::ifstream in(documents[0], std::ios::binary);
            const std::string ps{std::istreambuf_iterator<char>(in), {}};
            EXPECT_NE(ps.find("%%Pages: " + std::to_string(c.sheets.size()) + "\n"),
                      std::string::npos);
        }
        ASSERT_EQ(rendered.pages.size(), c.sheets.size());
        // The cells in 1/1200 inch, within the sheet's margins.
        const fx::Layout& l = c.layout;
        const std::int32_t cell_width = (l.sheet.width - 2 * l.margin) / l.columns;
        const std::int32_t cell_height = (l.sheet.length - 2 * l.margin) / l.rows;
        for (std::size_t sheet = 0; sheet < c.sheets.size(); ++sheet) {
            SCOPED_TRACE("sheet " + std::to_string(sheet + 1));
            const RgbImage& page = rendered.pages[sheet];
            // Inside each cell, clear of its borders: the page, and the half inch above the
            // cell's bottom edge, where its number stands.
            std::string cells, numbers;
            for (std::int32_t row = 0; row < l.rows; ++row)
                for (std::int32_t column = 0; column < l.columns; ++column) {
                    const int left = px(l.margin + column * cell_width) + 5;
                    const int right = px(l.margin + (column + 1) * cell_width) - 5;
                    const int top = px(l.margin + row * cell_height) + 5;
                    const int bottom = px(l.margin + (row + 1) * cell_height) - 2;
                    const int band = bottom - px(600);
                    cells += inkIn(page, left, top, right, band).empty() ? '.' : 'x';
                    numbers += inkIn(page, left, band, right, bottom).empty() ? '.' : 'x';
                }
            EXPECT_EQ(cells, c.sheets[sheet]);
            EXPECT_EQ(numbers, l.numbers ? c.sheets[sheet] : std::string(cells.size(), '.'));
            if (!l.borders) continue;
            // The borders frame every cell, used or not.
            const InkBox all = inkIn(page, 0, 0, page.width, page.height);
            EXPECT_NEAR(all.left, px(l.margin), 2);
            EXPECT_NEAR(all.top, px(l.margin), 2);
            EXPECT_NEAR(all.right, px(l.margin + l.columns * cell_width), 2);
            EXPECT_NEAR(all.bottom, px(l.margin + l.rows * cell_height), 2);
        }
    };
    // Every case at 300 dpi; at 1200 dpi, a sheet and a half with numbers.
    for (const int dpi : {300, 1200}) {
        spoolhost_test::PrinterFile file{printersAt(dpi)};
        for (const Case& c : cases) {
            if (dpi == 1200 && !c.layout.numbers) continue;
            for (const auto output :
                 {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
                SCOPED_TRACE(std::string(c.name) + ", " + nameOf(output) + ", " +
                             std::to_string(dpi) + " dpi");
                check(file, dpi, c, output);
            }
        }
    }
}

// On paper with margins (the printer's physical offset), every frame of a page keeps its place:
// the second frame stands from the first as the job has it. (The raster printer's pages are its
// printable area; PostScript's are the whole paper.)
TEST(PaperOutputs, EveryFrameKeepsItsPlaceOnPaperWithMargins) {
    const fx::Box square{6000, 1200, 8400, 2400};
    fx::FixturePage page{fx::kLetter};
    page.links = {{square, 0, "", {}}};
    const fx::Box& red = fx::kRedRectangle;
    for (const int dpi : {300, 1200}) {
        std::string printers = printersAt(dpi);
        const std::string letter = R"("name": "Letter", "size": [2159, 2794])";
        printers.replace(printers.find(letter), letter.size(),
                         letter + R"(, "margins": [64, 85, 64, 85])");
        spoolhost_test::PrinterFile file{printers};
        for (const auto output : {fx::Output::kPrinter, fx::Output::kPostScript}) {
            SCOPED_TRACE(std::string(nameOf(output)) + ", " + std::to_string(dpi) + " dpi");
            const Printed printed = printFixture(file, "margins", output, dpi, {page});
            const Rendered& rendered = printed.rendered;
            EXPECT_EQ(rendered.problem, "");
            ASSERT_EQ(rendered.pages.size(), 1u);
            const RgbImage& sheet = rendered.pages[0];
            const InkBox first = inkIn(sheet, 0, 0, px(red.right) + 60, px(red.bottom) + 10);
            const InkBox second =
                inkIn(sheet, px(red.right) + 60, 0, sheet.width, px(square.bottom) + 60);
            EXPECT_NEAR(first.right - first.left, px(red.right - red.left), 2);
            EXPECT_NEAR(second.right - second.left, px(square.right - square.left), 2);
            EXPECT_NEAR(second.left - first.left, px(square.left - red.left), 2);
            EXPECT_NEAR(second.top - first.top, px(square.top - red.top), 2);
        }
    }
}

// On paper with margins, a frame stands where its application measures it from: the word
// processor's (SR9) from the paper's corner, like the text of every application, and the
// presentations' (KV9) from the printable corner (the page transform leaves a KV9 frame's
// origin as it is). The device offset the drawing library took when the section was read goes
// with each frame's new drawing device: kept, it would move every frame by the margins once
// more. A PDF has no margins: there every frame stands from the paper's corner.
TEST(PaperOutputs, FramesStandFromTheCornerTheirApplicationMeasuresFrom) {
    const std::vector<fx::FixturePage> pages{{fx::kLetter}};
    const fx::Box& red = fx::kRedRectangle;
    const int left = marginPixels(kMargins[0]), top = marginPixels(kMargins[1]);
    for (const int dpi : {300, 1200}) {
        spoolhost_test::PrinterFile file{withMargins(printersAt(dpi))};
        for (const bool kv9 : {false, true})
            for (const auto output :
                 {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
                const char* name = kv9 ? "KV9" : "SR9";
                SCOPED_TRACE(std::string(name) + ", " + nameOf(output) + ", " +
                             std::to_string(dpi) + " dpi");
                const DWORD application =
                    kv9 ? printing::applicationCode("KV9") : printing::applicationCode("SR9");
                const Printed printed = printFixture(file, std::string("corner-") + name, output,
                                                     dpi, pages, {.application = application});
                EXPECT_EQ(printed.rendered.problem, "");
                ASSERT_EQ(printed.rendered.pages.size(), 1u);
                const RgbImage& printable = printed.rendered.pages[0];
                const RgbImage page = output == fx::Output::kPrinter
                                          ? onPaper(printable, left, top, px(fx::kLetter.width),
                                                    px(fx::kLetter.length))
                                          : printable;
                const bool from_printable_corner = kv9 && output != fx::Output::kPdf;
                const int dx = from_printable_corner ? left : 0;
                const int dy = from_printable_corner ? top : 0;
                // Above the triangle, which starts below the rectangle.
                const InkBox rectangle =
                    inkIn(page, 0, 0, page.width / 2, px(fx::kTriangle[0][1]) - 5);
                EXPECT_NEAR(rectangle.left, px(red.left) + dx, 2);
                EXPECT_NEAR(rectangle.top, px(red.top) + dy, 2);
                EXPECT_NEAR(rectangle.right, px(red.right) + dx, 2);
                EXPECT_NEAR(rectangle.bottom, px(red.bottom) + dy, 2);
                const int baseline = px(fx::kTextBaseline);
                const InkBox word = inkIn(page, 0, baseline - 60, page.width, baseline + 60);
                EXPECT_NEAR(word.left, px(fx::kTextX), 5);
                EXPECT_NEAR(word.bottom, baseline, 3);
            }
    }
}

}  // namespace
}  // namespace paper_outputs
