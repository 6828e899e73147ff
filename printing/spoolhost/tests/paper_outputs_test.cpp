// Whole fixture jobs on every output: papers from either record, the job record, text
// decorations and links.
#include "paper_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/output_text.h"

namespace paper_outputs {
namespace {

// A4, Letter, A4 turned to landscape, and A4 again with text alone: the paper changes from
// page to page, comes back to the first one, turns, and the last page has no figure. The
// second page ends with its drawing frame, whose transform must not outlive the page.
const std::vector<fx::FixturePage> kPages{
    {fx::kA4}, {fx::kLetter, true, true}, {fx::kA4Landscape}, {fx::kA4, false}};

// Prints the fixture job to one output with its papers set one way, and checks every page.
void printOnce(spoolhost_test::PrinterFile& file, fx::Output output, fx::PaperRecords papers,
               int dpi) {
    const Printed printed = printFixture(file, "papers" + std::to_string(static_cast<int>(papers)),
                                         output, dpi, kPages, {.papers = papers});
    checkPages(printed.rendered, kPages, output, dpi);
    if (output != fx::Output::kPdf) return;
    const auto sizes = pdfPageSizes(printed.pdf, static_cast<int>(kPages.size()));
    for (std::size_t i = 0; i < kPages.size(); ++i) {
        const fx::Paper& p = kPages[i].paper;
        EXPECT_NEAR(sizes[i].first, (p.landscape ? p.length : p.width) * 72.0 / 1200, 1.0)
            << "page " << i + 1;
        EXPECT_NEAR(sizes[i].second, (p.landscape ? p.width : p.length) * 72.0 / 1200, 1.0)
            << "page " << i + 1;
    }
}

void printEverywhere(int dpi) {
    spoolhost_test::PrinterFile file{printersAt(dpi)};
    for (const auto output : {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf})
        for (const auto papers :
             {fx::PaperRecords::kSection, fx::PaperRecords::kForm, fx::PaperRecords::kBoth}) {
            SCOPED_TRACE(std::string(nameOf(output)) + ", " + nameOf(papers) + ", " +
                         std::to_string(dpi) + " dpi");
            printOnce(file, output, papers, dpi);
        }
}

// The job's record says which entry of the printer's queue holds its document; a PDF job
// goes to no printer.
TEST(PaperOutputs, TheJobRecordNamesItsEntryInThePrintersQueue) {
    spoolhost_test::PrinterFile file{printersAt(300)};
    const std::vector<fx::FixturePage> one{{fx::kLetter}};
    for (const auto output : {fx::Output::kPrinter, fx::Output::kPdf}) {
        SCOPED_TRACE(nameOf(output));
        const auto job = file.folder() / "one.job";
        fx::FixtureJob::write(job, "Raster", output, fx::PaperRecords::kBoth, one,
                              file.folder() / "one.pdf");
        spoolhost_test::RecordingServices services;
        printing::PrintJobRecord record{};
        ASSERT_EQ(runJob(file, services, job, record), 1);
        const auto id = static_cast<LONG>(record.spoolerJobId());
        if (output == fx::Output::kPdf)
            EXPECT_EQ(id, -1);
        else
            EXPECT_GT(id, 0);
    }
}

// A word underlined in blue over a yellow highlight. The raster printer and PostScript draw the
// underline 12/1200 inch thick, as the font's metrics say; a PDF draws it a seventeenth of the
// font's height thick (24/1200 inch at 24 points). Everywhere the line lies 18/1200 inch below
// the baseline in its colour, under the whole word, and every output puts the highlight behind
// the word. The next paragraph, which asks for black, is black: the line's colour stays with the
// line.
TEST(PaperOutputs, DecorationsLieUnderTheWordOnEveryOutput) {
    constexpr int kReadDpi = 300;
    const auto at = [](std::int32_t units) { return units * kReadDpi / 1200; };
    fx::FixturePage decorated{fx::kA4, false, false,
                              spoolhost::kAttrUnderline | spoolhost::kAttrHighlight};
    decorated.plainWordBelow = true;
    const std::vector<fx::FixturePage> pages{decorated};
    for (const int dpi : {300, 1200}) {
        spoolhost_test::PrinterFile file{printersAt(dpi)};
        for (const auto output :
             {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
            SCOPED_TRACE(std::string(nameOf(output)) + ", " + std::to_string(dpi) + " dpi");
            const Printed printed =
                printFixture(file, "decorated", output, dpi, pages, {.checkDpi = kReadDpi});
            const Rendered& rendered = printed.rendered;
            EXPECT_EQ(rendered.problem, "");
            ASSERT_EQ(rendered.pages.size(), 1u);
            const RgbImage& page = rendered.pages[0];

            // The word's black letters stand on the baseline.
            const int baseline = at(fx::kTextBaseline);
            const InkBox word =
                inkIn(page, 0, baseline - at(400), page.width, baseline + 1, [](COLORREF c) {
                    return GetRValue(c) < 110 && GetGValue(c) < 110 && GetBValue(c) < 110;
                });
            ASSERT_FALSE(word.empty());
            // The line: blue, or black where the printer has no colour (the highlight's grey
            // is lighter).
            const auto line = [](COLORREF c) { return GetRValue(c) < 110 && GetGValue(c) < 110; };
            const int middle = (word.left + word.right) / 2;
            int top = -1, rows = 0;
            for (int y = baseline + 2; y < baseline + at(60); ++y)
                if (line(pixel(page, middle, y))) {
                    if (top < 0) top = y;
                    ++rows;
                }
            const int thickness = output == fx::Output::kPdf ? 24 : 12;
            EXPECT_NEAR(top, at(fx::kTextBaseline + 18), 1.5);
            EXPECT_NEAR(rows, at(thickness), 1.5);
            const int row = top + rows / 2;
            EXPECT_TRUE(line(pixel(page, word.left + 2, row)));
            EXPECT_TRUE(line(pixel(page, word.right - 2, row)));
            EXPECT_FALSE(line(pixel(page, word.left - 15, row)));
            EXPECT_FALSE(line(pixel(page, word.right + 15, row)));
            // The plain paragraph below: its letters are black, none blue.
            const int plain_baseline = at(fx::kPlainWordBaseline);
            const InkBox plain =
                inkIn(page, 0, plain_baseline - at(400), page.width, plain_baseline + 1,
                      [](COLORREF c) { return GetBValue(c) < 200 || GetRValue(c) < 200; });
            ASSERT_FALSE(plain.empty());
            const InkBox blue_ink =
                inkIn(page, 0, plain_baseline - at(400), page.width, plain_baseline + 1,
                      [](COLORREF c) { return GetBValue(c) > 150 && GetRValue(c) < 100; });
            EXPECT_TRUE(blue_ink.empty());
            if (output == fx::Output::kPrinter && dpi > 600) continue;
            const COLORREF blue = pixel(page, middle, row);
            EXPECT_GT(GetBValue(blue), 150);
            EXPECT_LT(GetRValue(blue), 100);
            // Below the line, still in the word's cell: the highlight.
            const COLORREF yellow = pixel(page, middle, baseline + at(55));
            EXPECT_GT(GetRValue(yellow), 200);
            EXPECT_GT(GetGValue(yellow), 200);
            EXPECT_LT(GetBValue(yellow), 100);
        }
    }
}

// The link annotations and destinations of a PDF as qpdf reads them, one line per annotation
// and page: "page subtype left bottom right top uri destination", the rectangle in whole points.
std::vector<std::string> pdfLinks(const std::filesystem::path& pdf,
                                  const std::filesystem::path& work) {
    const auto script = work / "links.py";
    std::ofstream(script) << R"(import json, sys
d = json.load(sys.stdin)
objects = d["qpdf"][1]
def get(v):
    return objects[("obj:" + v)]["value"] if isinstance(v, str) and v.endswith(" R") else v
def text(v):
    v = get(v)
    return v[2:] if isinstance(v, str) and v[:2] in ("u:", "b:") else str(v if v else "-")
for number, page in enumerate(d["pages"], 1):
    for annotation in get(get(page["object"]).get("/Annots", [])):
        a = get(annotation)
        action = get(a.get("/A", {}))
        rect = " ".join("%d" % round(v) for v in get(a["/Rect"]))
        print(number, a["/Subtype"], rect, text(action.get("/URI")),
              text(a.get("/Dest", action.get("/D"))))
)";
    const ToolRun json = run("qpdf --json " + quoted(pdf) + " | python3 " + quoted(script));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = json.output.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(json.output.substr(start, end - start));
    return lines;
}

// A PDF rectangle in whole points from a box in 1/1200 inch on a page `height` long.
std::string pointsOf(const fx::Box& box, std::int32_t height) {
    const auto pt = [](std::int32_t units) { return std::to_string((units * 72 + 600) / 1200); };
    return pt(box.left) + " " + pt(height - box.bottom) + " " + pt(box.right) + " " +
           pt(height - box.top);
}

// Frames that are links (code 62 with a link descriptor) become link annotations over the
// frame's area: to a web address from the six texts of the target block, or to a bookmark by
// the descriptor's name, whose destination a link area (code 92) names. The frame's own square
// still prints under its link. The raster printer and PostScript have no links: the square
// prints there alike.
TEST(PaperOutputs, FramesThatAreLinksBecomeLinkAnnotations) {
    const fx::Box web_box{1200, 7200, 3600, 8400};
    const fx::Box bookmark_box{6000, 7200, 8400, 8400};
    const fx::Box placed_box{1200, 9600, 2400, 10800};
    const fx::Box intro{1200, 600, 4800, 900};
    fx::FixturePage page{fx::kLetter, false};
    page.links = {
        {web_box, 0x81, "Web", {"", "", "", "www.example.com/flarion page", "URL", ""}},
        {bookmark_box, 0x01, "Intro", {}},
        {placed_box, 0x11, "Intro", {}},
    };
    page.areas = {{intro, "Intro"}};
    const std::int32_t height = fx::kLetter.length;
    for (const int dpi : {300, 1200}) {
        spoolhost_test::PrinterFile file{printersAt(dpi)};
        for (const auto output :
             {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
            SCOPED_TRACE(std::string(nameOf(output)) + ", " + std::to_string(dpi) + " dpi");
            const Printed printed = printFixture(file, "links", output, dpi, {page});
            const Rendered& rendered = printed.rendered;
            EXPECT_EQ(rendered.problem, "");
            ASSERT_EQ(rendered.pages.size(), 1u);
            for (const fx::Box& box : {web_box, bookmark_box, placed_box}) {
                SCOPED_TRACE("square at " + std::to_string(box.left) + ", " +
                             std::to_string(box.top));
                const InkBox square = inkIn(rendered.pages[0], px(box.left) - 10, px(box.top) - 10,
                                            px(box.right) + 10, px(box.bottom) + 10);
                EXPECT_NEAR(square.left, px(box.left), 2);
                EXPECT_NEAR(square.top, px(box.top), 2);
                EXPECT_NEAR(square.right, px(box.right), 2);
                EXPECT_NEAR(square.bottom, px(box.bottom), 2);
            }
            if (output != fx::Output::kPdf) continue;
            const std::vector<std::string> want{
                "1 /Link " + pointsOf(web_box, height) + " http://www.example.com/flarion%20page -",
                "1 /Link " + pointsOf(bookmark_box, height) + " - Intro",
                "1 /Link " + pointsOf(placed_box, height) + " - Intro",
            };
            EXPECT_EQ(pdfLinks(printed.pdf, file.folder()), want);
            const ToolRun dests = run("pdfinfo -dests " + quoted(printed.pdf));
            EXPECT_NE(dests.output.find("Intro"), std::string::npos) << dests.output;
        }
    }
}

TEST(PaperOutputs, PrintAlikeAt300Dpi) { printEverywhere(300); }
TEST(PaperOutputs, PrintAlikeAt1200Dpi) { printEverywhere(1200); }

}  // namespace
}  // namespace paper_outputs
