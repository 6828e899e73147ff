#pragma once

#include "drawkit/context.h"
#include "raster/rounding.h"

namespace drawkit {

// Pen geometry on devices with non-square pixels is built in a corrected space: one coordinate
// (x with context flag 0x8, else y) is multiplied by the aspect ratio on the way in and divided
// by it on the way out.
struct AspectCorrection {
    bool active = false;
    bool on_x = false;
    double factor = 1.0;

    explicit AspectCorrection(const DKPS* ps) {
        active = (ps->flags & DKF_ASPECT) != 0 && ps->aspect != 0;
        on_x = (ps->flags & DKF_ASPECT_Y) != 0;
        factor = ps->aspect;
    }
    tagWTFMPOINT in(tagWTFMPOINT p) const {
        if (!active) {
            return p;
        }
        return on_x ? tagWTFMPOINT{roundToCoordinate(p.x * factor), p.y}
                    : tagWTFMPOINT{p.x, roundToCoordinate(p.y * factor)};
    }
    tagWTFMPOINT out(tagWTFMPOINT p) const {
        if (!active) {
            return p;
        }
        return on_x ? tagWTFMPOINT{roundToCoordinate(p.x / factor), p.y}
                    : tagWTFMPOINT{p.x, roundToCoordinate(p.y / factor)};
    }
};

}  // namespace drawkit
