// Jobs written from the record layouts (fixture_job.h) print alike on the raster printer, as
// PostScript and as PDF, at 300 and 1200 dots per inch, whichever records set their papers: each
// page has its paper, its figures in their colours where the job put them, and its text at its
// size. Every page is read back at 100 dpi: the raster pages decoded by libpng and reduced by
// averaging squares of pixels (as netpbm's pamscale -reduce does, in a fraction of its time),
// PostScript rendered by ghostscript, PDF by pdftoppm (and its sizes by pdfinfo).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/queue_code_processor.h"
#include "engine_fixture.h"
#include "fixture_job.h"
#include "outside_tools.h"
#include "spoolhost/printer_file.h"
#include "testing/text_type1_face.h"
#include "text/output_text.h"

namespace {

namespace fx = spoolhost_fixture;
using spoolhost_test::pixel;
using spoolhost_test::quoted;
using spoolhost_test::run;
using spoolhost_test::ToolRun;
using testing_support::RgbImage;

constexpr int kCheckDpi = 100;

// A face the system holds only as a text font file, listed before fontconfig starts.
[[maybe_unused]] ::testing::Environment* const kTextFace =
    ::testing::AddGlobalTestEnvironment(new testing_support::TextType1FaceEnvironment);

// `more_papers`: entries added to each printer's paper list (which also bounds the sizes of
// the papers a job may make up).
std::string printersAt(int dpi, const std::string& more_papers = "") {
    const std::string resolution = "[[" + std::to_string(dpi) + ", " + std::to_string(dpi) + "]]";
    const std::string papers = R"([{"id": 9, "name": "A4", "size": [2100, 2970]},
                                   {"id": 1, "name": "Letter", "size": [2159, 2794]})" +
                               more_papers + "]";
    // A colour page of 1200 dpi would take 400 MB: the raster printer prints in black and
    // white there.
    const std::string colour = dpi > 600 ? "false" : "true";
    return R"({"default": "Raster", "printers": [
      {"name": "Raster", "driver": "Test Raster", "port": "spool:raster", "max_copies": 1,
       "colour": )" +
           colour + R"(, "resolutions": )" + resolution + R"(, "papers": )" + papers + R"(,
       "output": {"folder": "out", "formats": ["png"]}},
      {"name": "PostScript", "kind": "postscript", "port": "spool:ps",
       "resolutions": )" +
           resolution + R"(, "papers": )" + papers + R"(, "output": {"folder": "out"}}]})";
}

std::vector<std::filesystem::path> sortedFiles(const std::filesystem::path& folder,
                                               const std::string& extension) {
    std::vector<std::filesystem::path> found;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == extension) found.push_back(entry.path());
    // pdftoppm and ghostscript number their pages without leading zeros.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const std::string x = a.stem().string(), y = b.stem().string();
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    return found;
}

// The page at 1/`factor` of its resolution: each pixel the average of a square of the page's
// (the last row and column of squares may be cut by the page's edge).
RgbImage reduced(const RgbImage& page, int factor) {
    RgbImage small;
    small.width = (page.width + factor / 2) / factor;
    small.height = (page.height + factor / 2) / factor;
    small.rgb.assign(static_cast<std::size_t>(small.width) * small.height * 3, 0);
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(small.width) * 3);
    for (int y0 = 0; y0 < small.height; ++y0) {
        std::fill(sums.begin(), sums.end(), 0);
        const int top = y0 * factor;
        const int rows = std::min(top + factor, page.height) - top;
        for (int y = top; y < top + rows; ++y) {
            const std::uint8_t* row =
                page.rgb.data() + static_cast<std::size_t>(y) * page.width * 3;
            for (int x0 = 0; x0 < small.width; ++x0) {
                const int end = std::min((x0 + 1) * factor, page.width);
                std::uint32_t r = 0, g = 0, b = 0;
                for (int x = x0 * factor; x < end; ++x) {
                    r += row[x * 3];
                    g += row[x * 3 + 1];
                    b += row[x * 3 + 2];
                }
                sums[x0 * 3] += r;
                sums[x0 * 3 + 1] += g;
                sums[x0 * 3 + 2] += b;
            }
        }
        for (int x0 = 0; x0 < small.width; ++x0) {
            const int columns = std::min((x0 + 1) * factor, page.width) - x0 * factor;
            const std::uint32_t count = static_cast<std::uint32_t>(std::max(columns * rows, 1));
            for (int c = 0; c < 3; ++c)
                small.rgb[(static_cast<std::size_t>(y0) * small.width + x0) * 3 + c] =
                    static_cast<std::uint8_t>((sums[x0 * 3 + c] + count / 2) / count);
        }
    }
    return small;
}

// The pages of one printed job, each at 100 dpi as an outside program reads it.
struct Rendered {
    std::vector<RgbImage> pages;
    std::string problem;  // what went wrong reading them
};

Rendered readBack(fx::Output output, int dpi, const std::filesystem::path& out,
                  const std::filesystem::path& pdf, const std::filesystem::path& work,
                  int check_dpi = kCheckDpi) {
    const std::string at = std::to_string(check_dpi);
    Rendered r;
    std::filesystem::create_directories(work);
    if (output == fx::Output::kPrinter) {
        for (const auto& file : sortedFiles(out, ".png")) {
            const auto page = testing_support::readRgbPng(file);
            if (page)
                r.pages.push_back(reduced(*page, dpi / check_dpi));
            else
                r.problem += "unreadable " + file.string();
        }
        return r;
    } else if (output == fx::Output::kPostScript) {
        const auto documents = sortedFiles(out, ".ps");
        if (documents.size() != 1) return {{}, "no single PostScript document"};
        const ToolRun t =
            run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" + at +
                " -sOutputFile=" + quoted(work / "page-%d.png") + " " + quoted(documents[0]));
        if (t.status != 0 || t.output.find("Error") != std::string::npos)
            r.problem += "ghostscript: " + t.output;
    } else {
        const ToolRun check = run("qpdf --check " + quoted(pdf));
        if (check.status != 0) r.problem += "qpdf: " + check.output;
        const ToolRun t =
            run("pdftoppm -r " + at + " -png " + quoted(pdf) + " " + quoted(work / "page"));
        if (t.status != 0) r.problem += "pdftoppm: " + t.output;
    }
    for (const auto& file : sortedFiles(work, ".png")) {
        auto image = testing_support::readRgbPng(file);
        if (!image) {
            r.problem += "unreadable " + file.string();
            continue;
        }
        r.pages.push_back(std::move(*image));
    }
    return r;
}

int px(std::int32_t units) { return units * kCheckDpi / 1200; }

bool ink(COLORREF c) { return GetRValue(c) < 200 || GetGValue(c) < 200 || GetBValue(c) < 200; }

// The box around the ink in a part of a page (empty when there is none).
struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};
InkBox inkIn(const RgbImage& page, int left, int top, int right, int bottom,
             bool (*inked)(COLORREF) = ink) {
    InkBox box;
    for (int y = std::max(top, 0); y < std::min(bottom, page.height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, page.width); ++x)
            if (inked(pixel(page, x, y))) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// What every output must show on a fixture page; colours only where the printer has them.
void checkPage(const RgbImage& page, const fx::FixturePage& want, bool colour) {
    const fx::Paper& paper = want.paper;
    const int width = px(paper.landscape ? paper.length : paper.width);
    const int height = px(paper.landscape ? paper.width : paper.length);
    EXPECT_NEAR(page.width, width, 2);
    EXPECT_NEAR(page.height, height, 2);

    const fx::Box& red = fx::kRedRectangle;
    const COLORREF inside_red =
        pixel(page, px((red.left + red.right) / 2), px((red.top + red.bottom) / 2));
    const COLORREF inside_triangle =
        pixel(page, px(fx::kTriangleInsideX), px(fx::kTriangleInsideY));
    if (!want.drawing) {
        EXPECT_TRUE(inkIn(page, 0, 0, page.width, px(fx::kTextBaseline) - 60).empty());
    } else if (colour) {
        EXPECT_GT(GetRValue(inside_red), 200);
        EXPECT_LT(GetGValue(inside_red), 60);
        EXPECT_LT(GetBValue(inside_red), 60);
        // The triangle is filled with its fill colour; blue is only its outline's.
        EXPECT_GT(GetGValue(inside_triangle), 100);
        EXPECT_LT(GetBValue(inside_triangle), 60);
    } else {
        EXPECT_TRUE(ink(inside_red));
        EXPECT_TRUE(ink(inside_triangle));
    }
    if (want.drawing) {
        // The rectangle ends where the job says: nothing left of it or above it.
        EXPECT_FALSE(ink(pixel(page, px(red.left) - 4, px((red.top + red.bottom) / 2))));
        EXPECT_FALSE(ink(pixel(page, px((red.left + red.right) / 2), px(red.top) - 4)));
        const InkBox rectangle = inkIn(page, 0, 0, page.width, px(red.bottom) + 10);
        EXPECT_NEAR(rectangle.left, px(red.left), 2);
        EXPECT_NEAR(rectangle.top, px(red.top), 2);
        EXPECT_NEAR(rectangle.right, px(red.right), 2);
        EXPECT_NEAR(rectangle.bottom, px(red.bottom), 2);
    }

    // The word stands on its baseline at its size: the capitals of a 24-point face are 0.716 of
    // its 24 points high, and the word's seven letters about an inch long.
    const int baseline = px(fx::kTextBaseline);
    const InkBox word = inkIn(page, 0, baseline - 60, page.width, baseline + 60);
    ASSERT_FALSE(word.empty());
    EXPECT_NEAR(word.left, px(fx::kTextX), 5);
    EXPECT_NEAR(word.bottom, baseline, 3);
    EXPECT_NEAR(baseline - word.top, fx::kTextPoints * kCheckDpi * 716 / 72 / 1000, 4);
    EXPECT_GT(word.right - word.left, 60);
    EXPECT_LT(word.right - word.left, 140);
}

// Every page of a printed job against its fixture page; colours only where the printer has them.
void checkPages(const Rendered& rendered, const std::vector<fx::FixturePage>& pages,
                fx::Output output, int dpi) {
    EXPECT_EQ(rendered.problem, "");
    ASSERT_EQ(rendered.pages.size(), pages.size());
    const bool colour = output != fx::Output::kPrinter || dpi <= 600;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        checkPage(rendered.pages[i], pages[i], colour);
    }
}

// pdfinfo's size of each page, in points.
std::vector<std::pair<double, double>> pdfPageSizes(const std::filesystem::path& pdf, int pages) {
    const ToolRun info = run("pdfinfo -f 1 -l " + std::to_string(pages) + " " + quoted(pdf));
    std::vector<std::pair<double, double>> sizes;
    for (int page = 1; page <= pages; ++page) {
        char label[32];
        std::snprintf(label, sizeof label, "Page %4d size: ", page);
        const std::size_t at = info.output.find(label);
        double w = 0, h = 0;
        if (at != std::string::npos)
            std::sscanf(info.output.c_str() + at + std::string(label).size(), "%lf x %lf", &w, &h);
        sizes.emplace_back(w, h);
    }
    return sizes;
}

int runJob(spoolhost_test::PrinterFile& file, spoolhost_test::RecordingServices& services,
           const std::filesystem::path& job, spoolhost::PrintJobRecord& record) {
    spoolhost::CQueueCodeProcessor engine(services, file.spooler());
    const std::string path = job.string();
    std::copy_n(path.c_str(), std::min(path.size(), sizeof record.job_file - 1), record.job_file);
    return engine.RunJob(record);
}
int runJob(spoolhost_test::PrinterFile& file, spoolhost_test::RecordingServices& services,
           const std::filesystem::path& job) {
    spoolhost::PrintJobRecord record{};
    return runJob(file, services, job, record);
}

const char* nameOf(fx::Output output) {
    switch (output) {
        case fx::Output::kPrinter:
            return "PNG";
        case fx::Output::kPostScript:
            return "PostScript";
        case fx::Output::kPdf:
            return "PDF";
    }
    return "";
}

const char* nameOf(fx::PaperRecords papers) {
    switch (papers) {
        case fx::PaperRecords::kSection:
            return "sections only";
        case fx::PaperRecords::kForm:
            return "forms only";
        case fx::PaperRecords::kBoth:
            return "sections and forms";
    }
    return "";
}

// How a fixture job is printed: the records that set its papers, its binding, the application
// that sent it, and the resolution its pages are read back at.
struct PrintOptions {
    fx::PaperRecords papers = fx::PaperRecords::kBoth;
    fx::Binding binding{};
    fx::Layout layout{};
    DWORD application = spoolhost::applicationCode("SR9");
    int checkDpi = kCheckDpi;
};

// A fixture job printed to one output of `file` (named `name` among the test's jobs), and its
// pages as an outside program reads them.
struct Printed {
    Rendered rendered;
    std::filesystem::path pdf;
    std::filesystem::path out;  // PostScript documents and PNG pages
};
Printed printFixture(spoolhost_test::PrinterFile& file, const std::string& name, fx::Output output,
                     int dpi, const std::vector<fx::FixturePage>& pages,
                     const PrintOptions& options = {}) {
    const auto out = file.folder() / "out";
    std::filesystem::remove_all(out);
    const auto folder = file.folder() / (name + "-" + nameOf(output));
    Printed printed{{}, folder.string() + ".pdf", out};
    const auto job = folder.string() + ".job";
    fx::FixtureJob::write(job, output == fx::Output::kPostScript ? "PostScript" : "Raster", output,
                          options.papers, pages, printed.pdf, options.binding, options.layout);
    spoolhost_test::RecordingServices services;
    services.appCode = options.application;
    if (runJob(file, services, job) != 1) {
        printed.rendered.problem = "the job did not print";
        return printed;
    }
    printed.rendered = readBack(output, dpi, out, printed.pdf, folder, options.checkDpi);
    return printed;
}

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
        spoolhost::PrintJobRecord record{};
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
// the baseline in its colour, under the whole word; the raster printer and PDF put the highlight
// behind the word.
TEST(PaperOutputs, DecorationsLieUnderTheWordOnEveryOutput) {
    constexpr int kReadDpi = 300;
    const auto at = [](std::int32_t units) { return units * kReadDpi / 1200; };
    const std::vector<fx::FixturePage> pages{
        {fx::kA4, false, false, spoolhost::kAttrUnderline | spoolhost::kAttrHighlight}};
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
            if (output == fx::Output::kPrinter && dpi > 600) continue;
            const COLORREF blue = pixel(page, middle, row);
            EXPECT_GT(GetBValue(blue), 150);
            EXPECT_LT(GetRValue(blue), 100);
            // Below the line, still in the word's cell: the highlight (PostScript text has
            // none).
            if (output == fx::Output::kPostScript) continue;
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
             {spoolhost::applicationCode("SR9"), spoolhost::applicationCode("KV9")})
            for (const auto output :
                 {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
                const std::string name =
                    application == spoolhost::applicationCode("KV9") ? "KV9" : "SR9";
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
                    EXPECT_NEAR(sheet.width, printable.width + left + right, 2);
                    EXPECT_NEAR(sheet.height, printable.height + top + bottom, 2);
                    const RgbImage paper = onPaper(printable, left, top, sheet.width, sheet.height);
                    // Only the printable part: a PostScript page holds what lies in the
                    // margins too, which the printer leaves blank.
                    const int bottom_edge = sheet.height - bottom;
                    for (const int side : {0, 1}) {
                        SCOPED_TRACE(side == 0 ? "left half" : "right half");
                        const int middle = sheet.width / 2;
                        const int from = side == 0 ? left : middle;
                        const int to = side == 0 ? middle : sheet.width - right;
                        const InkBox ink = inkIn(sheet, from, top, to, bottom_edge);
                        const InkBox want = inkIn(paper, from, top, to, bottom_edge);
                        EXPECT_EQ(ink.empty(), want.empty());
                        if (ink.empty() || want.empty()) continue;
                        EXPECT_NEAR(ink.left, want.left, 2);
                        EXPECT_NEAR(ink.top, want.top, 2);
                        EXPECT_NEAR(ink.right, want.right, 2);
                        EXPECT_NEAR(ink.bottom, want.bottom, 2);
                    }
                }
                // The layout moved the page on the raster printer: it is not at full size
                // there.
                if (!c.laidOut || margins) continue;
                const RgbImage& page = raster.rendered.pages[0];
                const InkBox first = inkIn(page, 0, 0, page.width, page.height);
                EXPECT_NE(first.top, px(fx::kRedRectangle.top));
                EXPECT_NE(first.bottom - first.top, px(fx::kTextBaseline - fx::kRedRectangle.top));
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
                    kv9 ? spoolhost::applicationCode("KV9") : spoolhost::applicationCode("SR9");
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

// A page in a face the system holds as a Type 1 font, in a binary font file (PFB) or only in a
// text font file (PFA). Every output shows the word on its baseline at its size; the PostScript
// document carries the font's own file as a Type 1 font and selects the font by the name that
// file gives it, and the PDF holds the face as a Type 1 font and the word as text.
TEST(PaperOutputs, TypeOneFacesPrintOnEveryOutput) {
    struct Face {
        const char* family;
        std::string name;     // the PostScript name its file gives it
        std::string pdfType;  // as pdffonts names the PDF's font
    };
    // Where a family also has an OpenType twin, fontconfig gives the PDF writer that (CFF).
    const Face faces[] = {
        {"Nimbus Roman", "NimbusRoman-Regular", "Type 1C"},
        {testing_support::kTextType1Family, testing_support::kTextType1Name, "Type 1"}};
    for (const Face& face : faces) {
        const std::vector<fx::FixturePage> pages{{fx::kA4, false, false, 0, face.family}};
        for (const int dpi : {300, 1200}) {
            spoolhost_test::PrinterFile file{printersAt(dpi)};
            for (const auto output :
                 {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
                SCOPED_TRACE(std::string(face.family) + ", " + nameOf(output) + ", " +
                             std::to_string(dpi) + " dpi");
                const Printed printed = printFixture(file, "type1", output, dpi, pages);
                const Rendered& rendered = printed.rendered;
                EXPECT_EQ(rendered.problem, "");
                ASSERT_EQ(rendered.pages.size(), 1u);
                checkPage(rendered.pages[0], pages[0], true);
                if (output == fx::Output::kPostScript) {
                    const auto documents = sortedFiles(printed.out, ".ps");
                    ASSERT_EQ(documents.size(), 1u);
                    std::ifstream in(documents[0], std::ios::binary);
                    const std::string ps{std::istreambuf_iterator<char>(in), {}};
                    const std::size_t font = ps.find("%!PS-AdobeFont-1.0: " + face.name);
                    ASSERT_NE(font, std::string::npos);
                    EXPECT_NE(ps.find("/FontName /" + face.name + " def", font), std::string::npos);
                    EXPECT_NE(ps.find("/FontType 1 def", font), std::string::npos);
                    // Selected by that name at a size: "/<name> <size> ff".
                    const std::string selection = "\n/" + face.name + " ";
                    const std::size_t at = ps.rfind(selection);  // after the download
                    ASSERT_NE(at, std::string::npos);
                    const std::size_t size_end =
                        ps.find_first_not_of("0123456789", at + selection.size());
                    EXPECT_GT(size_end, at + selection.size());
                    EXPECT_EQ(ps.substr(size_end, 4), " ff\n");
                    EXPECT_EQ(ps.find("Resource-Font"), std::string::npos);  // nothing made anew
                } else if (output == fx::Output::kPdf) {
                    const ToolRun fonts = run("pdffonts " + quoted(printed.pdf));
                    const std::size_t line = fonts.output.find(face.name);
                    ASSERT_NE(line, std::string::npos) << fonts.output;
                    // The type column: after the name's spaces, up to the next two.
                    const std::size_t type =
                        fonts.output.find_first_not_of(' ', line + face.name.size());
                    EXPECT_EQ(fonts.output.substr(type, fonts.output.find("  ", type) - type),
                              face.pdfType)
                        << fonts.output;
                    const ToolRun text = run("pdftotext " + quoted(printed.pdf) + " -");
                    EXPECT_NE(text.output.find(fx::kWord), std::string::npos) << text.output;
                }
            }
        }
    }
}

// A landscape page is drawn in its own axes, so a font stands as its definition turns it on a
// page of either orientation: a font defined on a portrait page and used on the landscape page
// after it, a landscape page's own font, and that font used again on a portrait page. Both
// forms of font definitions (the word processor's LOGFONT alone, and one made from its
// description) print the word upright on every page.
TEST(PaperOutputs, FontsOfAnotherOrientationPrintUpright) {
    for (const bool log_font_only : {false, true})
        for (const int dpi : {300, 1200}) {
            const std::vector<fx::FixturePage> pages{
                {fx::kA4, true, false, 0, "Arial", 0, log_font_only},
                {fx::kA4Landscape, true, false, 0, "Arial", 1, log_font_only},
                {fx::kA4Landscape, true, false, 0, "Arial", 0, log_font_only},
                {fx::kA4, true, false, 0, "Arial", 3, log_font_only}};
            spoolhost_test::PrinterFile file{printersAt(dpi)};
            for (const auto output :
                 {fx::Output::kPrinter, fx::Output::kPostScript, fx::Output::kPdf}) {
                SCOPED_TRACE(std::string(nameOf(output)) + ", " + std::to_string(dpi) + " dpi" +
                             (log_font_only ? ", LOGFONT alone" : ", from the description"));
                checkPages(printFixture(file, "turned", output, dpi, pages).rendered, pages, output,
                           dpi);
            }
        }
}

TEST(PaperOutputs, PrintAlikeAt300Dpi) { printEverywhere(300); }
TEST(PaperOutputs, PrintAlikeAt1200Dpi) { printEverywhere(1200); }

}  // namespace
