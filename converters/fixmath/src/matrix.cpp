/*
 * Composes affine transforms and applies them to 16.16 coordinates. Translate, scale and rotate
 * each build an elementary matrix and multiply it on the right of the existing one, so with row
 * vectors the newest step acts last. The calculation stays in 32.32 until the transformed
 * coordinates are narrowed, and it inherits saturation from the Fix64 operations.
 */
#include "fixmath/matrix.h"

namespace fixmath {
namespace {

Fix64 mulAdd(Fix64 x, Fix64 a, Fix64 y, Fix64 b) {
    return Fix64Add(Fix64Mul(x, a), Fix64Mul(y, b));
}

}  // namespace

void FixMatrixIdentity(FixMatrix& m) { m = FixMatrix{}; }

void FixMatrixCopy(FixMatrix& dst, const FixMatrix& src) { dst = src; }

void FixMatrixMultiply(const FixMatrix& m, const FixMatrix& p, FixMatrix& out) {
    FixMatrix r;
    r.a = mulAdd(m.a, p.a, m.b, p.c);
    r.b = mulAdd(m.a, p.b, m.b, p.d);
    r.c = mulAdd(m.c, p.a, m.d, p.c);
    r.d = mulAdd(m.c, p.b, m.d, p.d);
    r.e = Fix64Add(mulAdd(m.e, p.a, m.f, p.c), p.e);
    r.f = Fix64Add(mulAdd(m.e, p.b, m.f, p.d), p.f);
    out = r;  // out may alias m or p
}

void FixMatrixTranslate(FixMatrix& m, Fix64 dx, Fix64 dy) {
    FixMatrix t;
    t.e = dx;
    t.f = dy;
    // The offset is added after earlier steps and is not scaled by them: scaling by 2 and then
    // moving by 3 takes 5 to 13, while the reverse order gives 16.
    FixMatrixMultiply(m, t, m);
}

void FixMatrixScale(FixMatrix& m, Fix64 sx, Fix64 sy) {
    FixMatrix s;
    s.a = sx;
    s.d = sy;
    FixMatrixMultiply(m, s, m);
}

void FixMatrixRotate(FixMatrix& m, Fix64 angle) {
    const Fix64 cosine = Fix64Dad(angle), sine = Fix64Sin(angle);
    FixMatrix r;
    r.a = cosine;
    r.b = sine;
    r.c = Fix64Neg(sine);
    r.d = cosine;
    FixMatrixMultiply(m, r, m);
}

int FixMatrixMapRect(const FixRect& src, const FixRect& dst, FixMatrix& m) {
    FixMatrixIdentity(m);
    if (src == dst) return 0;
    FixMatrixTranslate(m, Fix64Neg(FixToFix64(src.left)), Fix64Neg(FixToFix64(src.top)));
    const auto ratio = [](Fix to_a, Fix to_b, Fix from_a, Fix from_b) {
        return Fix64Div(Fix64Sub(FixToFix64(to_b), FixToFix64(to_a)),
                        Fix64Sub(FixToFix64(from_b), FixToFix64(from_a)));
    };
    // Scaling must happen while the source corner is at the origin. Mapping 10..20 onto 100..140
    // gives ratio 4, so 15 goes to 5, then 20, then 120. A source side of zero length gets a
    // saturated ratio from Fix64Div.
    FixMatrixScale(m, ratio(dst.left, dst.right, src.left, src.right),
                   ratio(dst.top, dst.bottom, src.top, src.bottom));
    FixMatrixTranslate(m, FixToFix64(dst.left), FixToFix64(dst.top));
    return 0xFF;
}

FixPoint FixTransformVector(const FixMatrix& m, Fix x, Fix y) {
    const Fix64 fx = FixToFix64(x), fy = FixToFix64(y);
    // Leaves out e and f, so a distance or direction is scaled and turned but not moved.
    return {Fix64ToFix(mulAdd(fx, m.a, fy, m.c)), Fix64ToFix(mulAdd(fx, m.b, fy, m.d))};
}

FixPoint FixTransformPoint(const FixMatrix& m, Fix x, Fix y) {
    const Fix64 fx = FixToFix64(x), fy = FixToFix64(y);
    return {Fix64ToFix(Fix64Add(mulAdd(fx, m.a, fy, m.c), m.e)),
            Fix64ToFix(Fix64Add(mulAdd(fx, m.b, fy, m.d), m.f))};
}

}  // namespace fixmath
