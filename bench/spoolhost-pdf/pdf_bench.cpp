// Jobs of letter pages, 50 vector (200 to 400 shapes a page), 50 text (30 lines a page) or 10
// image pages (four 24-bit pictures of 600 × 450 pixels a page, each stretched over a quarter of
// the page), through the job engine to PDF, to the 1200-dpi PostScript printer and to a 300-dpi
// raster printer writing PNG pages; beside ghostscript's pdfwrite converting the PostScript that
// the engine wrote for the same job. Pages per second from the job file to the closed output.
// Writing the job file (the engine deletes it) is not timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "jobclient/devmode_bytes.h"
#include "jobclient/page_records.h"
#include "jobclient/pdf_records.h"
#include "jobclient/sample_jobs.h"
#include "jobclient/text_records.h"
#include "platform/base/text.h"
#include "spoolhost/printer_file.h"
#include "spoolhost/queue_code_processor.h"
#include "spoolhost/quiet_services.h"

namespace {

constexpr unsigned kPages = 50;
constexpr unsigned kImagePages = 10;
constexpr unsigned kLinesPerPage = 30;
constexpr std::uint8_t kPageEnd = 71;
constexpr std::uint8_t kCodeBitmapFill = 52;
constexpr std::uint8_t kStretchedPicture = 7;
constexpr std::uint8_t kRgb24 = 8;

enum class Output { Pdf, PostScript, Png };
enum class Content { Vector, Text, Image };

unsigned pagesOf(Content content) { return content == Content::Image ? kImagePages : kPages; }

void textPage(jobclient::JobFileWriter& w, unsigned page) {
    namespace text = jobclient::text;
    text::frameBegin(w);
    text::fontSelect(w, 1);
    for (unsigned line = 0; line < kLinesPerPage; ++line) {
        text::textMoveTo(w, 1200, static_cast<std::int16_t>(1500 + 300 * line));
        text::paragraphFormat(w, {.justification = 1, .lineWidth = 7200});
        text::textRun(w, u"Page " + platform::utf8ToUtf16(std::to_string(page + 1)) +
                             u": the quick brown fox jumps over the lazy dog, line " +
                             platform::utf8ToUtf16(std::to_string(line + 1)) + u".");
        text::lineEnd(w);
    }
    text::frameEnd(w);
    w.record(kPageEnd, std::vector<std::uint8_t>{});
}

void imagePage(jobclient::JobFileWriter& w, unsigned page) {
    constexpr std::uint32_t kWidth = 600, kHeight = 450;
    jobclient::fontSelect(w, 1);
    jobclient::frameBegin(w);
    jobclient::pageTransform(w);
    for (unsigned k = 0; k < 4; ++k) {
        // A picture of smooth colour ramps, different on every page, so that no two compress
        // alike.
        std::vector<std::uint8_t> bits(3 * kWidth * kHeight);
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                std::uint8_t* p = &bits[3 * (y * kWidth + x)];
                p[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
                p[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
                p[2] = static_cast<std::uint8_t>((x + y + 40 * (page + k)) & 0xFF);
            }
        w.record(kCodeBitmapFill, jobclient::PayloadBuilder()
                                      .u8(jobclient::kFillSlot)
                                      .u8(kStretchedPicture)
                                      .u32(0x3F800000)  // factor 1.0
                                      .u32(kWidth)
                                      .u32(kHeight)
                                      .u8(kRgb24)
                                      .u8(0)
                                      .u8(0)
                                      .u8(0)
                                      .u16(0)
                                      .u32(static_cast<std::uint32_t>(bits.size()))
                                      .bytes(bits));
        const std::int32_t x = 600 + static_cast<std::int32_t>(k % 2) * 4600;
        const std::int32_t y = 600 + static_cast<std::int32_t>(k / 2) * 6200;
        jobclient::rectangle(w, jobclient::kPrimFill, {x, y}, {x + 4400, y + 5800});
    }
    jobclient::pageRestore(w);
    jobclient::frameEnd(w, 0, 0, static_cast<std::uint16_t>(jobclient::kSampleLetterWidth),
                        static_cast<std::uint16_t>(jobclient::kSampleLetterLength));
    jobclient::endPage(w);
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
            spoolhost::PrintJobRecord record{};
            std::memcpy(record.job_file, job.c_str(), job.string().size());
            state.ResumeTiming();
            engine.RunJob(record);
        }
        state.counters["pages/s"] =
            benchmark::Counter(pagesOf(content), benchmark::Counter::kIsIterationInvariantRate);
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
    spoolhost::PrintJobRecord record{};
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
}
void BM_VectorToGhostscriptPdf(benchmark::State& state) { ghostscriptPdf(state, Content::Vector); }
void BM_TextToGhostscriptPdf(benchmark::State& state) { ghostscriptPdf(state, Content::Text); }
void BM_ImageToPdf(benchmark::State& state) { Bench().run(state, Output::Pdf, Content::Image); }
void BM_ImageToPostScript(benchmark::State& state) {
    Bench().run(state, Output::PostScript, Content::Image);
}
void BM_ImageToPng(benchmark::State& state) { Bench().run(state, Output::Png, Content::Image); }
void BM_ImageToGhostscriptPdf(benchmark::State& state) { ghostscriptPdf(state, Content::Image); }

BENCHMARK(BM_VectorToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VectorToPostScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VectorToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VectorToGhostscriptPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TextToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TextToPostScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TextToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TextToGhostscriptPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageToPostScript)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ImageToGhostscriptPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
