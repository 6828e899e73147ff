#pragma once
// What the paper output tests share. Jobs written from the record layouts (fixture_job.h) print
// alike on the raster printer, as PostScript and as PDF, at 300 and 1200 dots per inch, whichever
// records set their papers: each page has its paper, its figures in their colours where the job put
// them, and its text at its size. Every page is read back at 100 dpi: the raster pages decoded by
// libpng and reduced by averaging squares of pixels (as netpbm's pamscale -reduce does, in a
// fraction of its time), PostScript rendered by ghostscript, PDF by pdftoppm (and its sizes by
// pdfinfo).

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

namespace paper_outputs {

namespace fx = spoolhost_fixture;
using spoolhost_test::pixel;
using spoolhost_test::quoted;
using spoolhost_test::run;
using spoolhost_test::ToolRun;
using testing_support::RgbImage;

inline constexpr int kCheckDpi = 100;

// `more_papers`: entries added to each printer's paper list (which also bounds the sizes of
// the papers a job may make up); with `printer_pdf` the raster printer writes its own PDF of each
// job beside the PNG pages.
inline std::string printersAt(int dpi, const std::string& more_papers = "",
                              bool printer_pdf = false) {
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
       "output": {"folder": "out", "formats": )" +
           (printer_pdf ? R"(["png", "pdf"])" : R"(["png"])") + R"(}},
      {"name": "PostScript", "kind": "postscript", "port": "spool:ps",
       "resolutions": )" +
           resolution + R"(, "papers": )" + papers + R"(, "output": {"folder": "out"}}]})";
}

inline std::vector<std::filesystem::path> sortedFiles(const std::filesystem::path& folder,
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

// The pages of one printed job, each at 100 dpi as an outside program reads it.
struct Rendered {
    std::vector<RgbImage> pages;
    std::string problem;  // what went wrong reading them
};

// A part of each page to render alone: its top left corner and its size in pixels of the
// rendering, on pages `page_height` pixels high.
struct Crop {
    int x, y, width, height;
    int page_height;
};

// The pages of a PostScript or PDF document as ghostscript or pdftoppm renders them into `work`
// at `check_dpi`, whole or only `crop` of each; a PDF document passes `qpdf --check` without a
// warning too.
inline Rendered renderPostScript(const std::filesystem::path& ps, const std::filesystem::path& work,
                                 int check_dpi, const std::optional<Crop>& crop = std::nullopt) {
    Rendered r;
    std::filesystem::create_directories(work);
    std::string part;
    if (crop) {
        // A device of the part's size that keeps it whatever paper the document asks for; the
        // page moves left by the part's left edge and, from the page's foot, down by the
        // height below the part (in points).
        const auto points = [&](int pixels) { return std::to_string(pixels * 72.0 / check_dpi); };
        part = " -g" + std::to_string(crop->width) + "x" + std::to_string(crop->height) +
               " -dFIXEDMEDIA -c '<</PageOffset [-" + points(crop->x) + " " +
               points(crop->page_height - crop->y - crop->height) + "]>> setpagedevice' -f";
    }
    const ToolRun t =
        run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" + std::to_string(check_dpi) +
            " -sOutputFile=" + quoted(work / "page-%d.png") + part + " " + quoted(ps));
    if (t.status != 0 || t.output.find("Error") != std::string::npos)
        r.problem += "ghostscript: " + t.output;
    return r;
}
inline Rendered renderPdf(const std::filesystem::path& pdf, const std::filesystem::path& work,
                          int check_dpi, const std::optional<Crop>& crop = std::nullopt) {
    Rendered r;
    std::filesystem::create_directories(work);
    const ToolRun check = run("qpdf --check " + quoted(pdf));
    if (check.status != 0 || check.output.find("WARNING") != std::string::npos)
        r.problem += "qpdf: " + check.output;
    const std::string part =
        crop ? " -x " + std::to_string(crop->x) + " -y " + std::to_string(crop->y) + " -W " +
                   std::to_string(crop->width) + " -H " + std::to_string(crop->height)
             : "";
    const ToolRun t = run("pdftoppm -r " + std::to_string(check_dpi) + part + " -png " +
                          quoted(pdf) + " " + quoted(work / "page"));
    if (t.status != 0 || t.output.find("Error") != std::string::npos)
        r.problem += "pdftoppm: " + t.output;
    return r;
}

// The pages of PNG files of `dpi`, reduced to `check_dpi`, or of what a renderer left in `work`.
inline void readPages(Rendered& r, const std::vector<std::filesystem::path>& files, int factor) {
    for (const auto& file : files) {
        auto page = testing_support::readRgbPngReduced(file, factor);
        if (page)
            r.pages.push_back(std::move(*page));
        else
            r.problem += "unreadable " + file.string();
    }
}
// What a renderer left in `work`, each page reduced by `factor` (the mean of each square).
inline Rendered rendered(Rendered r, const std::filesystem::path& work, int factor = 1) {
    readPages(r, sortedFiles(work, ".png"), factor);
    return r;
}

inline Rendered readBack(fx::Output output, int dpi, const std::filesystem::path& out,
                         const std::filesystem::path& pdf, const std::filesystem::path& work,
                         int check_dpi = kCheckDpi) {
    if (output == fx::Output::kPrinter) {
        Rendered r;
        readPages(r, sortedFiles(out, ".png"), dpi / check_dpi);
        return r;
    }
    if (output == fx::Output::kPdf) return rendered(renderPdf(pdf, work, check_dpi), work);
    const auto documents = sortedFiles(out, ".ps");
    if (documents.size() != 1) return {{}, "no single PostScript document"};
    return rendered(renderPostScript(documents[0], work, check_dpi), work);
}

inline int px(std::int32_t units) { return units * kCheckDpi / 1200; }

inline bool ink(COLORREF c) {
    return GetRValue(c) < 200 || GetGValue(c) < 200 || GetBValue(c) < 200;
}

// The box around the ink in a part of a page (empty when there is none).
struct InkBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};
inline InkBox inkIn(const RgbImage& page, int left, int top, int right, int bottom,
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
inline void checkPage(const RgbImage& page, const fx::FixturePage& want, bool colour) {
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
inline void checkPages(const Rendered& rendered, const std::vector<fx::FixturePage>& pages,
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
inline std::vector<std::pair<double, double>> pdfPageSizes(const std::filesystem::path& pdf,
                                                           int pages) {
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

inline int runJob(spoolhost_test::PrinterFile& file, spoolhost_test::RecordingServices& services,
                  const std::filesystem::path& job, printing::PrintJobRecord& record) {
    spoolhost::CQueueCodeProcessor engine(services, file.spooler());
    const std::string path = job.string();
    std::copy_n(path.c_str(), std::min(path.size(), sizeof record.job_file - 1), record.job_file);
    return engine.RunJob(record);
}
inline int runJob(spoolhost_test::PrinterFile& file, spoolhost_test::RecordingServices& services,
                  const std::filesystem::path& job) {
    printing::PrintJobRecord record{};
    return runJob(file, services, job, record);
}

inline const char* nameOf(fx::Output output) {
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

inline const char* nameOf(fx::PaperRecords papers) {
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
    DWORD application = printing::applicationCode("SR9");
    int checkDpi = kCheckDpi;
};

// A fixture job printed to one output of `file` (named `name` among the test's jobs), and its
// pages as an outside program reads them.
struct Printed {
    Rendered rendered;
    std::filesystem::path pdf;
    std::filesystem::path out;  // PostScript documents and PNG pages
};
inline Printed printFixture(spoolhost_test::PrinterFile& file, const std::string& name,
                            fx::Output output, int dpi, const std::vector<fx::FixturePage>& pages,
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

}  // namespace paper_outputs
