/*
 * Builds the list of test drawings that both canvases replay, scaled to a square of the given
 * size. makeScenes draws its random numbers from one generator seeded by the size, so equal sizes
 * give equal scenes within one build, and an added or removed draw changes the random scenes after
 * it. Callers pick scenes by position and take the names from another size, so names and order
 * must not depend on the size. How a figure's points are read depends on the scene's Kind.
 */
#pragma once

// Scenes drawn by both rasterisers: the same geometry, fill rules, pen widths, joins and caps.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace raster_bench {

struct Pt {
    int x;
    int y;
};

// Fixes how figures are read: Rects and DashedLines take two points, Polygons are closed by the
// canvas, Bezier takes triples, and WidePolyline stays open.
enum class Kind { Rects, Polygons, Bezier, WidePolyline, DashedLines };

struct Scene {
    std::string name;
    Kind kind = Kind::Polygons;
    bool winding = false;
    int join = 0;                          // 1 bevel, 2 miter, 3 round (drawkit's numbers)
    int pen = 1;                           // device pixels
    std::vector<std::vector<Pt>> figures;  // polygons, polylines, Bezier nodes or line pairs
};

inline Scene scene(std::string name, Kind kind, bool winding = false, int join = 0, int pen = 1) {
    Scene s;
    s.name = std::move(name);
    s.kind = kind;
    s.winding = winding;
    s.join = join;
    s.pen = pen;
    return s;
}

// Corners fall anywhere, so edges often cross and the two fill rules can give different areas. The
// braces fix the order of the draws: x, then y.
inline std::vector<Pt> randomPolygon(std::mt19937& rng, int n, int size) {
    std::uniform_int_distribution<int> c(0, size - 1);
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i) {
        pts.push_back({c(rng), c(rng)});
    }
    return pts;
}

inline std::vector<Scene> makeScenes(int size) {
    std::vector<Scene> scenes;
    std::mt19937 rng(20261214u + static_cast<unsigned>(size));
    std::uniform_int_distribution<int> c(0, size - 1);
    std::uniform_real_distribution<double> angle(0, 2 * 3.14159265358979);
    {
        Scene s = scene("rects", Kind::Rects);
        for (int i = 0; i < 40; ++i) {
            int x1 = c(rng), y1 = c(rng), x2 = c(rng), y2 = c(rng);
            // Sorted to put the top left corner first; cairo's extents, second minus first plus 1,
            // could otherwise turn negative.
            s.figures.push_back(
                {{std::min(x1, x2), std::min(y1, y2)}, {std::max(x1, x2), std::max(y1, y2)}});
        }
        scenes.push_back(s);
    }
    {
        Scene s = scene("rotated_rects", Kind::Polygons);
        for (int i = 0; i < 40; ++i) {
            // w and h are half extents around the centre: at size 64, w reaches 63 / 2 + 1 = 32.5,
            // so corners may fall outside the canvas.
            const double cx = c(rng), cy = c(rng), w = c(rng) / 2.0 + 1, h = c(rng) / 2.0 + 1,
                         a = angle(rng);
            std::vector<Pt> p;
            for (const auto& [u, v] :
                 {std::pair{-w, -h}, std::pair{w, -h}, std::pair{w, h}, std::pair{-w, h}}) {
                p.push_back(
                    {static_cast<int>(std::lround(cx + u * std::cos(a) - v * std::sin(a))),
                     static_cast<int>(std::lround(cy + u * std::sin(a) + v * std::cos(a)))});
            }
            s.figures.push_back(p);
        }
        scenes.push_back(s);
    }
    for (int n : {10, 20, 40}) {
        for (bool winding : {false, true}) {
            Scene s = scene("polygon" + std::to_string(n) + (winding ? "_winding" : "_evenodd"),
                            Kind::Polygons, winding);
            for (int i = 0; i < 4; ++i) {
                s.figures.push_back(randomPolygon(rng, n, size));
            }
            scenes.push_back(s);
        }
    }
    {
        Scene s = scene("star", Kind::Polygons, true);
        std::vector<Pt> p;
        const double r = size * 0.48, m = size / 2.0;
        for (int i = 0; i < 5; ++i) {
            // Steps of 144 degrees from the top join every second corner of a pentagon. The middle
            // is wound twice, so the winding rule fills it where even-odd would leave a hole.
            const double a = -3.14159265358979 / 2 + i * 4 * 3.14159265358979 / 5;
            p.push_back({static_cast<int>(std::lround(m + r * std::cos(a))),
                         static_cast<int>(std::lround(m + r * std::sin(a)))});
        }
        s.figures.push_back(p);
        scenes.push_back(s);
    }
    {
        Scene s = scene("bezier", Kind::Bezier);
        for (int f = 0; f < 3; ++f) {
            std::vector<Pt> nodes;
            for (int i = 0; i < 8; ++i) {
                nodes.push_back({c(rng), c(rng)});  // in-control
                nodes.push_back({c(rng), c(rng)});  // anchor
                nodes.push_back({c(rng), c(rng)});  // out-control
            }
            s.figures.push_back(nodes);
        }
        scenes.push_back(s);
    }
    for (const auto& [join, name] :
         {std::pair{2, "miter"}, std::pair{1, "bevel"}, std::pair{3, "round"}}) {
        // Pen width follows the size but is at least 2: sizes 8 and 64 give 2, 256 gives 8 and
        // 4960 gives 155.
        Scene s = scene(std::string("wide_polyline_") + name, Kind::WidePolyline, true, join,
                        std::max(2, size / 32));
        for (int f = 0; f < 3; ++f) {
            s.figures.push_back(randomPolygon(rng, 12, size));
        }
        scenes.push_back(s);
    }
    {
        Scene s = scene("dashed_lines", Kind::DashedLines);
        for (int i = 0; i < 60; ++i) {
            s.figures.push_back({{c(rng), c(rng)}, {c(rng), c(rng)}});
        }
        scenes.push_back(s);
    }
    {
        Scene s = scene("full_page", Kind::Rects);
        // Both corners count as inside, hence size - 1.
        s.figures.push_back({{0, 0}, {size - 1, size - 1}});
        scenes.push_back(s);
    }
    return scenes;
}

}  // namespace raster_bench
