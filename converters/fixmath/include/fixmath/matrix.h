#pragma once
// 2D affine transforms of Fix64 elements for row vectors:
// x' = x·a + y·c + e, y' = x·b + y·d + f.
#include "fixmath/fix64.h"

namespace fixmath {

struct FixMatrix {
    Fix64 a = kFix64One, b{}, c{}, d = kFix64One, e{}, f{};
    friend bool operator==(const FixMatrix&, const FixMatrix&) = default;
};

struct FixRect {
    Fix left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const FixRect&, const FixRect&) = default;
};

struct FixPoint {
    Fix x = 0, y = 0;
    friend bool operator==(const FixPoint&, const FixPoint&) = default;
};

void FixMatrixIdentity(FixMatrix& m);
void FixMatrixCopy(FixMatrix& dst, const FixMatrix& src);
void FixMatrixMultiply(const FixMatrix& m, const FixMatrix& p, FixMatrix& out);
void FixMatrixTranslate(FixMatrix& m, Fix64 dx, Fix64 dy);
void FixMatrixScale(FixMatrix& m, Fix64 sx, Fix64 sy);
void FixMatrixRotate(FixMatrix& m, Fix64 angle);
// Resets m, then maps src onto dst; 0 when the rectangles are equal (m stays the identity), else
// 0xFF.
int FixMatrixMapRect(const FixRect& src, const FixRect& dst, FixMatrix& m);
FixPoint FixTransformVector(const FixMatrix& m, Fix x, Fix y);
FixPoint FixTransformPoint(const FixMatrix& m, Fix x, Fix y);

}  // namespace fixmath
