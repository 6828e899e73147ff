#pragma once
// Span-to-mask functions: render spans into a 1-bit mask (1 bit per pixel, most significant bit
// first) instead of a device. The region code and the texture fill point a context at a mask
// descriptor and use the span and rectangle functions as its device functions.
#include "drawkit/context.h"

namespace drawkit {

// The context's device data while it renders into a mask (its device handle holds the bits).
// The size bounds every write: spans outside the mask are cut off.
struct DKMASKTARGET {
    DKULONG stride;   // bytes per mask row
    DKLONG origin_x;  // device position of the mask's first pixel
    DKLONG origin_y;
    DKULONG width;
    DKULONG height;
};

// Sets bits x1..x2 of row y; fills rows y1..y2. Coordinates are mask pixels, cut to the mask.
void maskSetBits(std::uint8_t* mask, const DKMASKTARGET& target, DKLONG x1, DKLONG x2, DKLONG y);
void maskFillBits(std::uint8_t* mask, const DKMASKTARGET& target, DKLONG x1, DKLONG x2, DKLONG y1,
                  DKLONG y2);
// Device functions over the context's mask: positions are device pixels, less the origin.
[[nodiscard]] int maskSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y);
[[nodiscard]] int maskRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);

}  // namespace drawkit
