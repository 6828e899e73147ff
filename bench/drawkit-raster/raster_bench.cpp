// Draws the same scenes with drawkit on its 24-bit memory raster and with cairo on a 32-bit image
// surface without antialiasing, and reports time and megapixels per second of each.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drawkit/devices.h"
#include "scenes.h"

namespace raster_bench {
namespace {

constexpr int kA4Width = 4960;  // A4 at 600 dpi
constexpr int kA4Height = 7016;

// Sets the colours once in the constructor, while draw sets fill rule, pen and line style for each
// scene.
class DrawkitCanvas {
public:
    DrawkitCanvas(int w, int h)
        : m_raster(static_cast<DKULONG>(w), static_cast<DKULONG>(h), 600, 600, nullptr, nullptr,
                   0) {
        m_raster.PageSetUnits(1);
        m_ready = m_raster.Initialize() == 1;
        m_raster.FlagsSet(1, DKF_DEVICECOORDS);
        // The same blue and red as in CairoCanvas, which fills with the first and strokes with the
        // second.
        m_raster.ColorSetRgbt(30, 90, 200, 0, 1, 0, 0);
        m_raster.ColorSetRgbt(200, 40, 30, 0, 1, 2, 0);
    }

    // Out of line, so that an instruction count can find each drawing (see count).
    [[gnu::noinline]] void draw(const Scene& s) {
        m_raster.FillMethodSet(s.winding ? 1 : 0, 0);
        // Thin pen and no dashes first, so that an earlier scene's settings do not carry over; the
        // wide and dashed cases then set their own.
        m_raster.PenSetSize(1, 1, 2);
        m_raster.LineSetStyle(nullptr, 0, 0, 0, 2);
        switch (s.kind) {
            case Kind::Rects:
                for (const auto& f : s.figures) {
                    m_raster.RectSqr(DKPRIM_FILL, f[0].x, f[0].y, f[1].x, f[1].y);
                }
                break;
            case Kind::Polygons:
                for (const auto& f : s.figures) {
                    // The scene is const and drawn again in each iteration, so the raster gets a
                    // copy to work in. The count passed is the figure's own, without the spare
                    // point.
                    auto pts = points(f);
                    m_raster.Polyline(DKPRIM_FILL | DKPRIM_INPLACE, pts.data(),
                                      static_cast<DKULONG>(f.size()));
                }
                break;
            case Kind::Bezier:
                for (const auto& f : s.figures) {
                    auto pts = points(f);
                    m_raster.Curve(DKPRIM_FILL | DKPRIM_INPLACE, pts.data(),
                                   static_cast<DKULONG>(f.size()));
                }
                break;
            case Kind::WidePolyline:
                // One less than the scene's width: a pen of 8 gives 7. makeScenes never gives less
                // than 2 here, so the value stays at 1 or more.
                m_raster.PenSetSize(static_cast<unsigned short>(s.pen - 1),
                                    static_cast<unsigned short>(s.pen - 1), 2);
                m_raster.LineSetJoin(static_cast<unsigned char>(s.join), 2);
                m_raster.LineSetEnds(0, 0, 2);
                for (const auto& f : s.figures) {
                    auto pts = points(f);
                    m_raster.Polyline(DKPRIM_OUTLINE | DKPRIM_INPLACE, pts.data(),
                                      static_cast<DKULONG>(f.size()));
                }
                break;
            case Kind::DashedLines: {
                const unsigned short dashes[] = {6, 4};
                m_raster.LineSetStyle(dashes, 2, 0, 0, 2);
                for (const auto& f : s.figures) {
                    auto pts = points(f);
                    m_raster.Polyline(DKPRIM_OUTLINE | DKPRIM_INPLACE, pts.data(), 2);
                }
                break;
            }
        }
    }

private:
    // Gives one element more than the figure has: 10 corners make 11 points, and callers still
    // pass 10 as the count. The copying falls within the time measured.
    static std::vector<tagWTFMPOINT> points(const std::vector<Pt>& f) {
        std::vector<tagWTFMPOINT> pts;
        pts.reserve(f.size() + 1);
        for (const Pt& p : f) {
            pts.push_back({p.x, p.y});
        }
        pts.push_back({0, 0});  // room for the closing point
        return pts;
    }

    CDKMEMRGB m_raster;
    bool m_ready = false;

public:
    bool ready() const { return m_ready; }
};

// Draws the same scenes as DrawkitCanvas, with matching colours, fill rules and line styles. Owns
// the surface and the context and releases them in the destructor.
class CairoCanvas {
public:
    CairoCanvas(int w, int h)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h)),
          m_cr(cairo_create(m_surface)) {
        // Start white, as drawkit's raster does, so that neither side pays for first touches.
        cairo_set_source_rgb(m_cr, 1, 1, 1);
        cairo_paint(m_cr);
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
        // Lets flattened curves stray up to half a pixel, coarser than cairo's default of 0.1,
        // which gives fewer segments.
        cairo_set_tolerance(m_cr, 0.5);
    }
    // cairo_image_surface_create never returns null; a failure shows only in the status.
    bool ready() const { return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS; }
    ~CairoCanvas() {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }

    // Pixel centres of drawkit's integer coordinates lie at +0.5 in cairo's space.
    [[gnu::noinline]] void draw(const Scene& s) {
        cairo_t* cr = m_cr;
        cairo_set_fill_rule(cr, s.winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_dash(cr, nullptr, 0, 0);
        switch (s.kind) {
            case Kind::Rects:
                cairo_set_source_rgb(cr, 30 / 255.0, 90 / 255.0, 200 / 255.0);
                for (const auto& f : s.figures) {
                    // The second corner is part of the rectangle, so each extent needs 1 more: x
                    // from 2 to 5 covers four pixels. No 0.5 is added, because the edges lie on
                    // pixel borders and not on centres.
                    cairo_rectangle(cr, f[0].x, f[0].y, f[1].x - f[0].x + 1, f[1].y - f[0].y + 1);
                    cairo_fill(cr);
                }
                break;
            case Kind::Polygons:
                cairo_set_source_rgb(cr, 30 / 255.0, 90 / 255.0, 200 / 255.0);
                // Each polygon is filled by itself. In one shared path, overlapping figures would
                // cancel out under the even-odd rule.
                for (const auto& f : s.figures) {
                    cairo_move_to(cr, f[0].x + 0.5, f[0].y + 0.5);
                    for (std::size_t i = 1; i < f.size(); ++i) {
                        cairo_line_to(cr, f[i].x + 0.5, f[i].y + 0.5);
                    }
                    cairo_close_path(cr);
                    cairo_fill(cr);
                }
                break;
            case Kind::Bezier:
                cairo_set_source_rgb(cr, 30 / 255.0, 90 / 255.0, 200 / 255.0);
                for (const auto& f : s.figures) {
                    // Points come as in-control, anchor, out-control, so the path starts at f[1]
                    // and each segment takes this node's out-control with the next node's
                    // in-control and anchor.
                    const std::size_t nodes = f.size() / 3;
                    cairo_move_to(cr, f[1].x + 0.5, f[1].y + 0.5);
                    for (std::size_t k = 0; k < nodes; ++k) {
                        const Pt& out = f[3 * k + 2];
                        // The modulo closes the ring. With 24 points, k = 0 uses f[2], f[3] and
                        // f[4], and k = 7 uses f[23], f[0] and f[1], back at the start.
                        const Pt& in = f[(3 * (k + 1)) % f.size()];
                        const Pt& anchor = f[(3 * (k + 1) + 1) % f.size()];
                        cairo_curve_to(cr, out.x + 0.5, out.y + 0.5, in.x + 0.5, in.y + 0.5,
                                       anchor.x + 0.5, anchor.y + 0.5);
                    }
                    cairo_close_path(cr);
                    cairo_fill(cr);
                }
                break;
            case Kind::WidePolyline:
                cairo_set_source_rgb(cr, 200 / 255.0, 40 / 255.0, 30 / 255.0);
                cairo_set_line_width(cr, s.pen);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
                cairo_set_line_join(cr, s.join == 2   ? CAIRO_LINE_JOIN_MITER
                                        : s.join == 3 ? CAIRO_LINE_JOIN_ROUND
                                                      : CAIRO_LINE_JOIN_BEVEL);
                // Miters longer than 10 times the line width turn into bevels, which happens at
                // corners sharper than about 11.5 degrees.
                cairo_set_miter_limit(cr, 10);
                for (const auto& f : s.figures) {
                    cairo_move_to(cr, f[0].x + 0.5, f[0].y + 0.5);
                    for (std::size_t i = 1; i < f.size(); ++i) {
                        cairo_line_to(cr, f[i].x + 0.5, f[i].y + 0.5);
                    }
                    cairo_stroke(cr);
                }
                break;
            case Kind::DashedLines: {
                const double dashes[] = {6, 4};
                cairo_set_source_rgb(cr, 200 / 255.0, 40 / 255.0, 30 / 255.0);
                cairo_set_line_width(cr, 1);
                cairo_set_dash(cr, dashes, 2, 0);
                for (const auto& f : s.figures) {
                    cairo_move_to(cr, f[0].x + 0.5, f[0].y + 0.5);
                    cairo_line_to(cr, f[1].x + 0.5, f[1].y + 0.5);
                    cairo_stroke(cr);
                }
                break;
            }
        }
    }

private:
    // Members are initialised in the order declared, and cairo_create needs the surface, so
    // m_surface must stay before m_cr.
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

template <class Canvas>
void runScene(benchmark::State& state, int w, int h, std::size_t index) {
    const auto scenes = makeScenes(std::min(w, h));
    const Scene& scene = scenes[index];
    Canvas canvas(w, h);
    if (!canvas.ready()) {
        state.SkipWithError("canvas could not be made");
        return;
    }
    for (auto _ : state) {
        canvas.draw(scene);
        // Makes the compiler treat the drawn pixels as read, so it cannot drop the writes as
        // unused.
        benchmark::ClobberMemory();
    }
    // Megapixels of canvas per second: the same figure for both, whatever their pixel sizes.
    state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(w) * h / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// The floor for a full-page solid fill: memset over the bytes of drawkit's 24-bit page.
void runMemset(benchmark::State& state, int w, int h) {
    std::vector<unsigned char> page(static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h));
    unsigned char value = 0;
    for (auto _ : state) {
        // The value changes with each pass and wraps from 255 to 0, so no pass repeats the bytes
        // of the one before.
        std::memset(page.data(), value++, page.size());
        benchmark::DoNotOptimize(page.data());
        benchmark::ClobberMemory();
    }
    state.counters["MPix/s"] = benchmark::Counter(static_cast<double>(w) * h / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Registers a memset floor for each size, and a drawkit and cairo pair for each scene at that
// size. Only names are taken from makeScenes(64); runScene builds the scenes anew at the real size
// and picks by the same index, so the list must keep one order at all sizes.
void registerAll() {
    const auto names = makeScenes(64);
    struct Size {
        int w;
        int h;
        const char* label;
    };
    const Size sizes[] = {
        {8, 8, "8"}, {64, 64, "64"}, {256, 256, "256"}, {kA4Width, kA4Height, "A4_600dpi"}};
    for (const Size& size : sizes) {
        // The lambdas run after the function has returned, so they capture by value; `size` is
        // copied though it is a reference.
        benchmark::RegisterBenchmark((std::string("memset/full_page/") + size.label).c_str(),
                                     [=](benchmark::State& st) { runMemset(st, size.w, size.h); });
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string base = names[i].name + "/" + size.label;
            benchmark::RegisterBenchmark(("drawkit/" + base).c_str(), [=](benchmark::State& st) {
                runScene<DrawkitCanvas>(st, size.w, size.h, i);
            });
            benchmark::RegisterBenchmark(("cairo/" + base).c_str(), [=](benchmark::State& st) {
                runScene<CairoCanvas>(st, size.w, size.h, i);
            });
        }
    }
}

}  // namespace
}  // namespace raster_bench

int main(int argc, char** argv) {
    // Benchmarks must be registered before RunSpecifiedBenchmarks, which runs those that match the
    // filter Initialize took from the command line.
    raster_bench::registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
