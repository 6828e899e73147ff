// 50 letter pages of 200 to 400 shapes (filled rectangles, filled polygons, lines) from a job
// file through the job engine onto a 300-dpi raster printer that writes PNG pages, against cairo
// drawing the same shapes on an RGB image surface without antialiasing and writing each page as
// PNG. The job file is written again before each run (the engine deletes it); that is not timed.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "jobclient/devmode_bytes.h"
#include "jobclient/sample_jobs.h"
#include "spoolhost/printer_file.h"
#include "spoolhost/queue_code_processor.h"
#include "spoolhost/quiet_services.h"
#include "testing/temp_dir.h"

namespace {

constexpr unsigned kPages = 50;
constexpr int kDpi = 300;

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
            spoolhost::PrintJobRecord record{};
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
    const int width = 2550;
    const int height = 3300;
    const double scale = static_cast<double>(kDpi) / 1200;
    for (auto _ : state) {
        for (unsigned page = 0; page < kPages; ++page) {
            cairo_surface_t* surface =
                cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
            cairo_t* cr = cairo_create(surface);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            cairo_scale(cr, scale, scale);
            cairo_set_line_width(cr, 1 / scale);
            for (const auto& shape : jobclient::sampleShapes(page, shapesOnPage(page))) {
                cairo_set_source_rgb(cr, shape.red / 255.0, shape.green / 255.0,
                                     shape.blue / 255.0);
                for (const auto& p : shape.points) cairo_line_to(cr, p.x, p.y);
                if (shape.kind == jobclient::SampleShape::Line) {
                    cairo_stroke(cr);
                } else if (shape.kind == jobclient::SampleShape::Rectangle) {
                    cairo_new_path(cr);
                    const auto& a = shape.points[0];
                    const auto& b = shape.points[1];
                    cairo_rectangle(cr, a.x, a.y, b.x - a.x, b.y - a.y);
                    cairo_fill(cr);
                } else {
                    cairo_close_path(cr);
                    cairo_fill(cr);
                }
            }
            cairo_destroy(cr);
            const auto file = dir.path() / ("page-" + std::to_string(page) + ".png");
            cairo_surface_write_to_png(surface, file.c_str());
            cairo_surface_destroy(surface);
        }
    }
    state.counters["pages/s"] =
        benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_JobEngineToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CairoToPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
