// jobtool's samples printed as PDF and PostScript through the job engine, the files checked by
// outside programs: qpdf and pdftotext for PDF, ghostscript for PostScript.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/queue_code_processor.h"
#include "jobclient/devmode_bytes.h"
#include "jobclient/page_records.h"
#include "jobclient/pdf_records.h"
#include "jobclient/sample_jobs.h"
#include "jobclient/text_records.h"
#include "outside_tools.h"
#include "sample_job.h"
#include "status_reporter.h"
#include "testing/png_file.h"
#include "text_sample_page.h"

namespace {

using spoolhost_test::quoted;
using spoolhost_test::run;
using spoolhost_test::ToolRun;

const char* kPrinters = R"({
  "default": "Raster",
  "printers": [
    {"name": "Raster", "driver": "Test Raster", "port": "spool:raster", "max_copies": 1,
     "resolutions": [[100, 100]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]},
                {"id": 9, "name": "A4", "size": [2100, 2970]}],
     "output": {"folder": "out", "formats": ["png"]}},
    {"name": "PostScript", "kind": "postscript", "port": "spool:ps",
     "resolutions": [[1200, 1200]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]},
                {"id": 9, "name": "A4", "size": [2100, 2970]}],
     "output": {"folder": "out"}}
  ]
})";

// The files of `folder` whose names end in `extension`.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder,
                                           const std::string& extension) {
    std::vector<std::filesystem::path> found;
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension) found.push_back(entry.path());
    return found;
}

// ghostscript's rendering of the PostScript document `ps` at 100 dpi into the PNG file `png`.
ToolRun renderAt100Dpi(const std::filesystem::path& ps, const std::filesystem::path& png) {
    return run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 -sOutputFile=" + quoted(png) +
               " " + quoted(ps));
}

bool reported(const spoolhost_test::RecordingServices& services, int kind) {
    for (const auto& [k, v] : services.statuses)
        if (k == kind) return true;
    return false;
}

struct OutputJob : ::testing::Test {
    spoolhost_test::PrinterFile file{kPrinters};
    spoolhost_test::RecordingServices services;
    std::filesystem::path out = file.folder() / "out";
};

TEST_F(OutputJob, TextToPdfIsAWholeFileWithItsText) {
    const auto job = file.folder() / "text.job";
    const auto pdf = file.folder() / "text.pdf";
    ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "Raster",
                                            {"--output", "pdf", "--pdf", pdf.string()}));
    EXPECT_EQ(spoolhost_test::runJob(file, services, job), 1);
    EXPECT_TRUE(reported(services, spoolhost::kKindFinished));
    ASSERT_TRUE(std::filesystem::exists(pdf));

    const ToolRun check = run("qpdf --check " + quoted(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    // The glyph runs read back as the sample's words, each line whole.
    const ToolRun text = run("pdftotext -layout " + quoted(pdf) + " -");
    EXPECT_EQ(text.status, 0) << text.output;
    for (const char* words :
         {"Setting text for print", "Words may be underlined, or set in a colour of their own",
          "A line set in the middle of the column", "A line set to the right margin", "Contents",
          "Leaders from a title to its page"})
        EXPECT_NE(text.output.find(words), std::string::npos) << words << " in " << text.output;
    // Nothing went to the printer.
    EXPECT_TRUE(filesIn(out, ".pdf").empty());
}

// The text sample on every output: the raster printer's page, and ghostscript's and pdftoppm's
// renderings of the PostScript and PDF outputs at the printer's 100 dpi, each with its lines
// where the sample set them.
TEST_F(OutputJob, TheTextSamplePrintsItsLinesOnEveryOutput) {
    jobclient::JobFileWriter unused;
    const jobclient::TextSampleLayout layout = jobclient::textSample(unused);
    const auto job = file.folder() / "text.job";

    ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "Raster"));
    ASSERT_EQ(spoolhost_test::runJob(file, services, job), 1);
    const auto pngs = spoolhost_test::PrinterFile::pngPages(out);
    ASSERT_EQ(pngs.size(), 1u);

    ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "PostScript", {"--output", "ps"}));
    ASSERT_EQ(spoolhost_test::runJob(file, services, job), 1);
    const auto documents = filesIn(out, ".ps");
    ASSERT_EQ(documents.size(), 1u);
    const auto ps_page = file.folder() / "ps.png";
    const ToolRun gs = renderAt100Dpi(documents[0], ps_page);
    ASSERT_EQ(gs.status, 0) << gs.output;
    EXPECT_EQ(gs.output.find("Error"), std::string::npos) << gs.output;

    const auto pdf = file.folder() / "text.pdf";
    ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "Raster",
                                            {"--output", "pdf", "--pdf", pdf.string()}));
    ASSERT_EQ(spoolhost_test::runJob(file, services, job), 1);
    const ToolRun render = run("pdftoppm -r 100 -png -singlefile " + quoted(pdf) + " " +
                               quoted(file.folder() / "pdf"));
    ASSERT_EQ(render.status, 0) << render.output;

    for (const auto& [output, png] : {std::pair{"PNG", pngs[0]}, std::pair{"PostScript", ps_page},
                                      std::pair{"PDF", file.folder() / "pdf.png"}}) {
        SCOPED_TRACE(output);
        const auto page = testing_support::readRgbPng(png);
        ASSERT_TRUE(page);
        EXPECT_NEAR(page->width, 850, 1);  // letter at 100 dpi
        EXPECT_NEAR(page->height, 1100, 1);
        spoolhost_test::checkTextSamplePage(*page, 100, layout);
    }
}

// Every sample prints its pages on every output, each page of the letter paper and inked:
// PNG pages of the raster printer, PostScript rendered by ghostscript, a PDF file rendered by
// pdftoppm.
TEST_F(OutputJob, EverySamplePrintsItsPagesOnEveryOutput) {
    struct Sample {
        const char* name;
        std::size_t pages;
    };
    for (const Sample sample : {Sample{"shapes", 2}, Sample{"text", 1}, Sample{"links", 1}}) {
        for (const char* output : {"png", "ps", "pdf"}) {
            SCOPED_TRACE(std::string(sample.name) + " as " + output);
            std::filesystem::remove_all(out);
            const auto folder = file.folder() / (std::string(sample.name) + "-" + output);
            std::filesystem::create_directories(folder);
            const auto job = folder / "sample.job";
            const auto pdf = folder / "sample.pdf";
            const std::string kind = output;
            std::vector<std::string> options;
            if (kind == "ps") options = {"--output", "ps"};
            if (kind == "pdf") options = {"--output", "pdf", "--pdf", pdf.string()};
            ASSERT_TRUE(spoolhost_test::writeSample(
                job, sample.name, kind == "ps" ? "PostScript" : "Raster", options));
            services.statuses.clear();
            ASSERT_EQ(spoolhost_test::runJob(file, services, job), 1);
            EXPECT_TRUE(reported(services, spoolhost::kKindFinished));
            std::vector<std::filesystem::path> pages;
            if (kind == "png") {
                pages = spoolhost_test::PrinterFile::pngPages(out);
            } else {
                const ToolRun render =
                    kind == "ps" ? run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 "
                                       "-sOutputFile=" +
                                       quoted(folder / "page-%d.png") + " " +
                                       quoted(filesIn(out, ".ps").at(0)))
                                 : run("pdftoppm -r 100 -png " + quoted(pdf) + " " +
                                       quoted(folder / "page"));
                ASSERT_EQ(render.status, 0) << render.output;
                pages = filesIn(folder, ".png");
                std::sort(pages.begin(), pages.end());
            }
            ASSERT_EQ(pages.size(), sample.pages);
            for (const auto& path : pages) {
                const auto page = testing_support::readRgbPng(path);
                ASSERT_TRUE(page) << path;
                EXPECT_NEAR(page->width, 850, 1);
                EXPECT_NEAR(page->height, 1100, 1);
                int inked = 0;
                for (int y = 0; y < page->height; ++y)
                    for (int x = 0; x < page->width; ++x)
                        if (spoolhost_test::pixel(*page, x, y) != spoolhost_test::kWhite) ++inked;
                EXPECT_GT(inked, 500) << path;
            }
        }
    }
}

// The text sample underlines a word: the line is drawn into the PDF as a rule as long as the
// word, under its line (glyphs and the leader's dots never ink a long run of a row).
TEST_F(OutputJob, UnderlinesInPdfAreDrawnUnderTheirWords) {
    const auto job = file.folder() / "text.job";
    const auto pdf = file.folder() / "text.pdf";
    ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "Raster",
                                            {"--output", "pdf", "--pdf", pdf.string()}));
    EXPECT_EQ(spoolhost_test::runJob(file, services, job), 1);
    const ToolRun render =
        run("pdftoppm -r 288 -png " + quoted(pdf) + " " + quoted(file.folder() / "page"));
    ASSERT_EQ(render.status, 0) << render.output;
    const auto page = testing_support::readRgbPng(file.folder() / "page-1.png");
    ASSERT_TRUE(page);
    // The longest run of ink in one row, and its row (four pixels a point).
    int longest = 0, row = -1;
    for (int y = 0; y < page->height; ++y) {
        int length = 0;
        for (int x = 0; x < page->width; ++x) {
            length = spoolhost_test::pixel(*page, x, y) != spoolhost_test::kWhite ? length + 1 : 0;
            if (length > longest) longest = length, row = y;
        }
    }
    // "underlined" in 11-point Times is about 47 points long; it stands on the styled line,
    // the underline a point or two below the baseline.
    jobclient::JobFileWriter unused;
    const int baseline = jobclient::textSample(unused).styled * 288 / 1200;
    EXPECT_GT(longest, 40 * 4);
    EXPECT_LT(longest, 55 * 4);
    EXPECT_GT(row, baseline);
    EXPECT_LT(row, baseline + 3 * 4);
}

// The links sample: a link to a web address, a named destination and a link to it, placed over
// their text by the text layout's link items.
TEST_F(OutputJob, LinksToPdfAreAnnotationsOverTheirText) {
    const auto job = file.folder() / "links.job";
    const auto pdf = file.folder() / "links.pdf";
    ASSERT_TRUE(spoolhost_test::writeSample(job, "links", "Raster",
                                            {"--output", "pdf", "--pdf", pdf.string()}));
    EXPECT_EQ(spoolhost_test::runJob(file, services, job), 1);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    const ToolRun check = run("qpdf --check " + quoted(pdf));
    EXPECT_EQ(check.status, 0) << check.output;

    const ToolRun dests = run("pdfinfo -dests " + quoted(pdf));
    EXPECT_NE(dests.output.find("\"Top\""), std::string::npos) << dests.output;
    const ToolRun json = run("qpdf --json=1 --json-key=objects " + quoted(pdf));
    ASSERT_EQ(json.status, 0) << json.output;
    EXPECT_NE(json.output.find("\"/URI\": \"http://www.example.com/flarion%20page\""),
              std::string::npos)
        << json.output;
    // Two link annotations, each as wide as its words and lying on the text's line.
    std::vector<std::array<double, 4>> rects;
    for (std::size_t at = json.output.find("\"/Subtype\": \"/Link\""); at != std::string::npos;
         at = json.output.find("\"/Subtype\": \"/Link\"", at + 1)) {
        const std::size_t rect = json.output.find("\"/Rect\": [", json.output.rfind('{', at));
        ASSERT_NE(rect, std::string::npos) << json.output;
        std::array<double, 4> r{};
        std::sscanf(json.output.c_str() + rect + 10, "%lf , %lf , %lf , %lf", &r[0], &r[1], &r[2],
                    &r[3]);
        rects.push_back(r);
    }
    ASSERT_EQ(rects.size(), 2u) << json.output;
    // Each covers its words as pdftotext places them (top-left origin, points), from its first
    // word's left edge to its last one's right edge, over their line.
    const ToolRun words = run("pdftotext -bbox " + quoted(pdf) + " -");
    ASSERT_EQ(words.status, 0) << words.output;
    // The link line is the page's last: its words are the last of their spelling.
    const auto box = [&](const std::string& word) {
        std::array<double, 4> b{};
        const std::size_t at = words.output.rfind(">" + word + "<");
        const std::size_t start = words.output.rfind("<word", at);
        if (at == std::string::npos || start == std::string::npos) return b;
        std::sscanf(words.output.c_str() + start,
                    "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b[0], &b[1],
                    &b[2], &b[3]);
        return b;
    };
    // A word of each link ("the example site", "back to the top"), how far before it the link
    // begins, and the link's last word.
    struct Span {
        const char* inside;
        double before;
        const char* last;
    };
    const std::array<Span, 2> spans{{{"example", 20.0, "site"}, {"back", 2.0, "top"}}};
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE(spans[i].inside);
        const auto inside = box(spans[i].inside), last = box(spans[i].last);
        ASSERT_GT(inside[2], 0.0) << words.output;
        const auto& r = rects[i];
        const double left = std::min(r[0], r[2]), right = std::max(r[0], r[2]);
        const double top = 792.0 - std::max(r[1], r[3]), bottom = 792.0 - std::min(r[1], r[3]);
        EXPECT_LE(left, inside[0] + 1.0);
        EXPECT_GT(left, inside[0] - spans[i].before);
        EXPECT_NEAR(right, last[2], 2.0);
        EXPECT_LT(top, inside[1]);
        EXPECT_GT(bottom, inside[3] - 2.0);
    }
}

// A link whose text goes on into the next page's paragraph ends with its page: the first page
// has the link annotation, the second none.
TEST_F(OutputJob, ALinkLeftOpenEndsWithItsPage) {
    namespace text = jobclient::text;
    const auto job = file.folder() / "open-link.job";
    const auto pdf = file.folder() / "open-link.pdf";
    jobclient::DevModeValues paper;
    paper.device_name = "Raster";
    paper.paper_size = 1;
    jobclient::JobFileWriter w;
    jobclient::samplePreamble(w, "Raster", jobclient::devModeBytes(paper), 1);
    w.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPdf));
    jobclient::pdf::pdfOptionsRecord(w, pdf.u16string());
    jobclient::sampleDocument(w, u"open link");
    text::fontDefine(w, {.identifier = 1, .face = "Arial", .height = -50, .size = 200});
    constexpr std::uint8_t kFramePosition = 148, kPageEnd = 71, kDocumentEnd = 69;
    const auto page = [&](const std::function<void()>& words) {
        text::frameBegin(w);
        w.record(kFramePosition, jobclient::PayloadBuilder().i32(1200).i32(1500));
        text::fontSelect(w, 1);
        text::paragraphFormat(w, {.lineWidth = 7200});
        words();
        text::paragraphEnd(w);
        text::frameEnd(w);
        w.record(kPageEnd, std::vector<std::uint8_t>{});
    };
    const jobclient::pdf::LinkTarget web{.type = "URL", .file = "www.example.com"};
    page([&] {
        text::textRun(w, u"Before ");
        jobclient::pdf::linkStart(w, u"", &web);
        text::textRun(w, u"the link");
    });
    page([&] {
        text::textRun(w, u"and after it");
        jobclient::pdf::linkEnd(w);
    });
    w.record(kDocumentEnd, std::vector<std::uint8_t>{});
    ASSERT_TRUE(w.save(job));
    EXPECT_EQ(spoolhost_test::runJob(file, services, job), 1);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(run("qpdf --check " + quoted(pdf)).status, 0);

    // The page objects in page order, then each one's dictionary.
    const ToolRun pages = run("qpdf --json=1 --json-key=pages " + quoted(pdf));
    ASSERT_EQ(pages.status, 0) << pages.output;
    std::vector<std::string> annotated;
    for (std::size_t at = pages.output.find("\"object\": \""); at != std::string::npos;
         at = pages.output.find("\"object\": \"", at + 1)) {
        const std::size_t from = at + 11;
        const std::string object = pages.output.substr(from, pages.output.find(' ', from) - from);
        const ToolRun dictionary = run("qpdf --show-object=" + object + " " + quoted(pdf));
        annotated.push_back(dictionary.output.find("/Annots") != std::string::npos ? "link"
                                                                                   : "none");
    }
    EXPECT_EQ(annotated, (std::vector<std::string>{"link", "none"}));
}

// Pictures of a PDF job: each stored once however often it is drawn, the file sound. A picture
// whose data is cut short is refused, so its rectangle is filled with the picture set before.
TEST_F(OutputJob, PicturesInPdfAreStoredOnceAndACutOneIsRefused) {
    const auto job = file.folder() / "pictures.job";
    const auto pdf = file.folder() / "pictures.pdf";
    constexpr std::uint8_t kStretchedPicture = 7;
    constexpr std::uint32_t kWidth = 60, kHeight = 45;
    std::vector<std::uint8_t> bits(3 * kWidth * kHeight);
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i * 7 / 3);
    jobclient::DevModeValues paper;
    paper.device_name = "Raster";
    paper.paper_size = 1;
    paper.colour = 2;
    paper.fields |= DM_COLOR;
    jobclient::JobFileWriter w;
    jobclient::samplePreamble(w, "Raster", jobclient::devModeBytes(paper), 1);
    w.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPdf));
    jobclient::pdf::pdfOptionsRecord(w, pdf.u16string());
    jobclient::sampleDocument(w, u"pictures");
    // A picture filling a rectangle; `cut` bytes of its data missing.
    const auto picture = [&](std::int32_t x, std::size_t cut) {
        const std::vector<std::uint8_t> data(bits.begin(),
                                             bits.end() - static_cast<std::ptrdiff_t>(cut));
        jobclient::pictureFill(w, jobclient::kFillSlot, 0, kStretchedPicture, 1.0f, kWidth, kHeight,
                               data);
        jobclient::rectangle(w, jobclient::kPrimFill, {x, 1200}, {x + 2400, 3000});
    };
    for (int page = 0; page < 2; ++page) {
        jobclient::fontSelect(w, 1);
        jobclient::frameBegin(w);
        jobclient::pageTransform(w);
        picture(1200, 0);
        if (page == 0) picture(4800, 3 * kWidth);  // its last row missing
        jobclient::pageRestore(w);
        jobclient::frameEnd(w, 0, 0, static_cast<std::uint16_t>(jobclient::kSampleLetterWidth),
                            static_cast<std::uint16_t>(jobclient::kSampleLetterLength));
        jobclient::endPage(w);
    }
    jobclient::endDocument(w);
    ASSERT_TRUE(w.save(job));
    EXPECT_EQ(spoolhost_test::runJob(file, services, job), 1);
    ASSERT_TRUE(std::filesystem::exists(pdf));
    // A page names each of its pictures once among its resources: qpdf finds nothing to warn of.
    const ToolRun check = run("qpdf --check " + quoted(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

    // Two placements on page 1 and one on page 2 of the one picture, whole: the second on page 1
    // is an image of its own (a page names an image once), page 2 draws the first one again.
    const ToolRun list = run("pdfimages -list " + quoted(pdf));
    ASSERT_EQ(list.status, 0) << list.output;
    std::istringstream lines(list.output);
    std::vector<std::vector<std::string>> images;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        // page num type width height color comp bpc enc interp object ID ...
        if (f.size() > 11 && f[2] == "image") images.push_back(f);
    }
    ASSERT_EQ(images.size(), 3u) << list.output;
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[i][0], i < 2 ? "1" : "2");
        EXPECT_EQ(images[i][3] + "x" + images[i][4], "60x45");
        EXPECT_EQ(images[i][5] + " " + images[i][7], "rgb 8");
    }
    EXPECT_NE(images[1][10], images[0][10]);
    EXPECT_EQ(images[2][10], images[0][10]);
}

// A PDF job that names no file to write is a job error; nothing is written anywhere.
TEST_F(OutputJob, PdfWithoutATargetIsAJobError) {
    const auto job = file.folder() / "untargeted.job";
    ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "Raster", {"--output", "pdf"}));
    spoolhost_test::runJob(file, services, job);
    EXPECT_TRUE(reported(services, spoolhost::kKindJobError));
    EXPECT_FALSE(reported(services, spoolhost::kKindFinished));
    EXPECT_TRUE(filesIn(file.folder(), ".pdf").empty());
    EXPECT_TRUE(filesIn(out, ".pdf").empty());
    EXPECT_TRUE(std::filesystem::exists(job));  // a failed job keeps its file
}

// How a job prints: PNG pages of the raster printer, PostScript, or PDF into a file.
enum class Output { kPng, kPostScript, kPdf };

// A picture fill of the job's fill slot.
struct PictureFill {
    const char* name;
    std::uint8_t kind;
    float factor;
    std::uint8_t reference;  // the reference (anchor) mode
};

// A one-page job with one box 2 by 1 inches (1 inch from the page's top left corner) filled
// with `fill` of a 2 x 2 picture (red, green over blue, yellow); the fill slot's own colour is
// an orange that shows where the picture is not drawn.
void writePictureFillJob(const std::filesystem::path& file, Output output, const PictureFill& fill,
                         const std::filesystem::path& pdf = {}) {
    const char* printer = output == Output::kPostScript ? "PostScript" : "Raster";
    jobclient::DevModeValues paper;
    paper.device_name = printer;
    paper.paper_size = 1;
    paper.colour = 2;
    paper.fields |= DM_COLOR;
    jobclient::JobFileWriter w;
    jobclient::samplePreamble(w, printer, jobclient::devModeBytes(paper), 1);
    if (output == Output::kPostScript)
        w.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPostScript));
    if (output == Output::kPdf) {
        w.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPdf));
        jobclient::pdf::pdfOptionsRecord(w, pdf.u16string());
    }
    jobclient::sampleDocument(w, u"picture");
    jobclient::fontSelect(w, 1);
    jobclient::frameBegin(w);
    jobclient::pageTransform(w);
    jobclient::colour(w, jobclient::kFillSlot, 255, 128, 0);
    const std::vector<std::uint8_t> bits{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    jobclient::pictureFill(w, jobclient::kFillSlot, fill.reference, fill.kind, fill.factor, 2, 2,
                           bits);
    jobclient::rectangle(w, jobclient::kPrimFill, {1200, 1200}, {3600, 2400});
    jobclient::pageRestore(w);
    jobclient::frameEnd(w, 0, 0, static_cast<std::uint16_t>(jobclient::kSampleLetterWidth),
                        static_cast<std::uint16_t>(jobclient::kSampleLetterLength));
    jobclient::endPage(w);
    jobclient::endDocument(w);
    w.save(file);
}

// The pixels of `page` that differ from `reference` away from the reference's edges: pixels
// with a different colour within 2 pixels of them.
int differingAwayFromEdges(const testing_support::RgbImage& reference,
                           const testing_support::RgbImage& page) {
    using spoolhost_test::near;
    using spoolhost_test::pixel;
    int differing = 0;
    for (int y = 2; y + 2 < reference.height; ++y)
        for (int x = 2; x + 2 < reference.width; ++x) {
            const COLORREF want = pixel(reference, x, y);
            if (near(pixel(page, x, y), want)) continue;
            bool edge = false;
            for (int dy = -2; dy <= 2 && !edge; ++dy)
                for (int dx = -2; dx <= 2 && !edge; ++dx)
                    edge = !near(pixel(reference, x + dx, y + dy), want);
            if (!edge) ++differing;
        }
    return differing;
}

// Each kind of picture fill prints to PostScript and PDF as the raster printer draws it: the
// picture stretched, fitted to a side and repeated, covering the box, contained in it, or part
// of it stretched; kinds 4 and 8 (which the drawing library does not realise) in the slot's
// own colour. ghostscript and pdftoppm render at the raster printer's 100 dpi.
TEST_F(OutputJob, PictureFillsPrintToPostScriptAndPdfAsOnTheRasterPrinter) {
    const PictureFill fills[] = {
        {"stretched", 7, 0.0f, 0},
        {"fit width from the bottom", 5, 0.0f, 9},
        {"fit height repeated across", 6, 0.0f, 1},
        {"cover centred", 11, 0.0f, 5},
        {"contained at the right", 3, 0.0f, 6},
        {"twice down the box", 9, 2.0f, 1},
        {"top row stretched", 9, 0.5f, 2},
        {"right column stretched", 10, 0.5f, 3},
        {"kind 4", 4, 0.0f, 0},
        {"kind 8", 8, 0.0f, 0},
    };
    for (const PictureFill& fill : fills) {
        SCOPED_TRACE(fill.name);
        std::filesystem::remove_all(out);
        const auto folder = file.folder() / ("kind" + std::to_string(&fill - fills));
        std::filesystem::create_directories(folder);

        writePictureFillJob(folder / "png.job", Output::kPng, fill);
        ASSERT_EQ(spoolhost_test::runJob(file, services, folder / "png.job"), 1);
        const auto pages = spoolhost_test::PrinterFile::pngPages(out);
        ASSERT_EQ(pages.size(), 1u);
        const auto raster = testing_support::readRgbPng(pages[0]);
        ASSERT_TRUE(raster);

        writePictureFillJob(folder / "ps.job", Output::kPostScript, fill);
        ASSERT_EQ(spoolhost_test::runJob(file, services, folder / "ps.job"), 1);
        const auto documents = filesIn(out, ".ps");
        ASSERT_EQ(documents.size(), 1u);
        const ToolRun gs = renderAt100Dpi(documents[0], folder / "ps.png");
        ASSERT_EQ(gs.status, 0) << gs.output;
        EXPECT_EQ(gs.output.find("Error"), std::string::npos) << gs.output;
        const auto ps = testing_support::readRgbPng(folder / "ps.png");
        ASSERT_TRUE(ps);
        EXPECT_EQ(differingAwayFromEdges(*raster, *ps), 0);

        const auto pdf = folder / "picture.pdf";
        writePictureFillJob(folder / "pdf.job", Output::kPdf, fill, pdf);
        ASSERT_EQ(spoolhost_test::runJob(file, services, folder / "pdf.job"), 1);
        const ToolRun check = run("qpdf --check " + quoted(pdf));
        EXPECT_EQ(check.status, 0) << check.output;
        const ToolRun render =
            run("pdftoppm -r 100 -png -singlefile " + quoted(pdf) + " " + quoted(folder / "pdf"));
        ASSERT_EQ(render.status, 0) << render.output;
        const auto pdf_page = testing_support::readRgbPng(folder / "pdf.png");
        ASSERT_TRUE(pdf_page);
        EXPECT_EQ(differingAwayFromEdges(*raster, *pdf_page), 0);
    }
}

// One engine, as in the server, runs jobs of each output in turn: the translator changes with
// the output, the publishers stay, and each job's output is whole.
TEST_F(OutputJob, OneEngineRunsPdfThenPostScriptThenPdfAgain) {
    const auto pdf_job = file.folder() / "pdf.job";
    const auto ps_job = file.folder() / "ps.job";
    const auto second_job = file.folder() / "second.job";
    const auto first = file.folder() / "first.pdf";
    const auto second = file.folder() / "second.pdf";
    ASSERT_TRUE(spoolhost_test::writeSample(pdf_job, "text", "Raster",
                                            {"--output", "pdf", "--pdf", first.string()}));
    ASSERT_TRUE(spoolhost_test::writeSample(ps_job, "shapes", "PostScript", {"--output", "ps"}));
    ASSERT_TRUE(spoolhost_test::writeSample(second_job, "links", "Raster",
                                            {"--output", "pdf", "--pdf", second.string()}));
    spoolhost::CQueueCodeProcessor engine(services, file.spooler());
    for (const auto& job : {pdf_job, ps_job, second_job}) {
        SCOPED_TRACE(job.string());
        printing::PrintJobRecord record{};
        std::memcpy(record.job_file, job.c_str(), job.string().size());
        EXPECT_EQ(engine.RunJob(record), 1);
    }
    for (const auto& pdf : {first, second}) {
        const ToolRun check = run("qpdf --check " + quoted(pdf));
        EXPECT_EQ(check.status, 0) << check.output;
    }
    const auto documents = filesIn(out, ".ps");
    ASSERT_EQ(documents.size(), 1u);
    const ToolRun gs =
        run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + quoted(documents[0]));
    EXPECT_EQ(gs.status, 0) << gs.output;
    EXPECT_EQ(gs.output.find("Error"), std::string::npos) << gs.output;
}

// A PDF job that fails or is cancelled part-way leaves an existing target as it was and no
// unfinished file beside it, while the engine lives on for the next job.
TEST_F(OutputJob, AnUnfinishedPdfJobLeavesTheTargetAsItWas) {
    const auto job = file.folder() / "text.job";
    const auto target = file.folder() / "kept.pdf";
    { std::ofstream(target) << "the old document"; }
    const auto contents = [&] {
        std::ifstream in(target);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto unfinished = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(file.folder()))
            if (entry.path().filename().string().starts_with(".kept.pdf"))
                names.push_back(entry.path().filename().string());
        return names;
    };
    spoolhost::CQueueCodeProcessor engine(services, file.spooler());
    const auto runOnce = [&] {
        ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "Raster",
                                                {"--output", "pdf", "--pdf", target.string()}));
        printing::PrintJobRecord record{};
        std::memcpy(record.job_file, job.c_str(), job.string().size());
        EXPECT_EQ(engine.RunJob(record), 0);
    };

    services.onPump = [&] {
        if (reported(services, spoolhost::kKindPage)) throw std::runtime_error("lost");
    };
    runOnce();
    EXPECT_TRUE(reported(services, spoolhost::kKindOtherError));
    EXPECT_TRUE(contents() == "the old document");
    EXPECT_TRUE(unfinished().empty()) << unfinished().front();

    services.statuses.clear();
    services.onPump = [&] {
        if (reported(services, spoolhost::kKindPage)) engine.CancelJob();
    };
    runOnce();
    EXPECT_TRUE(reported(services, spoolhost::kKindCancelled));
    EXPECT_TRUE(contents() == "the old document");
    EXPECT_TRUE(unfinished().empty()) << unfinished().front();
}

// Two pages of the report at 100 dpi, each of the paper's size (points), the first with the
// heading's rule: a row of ink at least 90 % of the column long, 26 points below the margin.
void checkReportPages(const std::vector<std::filesystem::path>& files, double width,
                      double height) {
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        const auto page = testing_support::readRgbPng(file);
        ASSERT_TRUE(page) << file;
        EXPECT_NEAR(page->width, width * 100 / 72, 2);
        EXPECT_NEAR(page->height, height * 100 / 72, 2);
        if (file != files.front()) continue;
        int longest = 0;
        for (int y = 100 + 26 * 100 / 72 - 4; y <= 100 + 26 * 100 / 72 + 4; ++y) {
            int run = 0;
            for (int x = 0; x < page->width; ++x) {
                run = spoolhost_test::pixel(*page, x, y) != spoolhost_test::kWhite ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        EXPECT_GT(longest, (width - 144) * 100 / 72 * 0.9);
    }
}

// The report sample on A4 and letter paper prints two pages of its paper on every output, and
// its justified lines end at the column's right edge with their words at their own widths: the
// lines nearly fill the column, so justification widens the blanks, not the letters.
TEST_F(OutputJob, TheReportPrintsItsPagesAndJustifiedLinesOnEveryOutput) {
    struct Paper {
        const char* option;
        double width, height;  // points
    };
    for (const Paper paper : {Paper{"a4", 595.3, 841.9}, Paper{"letter", 612.0, 792.0}}) {
        SCOPED_TRACE(paper.option);
        std::filesystem::remove_all(out);
        const auto pdf = file.folder() / (std::string(paper.option) + ".pdf");
        const auto pdf_job = file.folder() / "report-pdf.job";
        ASSERT_TRUE(spoolhost_test::writeSample(
            pdf_job, "report", "Raster",
            {"--paper", paper.option, "--output", "pdf", "--pdf", pdf.string()}));
        ASSERT_EQ(spoolhost_test::runJob(file, services, pdf_job), 1);
        const ToolRun info = run("pdfinfo -f 1 -l 2 " + quoted(pdf));
        int pages = 0;
        if (const std::size_t at = info.output.find("Pages:"); at != std::string::npos)
            std::sscanf(info.output.c_str() + at + 6, "%d", &pages);
        EXPECT_EQ(pages, 2) << info.output;
        for (int page = 1; page <= 2; ++page) {
            char size[64];
            std::snprintf(size, sizeof size, "Page    %d size: ", page);
            const std::size_t at = info.output.find(size);
            ASSERT_NE(at, std::string::npos) << info.output;
            double w = 0, h = 0;
            std::sscanf(info.output.c_str() + at + std::strlen(size), "%lf x %lf", &w, &h);
            EXPECT_NEAR(w, paper.width, 1.0);
            EXPECT_NEAR(h, paper.height, 1.0);
        }
        const ToolRun text = run("pdftotext -layout " + quoted(pdf) + " -");
        for (const char* words : {"The print service in the third quarter", "Page 1 of 2",
                                  "Page 2 of 2", "Department", "Jobs per week"})
            EXPECT_NE(text.output.find(words), std::string::npos) << words << text.output;
        // The justified lines: every line of the first paragraph but its last ends at the
        // column's right edge, an inch from the paper's.
        const ToolRun words = run("pdftotext -f 1 -l 1 -bbox " + quoted(pdf) + " -");
        std::map<int, double> line_ends;  // by baseline, the rightmost word's right edge
        for (std::size_t at = words.output.find("<word "); at != std::string::npos;
             at = words.output.find("<word ", at + 1)) {
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            std::sscanf(words.output.c_str() + at,
                        "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1,
                        &y1);
            if (x0 < 72 - 1) ADD_FAILURE() << "a word left of the margin at " << x0;
            double& end = line_ends[static_cast<int>(y1)];
            end = std::max(end, x1);
        }
        int justified = 0;
        for (const auto& [baseline, end] : line_ends)
            if (std::abs(end - (paper.width - 72)) < 1.5) ++justified;
        EXPECT_GE(justified, 6) << words.output;

        // Every output draws the pages at their size, with the rule under the heading across
        // the column (a hairline, which PDF draws a pixel wide as the printer does).
        const ToolRun rendered =
            run("pdftoppm -r 100 -png " + quoted(pdf) + " " + quoted(file.folder() / "pdf"));
        ASSERT_EQ(rendered.status, 0) << rendered.output;
        checkReportPages({file.folder() / "pdf-1.png", file.folder() / "pdf-2.png"}, paper.width,
                         paper.height);
        for (const auto& [printer, output] :
             {std::pair{"PostScript", "ps"}, std::pair{"Raster", ""}}) {
            SCOPED_TRACE(printer);
            std::filesystem::remove_all(out);
            const auto job = file.folder() / "report.job";
            std::vector<std::string> options{"--paper", paper.option};
            if (*output != '\0') options.insert(options.end(), {"--output", output});
            ASSERT_TRUE(spoolhost_test::writeSample(job, "report", printer, options));
            ASSERT_EQ(spoolhost_test::runJob(file, services, job), 1);
            std::vector<std::filesystem::path> pages;
            if (*output != '\0') {
                const auto documents = filesIn(out, ".ps");
                ASSERT_EQ(documents.size(), 1u);
                const ToolRun gs =
                    run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 "
                        "-sOutputFile=" +
                        quoted(file.folder() / "ps-%d.png") + " " + quoted(documents[0]));
                ASSERT_EQ(gs.status, 0) << gs.output;
                pages = {file.folder() / "ps-1.png", file.folder() / "ps-2.png"};
            } else {
                pages = spoolhost_test::PrinterFile::pngPages(out);
            }
            checkReportPages(pages, paper.width, paper.height);
        }
    }
}

}  // namespace
