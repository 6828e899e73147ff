/*
 * Thin lines are turned into horizontal or vertical pixel runs and handed to span functions. A
 * line is first set up as a walk along its longer axis, then cut to the steps that can be seen,
 * and only those are walked; the clipping answer decides whether runs go out directly or through
 * the clip. Dashed lines take the same route but break runs at the gaps of a dash iterator, and
 * write the phase back to the dash record for the next line. The public functions at the end
 * compute length, slope and intersection from coordinates alone.
 */
#include "raster/lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/dispatch.h"
#include "drawkit/geometry.h"
#include "raster/clip.h"
#include "raster/clip_line.h"
#include "raster/rounding.h"

namespace drawkit {

// Differences are formed in 64 bits, since the distance between two 32-bit values can need 33. An
// exact diagonal counts as x-major, and an axis without movement still gets step 1. From (10,5) to
// (6,7) this gives major 4, minor 2, step_major -1 and step_minor 1.
LineWalk LineWalk::of(RasterPoint s, RasterPoint e) {
    LineWalk w;
    w.s = s;
    w.e = e;
    const std::int64_t dx = std::int64_t{e.x} - s.x;
    const std::int64_t dy = std::int64_t{e.y} - s.y;
    const std::int64_t ax = dx < 0 ? -dx : dx;
    const std::int64_t ay = dy < 0 ? -dy : dy;
    w.y_major = ay > ax;
    w.major = w.y_major ? ay : ax;
    w.minor = w.y_major ? ax : ay;
    w.step_major = (w.y_major ? dy : dx) < 0 ? -1 : 1;
    w.step_minor = (w.y_major ? dx : dy) < 0 ? -1 : 1;
    return w;
}

std::int64_t LineWalk::minorAt(std::int64_t k) const {
    // A single-point line has major 0, which would otherwise be the divisor below.
    if (major == 0) {
        return 0;
    }
    // Rounds minor·k / major to the nearest pixel, halves upwards. For major 5 and minor 2, step 2
    // gives (8 + 5) / 10 = 1 and step 4 gives (16 + 5) / 10 = 2. walkSteps must reach the same
    // offsets, or a clipped line would shift against the unclipped one.
    const __int128 n =
        (2 * static_cast<__int128>(minor) * k + major) / (2 * static_cast<__int128>(major));
    return static_cast<std::int64_t>(n);
}

std::int64_t LineWalk::stepOf(RasterPoint p) const {
    const std::int64_t d = y_major ? std::int64_t{p.y} - s.y : std::int64_t{p.x} - s.x;
    return d * step_major;
}

bool lineVisibleSteps(DKPS* ps, const LineWalk& walk, std::int64_t& k0, std::int64_t& k1,
                      int& clip_result) {
    RasterPoint a{};
    RasterPoint b{};
    clip_result = clipLineContext(ps, walk.s, walk.e, a, b);
    if (clip_result == 0) {
        return false;
    }
    bool clipped = clip_result == -1;
    // The device's drawing limits bound the walk even without a clip, so that a huge line costs
    // only its visible pixels.
    if (!(ps->max.x < ps->min.x || ps->max.y < ps->min.y || (ps->max.x == 0 && ps->max.y == 0))) {
        const ClipWindow limits{std::int64_t{ps->min.x} - 1, std::int64_t{ps->min.y} - 1,
                                std::int64_t{ps->max.x} + 1, std::int64_t{ps->max.y} + 1};
        RasterPoint c{};
        RasterPoint d{};
        const int r = clipSegmentToWindow(limits, a, b, c, d);
        if (r == 0) {
            return false;
        }
        if (r == -1) {
            a = c;
            b = d;
            clipped = true;
        }
    }
    k0 = std::min(walk.stepOf(a), walk.stepOf(b));
    k1 = std::max(walk.stepOf(a), walk.stepOf(b));
    if (clipped) {
        // Clipped ends are rounded: walk one step more on each side and let the clip decide.
        --k0;
        ++k1;
    }
    // The extra steps may lie before S or past E, so the range is brought back to the pixels the
    // line has.
    k0 = std::max<std::int64_t>(k0, 0);
    k1 = std::min<std::int64_t>(k1, walk.major);
    return k0 <= k1;
}

namespace {

// Puts out runs of pixels sharing the minor coordinate as spans, through the clip walkers or
// straight to the device.
class RunWriter {
public:
    RunWriter(DKPS* ps, const LineWalk& walk, int clip_result) : m_ps(ps), m_walk(walk) {
        m_span = dispatchSpan(ps, false);
        m_vspan = dispatchVSpan(ps);
        RasterRect all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        if (clip_result == -1) {
            clipPrepare(ps, all, m_clip);
        } else {
            m_direct = true;
        }
    }

    // Pixels of steps k_from..k_to, all on minor offset n.
    void run(std::int64_t k_from, std::int64_t k_to, std::int64_t n) {
        // step_major may be -1, so the ends are sorted before use: from x 10 leftwards, steps 2 to
        // 4 are x 8 to 6 and go out as 6 to 8.
        const std::int64_t a =
            std::int64_t{m_walk.y_major ? m_walk.s.y : m_walk.s.x} + m_walk.step_major * k_from;
        const std::int64_t b =
            std::int64_t{m_walk.y_major ? m_walk.s.y : m_walk.s.x} + m_walk.step_major * k_to;
        const std::int64_t m =
            std::int64_t{m_walk.y_major ? m_walk.s.x : m_walk.s.y} + m_walk.step_minor * n;
        const auto lo = saturate32(std::min(a, b));
        const auto hi = saturate32(std::max(a, b));
        const auto at = saturate32(m);
        int e = 0;
        if (m_walk.y_major) {
            if (m_vspan == nullptr) {
                e = DKERR_DEVICE;
            } else {
                e = m_direct ? m_vspan(m_ps, lo, hi, at) : m_clip.vspan(m_ps, lo, hi, at, m_vspan);
            }
        } else if (m_span == nullptr) {
            e = DKERR_DEVICE;
        } else {
            e = m_direct ? m_span(m_ps, lo, hi, at) : m_clip.span(m_ps, lo, hi, at, m_span);
        }
        // One failed run does not stop the line; the failure is remembered for result().
        if (e != 0) {
            m_failed = true;
        }
    }

    int result() const { return m_failed ? DKERR_DEVICE : 0; }

private:
    DKPS* m_ps;
    const LineWalk& m_walk;
    DKSPANPROC m_span = nullptr;
    DKSPANPROC m_vspan = nullptr;
    ClipWalk m_clip;
    bool m_direct = false;
    bool m_failed = false;
};

// Walks steps k0..k1 calling visit(k, n, minor_changed).
template <typename Visit>
void walkSteps(const LineWalk& w, std::int64_t k0, std::int64_t k1, Visit&& visit) {
    // The offset of the first step is computed directly, the rest by addition. With major 5, minor
    // 2 and k0 = 0, d is -1, 3, -3, 1, -5 before steps 1 to 5, and n becomes 0, 0, 1, 1, 2, 2. k0
    // must not exceed k1, because the first visit is unconditional.
    std::int64_t n = w.minorAt(k0);
    // Bounded by twice the major length once formed; only the first product needs 128 bits.
    auto d = static_cast<std::int64_t>(2 * static_cast<__int128>(w.minor) * (k0 + 1) -
                                       (2 * static_cast<__int128>(n) + 1) * w.major);
    visit(k0, n, true);
    for (std::int64_t k = k0 + 1; k <= k1; ++k) {
        bool changed = false;
        if (d >= 0) {
            ++n;
            d += 2 * (w.minor - w.major);
            changed = true;
        } else {
            d += 2 * w.minor;
        }
        visit(k, n, changed);
    }
}

}  // namespace

int hairline(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    const LineWalk walk = LineWalk::of(RasterPoint{x1, y1}, RasterPoint{x2, y2});
    std::int64_t k0 = 0;
    std::int64_t k1 = 0;
    int clip = 0;
    if (!lineVisibleSteps(ps, walk, k0, k1, clip)) {
        return 0;
    }
    RunWriter out(ps, walk, clip);
    std::int64_t run_start = k0;
    std::int64_t run_minor = 0;
    walkSteps(walk, k0, k1, [&](std::int64_t k, std::int64_t n, bool changed) {
        // The first visit reports a change although no run is open yet, so it only opens one. The
        // last run is put out after the walk: major 5 and minor 2 give the runs 0-1, 2-3 and 4-5.
        if (k == k0) {
            run_minor = n;
            return;
        }
        if (changed) {
            out.run(run_start, k - 1, run_minor);
            run_start = k;
            run_minor = n;
        }
    });
    out.run(run_start, k1, run_minor);
    return out.result();
}

double dashScale(const DKPS* ps, bool y_major, bool corrected) {
    // An aspect outside the open range 0 to 1 is ignored. With DKF_ASPECT_Y and aspect 0.5, an
    // uncorrected y-major line halves its dash lengths while an x-major one keeps them.
    if ((ps->flags & DKF_ASPECT) == 0 || !(ps->aspect > 0 && ps->aspect < 1)) {
        return 1.0;
    }
    // Flag 0x8: x is the finer axis.
    const bool coarse_major = (ps->flags & DKF_ASPECT_Y) != 0 ? y_major : !y_major;
    return corrected || coarse_major ? ps->aspect : 1.0;
}

bool DashIterator::start(const DKDASH& dash, const LineWalk& walk, std::int64_t first_step,
                         double scale) {
    m_dash = &dash;
    m_count = dash.count;
    if (m_count == 0 || dash.device == nullptr) {
        return false;
    }
    std::uint32_t* lengths = m_lengths;
    if (m_count > 64) {
        m_heap.reset(new (std::nothrow) std::uint32_t[m_count]);
        if (m_heap == nullptr) {
            return false;
        }
        lengths = m_heap.get();
    }
    m_factor = 1.0;
    // A dash length is measured along the line but walked along the major axis, so it shrinks by
    // the cosine or sine of the angle. From (0,0) to (4,3) the factor is 0.8, and a dash of 10
    // takes 8 steps at scale 1.
    if (walk.major != 0 && walk.minor != 0) {
        const double angle = std::atan2(static_cast<double>(std::int64_t{walk.e.y} - walk.s.y),
                                        static_cast<double>(std::int64_t{walk.e.x} - walk.s.x));
        m_factor = walk.y_major ? std::fabs(std::sin(angle)) : std::fabs(std::cos(angle));
    }
    m_factor *= scale;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < m_count; ++i) {
        lengths[i] = static_cast<std::uint32_t>(std::lround(dash.device[i] * m_factor));
        total += lengths[i];
    }
    m_projected = lengths;
    m_total = total;
    // seek divides by the total and looks for an element longer than the remainder, so an all-zero
    // pattern must stop here.
    if (total == 0) {
        return false;
    }
    // The pattern continues where the previous line stopped; pixels removed by clipping still
    // advance it, so that a clipped line shows the same dashes as the unclipped one.
    const std::uint64_t phase =
        dash.phase == 0 ? 0 : static_cast<std::uint64_t>(std::lround(dash.phase * m_factor));
    seek(phase + static_cast<std::uint64_t>(first_step));
    return true;
}

void DashIterator::seek(std::uint64_t phase) {
    // Only the remainder within one pass matters, and because it is below the total the loop ends
    // inside the table. With lengths 4, 2 and phase 11 the rest is 5, which lands on element 1,
    // position 1, a gap.
    std::uint64_t rest = phase % m_total;
    m_phase = rest;
    m_element = 0;
    while (rest >= m_projected[m_element]) {
        rest -= m_projected[m_element];
        ++m_element;
    }
    m_position = rest;
    m_on = (m_element & 1) == 0;
}

void DashIterator::skip(std::uint64_t steps) { seek(m_phase + steps); }

void DashIterator::normalise() {
    // A loop rather than one test, since following elements may have length 0. The wrap sets m_on
    // explicitly: with an odd count the last and the first element are both drawn.
    while (m_position >= m_projected[m_element]) {
        m_position = 0;
        ++m_element;
        m_on = !m_on;
        if (m_element == m_count) {
            m_element = 0;
            m_on = true;
            m_phase = 0;
        }
    }
}

void DashIterator::advance() {
    ++m_phase;
    ++m_position;
    normalise();
}

std::uint16_t DashIterator::phaseForRecord() const {
    // Undoes the projection, so that the next line can project the phase at its own angle: phase 3
    // at factor 0.5 is stored as 6. The fraction is cut off.
    const double v = m_factor > 0 ? static_cast<double>(m_phase) / m_factor : 0.0;
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v));
}

int dashedHairline(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    DKDASH* dash = ps->line != nullptr ? ps->line->dash : nullptr;
    if (dash == nullptr) {
        return hairline(ps, x1, y1, x2, y2);
    }
    const LineWalk walk = LineWalk::of(RasterPoint{x1, y1}, RasterPoint{x2, y2});
    std::int64_t k0 = 0;
    std::int64_t k1 = 0;
    int clip = 0;
    const bool visible = lineVisibleSteps(ps, walk, k0, k1, clip);
    DashIterator dashes;
    if (!dashes.start(*dash, walk, visible ? k0 : 0, dashScale(ps, walk.y_major, false))) {
        return hairline(ps, x1, y1, x2, y2);
    }
    if (!visible) {
        // Nothing to draw, but the pattern still moves along the whole line.
        dashes.skip(static_cast<std::uint64_t>(walk.major) + 1);
        dash->phase = dashes.phaseForRecord();
        return 0;
    }
    RunWriter out(ps, walk, clip);
    bool in_run = false;
    std::int64_t run_start = 0;
    std::int64_t run_minor = 0;
    walkSteps(walk, k0, k1, [&](std::int64_t k, std::int64_t n, bool changed) {
        // on() describes step k until advance() runs at the end of the visit. On a horizontal line
        // of steps 0 to 5, dashes 2, 1 from phase 0 give the runs 0-1 and 3-4.
        if (in_run && (changed || !dashes.on())) {
            out.run(run_start, k - 1, run_minor);
            in_run = false;
        }
        if (dashes.on() && !in_run) {
            in_run = true;
            run_start = k;
            run_minor = n;
        }
        dashes.advance();
    });
    if (in_run) {
        out.run(run_start, k1, run_minor);
    }
    dash->phase = dashes.phaseForRecord();
    return out.result();
}

}  // namespace drawkit

using namespace drawkit;

// Counts pixels including both ends: the rounded distance plus one, so (0,0) to (3,4) gives 6 and
// a single point 1. Lengths too large for the result become 0xFFFFFFFF.
DKULONG dkLineLength(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    const double dx = static_cast<double>(std::int64_t{x2} - x1);
    const double dy = static_cast<double>(std::int64_t{y2} - y1);
    const double length = std::sqrt(dx * dx + dy * dy) + 0.5;
    if (length >= 4294967294.0) {
        return 0xFFFFFFFFu;
    }
    return static_cast<DKULONG>(length) + 1;
}

int dkLineSlope(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, float* slope) {
    // A vertical line stores a huge value with the sign of its direction, positive for equal
    // points, and still answers TFMERR_DIVZERO.
    if (x1 == x2) {
        if (slope != nullptr) {
            *slope = y2 < y1 ? -3.4e38f : 3.4e38f;
        }
        return TFMERR_DIVZERO;
    }
    if (slope != nullptr) {
        *slope = static_cast<float>(static_cast<double>(std::int64_t{y2} - y1) /
                                    static_cast<double>(std::int64_t{x2} - x1));
    }
    return 0;
}

// Intersects the infinite lines through the two pairs, not just the segments. Each line is classed
// 0 sloped, 1 vertical or 2 horizontal, and the index is four times B's class plus A's, so 6 means
// B vertical and A horizontal. Parallel lines, even coincident ones, answer DKERR_FAILED with the
// point 32767,32767.
int dkLineIntersect(tagWTFMPOINT a1, tagWTFMPOINT a2, tagWTFMPOINT b1, tagWTFMPOINT b2,
                    tagWTFMPOINT* out) {
    const auto kind = [](tagWTFMPOINT p, tagWTFMPOINT q, float& m) {
        if (p.x == q.x) {
            m = q.y < p.y ? -3.4e38f : 3.4e38f;
            return 1;
        }
        if (p.y == q.y) {
            m = 0;
            return 2;
        }
        dkLineSlope(p.x, p.y, q.x, q.y, &m);
        return 0;
    };
    float ma = 0;
    float mb = 0;
    const int index = kind(b1, b2, mb) * 4 + kind(a1, a2, ma);
    tagWTFMPOINT r{32767, 32767};
    int result = 0;
    switch (index) {
        case 0: {
            const float ca = static_cast<float>(a1.y) - static_cast<float>(a1.x) * ma;
            const float cb = static_cast<float>(b1.y) - static_cast<float>(b1.x) * mb;
            if (mb == ma) {
                result = DKERR_FAILED;
                break;
            }
            const float x = (ca - cb) / (mb - ma);
            const float y = ma * x + ca;
            r = tagWTFMPOINT{roundToCoordinate(x), roundToCoordinate(y)};
            break;
        }
        case 1:
            r = tagWTFMPOINT{
                a1.x, saturate32(std::int64_t{b1.y} +
                                 roundToCoordinate((static_cast<double>(a1.x) - b1.x) * mb))};
            break;
        case 2:
            r = tagWTFMPOINT{saturate32(std::int64_t{b1.x} +
                                        roundToCoordinate((static_cast<double>(a1.y) - b1.y) / mb)),
                             a1.y};
            break;
        case 4:
            r = tagWTFMPOINT{
                b1.x, saturate32(std::int64_t{a1.y} +
                                 roundToCoordinate((static_cast<double>(b1.x) - a1.x) * ma))};
            break;
        case 6:
            r = tagWTFMPOINT{b1.x, a1.y};
            break;
        case 8:
            r = tagWTFMPOINT{saturate32(std::int64_t{a1.x} +
                                        roundToCoordinate((static_cast<double>(b1.y) - a1.y) / ma)),
                             b1.y};
            break;
        case 9:
            r = tagWTFMPOINT{a1.x, b1.y};
            break;
        default:
            result = DKERR_FAILED;
            break;
    }
    if (result != 0) {
        r = tagWTFMPOINT{32767, 32767};
    }
    if (out != nullptr) {
        *out = r;
    }
    return result;
}
