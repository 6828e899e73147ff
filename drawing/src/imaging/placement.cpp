/*
 * Turns the device corners of a placed bitmap into a lookup from box pixels to source pixels.
 * make() builds one index table per source axis when the edges are parallel to the device axes,
 * and otherwise inverts the 2 x 2 matrix of the edge vectors. source() then reads the tables or
 * applies the inverse, so it depends on the case, turn flag and tables that make() left behind.
 */
#include "imaging/placement.h"

#include <algorithm>
#include <cmath>

#include "imaging/scale.h"

namespace drawkit::imaging {

std::optional<PlacementMap> PlacementMap::make(const tagWTFMPOINT corners[4], std::uint32_t width,
                                               std::uint32_t height) {
    if (width == 0 || height == 0) return std::nullopt;
    PlacementMap m;
    m.m_width = width;
    m.m_height = height;
    std::int64_t minx = corners[0].x, maxx = corners[0].x, miny = corners[0].y, maxy = corners[0].y;
    for (int k = 1; k < 4; ++k) {
        minx = std::min<std::int64_t>(minx, corners[k].x),
        maxx = std::max<std::int64_t>(maxx, corners[k].x);
        miny = std::min<std::int64_t>(miny, corners[k].y),
        maxy = std::max<std::int64_t>(maxy, corners[k].y);
    }
    // The box includes both end pixels, so its width is the difference plus one; this bound keeps
    // that sum within a signed 32-bit value.
    if (maxx - minx >= 0x7FFFFFFF || maxy - miny >= 0x7FFFFFFF) return std::nullopt;
    m.m_box = {static_cast<DKLONG>(minx), static_cast<DKLONG>(miny), static_cast<DKLONG>(maxx),
               static_cast<DKLONG>(maxy)};
    const tagWTFMPOINT& c0 = corners[0];
    const tagWTFMPOINT& c1 = corners[1];
    const tagWTFMPOINT& c2 = corners[2];
    const std::uint32_t bw = m.boxWidth(), bh = m.boxHeight();
    const bool plain = c0.y == c1.y && c1.x == c2.x;
    const bool turned = c1.y == c2.y && c1.x == c0.x;
    if (plain || turned) {
        // A single point or line can satisfy both tests; it then counts as not turned.
        m.m_turned = turned && !plain;
        // Source x runs along the box's columns (rows when turned), from corner 1 on.
        const bool x_reversed = m.m_turned ? c0.y < c1.y : c0.x < c1.x;
        const bool y_reversed = m.m_turned ? c2.x < c1.x : c2.y < c1.y;
        const std::uint32_t along_x = m.m_turned ? bh : bw;
        const std::uint32_t along_y = m.m_turned ? bw : bh;
        std::vector<std::uint32_t> xs = byteColumnMap(width, along_x);
        std::vector<std::uint32_t> ys = byteRowMap(height, along_y);
        if (x_reversed) std::reverse(xs.begin(), xs.end());
        if (y_reversed) std::reverse(ys.begin(), ys.end());
        m.m_xs = std::move(xs);
        m.m_ys = std::move(ys);
        const bool same = along_x == width && along_y == height;
        // A mirror or turn decides the case before the size does, so a mirrored bitmap of equal
        // size is kMirrorTurn.
        if (m.m_turned || x_reversed || y_reversed)
            m.m_case = PlacementCase::kMirrorTurn;
        else
            m.m_case = same ? PlacementCase::kSameSize : PlacementCase::kScaled;
        return m;
    }
    // Any angle: device = c1 + ax (sx + 1/2) + bx (sy + 1/2), inverted.
    const double ax = double(c0.x - c1.x) / width, ay = double(c0.y - c1.y) / width;
    const double bx = double(c2.x - c1.x) / height, by = double(c2.y - c1.y) / height;
    const double det = ax * by - ay * bx;
    // Corners on one line span no area and have no inverse.
    if (std::fabs(det) < 1e-12) return std::nullopt;
    m.m_case = PlacementCase::kAnyAngle;
    // (sx + 1/2, sy + 1/2) = inverse × (device - c1)
    m.m_inverse[0] = by / det, m.m_inverse[1] = -bx / det;
    m.m_inverse[2] = -ay / det, m.m_inverse[3] = ax / det;
    // The box origin relative to corner 1, so that source() only has to add i and j.
    m.m_inverse[4] = double(minx - c1.x), m.m_inverse[5] = double(miny - c1.y);
    return m;
}

bool PlacementMap::source(std::uint32_t i, std::uint32_t j, std::uint32_t& sx,
                          std::uint32_t& sy) const {
    if (m_case != PlacementCase::kAnyAngle) {
        sx = m_xs[m_turned ? j : i];
        sy = m_ys[m_turned ? i : j];
        return true;
    }
    const double dx = m_inverse[4] + i, dy = m_inverse[5] + j;
    const double u = m_inverse[0] * dx + m_inverse[1] * dy - 0.5;
    const double v = m_inverse[2] * dx + m_inverse[3] * dy - 0.5;
    const double ru = std::floor(u + 0.5), rv = std::floor(v + 0.5);
    // Compared while still double, because converting a negative value to unsigned would be
    // undefined. A u of -0.5 still rounds to column 0, while -0.6 gives -1 and is rejected.
    if (ru < 0 || rv < 0 || ru >= m_width || rv >= m_height) return false;
    sx = static_cast<std::uint32_t>(ru);
    sy = static_cast<std::uint32_t>(rv);
    return true;
}

}  // namespace drawkit::imaging
