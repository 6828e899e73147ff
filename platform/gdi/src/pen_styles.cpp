#include "pen_styles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <vector>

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

// The lengths of a user style in device pixels: logical units scaled for a geometric pen,
// pixels for a cosmetic one. Lengths are kept to a whole pixel, so that a pattern of any scale
// advances at least a pixel a dash and a gap together.
std::vector<int> userPattern(const Dc& dc, const Pen& pen) {
    constexpr int kLongest = 1 << 24;
    const bool geometric = (pen.style & PS_TYPE_MASK) == PS_GEOMETRIC;
    std::vector<int> out;
    for (const DWORD n : pen.user_style)
        out.push_back(
            std::min(geometric ? dc.deviceWidth(n) : static_cast<int>(std::min<DWORD>(n, kLongest)),
                     kLongest));
    int period = 0;
    for (const int n : out) period += n;
    if (period == 0) out.clear();
    return out;
}

// The pattern a one-pixel pen lays; none for a solid line.
std::vector<int> dashPattern(const Dc& dc) {
    const Pen* pen = dc.state.pen.get();
    if (pen == nullptr || penWidth(dc) > 1) return {};
    const auto of = [](std::span<const int> pattern) {
        return std::vector<int>(pattern.begin(), pattern.end());
    };
    switch (pen->style & PS_STYLE_MASK) {
        case PS_DASH:
            return of(kDash);
        case PS_DOT:
            return of(kDot);
        case PS_DASHDOT:
            return of(kDashDot);
        case PS_DASHDOTDOT:
            return of(kDashDotDot);
        case PS_ALTERNATE:
            return {1, 1};
        case PS_USERSTYLE:
            return userPattern(dc, *pen);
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

// Where the segment from a to b lies within `limits` widened by `margin`, as distances along
// it; false when it lies wholly outside.
bool visibleStretch(const Limits& limits, double margin, PointF a, PointF b, double length,
                    double& from, double& to) {
    double t0 = 0, t1 = 1;
    if (!segmentWithin(limits, margin, a, b, t0, t1)) return false;
    from = t0 * length;
    to = t1 * length;
    return true;
}

// The dashes a wide pen's user style lays along a figure, as open polylines that turn the
// figure's corners; the pattern runs on from one segment to the next. Stretches outside the
// limits are passed over unwalked, so a long line costs what its visible part does.
std::vector<std::vector<PointF>> dashPieces(const std::vector<PointF>& points, bool closed,
                                            const std::vector<int>& pattern, const Limits& limits,
                                            int width) {
    std::vector<std::vector<PointF>> pieces;
    const std::size_t n = points.size();
    if (n < 2) return pieces;
    double period = 0;
    for (const int len : pattern) period += len;
    double phase = 0;
    std::vector<PointF> piece;
    const auto finish = [&] {
        if (piece.size() >= 2) pieces.push_back(std::move(piece));
        piece.clear();
    };
    const std::size_t segments = closed ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const PointF a = points[i], b = points[(i + 1) % n];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (!(length > 0)) continue;
        const auto at = [&](double t) {
            return PointF{a.x + (b.x - a.x) * t / length, a.y + (b.y - a.y) * t / length};
        };
        double from = 0, to = 0;
        if (!visibleStretch(limits, width + 2.0, a, b, length, from, to)) {
            finish();
            phase = std::fmod(phase + length, period);
            continue;
        }
        if (from > 0) finish();
        phase = std::fmod(phase + from, period);
        for (double t = from; t < to;) {
            // The pattern's entry at the phase and what is left of it.
            std::size_t k = 0;
            double end = pattern[0];
            while (phase >= end && k + 1 < pattern.size()) end += pattern[++k];
            const double left = end - phase, step = std::min(left, to - t);
            if (k % 2 == 0) {
                if (piece.empty()) piece.push_back(at(t));
                piece.push_back(at(t + step));
                if (step >= left) finish();
            } else {
                finish();
            }
            t += step;
            phase = step >= left ? std::fmod(end, period) : phase + step;
        }
        if (to < length) {
            finish();
            phase = std::fmod(phase + (length - to), period);
        }
    }
    finish();
    return pieces;
}

}  // namespace

PenStroke emptyPenStroke(const Dc& dc) {
    return PenStroke{Coverage(surfaceLimits(dc)), Coverage(surfaceLimits(dc))};
}

void addPenStroke(const Dc& dc, PenStroke& out, const std::vector<PointF>& points, bool closed) {
    const Pen* pen = dc.state.pen.get();
    const int width = penWidth(dc);
    if (width > 1 && pen && (pen->style & PS_STYLE_MASK) == PS_USERSTYLE) {
        const std::vector<int> user = userPattern(dc, *pen);
        if (!user.empty()) {
            // Each dash is ended with the pen's caps.
            for (const auto& piece : dashPieces(points, closed, user, out.dashes.limits(), width))
                strokePolyline(out.dashes, piece, false, width, strokeStyle(dc));
            return;
        }
    }
    const std::vector<int> pattern = dashPattern(dc);
    if (pattern.empty()) {
        strokePolyline(out.dashes, points, closed, width, strokeStyle(dc));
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
