#pragma once
// A glyph's contour walked as path pieces between on-curve points: lines, quadratic curves (two
// conic points in a row meet at their midpoint) and cubic curves. The raster fill flattens the
// pieces; the PostScript printer writes them as curves.
#include <cstddef>
#include <vector>

#include "platform/fonts/font.h"
#include "raster.h"

namespace platform::gdi {

// `sink` takes move(PointF), line(PointF), quad(PointF control, PointF to) and
// cubic(PointF c1, PointF c2, PointF to); `map` turns a font-unit point into the sink's space.
// The walk ends back at the contour's start. A contour of one or no point draws nothing.
template <typename Sink, typename Map>
void walkContour(const fonts::OutlineContour& c, const Map& map, Sink& sink) {
    using Tag = fonts::OutlinePoint::Tag;
    const std::size_t n = c.size();
    if (n < 2) return;
    // Start on an on-curve point, or between two conic points.
    std::size_t first = 0;
    while (first < n && c[first].tag != Tag::On) ++first;
    PointF start;
    if (first == n) {
        start = PointF{(c[0].x + c[1].x) / 2, (c[0].y + c[1].y) / 2};
        first = 0;
    } else {
        start = PointF{c[first].x, c[first].y};
    }
    sink.move(map(start.x, start.y));
    std::vector<PointF> controls;
    auto reach = [&](PointF to) {
        if (controls.empty())
            sink.line(map(to.x, to.y));
        else if (controls.size() == 1)
            sink.quad(map(controls[0].x, controls[0].y), map(to.x, to.y));
        else
            sink.cubic(map(controls[0].x, controls[0].y), map(controls[1].x, controls[1].y),
                       map(to.x, to.y));
        controls.clear();
    };
    for (std::size_t k = 1; k <= n; ++k) {
        const fonts::OutlinePoint& p = c[(first + k) % n];
        const PointF q{p.x, p.y};
        if (p.tag == Tag::On) {
            reach(q);
        } else if (p.tag == Tag::Conic && !controls.empty() &&
                   c[(first + k - 1) % n].tag == Tag::Conic) {
            reach(PointF{(controls.back().x + q.x) / 2, (controls.back().y + q.y) / 2});
            controls.push_back(q);
        } else {
            controls.push_back(q);
        }
    }
    if (!controls.empty()) reach(start);
}

}  // namespace platform::gdi
