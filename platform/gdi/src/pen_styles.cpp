#include "pen_styles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>

#include "draw.h"
#include "paint.h"
#include "raster.h"

namespace platform::gdi {

namespace {

// Dash patterns of cosmetic pens in device pixels: on, off, on, off ...
constexpr std::array<int, 2> kDash{18, 6};
constexpr std::array<int, 2> kDot{3, 3};
constexpr std::array<int, 4> kDashDot{9, 6, 3, 6};
constexpr std::array<int, 6> kDashDotDot{9, 3, 3, 3, 3, 3};

std::span<const int> dashPattern(const Dc& dc) {
    const Pen* pen = dc.state.pen.get();
    if (pen == nullptr || penWidth(dc) > 1) return {};
    switch (pen->style & PS_STYLE_MASK) {
        case PS_DASH:
            return kDash;
        case PS_DOT:
            return kDot;
        case PS_DASHDOT:
            return kDashDot;
        case PS_DASHDOTDOT:
            return kDashDotDot;
        default:
            return {};
    }
}

// Position in a dash pattern, kept across the segments of a figure.
class DashWalker {
public:
    explicit DashWalker(std::span<const int> pattern) : m_pattern(pattern) {
        for (int n : pattern) m_period += n;
    }
    bool onAt(std::int64_t step) const {
        int at = static_cast<int>((m_phase + step) % m_period);
        for (std::size_t i = 0; i < m_pattern.size(); ++i) {
            if (at < m_pattern[i]) return i % 2 == 0;
            at -= m_pattern[i];
        }
        return false;
    }
    void advance(std::int64_t steps) { m_phase = (m_phase + steps) % m_period; }

private:
    std::span<const int> m_pattern;
    std::int64_t m_period = 0;
    std::int64_t m_phase = 0;
};

// The pixels of a thin line from (x0, y0) towards (x1, y1), the last left out, one a step along
// the major axis; only the steps whose major coordinate lies within the limits are visited.
void dashedSegment(PenStroke& out, DashWalker& walker, int x0, int y0, int x1, int y1) {
    const std::int64_t dx = std::int64_t{x1} - x0, dy = std::int64_t{y1} - y0;
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    const std::int64_t major = x_major ? std::llabs(dx) : std::llabs(dy);
    if (major == 0) return;
    const std::int64_t minor = x_major ? dy : dx;
    const int major_sign = (x_major ? dx : dy) < 0 ? -1 : 1;
    const int major_start = x_major ? x0 : y0, minor_start = x_major ? y0 : x0;
    const Limits& limits = out.dashes.limits();
    const int low = x_major ? limits.left : limits.top;
    const int high = x_major ? limits.right : limits.bottom;
    // Steps i with low - 1 <= major_start + sign * i <= high.
    std::int64_t first = 0, last = major - 1;
    const std::int64_t to_low = (std::int64_t{low} - 1 - major_start) * major_sign;
    const std::int64_t to_high = (std::int64_t{high} - major_start) * major_sign;
    first = std::max(first, std::min(to_low, to_high));
    last = std::min(last, std::max(to_low, to_high));
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t along = major_start + major_sign * i;
        // Nearest pixel to the exact line, halves rounded away from the start.
        const std::int64_t num = 2 * i * std::llabs(minor) + major;
        const std::int64_t across = minor_start + (minor < 0 ? -1 : 1) * (num / (2 * major));
        const int x = static_cast<int>(x_major ? along : across);
        const int y = static_cast<int>(x_major ? across : along);
        (walker.onAt(i) ? out.dashes : out.gaps).add(y, x, x + 1);
    }
    walker.advance(major);
}

}  // namespace

PenStroke emptyPenStroke(const Dc& dc) {
    return PenStroke{Coverage(surfaceLimits(dc)), Coverage(surfaceLimits(dc))};
}

void addPenStroke(const Dc& dc, PenStroke& out, const std::vector<PointF>& points, bool closed) {
    const std::span<const int> pattern = dashPattern(dc);
    if (pattern.empty()) {
        strokePolyline(out.dashes, points, closed, penWidth(dc));
        return;
    }
    const std::size_t n = points.size();
    if (n < 2) return;
    DashWalker walker(pattern);
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const PointF a = points[i], b = points[(i + 1) % n];
        dashedSegment(out, walker, roundHalfAway(a.x), roundHalfAway(a.y), roundHalfAway(b.x),
                      roundHalfAway(b.y));
    }
}

void paintPenStroke(Dc& dc, PenStroke& stroke) {
    const auto ink = penInk(dc);
    if (!ink) return;
    stroke.dashes.normalise();
    if (!stroke.dashes.empty()) paintCoverage(dc, stroke.dashes, *ink, dc.state.rop2);
    if (stroke.gaps.empty() || dc.state.bk_mode != OPAQUE) return;
    stroke.gaps.normalise();
    const Coverage gaps = subtract(stroke.gaps, stroke.dashes);
    Ink background;
    background.value = dc.physical(dc.state.background);
    paintCoverage(dc, gaps, background, dc.state.rop2);
}

}  // namespace platform::gdi
