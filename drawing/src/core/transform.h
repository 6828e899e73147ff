#pragma once
// Internal transform helpers: rounding, fixed point and the rebuild steps of the transform block.
#include "drawkit/context.h"

namespace drawkit {

// Halves away from zero; a value outside the 32-bit range gives 0x80000000.
DKLONG roundToLong(double value);

// Flags of a matrix built from parts: translation snapped, identity detected.
void normalise(CTFMMATRIX& m);

// 16.16 fixed point; out is saturated on failure.
[[nodiscard]] int tfmFixedDiv(DKLONG a, DKLONG b, DKLONG* out);
[[nodiscard]] int tfmFixedMul(DKLONG a, DKLONG b, DKLONG* out);
[[nodiscard]] int tfmFixedMulShort(DKLONG a, DKULONG b, DKLONG* out);

// composite = world × page × extent-to-device; inverse; dirty bit 0x80. Answers Invert's code.
[[nodiscard]] int tfmRecompute(DKPS* ps);
// Rebuilds page extent (unless the page units are 2), stored page window and extent-to-device.
[[nodiscard]] int tfmRebuildFromDevice(DKPS* ps);
// Extent-to-device matrix and aspect flags from the page and device extents; then clip extent.
[[nodiscard]] int tfmRebuildExtentToDevice(DKPS* ps);
[[nodiscard]] int tfmRebuildClipExtent(DKPS* ps);
// Axis test of a matrix: 0..7 for axis-aligned or swapped matrices, -1 otherwise.
int tfmAxisCode(const CTFMMATRIX* m);
// Internal operations behind the public transform calls (hooks included).
[[nodiscard]] int tfmSet(DKPS* ps, unsigned char which, unsigned char mode, const CTFMMATRIX* m);
[[nodiscard]] int tfmScale(DKPS* ps, unsigned char which, unsigned char mode, float x, float y);
[[nodiscard]] int tfmRotate(DKPS* ps, unsigned char which, unsigned char mode, float cosine,
                            float sine);
[[nodiscard]] int tfmPush(DKPS* ps);
[[nodiscard]] int tfmPop(DKPS* ps);
[[nodiscard]] int extentSetDevice(DKPS* ps, unsigned char kind, const tagWDKRECT* rect);
// Device lengths of (length, 0) and (0, length) through the composite without translation.
void scalarToDevice(DKPS* ps, DKLONG length, DKLONG* x, DKLONG* y);
// Points through the composite in place, unless coordinates are already device coordinates.
void pointsToDevice(DKPS* ps, tagWTFMPOINT* points, DKULONG count, int translate);

}  // namespace drawkit
