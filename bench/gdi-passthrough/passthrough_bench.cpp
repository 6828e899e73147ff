// A run of PostScript text without a blank, sent through PASSTHROUGH in 512-byte escapes as the
// job server's pass-through codes send it, to a printer DC whose sink reads the finished
// document: on a PostScript printer (the document wraps the run) and on one that takes the
// pass-through alone. The peer writes the same bytes to a file 512 at a time and reads them
// back. Each size runs on its own, so that the time per MiB shows whether the cost stays linear.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr std::size_t kPiece = 512;

void fill(char* piece, std::uint64_t from) {
    for (std::size_t i = 0; i < kPiece; ++i)
        piece[i] = static_cast<char>('a' + (from + i) * 7 % 26);
}

// Reads the document to its end, as the spooler's sink copies it to its file.
struct Reader : platform::gdi::DocumentSink {
    std::uint64_t bytes = 0;
    int begin(const DOCINFOA&) override { return 1; }
    bool startPage() override { return true; }
    bool page(const platform::gdi::PageImage&, const platform::gdi::PageDrawing&,
              const platform::gdi::DeviceProfile&, bool) override {
        return true;
    }
    bool end(const platform::gdi::DocumentBytes& document) override {
        return document.read([this](std::string_view piece) {
            bytes += piece.size();
            return true;
        });
    }
    void abort() override {}
};

void passThrough(benchmark::State& state, bool postscript) {
    const std::uint64_t run = static_cast<std::uint64_t>(state.range(0)) << 20;
    platform::gdi::DeviceProfile profile = platform::gdi::postScriptPrinter24();
    profile.horz_res = profile.vert_res = 100;  // the page itself is not what is measured
    profile.postscript = postscript;
    auto reader = std::make_shared<Reader>();
    char buffer[2 + kPiece] = {static_cast<char>(kPiece & 0xFF), static_cast<char>(kPiece >> 8)};
    for (auto _ : state) {
        HDC dc = platform::gdi::createDeviceDC(profile);
        platform::gdi::setDocumentSink(dc, reader);
        DOCINFOA info{sizeof(DOCINFOA), "run", nullptr, nullptr, 0};
        StartDocA(dc, &info);
        StartPage(dc);
        for (std::uint64_t sent = 0; sent < run; sent += kPiece) {
            fill(buffer + 2, sent);
            ExtEscape(dc, PASSTHROUGH, sizeof buffer, buffer, 0, nullptr);
        }
        EndPage(dc);
        if (EndDoc(dc) <= 0) state.SkipWithError("the document was not finished");
        DeleteDC(dc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run));
}

void BM_PostScriptDocument(benchmark::State& state) { passThrough(state, true); }
void BM_PassThroughAlone(benchmark::State& state) { passThrough(state, false); }

void BM_FileWritesAndReadBack(benchmark::State& state) {
    const std::uint64_t run = static_cast<std::uint64_t>(state.range(0)) << 20;
    char name[] = "/tmp/flarion-bench-passthrough-XXXXXX";
    const int fd = ::mkstemp(name);
    ::unlink(name);
    char piece[kPiece];
    std::vector<char> back(std::size_t{1} << 16);
    for (auto _ : state) {
        ::ftruncate(fd, 0);
        for (std::uint64_t sent = 0; sent < run; sent += kPiece) {
            fill(piece, sent);
            if (::pwrite(fd, piece, kPiece, static_cast<off_t>(sent)) != kPiece)
                state.SkipWithError("write failed");
        }
        for (std::uint64_t at = 0; at < run; at += back.size())
            benchmark::DoNotOptimize(::pread(fd, back.data(), back.size(), static_cast<off_t>(at)));
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * run));
}

}  // namespace

BENCHMARK(BM_PostScriptDocument)->Arg(4)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassThroughAlone)->Arg(4)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileWritesAndReadBack)->Arg(4)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
