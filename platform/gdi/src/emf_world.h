#pragma once
// An enhanced metafile's world transform, which the player applies to the picture's own
// coordinates before they reach the DC, and the outlines of the box-shaped figures (rectangles,
// ellipses, arcs) as points, for when a turned transform leaves them no longer box-shaped.
#include <vector>

#include "raster.h"

namespace platform::gdi {

// x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Xform {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    // This transform, then `next`.
    Xform then(const Xform& next) const;
    PointF apply(double x, double y) const {
        return {m11 * x + m21 * y + dx, m12 * x + m22 * y + dy};
    }
    double determinant() const { return m11 * m22 - m12 * m21; }
    // Axes no longer along the page's: boxes become parallelograms.
    bool turned() const { return m12 != 0 || m21 != 0; }
    bool linearIdentity() const { return m11 == 1 && m22 == 1 && !turned(); }
    // How much lengths grow, on average over the directions.
    double scale() const;
    // Whether each entry is finite and the transform can be inverted, as one must be to be set.
    bool usable() const;
};

// A box [left, right] × [top, bottom] of world coordinates.
struct BoxF {
    double left, top, right, bottom;
};

// The points of the elliptic arc inscribed in `box`, counter-clockwise on a y-down page from the
// radial through `from` to the radial through `to` (clockwise when `clockwise`), the whole
// ellipse when both lie on one radial.
std::vector<PointF> arcOutline(const BoxF& box, PointF from, PointF to, bool clockwise);
// The outline of `box` with corners rounded by ellipses of `corner_width` × `corner_height`.
std::vector<PointF> roundedOutline(const BoxF& box, double corner_width, double corner_height);

}  // namespace platform::gdi
