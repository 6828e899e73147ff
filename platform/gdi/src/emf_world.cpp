/*
 * Combines world transforms and flattens arcs and rounded boxes into point lists that a transform
 * can then be applied to. Angles are taken with y negated, so a growing angle runs
 * counter-clockwise on a y-down page. Both outlines share one step density, fixed per full ellipse
 * and not adapted to its size. The points are in the box's own coordinates; applying a transform
 * to them is left to the caller.
 */
#include "emf_world.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
// Chords of a full ellipse: under two degrees each, a flat side of 1/6000 of the radius.
constexpr int kEllipseSteps = 192;

// The ellipse's parameter angle, not the plain angle: offsets are divided by the radii first. With
// rx 20 and ry 10, the point 20 right and 10 up gives atan2(1, 1), 45 degrees. An axis of no
// extent counts as 0, and the centre itself gives angle 0.
double radial(double cx, double cy, double rx, double ry, PointF p) {
    const double ux = rx > 0 ? (p.x - cx) / rx : 0.0;
    const double uy = ry > 0 ? (cy - p.y) / ry : 0.0;
    return (ux == 0.0 && uy == 0.0) ? 0.0 : std::atan2(uy, ux);
}

}  // namespace

// Matrix product for row vectors; this translation also passes through the next linear part.
// Scaling by 2 and then moving by 5 takes 3 to 11, the other order to 16.
Xform Xform::then(const Xform& n) const {
    return {m11 * n.m11 + m12 * n.m21,      m11 * n.m12 + m12 * n.m22,
            m21 * n.m11 + m22 * n.m21,      m21 * n.m12 + m22 * n.m22,
            dx * n.m11 + dy * n.m21 + n.dx, dx * n.m12 + dy * n.m22 + n.dy};
}

// Square root of the area factor: scales of 2 and 8 give 4. The absolute value lets mirrored
// transforms through.
double Xform::scale() const { return std::sqrt(std::fabs(determinant())); }

bool Xform::usable() const {
    for (const double v : {m11, m12, m21, m22, dx, dy})
        if (!std::isfinite(v)) return false;
    return determinant() != 0;
}

std::vector<PointF> arcOutline(const BoxF& box, PointF from, PointF to, bool clockwise) {
    const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const double rx = std::fabs(box.right - box.left) / 2, ry = std::fabs(box.bottom - box.top) / 2;
    // A clockwise arc is walked counter-clockwise from its end to its start and reversed at the
    // end.
    const double start = radial(cx, cy, rx, ry, clockwise ? to : from);
    // The sweep is brought into (0, 2π]: from 90 degrees to 0 it is -90, then 270, which takes 144
    // steps. Equal radials give 0 and so the full turn.
    double sweep = radial(cx, cy, rx, ry, clockwise ? from : to) - start;
    while (sweep <= 0) sweep += kTwoPi;
    const int steps = std::max(4, static_cast<int>(std::ceil(sweep / kTwoPi * kEllipseSteps)));
    std::vector<PointF> out;
    for (int i = 0; i <= steps; ++i) {
        const double a = start + sweep * i / steps;
        out.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
    if (sweep >= kTwoPi) out.pop_back();  // the whole ellipse closes itself
    if (clockwise) std::reverse(out.begin(), out.end());
    return out;
}

std::vector<PointF> roundedOutline(const BoxF& box, double corner_width, double corner_height) {
    const double left = std::min(box.left, box.right), right = std::max(box.left, box.right);
    const double top = std::min(box.top, box.bottom), bottom = std::max(box.top, box.bottom);
    // Corners wider than the box shrink to meet in its middle: a width of 50 in a box 30 wide
    // gives rx 15.
    const double rx = std::min(std::fabs(corner_width), right - left) / 2;
    const double ry = std::min(std::fabs(corner_height), bottom - top) / 2;
    // Each corner a quarter of the corner ellipse, counter-clockwise from the top right.
    const PointF centres[] = {{right - rx, top + ry},
                              {left + rx, top + ry},
                              {left + rx, bottom - ry},
                              {right - rx, bottom - ry}};
    std::vector<PointF> out;
    constexpr int kQuarter = kEllipseSteps / 4;
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i <= kQuarter; ++i) {
            // Each corner emits both its ends, 49 points, so the straight sides are simply the
            // gaps from one corner's last point to the next one's first.
            const double a = (corner + double(i) / kQuarter) * M_PI / 2;
            out.push_back(
                {centres[corner].x + rx * std::cos(a), centres[corner].y - ry * std::sin(a)});
        }
    return out;
}

}  // namespace platform::gdi
