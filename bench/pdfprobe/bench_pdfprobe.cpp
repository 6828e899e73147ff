// Time of one GetPDFDocInfoW call (open, read, close) for each file named on the command line,
// in both reading modes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pdfprobe/pdfprobe.h"

namespace {

// Registers two benchmarks for each file given, one with flags 0 and one with PDF_READ_WHOLE_FILE,
// and times repeated GetPDFDocInfoW calls in readInfo. The request is built once and points into
// the path string, while each call fills a fresh result; a failed status ends that benchmark with
// an error.
void readInfo(benchmark::State& state, const std::u16string& path, std::uint32_t flags) {
    PDFDocRequestW request;
    request.path = path.c_str();
    request.flags = flags;
    for (auto _ : state) {
        PDFDocInfoW info;
        benchmark::DoNotOptimize(GetPDFDocInfoW(&request, &info));
        if (info.status != PDF_STATUS_OK) {
            state.SkipWithError("the file was not read");
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Runs first because it takes the benchmark library's own flags out of argv, leaving the file
    // names.
    benchmark::Initialize(&argc, argv);
    std::vector<std::u16string> paths;
    for (int i = 1; i < argc; ++i) paths.push_back(std::filesystem::path(argv[i]).u16string());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // paths starts at argv[1], hence i + 1.
        const std::string name = std::filesystem::path(argv[i + 1]).filename().string();
        benchmark::RegisterBenchmark(("mapped/" + name).c_str(), readInfo, paths[i], 0u);
        benchmark::RegisterBenchmark(("whole/" + name).c_str(), readInfo, paths[i],
                                     PDF_READ_WHOLE_FILE);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
