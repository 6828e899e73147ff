// Jobs of letter pages, 50 vector (200 to 400 shapes a page), 50 text (30 lines a page) or 10
// image pages (four 24-bit pictures of 600 × 450 pixels a page, each stretched over a quarter of
// the page), through the job engine to PDF, to the 1200-dpi PostScript printer and to a 300-dpi
// raster printer writing PNG pages; beside ghostscript's pdfwrite converting the PostScript that
// the engine wrote for the same job, and cairo drawing the same pages at 300 dpi and writing them
// as PNG; and cairo alone writing the vector pages as PDF. Pages per second from the job file to
// the closed output, and the PDF files' sizes.
// Writing the job file (the engine deletes it) is not timed.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <zlib.h>

#include <cairo-pdf.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cairo_pages.h"
#include "engine/queue_code_processor.h"
#include "jobclient/devmode_bytes.h"
#include "jobclient/page_records.h"
#include "jobclient/pdf_records.h"
#include "jobclient/sample_jobs.h"
#include "jobclient/text_records.h"
#include "platform/base/text.h"
#include "printing/queue_codes.h"
#include "spoolhost/printer_file.h"
#include "spoolhost/quiet_services.h"
#include "testing/temp_dir.h"

namespace {

constexpr unsigned kPages = 50;
constexpr unsigned kImagePages = 10;
constexpr unsigned kLinesPerPage = 30;
constexpr std::uint8_t kStretchedPicture = 7;

enum class Output { Pdf, PostScript, Png };
enum class Content { Vector, Text, Image };

unsigned pagesOf(Content content) { return content == Content::Image ? kImagePages : kPages; }

constexpr std::uint32_t kPictureWidth = 600, kPictureHeight = 450;

// A picture of smooth colour ramps, each of a job different from every other (its third ramp
// starts elsewhere), so that no two compress alike and none is stored twice.
std::vector<std::uint8_t> pictureBits(unsigned page, unsigned k) {
    std::vector<std::uint8_t> bits(3 * kPictureWidth * kPictureHeight);
    for (std::uint32_t y = 0; y < kPictureHeight; ++y)
        for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
            std::uint8_t* p = &bits[3 * (y * kPictureWidth + x)];
            p[0] = static_cast<std::uint8_t>(x * 255 / kPictureWidth);
            p[1] = static_cast<std::uint8_t>(y * 255 / kPictureHeight);
            p[2] = static_cast<std::uint8_t>((x + y + 7 * (4 * page + k)) & 0xFF);
        }
    return bits;
}

// Where picture `k` of a page lies, in job units: left, top, width, height.
struct PicturePlace {
    std::int32_t x, y, width, height;
};
PicturePlace picturePlace(unsigned k) {
    return {600 + static_cast<std::int32_t>(k % 2) * 4600,
            600 + static_cast<std::int32_t>(k / 2) * 6200, 4400, 5800};
}

void imagePage(jobclient::JobFileWriter& w, unsigned page) {
    jobclient::fontSelect(w, 1);
    jobclient::frameBegin(w);
    jobclient::pageTransform(w);
    for (unsigned k = 0; k < 4; ++k) {
        const std::vector<std::uint8_t> bits = pictureBits(page, k);
        jobclient::pictureFill(w, jobclient::kFillSlot, 0, kStretchedPicture, 1.0f, kPictureWidth,
                               kPictureHeight, bits);
        const PicturePlace at = picturePlace(k);
        jobclient::rectangle(w, jobclient::kPrimFill, {at.x, at.y},
                             {at.x + at.width, at.y + at.height});
    }
    jobclient::pageRestore(w);
    jobclient::frameEnd(w, 0, 0, static_cast<std::uint16_t>(jobclient::kSampleLetterWidth),
                        static_cast<std::uint16_t>(jobclient::kSampleLetterLength));
    jobclient::endPage(w);
}

std::string lineText(unsigned page, unsigned line) {
    return "Page " + std::to_string(page + 1) +
           ": the quick brown fox jumps over the lazy dog, line " + std::to_string(line + 1) + ".";
}

void textPage(jobclient::JobFileWriter& w, unsigned page) {
    namespace text = jobclient::text;
    text::frameBegin(w);
    text::fontSelect(w, 1);
    for (unsigned line = 0; line < kLinesPerPage; ++line) {
        text::textMoveTo(w, 1200, static_cast<std::int16_t>(1500 + 300 * line));
        text::paragraphFormat(w, {.justification = 1, .lineWidth = 7200});
        text::textRun(w, platform::utf8ToUtf16(lineText(page, line)));
        text::lineEnd(w);
    }
    text::frameEnd(w);
    w.record(printing::kCodePageEnd, std::vector<std::uint8_t>{});
}

void writeJob(const std::filesystem::path& file, const std::string& printer, Output output,
              Content content, const std::filesystem::path& pdf) {
    jobclient::DevModeValues paper;
    paper.device_name = printer;
    paper.paper_size = 1;
    paper.colour = 2;
    paper.fields |= DM_COLOR;
    jobclient::JobFileWriter job;
    jobclient::samplePreamble(job, printer, jobclient::devModeBytes(paper), 1);
    if (output == Output::Pdf) {
        job.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPdf));
        jobclient::pdf::pdfOptionsRecord(job, platform::utf8ToUtf16(pdf.string()));
    } else if (output == Output::PostScript) {
        job.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPostScript));
    }
    jobclient::sampleDocument(job, u"bench");
    if (content == Content::Text)
        jobclient::text::fontDefine(job, {.identifier = 1, .face = "Arial", .height = -100});
    for (unsigned page = 0; page < pagesOf(content); ++page) {
        if (content == Content::Vector)
            jobclient::shapesPage(job, jobclient::sampleShapes(page, 200 + (page * 37) % 201));
        else if (content == Content::Image)
            imagePage(job, page);
        else
            textPage(job, page);
    }
    jobclient::endDocument(job);
    job.save(file);
}

constexpr char kPrinters[] = R"({"default": "Raster", "printers": [
    {"name": "Raster", "driver": "Bench Raster", "resolutions": [[300, 300]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": "out", "formats": ["png"]}},
    {"name": "PostScript", "kind": "postscript", "port": "spool:ps",
     "resolutions": [[1200, 1200]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": "out"}}]})";

// The printers, the spooler object and the job engine of one benchmark.
struct Bench {
    spoolhost_test::PrinterFile printers{kPrinters};
    std::filesystem::path out = printers.folder() / "out";
    spoolhost_test::QuietServices services;

    // Runs the job of `content` to `output` once per iteration.
    void run(benchmark::State& state, Output output, Content content) {
        spoolhost::CQueueCodeProcessor engine(services, printers.spooler());
        const auto job = printers.folder() / "bench.job";
        const std::string printer = output == Output::PostScript ? "PostScript" : "Raster";
        for (auto _ : state) {
            state.PauseTiming();
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
            writeJob(job, printer, output, content, out / "bench.pdf");
            printing::PrintJobRecord record{};
            std::memcpy(record.job_file, job.c_str(), job.string().size());
            state.ResumeTiming();
            engine.RunJob(record);
        }
        state.counters["pages/s"] =
            benchmark::Counter(pagesOf(content), benchmark::Counter::kIsIterationInvariantRate);
        std::error_code ec;
        if (output == Output::Pdf)
            state.counters["bytes"] =
                static_cast<double>(std::filesystem::file_size(out / "bench.pdf", ec));
    }
};

void BM_VectorToPdf(benchmark::State& state) { Bench().run(state, Output::Pdf, Content::Vector); }
void BM_VectorToPostScript(benchmark::State& state) {
    Bench().run(state, Output::PostScript, Content::Vector);
}
void BM_VectorToPng(benchmark::State& state) { Bench().run(state, Output::Png, Content::Vector); }
void BM_TextToPdf(benchmark::State& state) { Bench().run(state, Output::Pdf, Content::Text); }
void BM_TextToPostScript(benchmark::State& state) {
    Bench().run(state, Output::PostScript, Content::Text);
}
void BM_TextToPng(benchmark::State& state) { Bench().run(state, Output::Png, Content::Text); }

// ghostscript's pdfwrite over the PostScript the engine wrote for the same job.
void ghostscriptPdf(benchmark::State& state, Content content) {
    Bench bench;
    spoolhost::CQueueCodeProcessor engine(bench.services, bench.printers.spooler());
    const auto job = bench.printers.folder() / "bench.job";
    std::filesystem::create_directories(bench.out);
    writeJob(job, "PostScript", Output::PostScript, content, {});
    printing::PrintJobRecord record{};
    std::memcpy(record.job_file, job.c_str(), job.string().size());
    engine.RunJob(record);
    std::filesystem::path ps;
    for (const auto& entry : std::filesystem::directory_iterator(bench.out))
        if (entry.path().extension() == ".ps") ps = entry.path();
    if (ps.empty()) {
        state.SkipWithError("the engine wrote no PostScript");
        return;
    }
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile='" +
                                (bench.printers.folder() / "gs.pdf").string() + "' '" +
                                ps.string() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ghostscript failed");
    state.counters["pages/s"] =
        benchmark::Counter(pagesOf(content), benchmark::Counter::kIsIterationInvariantRate);
    std::error_code ec;
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(bench.printers.folder() / "gs.pdf", ec));
}
void BM_VectorToGhostscriptPdf(benchmark::State& state) { ghostscriptPdf(state, Content::Vector); }
void BM_TextToGhostscriptPdf(benchmark::State& state) { ghostscriptPdf(state, Content::Text); }
void BM_ImageToPdf(benchmark::State& state) { Bench().run(state, Output::Pdf, Content::Image); }
void BM_ImageToPostScript(benchmark::State& state) {
    Bench().run(state, Output::PostScript, Content::Image);
}
void BM_ImageToPng(benchmark::State& state) { Bench().run(state, Output::Png, Content::Image); }
void BM_ImageToGhostscriptPdf(benchmark::State& state) { ghostscriptPdf(state, Content::Image); }

// cairo's peers of the PNG output: the same pages drawn on a 300-dpi image and written as PNG.
void cairoPage(cairo_t* cr, Content content, unsigned page) {
    if (content == Content::Vector) {
        bench::drawShapes(cr, jobclient::sampleShapes(page, 200 + (page * 37) % 201));
    } else if (content == Content::Text) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_select_font_face(cr, "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 100);
        for (unsigned line = 0; line < kLinesPerPage; ++line) {
            cairo_move_to(cr, 1200, 1500 + 300 * line);
            cairo_show_text(cr, lineText(page, line).c_str());
        }
    } else {
        for (unsigned k = 0; k < 4; ++k) {
            const std::vector<std::uint8_t> bits = pictureBits(page, k);
            cairo_surface_t* picture =
                cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPictureWidth, kPictureHeight);
            unsigned char* data = cairo_image_surface_get_data(picture);
            const int stride = cairo_image_surface_get_stride(picture);
            for (std::uint32_t y = 0; y < kPictureHeight; ++y)
                for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
                    const std::uint8_t* p = &bits[3 * (y * kPictureWidth + x)];
                    reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                        std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
                }
            cairo_surface_mark_dirty(picture);
            const PicturePlace at = picturePlace(k);
            cairo_save(cr);
            cairo_rectangle(cr, at.x, at.y, at.width, at.height);
            cairo_translate(cr, at.x, at.y);
            cairo_scale(cr, static_cast<double>(at.width) / kPictureWidth,
                        static_cast<double>(at.height) / kPictureHeight);
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_fill(cr);
            cairo_restore(cr);
            cairo_surface_destroy(picture);
        }
    }
}

void cairoPng(benchmark::State& state, Content content) {
    testing_support::TempDir dir;
    for (auto _ : state) {
        for (unsigned page = 0; page < pagesOf(content); ++page)
            bench::writePage(dir.path() / ("page-" + std::to_string(page) + ".png"),
                             [&](cairo_t* cr) { cairoPage(cr, content, page); });
    }
    state.counters["pages/s"] =
        benchmark::Counter(pagesOf(content), benchmark::Counter::kIsIterationInvariantRate);
}

// The floor under the PDF of image pages: the PDF writer's compression of the same pictures
// alone, each row given PNG's "sub" predictor (each byte less the byte of the pixel before it)
// and deflated at zlib's level 3.
void BM_ImagePredictedDeflate(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> pictures;
    for (unsigned page = 0; page < kImagePages; ++page)
        for (unsigned k = 0; k < 4; ++k) pictures.push_back(pictureBits(page, k));
    constexpr std::size_t kRow = 3 * kPictureWidth;
    std::vector<Bytef> rows(kPictureHeight * (kRow + 1));
    std::vector<Bytef> out(compressBound(static_cast<uLong>(rows.size())));
    for (auto _ : state) {
        for (const auto& bits : pictures) {
            for (std::size_t y = 0; y < kPictureHeight; ++y) {
                const std::uint8_t* in = &bits[y * kRow];
                Bytef* row = &rows[y * (kRow + 1)];
                row[0] = 1;  // the row's filter: sub
                for (std::size_t i = 0; i < kRow; ++i)
                    row[1 + i] = static_cast<Bytef>(in[i] - (i >= 3 ? in[i - 3] : 0));
            }
            uLongf size = static_cast<uLongf>(out.size());
            if (compress2(out.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 3) !=
                Z_OK)
                state.SkipWithError("zlib failed");
        }
    }
    state.counters["pages/s"] =
        benchmark::Counter(kImagePages, benchmark::Counter::kIsIterationInvariantRate);
}

// The floor under the vector PDF: cairo alone drawing the same shapes, one by one, onto its PDF
// surface, as the PDF writer hands them to it (job units scaled to points).
void BM_VectorToCairoPdf(benchmark::State& state) {
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "cairo.pdf").string();
    constexpr double kPointsPerUnit = 72.0 / 1200;
    for (auto _ : state) {
        cairo_surface_t* surface =
            cairo_pdf_surface_create(file.c_str(), jobclient::kSampleLetterWidth * kPointsPerUnit,
                                     jobclient::kSampleLetterLength * kPointsPerUnit);
        for (unsigned page = 0; page < kPages; ++page) {
            cairo_t* cr = cairo_create(surface);
            cairo_scale(cr, kPointsPerUnit, kPointsPerUnit);
            bench::drawShapes(cr, jobclient::sampleShapes(page, 200 + (page * 37) % 201));
            cairo_show_page(cr);
            cairo_destroy(cr);
        }
        cairo_surface_destroy(surface);
    }
    state.counters["pages/s"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_VectorToCairoPng(benchmark::State& state) { cairoPng(state, Content::Vector); }
void BM_TextToCairoPng(benchmark::State& state) { cairoPng(state, Content::Text); }
void BM_ImageToCairoPng(benchmark::State& state) { cairoPng(state, Content::Image); }

// The vector rows behind the goal ratios: one run of 50 pages is only ~0.2 s, and on a shared
// machine a burst of load can slow any one of them by a third. So each row runs several short
// repetitions, which the runner interleaves (a burst then falls on every row alike) and of which
// it takes the fastest, the run least disturbed, as the row's rate; the first job of the process,
// colder than the rest, is only one of them. The console shows the aggregates, the runner's
// JSON file every repetition.
constexpr int kSteadyRepetitions = 15;
void steady(benchmark::internal::Benchmark* row) {
    row->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2)
        ->Repetitions(kSteadyRepetitions)
        ->DisplayAggregatesOnly(true);
}

BENCHMARK(BM_VectorToPdf)->Apply(steady);
BENCHMARK(BM_VectorToPostScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VectorToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VectorToGhostscriptPdf)->Apply(steady);
BENCHMARK(BM_TextToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TextToPostScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TextToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TextToGhostscriptPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// The image rows that make the goal ratio run longer: one run of 10 pages is only ~0.1 s.
BENCHMARK(BM_ImageToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(BM_ImageToPostScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageToGhostscriptPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(BM_VectorToCairoPdf)->Apply(steady);
BENCHMARK(BM_VectorToCairoPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TextToCairoPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageToCairoPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImagePredictedDeflate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
