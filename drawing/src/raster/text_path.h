#pragma once

#include <cstdint>

#include "drawkit/context.h"

// The text path record: the recorded polylines and the walk along them.
struct DKTEXTPATH {
    tagWDKREGION* path;  // recorded polylines after TextPathClose
    float angle;         // direction of the current segment, degrees
    DKLONG saved_tolerance;
    std::int64_t walked;  // path distance of the current point
    DKULONG saved_flags;
    std::int64_t remaining;  // from the current point to the end of the current segment
    std::int64_t segment_length;
    DKULONG point_index;  // first point of the current segment within its polygon
    DKULONG polygon_index;
    tagWTFMPOINT segment_start;
    tagWTFMPOINT segment_end;
    tagWTFMPOINT current;
    std::uint8_t pushed_transform;
    std::uint8_t recording;
};

namespace drawkit {

// Discards the text path, recorded or closed (TextPathDelete and RgnOpen).
void textPathDeleteOp(DKPS* ps);

}  // namespace drawkit
