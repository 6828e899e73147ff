/*
 * Thins a polyline in place by dropping points that repeat or merely continue a straight run. One
 * pass finds the first point that can go; a second starts there and writes the survivors over the
 * front of the same array.
 */
#include "raster/polyline_compress.h"

namespace drawkit {

bool isRemovableMiddle(const RasterPoint& a, const RasterPoint& b, const RasterPoint& c) {
    const std::int64_t abx = std::int64_t{b.x} - a.x;
    const std::int64_t aby = std::int64_t{b.y} - a.y;
    const std::int64_t acx = std::int64_t{c.x} - a.x;
    const std::int64_t acy = std::int64_t{c.y} - a.y;
    // Products of 33-bit differences fit in 66 bits: compare in 128 bits.
    if (static_cast<__int128>(abx) * acy != static_cast<__int128>(aby) * acx) {
        return false;
    }
    // B may go only if C lies at or beyond it: (0,0), (2,0), (4,0) loses its middle, while (0,0),
    // (4,0), (2,0) keeps its spike.
    if (a.x != b.x) {
        if (c.x == a.x) {
            return false;
        }
        return b.x > a.x ? acx >= abx : acx <= abx;
    }
    if (c.x != a.x) {
        return false;
    }
    return b.y > a.y ? c.y >= b.y : c.y <= b.y;
}

void compressPolyline(RasterPoint* points, std::uint32_t& count) {
    if (count < 2) {
        return;
    }
    // Find the first point that can go; everything before it stays where it is.
    std::uint32_t first = 0;
    if (points[1] == points[0]) {
        first = 1;
    } else {
        for (std::uint32_t k = 2; k < count; ++k) {
            if (isRemovableMiddle(points[k - 2], points[k - 1], points[k])) {
                first = k - 1;
                break;
            }
        }
    }
    if (first == 0) {
        return;
    }
    std::uint32_t kept = first;  // points[0 .. kept-1] are final candidates
    for (std::uint32_t i = first; i < count; ++i) {
        const RasterPoint c = points[i];
        if (kept == 1) {
            if (c == points[0]) {
                points[0] = c;
            } else {
                points[kept++] = c;
            }
        } else if (isRemovableMiddle(points[kept - 2], points[kept - 1], c)) {
            // C takes B's place, so a long straight run shrinks to its two ends; a C equal to B is
            // absorbed the same way.
            points[kept - 1] = c;
        } else {
            points[kept++] = c;
        }
    }
    count = kept;
}

}  // namespace drawkit
