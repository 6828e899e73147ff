/*
 * Cuts a line segment to a rectangular window by sorting its first end point into left, right,
 * above, below or inside and passing it to a case routine. Where two edges compete, a case
 * compares products to find the one crossed first and divides only afterwards. The cases are
 * written for one standard position; inFrame mirrors or exchanges the axes to bring other
 * positions there and maps the moved points back. Frames can nest, as one case may call another.
 * Coordinates stay in 64 bits until clipSegmentToWindow narrows a moved segment.
 */
#include "raster/clip_line.h"

#include <algorithm>
#include <limits>

namespace drawkit {

namespace {

using Wide = __int128;

// 64 bits leave room for the negations of a Frame: -2147483648 has no 32-bit opposite.
struct P {
    std::int64_t x;
    std::int64_t y;
};

// One of the symmetries of the plane that bring a case into its standard position. Applied as an
// optional exchange of x and y followed by optional negations.
struct Frame {
    bool swap;
    bool negate_x;
    bool negate_y;
};

constexpr Frame kMirrorX{false, true, false};
constexpr Frame kMirrorY{false, false, true};
constexpr Frame kSwap{true, false, false};
constexpr Frame kAntiSwap{true, true, true};  // (x, y) -> (-y, -x)

P toFrame(const Frame& f, P p) {
    if (f.swap) {
        std::swap(p.x, p.y);
    }
    return P{f.negate_x ? -p.x : p.x, f.negate_y ? -p.y : p.y};
}

P fromFrame(const Frame& f, P p) {
    // Undoes toFrame in reverse order: kAntiSwap takes (3, 5) to (-5, -3), and negating before
    // exchanging brings it back.
    p = P{f.negate_x ? -p.x : p.x, f.negate_y ? -p.y : p.y};
    if (f.swap) {
        std::swap(p.x, p.y);
    }
    return p;
}

ClipWindow toFrame(const Frame& f, const ClipWindow& w) {
    // Negation turns a lower bound into an upper one, so the bounds are sorted again: 0 to 10 in x
    // becomes -10 to 0 under kMirrorX.
    const P a = toFrame(f, P{w.xl, w.yl});
    const P b = toFrame(f, P{w.xr, w.yh});
    return ClipWindow{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                      std::max(a.y, b.y)};
}

// Truncates toward zero. The numerator is wide because the product of two differences of 32-bit
// coordinates can overflow 64 bits.
std::int64_t div(Wide n, std::int64_t d) { return static_cast<std::int64_t>(n / d); }

// A case works on the two end points in its own frame and moves them in place; it answers -1
// (moved), 0 (invisible) or 1 (both inside, unmoved).
using Case = int (*)(const ClipWindow&, P&, P&);

int inFrame(const Frame& f, Case c, const ClipWindow& w, P& p1, P& p2) {
    P q1 = toFrame(f, p1);
    P q2 = toFrame(f, p2);
    const int result = c(toFrame(f, w), q1, q2);
    if (result != 0) {
        p1 = fromFrame(f, q1);
        p2 = fromFrame(f, q2);
    }
    return result;
}

// Expects p1 above and left of the window and a line that crosses x = xl below the top edge. With
// dx positive, c > b means the line is already under yl at the left edge and misses; c > d means
// it reaches yl before xr. Passing exactly through the lower left corner still counts as visible.
int caseC2(const ClipWindow& w, P& p1, P& p2) {
    const std::int64_t x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    const std::int64_t dx = x2 - x1, dy = y2 - y1;
    const Wide b = Wide{w.xl - x1} * dy;
    if (y2 >= w.yl) {
        if (x2 > w.xr) {
            p2 = P{w.xr, y1 + div(Wide{w.xr - x1} * dy, dx)};
        }
    } else {
        const Wide c = Wide{w.yl - y1} * dx;
        if (c > b) {
            return 0;
        }
        const Wide d = Wide{w.xr - x1} * dy;
        if (x2 <= w.xr || c > d) {
            p2 = P{x1 + div(c, dy), w.yl};
        } else {
            p2 = P{w.xr, y1 + div(d, dx)};
        }
    }
    p1 = P{w.xl, y1 + div(b, dx)};
    return -1;
}

int caseC(const ClipWindow& w, P& p1, P& p2) {
    const std::int64_t dx = p2.x - p1.x, dy = p2.y - p1.y;
    const Wide a = Wide{w.yh - p1.y} * dx;
    const Wide b = Wide{w.xl - p1.x} * dy;
    if (a > b) {
        return caseC2(w, p1, p2);
    }
    // A tie enters through the top edge.
    return inFrame(kAntiSwap, caseC2, w, p1, p2);
}

int caseE2(const ClipWindow& w, P& p1, P& p2) {
    const std::int64_t x1 = p1.x, y1 = p1.y, x2 = p2.x;
    const std::int64_t dx = p2.x - x1, dy = p2.y - y1;
    const Wide c = Wide{w.yl - y1} * dx;
    const Wide b = Wide{w.xl - x1} * dy;
    if (c > b) {
        return 0;
    }
    const Wide d = Wide{w.xr - x1} * dy;
    if (x2 <= w.xr || c > d) {
        p2 = P{x1 + div(c, dy), w.yl};
    } else {
        p2 = P{w.xr, y1 + div(d, dx)};
    }
    p1 = P{w.xl, y1 + div(b, dx)};
    return -1;
}

int caseE(const ClipWindow& w, P& p1, P& p2) {
    if (p2.y < w.yl) {
        return caseE2(w, p1, p2);
    }
    if (p2.y > w.yh) {
        return inFrame(kMirrorY, caseE2, w, p1, p2);
    }
    const std::int64_t x1 = p1.x, y1 = p1.y;
    const std::int64_t dx = p2.x - x1, dy = p2.y - y1;
    // Half of dx is added before dividing, unlike in the other cases. From (0, 0) to (10, 5) with
    // xl = 5, the entry height is (25 + 5) / 10 = 3, where plain truncation gives 2.
    const std::int64_t h = dx / 2;
    if (p2.x > w.xr) {
        p2 = P{w.xr, y1 + div(Wide{w.xr - x1} * dy + h, dx)};
    }
    p1 = P{w.xl, y1 + div(Wide{w.xl - x1} * dy + h, dx)};
    return -1;
}

int caseL(const ClipWindow& w, P& p1, P& p2) {
    if (p1.y > w.yh) {
        return p2.y > w.yh ? 0 : caseC(w, p1, p2);
    }
    if (p1.y < w.yl) {
        return p2.y < w.yl ? 0 : inFrame(kMirrorY, caseC, w, p1, p2);
    }
    return caseE(w, p1, p2);
}

int caseX(const ClipWindow& w, P& p1, P& p2) {
    const std::int64_t x1 = p1.x, y1 = p1.y;
    const std::int64_t dx = p2.x - x1, dy = p2.y - y1;
    if (p2.y > w.yh) {
        const Wide a = Wide{w.yh - y1} * dx;
        const Wide b = Wide{w.xl - x1} * dy;
        // dx is negative here, so a > b means the line passes yh before it reaches xl; a tie ends
        // on the left edge.
        p2 = a > b ? P{x1 + div(a, dy), w.yh} : P{w.xl, y1 + div(b, dx)};
        return -1;
    }
    if (p2.y < w.yl) {
        return inFrame(kMirrorY, caseX, w, p1, p2);
    }
    p2 = P{w.xl, y1 + div(Wide{w.xl - x1} * dy, dx)};
    return -1;
}

int caseI(const ClipWindow& w, P& p1, P& p2) {
    if (p2.x < w.xl) {
        return caseX(w, p1, p2);
    }
    if (p2.x > w.xr) {
        return inFrame(kMirrorX, caseX, w, p1, p2);
    }
    const std::int64_t dx = p2.x - p1.x, dy = p2.y - p1.y;
    if (p2.y > w.yh) {
        p2 = P{p1.x + div(Wide{dx} * (w.yh - p1.y), dy), w.yh};
        return -1;
    }
    if (p2.y < w.yl) {
        p2 = P{p1.x + div(Wide{dx} * (w.yl - p1.y), dy), w.yl};
        return -1;
    }
    return 1;
}

// x is tested first, so starts beyond a corner go to caseL and the y tests see only starts between
// xl and xr.
int caseStart(const ClipWindow& w, P& p1, P& p2) {
    if (p1.x < w.xl) {
        return p2.x < w.xl ? 0 : caseL(w, p1, p2);
    }
    if (p1.x > w.xr) {
        return p2.x > w.xr ? 0 : inFrame(kMirrorX, caseL, w, p1, p2);
    }
    if (p1.y > w.yh) {
        return p2.y > w.yh ? 0 : inFrame(kAntiSwap, caseE, w, p1, p2);
    }
    if (p1.y < w.yl) {
        return p2.y < w.yl ? 0 : inFrame(kSwap, caseE, w, p1, p2);
    }
    return caseI(w, p1, p2);
}

std::int32_t narrow(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

int clipSegmentToWindow(const ClipWindow& window, RasterPoint p1, RasterPoint p2, RasterPoint& out1,
                        RasterPoint& out2) {
    P a{p1.x, p1.y};
    P b{p2.x, p2.y};
    const int result = caseStart(window, a, b);
    if (result == 1) {
        out1 = p1;
        out2 = p2;
    } else if (result == -1) {
        out1 = RasterPoint{narrow(a.x), narrow(a.y)};
        out2 = RasterPoint{narrow(b.x), narrow(b.y)};
    }
    return result;
}

}  // namespace drawkit
