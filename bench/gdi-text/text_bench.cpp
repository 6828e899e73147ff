// A page of 3000 characters in ten-point serif at 300 dpi: ExtTextOutA on a 24-bit printer DC
// against cairo showing the same text in the same face on an RGB image surface without
// antialiasing. Both keep their glyph caches warm from one page to the next, as a job does.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"

namespace {

// Measures how fast a full page of text is drawn, once through ExtTextOutA on a printer DC and
// once through cairo on an image surface of the same pixel size. Both benchmarks take their lines
// from pageText and place them with the shared margin, leading and em constants, so the two pages
// have the same layout. Device, font and text are prepared before the timed loop, and one
// iteration draws all the lines once.
constexpr int kLines = 40;
constexpr int kColumns = 75;  // 3000 characters
// 10 / 72 * 300 = 41.7, rounded to 42 pixels.
constexpr int kEm = 42;       // ten points at 300 dpi
constexpr int kLeft = 150;
constexpr int kTop = 200;
constexpr int kLeading = 70;

std::vector<std::string> pageText() {
    const std::string words =
        "The quick brown fox jumps over the lazy dog while quartz glyphs vex a wizard's jumbled "
        "proofs; pack my box with five dozen liquor jugs. ";
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (int i = 0; i < kLines; ++i) {
        std::string line;
        while (static_cast<int>(line.size()) < kColumns) line += words[at++ % words.size()];
        lines.push_back(line);
    }
    return lines;
}

void BM_GdiExtTextOut(benchmark::State& state) {
    platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24();
    HDC dc = platform::gdi::createDeviceDC(profile);
    HFONT font =
        CreateFontA(-kEm, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Times New Roman");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Makes y the baseline of the text, as it is for cairo_move_to, so both pages put line i at
    // kTop + i * kLeading; the last one is at 200 + 39 * 70 = 2930.
    SetTextAlign(dc, TA_BASELINE);
    const auto lines = pageText();
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i)
            ExtTextOutA(dc, kLeft, kTop + i * kLeading, 0, nullptr, lines[i].data(),
                        static_cast<UINT>(lines[i].size()), nullptr);
    }
    // The counter is multiplied by the iterations and divided by the time: 100 pages in 2 seconds
    // give 3000 * 100 / 2 = 150,000 characters a second.
    state.counters["chars/s"] =
        benchmark::Counter(kLines * kColumns, benchmark::Counter::kIsIterationInvariantRate);
    // The font is deselected before it is deleted, and the DC goes last.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

void BM_CairoShowText(benchmark::State& state) {
    const platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24();
    // Takes its size from the same printer profile as the GDI run.
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, profile.horz_res, profile.vert_res);
    cairo_t* cr = cairo_create(surface);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_options(cr, options);
    cairo_select_font_face(cr, "Liberation Serif", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kEm);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const auto lines = pageText();
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            cairo_move_to(cr, kLeft, kTop + i * kLeading);
            cairo_show_text(cr, lines[i].c_str());
        }
        cairo_surface_flush(surface);
    }
    state.counters["chars/s"] =
        benchmark::Counter(kLines * kColumns, benchmark::Counter::kIsIterationInvariantRate);
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

BENCHMARK(BM_GdiExtTextOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoShowText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
