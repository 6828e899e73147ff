// AlphaBlend and GradientFill on 32-bit DIB sections from 64 x 64 to an A4 page at 96 dpi, against
// pixman's OVER and cairo's linear gradients on the same pixels; DrawTextW of dialog strings in
// the dialog font, smoothed, against cairo showing the same strings in the same face.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/blend.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"

namespace {

// Times pairs of equivalent drawing operations, one through the GDI calls and one through pixman
// or cairo, so that their results can be read side by side. Each benchmark builds its surfaces,
// pixels, fonts and patterns before the timed loop and releases them after it, leaving just the
// drawing calls inside. The blend and gradient pairs take their size from the benchmark argument
// through setSize, and both blends get their source from fillPremultiplied. The text pair shares
// dialogStrings and kRowHeight, so both sides draw the same words on the same rows. A change to
// one side of a pair needs the matching change on the other.
constexpr int kA4Width = 794;  // 210 x 297 mm at 96 dpi
constexpr int kA4Height = 1123;

// A memory DC with a top-down 32-bit DIB section selected.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Points into the section's own memory, so it is valid only while bitmap exists. Indexing it
    // as one run of width * height pixels holds at 32 bits, where rows have no padding; the 24-bit
    // text canvas leaves it unused.
    std::uint32_t* bits = nullptr;
    int width, height;
    Canvas(int w, int h, int bpp = 32) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        // The negative height makes the first row in memory the top one. The image size may stay 0
        // because the format is BI_RGB.
        info.bmiHeader = {
            sizeof(BITMAPINFOHEADER), w, -h, 1, static_cast<WORD>(bpp), BI_RGB, 0, 0, 0, 0, 0};
        void* pixels = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<std::uint32_t*>(pixels);
        old = SelectObject(dc, bitmap);
    }
    // The original bitmap goes back into the DC first, because a bitmap cannot be deleted while it
    // is still selected into one.
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// Premultiplied pixels of random colour and alpha.
void fillPremultiplied(std::uint32_t* pixels, std::size_t count) {
    // The fixed seed gives every call the same random sequence, so the GDI and pixman runs blend
    // the same pixels and repeated runs stay comparable.
    std::mt19937 random(7);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t a = random() & 0xFF;
        // Scaling by a / 255 keeps each channel at or below its alpha, as premultiplied colour
        // requires: with a = 128, a raw 255 becomes 128 and a raw 100 becomes 50. With a = 0 the
        // whole pixel is 0.
        const auto channel = [&] { return (random() & 0xFF) * a / 255; };
        pixels[i] = (a << 24) | (channel() << 16) | (channel() << 8) | channel();
    }
}

// Argument 0 selects 64 x 64 and any other value the A4 page. The label shows the size in the
// results in place of a bare argument number.
void setSize(benchmark::State& state, int& w, int& h) {
    w = state.range(0) == 0 ? 64 : kA4Width;
    h = state.range(0) == 0 ? 64 : kA4Height;
    state.SetLabel(state.range(0) == 0 ? "64x64" : "A4");
}

void BM_GdiAlphaBlend(benchmark::State& state) {
    int w, h;
    setSize(state, w, h);
    Canvas target(w, h), source(w, h);
    fillPremultiplied(source.bits, static_cast<std::size_t>(w) * h);
    // Two alphas apply at once: AC_SRC_ALPHA uses the alpha in each source pixel, and 200 scales
    // the whole source by 200/255. BM_PixmanOver reproduces the second factor with its mask.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 200, AC_SRC_ALPHA};
    for (auto _ : state) AlphaBlend(target.dc, 0, 0, w, h, source.dc, 0, 0, w, h, blend);
}

void BM_PixmanOver(benchmark::State& state) {
    int w, h;
    setSize(state, w, h);
    std::vector<std::uint32_t> target(static_cast<std::size_t>(w) * h),
        source(static_cast<std::size_t>(w) * h);
    fillPremultiplied(source.data(), source.size());
    // The images refer to the vectors' memory without owning it, so the vectors have to outlive
    // them. The stride is in bytes: 794 * 4 = 3176 for the A4 page.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, target.data(), w * 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, source.data(), w * 4);
    // pixman colours have 16 bits a channel, and multiplying by 257 widens 8 bits exactly: 200
    // becomes 51400, or 0xC8C8, and 255 would become 0xFFFF. Only alpha matters in this mask, so
    // the colour channels stay 0.
    const pixman_color_t constant{0, 0, 0, 200 * 257};
    pixman_image_t* mask = pixman_image_create_solid_fill(&constant);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

void BM_GdiGradientFill(benchmark::State& state) {
    int w, h;
    setSize(state, w, h);
    Canvas target(w, h);
    // Vertex colours are 16 bits a channel with the 8-bit level in the high byte, so 0x2000 stands
    // for level 0x20. The cairo benchmark states the same two end colours as 0x20 / 255.0 and so
    // on.
    TRIVERTEX v[2] = {{0, 0, 0x2000, 0x8000, 0xF000, 0xFF00},
                      {w, h, 0xF000, 0x4000, 0x1000, 0xFF00}};
    // The two numbers are indices into v, naming the upper-left and lower-right corners of the
    // filled rectangle.
    GRADIENT_RECT rect{0, 1};
    for (auto _ : state) GradientFill(target.dc, v, 2, &rect, 1, GRADIENT_FILL_RECT_H);
}

void BM_CairoLinearGradient(benchmark::State& state) {
    int w, h;
    setSize(state, w, h);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    // The axis runs from x = 0 to x = w at constant y, so colour changes only from left to right,
    // as with GRADIENT_FILL_RECT_H.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0x20 / 255.0, 0x80 / 255.0, 0xF0 / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0xF0 / 255.0, 0x40 / 255.0, 0x10 / 255.0);
    cairo_set_source(cr, gradient);
    // SOURCE replaces the destination instead of blending with it, which matches a fill that
    // overwrites its pixels.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    for (auto _ : state) {
        // cairo_fill clears the current path, so the rectangle has to be added again in each
        // iteration; otherwise later fills would draw nothing.
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        cairo_surface_flush(surface);
    }
    cairo_pattern_destroy(gradient);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Holds 24 strings, the number that both text benchmarks use to size their surfaces at 24 *
// kRowHeight = 384 pixels. A longer list needs taller surfaces, or its last rows fall outside
// them. All the characters are ASCII, which BM_CairoShowText relies on.
const std::vector<std::u16string>& dialogStrings() {
    static const std::vector<std::u16string> strings = {u"Page Setup",
                                                        u"Paper",
                                                        u"Size:",
                                                        u"Source:",
                                                        u"Orientation",
                                                        u"Portrait",
                                                        u"Landscape",
                                                        u"Margins (millimetres)",
                                                        u"Left:",
                                                        u"Right:",
                                                        u"Top:",
                                                        u"Bottom:",
                                                        u"Binding edge",
                                                        u"Equal margins",
                                                        u"Preview",
                                                        u"Printer...",
                                                        u"OK",
                                                        u"Cancel",
                                                        u"Apply",
                                                        u"Help",
                                                        u"Pages per sheet",
                                                        u"Print order",
                                                        u"Collate copies",
                                                        u"Number of copies:"};
    return strings;
}

constexpr int kRowHeight = 16;

void BM_GdiDrawTextW(benchmark::State& state) {
    Canvas target(400, 24 * kRowHeight, 24);
    RECT all{0, 0, 400, 24 * kRowHeight};
    FillRect(target.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // A negative height asks for an em of 11 pixels rather than a cell of 11, which is what
    // cairo_set_font_size(cr, 11) means on the other side.
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, DEFAULT_QUALITY,
                             0, "MS Shell Dlg");
    HGDIOBJ old = SelectObject(target.dc, font);
    SetBkMode(target.dc, TRANSPARENT);
    const auto& strings = dialogStrings();
    for (auto _ : state) {
        for (std::size_t i = 0; i < strings.size(); ++i) {
            // Row i spans kRowHeight pixels: for i = 3 it runs from y = 48 to 64, and DT_VCENTER
            // centres the line within it.
            RECT row{8, static_cast<LONG>(i) * kRowHeight, 392,
                     static_cast<LONG>(i + 1) * kRowHeight};
            DrawTextW(target.dc, strings[i].c_str(), static_cast<int>(strings[i].size()), &row,
                      DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        }
    }
    // The font has to leave the DC before it is deleted; the canvas itself is released afterwards,
    // when target goes out of scope.
    SelectObject(target.dc, old);
    DeleteObject(font);
}

void BM_CairoShowText(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 24 * kRowHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    cairo_set_source_rgb(cr, 0, 0, 0);
    std::vector<std::string> strings;
    // Copying each 16-bit unit into a char gives valid UTF-8 only because the strings are ASCII.
    // Doing it here keeps the conversion out of the timed loop.
    for (const auto& s : dialogStrings()) strings.emplace_back(s.begin(), s.end());
    for (auto _ : state) {
        for (std::size_t i = 0; i < strings.size(); ++i) {
            // cairo places text by its baseline, set here 12 pixels below the top of the row: row
            // 3 starts at 48 and its baseline is at 60.
            cairo_move_to(cr, 8, static_cast<double>(i) * kRowHeight + 12);
            cairo_show_text(cr, strings[i].c_str());
        }
        cairo_surface_flush(surface);
    }
    cairo_font_options_destroy(options);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// The arguments 0 and 1 are the size choices read by setSize; the text benchmarks have one fixed
// size and take none.
BENCHMARK(BM_GdiAlphaBlend)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOver)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GdiGradientFill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoLinearGradient)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GdiDrawTextW)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CairoShowText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
