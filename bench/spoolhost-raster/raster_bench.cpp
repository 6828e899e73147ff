// 50 letter pages of 200 to 400 shapes (filled rectangles, filled polygons, lines) from a job
// file through the job engine onto a 300-dpi raster printer that writes PNG pages, against cairo
// drawing the same shapes on an RGB image surface without antialiasing and writing each page as
// PNG. The job file is written again before each run (the engine deletes it); that is not timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "cairo_pages.h"
#include "engine/queue_code_processor.h"
#include "jobclient/devmode_bytes.h"
#include "jobclient/sample_jobs.h"
#include "spoolhost/printer_file.h"
#include "spoolhost/quiet_services.h"
#include "testing/temp_dir.h"

namespace {

constexpr unsigned kPages = 50;

unsigned shapesOnPage(unsigned page) { return 200 + (page * 37) % 201; }

void writeJob(const std::filesystem::path& file) {
    jobclient::DevModeValues paper;
    paper.device_name = "Bench";
    paper.paper_size = 1;
    paper.colour = 2;
    paper.fields |= DM_COLOR;
    jobclient::JobFileWriter job;
    jobclient::shapesPreamble(job, "Bench", jobclient::devModeBytes(paper));
    for (unsigned page = 0; page < kPages; ++page)
        jobclient::shapesPage(job, jobclient::sampleShapes(page, shapesOnPage(page)));
    jobclient::endDocument(job);
    job.save(file);
}

void BM_JobEngineToPng(benchmark::State& state) {
    spoolhost_test::PrinterFile printers(
        R"({"default": "Bench", "printers": [{"name": "Bench", "driver": "Bench Raster",
        "resolutions": [[300, 300]], "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
        "output": {"folder": "out", "formats": ["png"]}}]})");
    spoolhost_test::QuietServices services;
    {
        spoolhost::CQueueCodeProcessor engine(services, printers.spooler());
        const auto job = printers.folder() / "bench.job";
        for (auto _ : state) {
            state.PauseTiming();
            std::filesystem::remove_all(printers.folder() / "out");
            writeJob(job);
            printing::PrintJobRecord record{};
            std::memcpy(record.job_file, job.c_str(), job.string().size());
            state.ResumeTiming();
            engine.RunJob(record);
        }
    }
    state.counters["pages/s"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CairoToPng(benchmark::State& state) {
    testing_support::TempDir dir;
    for (auto _ : state) {
        for (unsigned page = 0; page < kPages; ++page)
            bench::writePage(
                dir.path() / ("page-" + std::to_string(page) + ".png"), [&](cairo_t* cr) {
                    bench::drawShapes(cr, jobclient::sampleShapes(page, shapesOnPage(page)));
                });
    }
    state.counters["pages/s"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_JobEngineToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CairoToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
