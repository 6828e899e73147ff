/*
 * Gives a drawing call its points in device coordinates, leaving the caller's array unchanged
 * unless DKPRIM_INPLACE permits writing to it.
 */
#include "raster/device_points.h"

#include <new>

#include "core/transform.h"

namespace drawkit {

tagWTFMPOINT* devicePoints(DKPS* ps, unsigned short flags, tagWTFMPOINT* points, DKULONG count,
                           std::vector<tagWTFMPOINT>& copy, std::size_t spare) {
    tagWTFMPOINT* pts = points;
    if ((flags & DKPRIM_INPLACE) == 0) {
        try {
            copy.assign(points, points + count);
            // The spare slots follow the points and stay untransformed, since pointsToDevice gets
            // only count.
            copy.resize(copy.size() + spare);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        pts = copy.data();
    }
    pointsToDevice(ps, pts, count, 1);
    return pts;
}

}  // namespace drawkit
