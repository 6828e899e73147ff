#pragma once
// The figure tests' prints: a job submitted with jobtool to the assembled server (server_fixture.h)
// for each of five outputs, one after the other, and each page read back by an outside program
// while the next job prints: the raster printer's PNG page and its own PDF (one job), PDF output
// (print settings code 176), PostScript output (code 174's output type 1) and the PostScript
// printer drawing the page itself (output type 0). PDF documents pass `qpdf --check` without a
// warning, and are rendered by pdftoppm; PostScript by ghostscript.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fixture_job.h"
#include "paper_outputs.h"
#include "server_fixture.h"

namespace figure_prints {

namespace fs = std::filesystem;
namespace fx = spoolhost_fixture;
using paper_outputs::Rendered;
using testing_support::RgbImage;

// The outputs, as bits, so that a case names several at once.
enum Output : unsigned {
    kPng = 1,
    kPrinterPdf = 2,
    kPdfOutput = 4,
    kPostScript = 8,
    kPostScriptPrinter = 16
};
inline constexpr unsigned kEvery =
    kPng | kPrinterPdf | kPdfOutput | kPostScript | kPostScriptPrinter;
inline constexpr Output kOutputs[] = {kPng, kPrinterPdf, kPdfOutput, kPostScript,
                                      kPostScriptPrinter};
inline constexpr int kOutputCount = 5;

inline const char* nameOf(Output output) {
    switch (output) {
        case kPng:
            return "PNG page";
        case kPrinterPdf:
            return "the raster printer's PDF";
        case kPdfOutput:
            return "PDF output";
        case kPostScript:
            return "PostScript output";
        case kPostScriptPrinter:
            return "the PostScript printer's own drawing";
    }
    return "";
}

// Writes the job file `job` for `printer`, with the output type `kind` and, for PDF output, the
// target `pdf`.
using JobWriter = std::function<void(const fs::path& job, const std::string& printer,
                                     fx::Output kind, const fs::path& pdf)>;

// One Letter fixture page whose drawing frame holds `figures`, the fixture's word below them.
inline JobWriter fixturePage(std::function<void(fx::Frame&)> figures) {
    return [figures = std::move(figures)](const fs::path& job, const std::string& printer,
                                          fx::Output kind, const fs::path& pdf) {
        fx::FixturePage page{fx::kLetter};
        page.figures = figures;
        fx::FixtureJob::write(job, printer, kind, fx::PaperRecords::kBoth, {page}, pdf);
    };
}

// A part of a page `page_length` long, in 1/1200 inch.
struct Region {
    fx::Box box;
    std::int32_t page_length;

    paper_outputs::Crop crop(int dpi) const {
        const auto at = [dpi](std::int32_t units) {
            return static_cast<int>(std::int64_t{units} * dpi / 1200);
        };
        return {at(box.left), at(box.top), at(box.right) - at(box.left),
                at(box.bottom) - at(box.top), at(page_length)};
    }
    // The region of a whole page read at `dpi`.
    RgbImage cut(const RgbImage& page, int dpi) const {
        const paper_outputs::Crop c = crop(dpi);
        RgbImage part{
            c.width, c.height,
            std::vector<std::uint8_t>(static_cast<std::size_t>(c.width) * c.height * 3, 255)};
        for (int y = 0; y < c.height && c.y + y < page.height; ++y)
            for (int x = 0; x < c.width && c.x + x < page.width; ++x)
                for (int k = 0; k < 3; ++k)
                    part.rgb[(static_cast<std::size_t>(y) * c.width + x) * 3 + k] =
                        page.rgb[(static_cast<std::size_t>(c.y + y) * page.width + c.x + x) * 3 +
                                 k];
        return part;
    }
};

class FigureServer : public spoolhost_e2e::ServerEndToEnd {
protected:
    // A server that serves all of a test's jobs, with `printers` as its printer file.
    void startWithPrinters(const std::string& printers) {
        std::ofstream(m_env.path() / "printers.json") << printers;
        ASSERT_NO_FATAL_FAILURE(startServer({true, std::nullopt}));
    }

    // The document PDF output wrote for the prints of `tag`.
    fs::path pdfOutputOf(const std::string& tag) const { return m_env.path() / tag / "output.pdf"; }

    // The page of each of `outputs` (bits of Output) from the jobs `write` makes, printed by
    // printers of `dpi` and read back at `check_dpi`. With a `region`, only that part of each
    // page is read, and the image is of it: documents are rendered there at the printers' `dpi`
    // and reduced to `check_dpi`, each pixel the mean of those it covers, so that lines finer
    // than a pixel read are neither lost nor widened. An output that did not print, or did not
    // read as one page, has no page: a failure headed by `what` says why.
    std::map<Output, RgbImage> printEverywhere(const std::string& tag, const std::string& what,
                                               unsigned outputs, int dpi, int check_dpi,
                                               const JobWriter& write,
                                               const std::optional<Region>& region = {}) {
        const fs::path work = m_env.path() / tag;
        fs::create_directories(work);
        std::map<Output, std::future<Rendered>> reading;
        std::map<Output, std::string> problems;
        // A document of the out folder, copied away before the next job clears it.
        const auto single = [&](Output output, const char* extension, const fs::path& copy) {
            const auto found = paper_outputs::sortedFiles(m_env.out(), extension);
            if (found.size() == 1) {
                fs::copy_file(found[0], copy);
                return true;
            }
            problems[output] = std::to_string(found.size()) + " " + extension + " documents";
            return false;
        };
        const auto render = [&](Output output, auto renderer, const fs::path& document,
                                const fs::path& into) {
            const int render_dpi = region ? dpi : check_dpi;
            const std::optional<paper_outputs::Crop> crop =
                region ? std::optional(region->crop(render_dpi)) : std::nullopt;
            reading[output] = std::async(std::launch::async, [=] {
                return paper_outputs::rendered(renderer(document, into, render_dpi, crop), into,
                                               render_dpi / check_dpi);
            });
        };
        if ((outputs & (kPng | kPrinterPdf)) != 0 &&
            printJob(tag + "-raster", what, "Raster", fx::Output::kPrinter, {}, write)) {
            if ((outputs & kPng) != 0) {
                const fs::path pages = work / "png";
                fs::create_directories(pages);
                std::vector<fs::path> copies;
                for (const auto& file : paper_outputs::sortedFiles(m_env.out(), ".png"))
                    fs::copy_file(file, copies.emplace_back(pages / file.filename()));
                reading[kPng] = std::async(std::launch::async, [=] {
                    Rendered r;
                    paper_outputs::readPages(r, copies, dpi / check_dpi);
                    if (region)
                        for (RgbImage& page : r.pages) page = region->cut(page, check_dpi);
                    return r;
                });
            }
            if ((outputs & kPrinterPdf) != 0 && single(kPrinterPdf, ".pdf", work / "printer.pdf"))
                render(kPrinterPdf, paper_outputs::renderPdf, work / "printer.pdf",
                       work / "printer");
        }
        if ((outputs & kPdfOutput) != 0 &&
            printJob(tag + "-pdf", what, "Raster", fx::Output::kPdf, pdfOutputOf(tag), write))
            render(kPdfOutput, paper_outputs::renderPdf, pdfOutputOf(tag), work / "output");
        for (const auto& [output, kind, name] :
             {std::tuple{kPostScript, fx::Output::kPostScript, "ps"},
              std::tuple{kPostScriptPrinter, fx::Output::kPrinter, "psprinter"}}) {
            const fs::path copy = work / (std::string(name) + ".ps");
            if ((outputs & output) != 0 &&
                printJob(tag + "-" + name, what, "PostScript", kind, {}, write) &&
                single(output, ".ps", copy))
                render(output, paper_outputs::renderPostScript, copy, work / name);
        }
        std::map<Output, RgbImage> pages;
        for (auto& [output, future] : reading) {
            Rendered r = future.get();
            if (r.pages.size() == 1)
                pages.emplace(output, std::move(r.pages[0]));
            else
                r.problem += std::to_string(r.pages.size()) + " pages";
            if (!r.problem.empty()) problems[output] = r.problem;
        }
        for (const auto& [output, problem] : problems)
            ADD_FAILURE() << what << ", " << nameOf(output) << ": " << problem;
        return pages;
    }

private:
    // Prints one job, the out folder cleared before it.
    bool printJob(const std::string& name, const std::string& what, const std::string& printer,
                  fx::Output kind, const fs::path& pdf, const JobWriter& write) {
        fs::remove_all(m_env.out());
        const fs::path job = m_env.path() / (name + ".job");
        write(job, printer, kind, pdf);
        const int status = submitAndWait(job).status;
        EXPECT_EQ(status, 0) << what << ": the job did not print\n" << logText();
        return status == 0;
    }
};

}  // namespace figure_prints
