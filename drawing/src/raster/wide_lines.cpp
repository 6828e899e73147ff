#include "raster/wide_lines.h"

#include "raster/lines.h"

namespace drawkit {

int wideLine(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) { return hairline(ps, x1, y1, x2, y2); }

int widePolyline(DKPS* ps, const tagWTFMPOINT* points, DKULONG count) {
    int result = 0;
    for (DKULONG i = 0; i + 1 < count; ++i) {
        result |= hairline(ps, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
    }
    return result;
}

} // namespace drawkit
