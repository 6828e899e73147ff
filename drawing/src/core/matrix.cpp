// CTFMMATRIX, the point functions and the 16.16 fixed-point helpers.
#include "drawkit/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/transform.h"

namespace drawkit {
namespace {

// Used both as the limit below which an entry counts as zero and as the limit below which a
// determinant counts as singular.
constexpr float kEpsilon = 1e-6f;
constexpr float kNearOneLow = 0.999999f;
constexpr float kNearOneHigh = 1.000001f;
constexpr double kDegToRad = 3.14159265359 / 180.0;
constexpr double kRadToDeg = 57.29577951307855;

bool nearOne(float v) { return v > kNearOneLow && v < kNearOneHigh; }
bool small(double v) { return std::fabs(v) < kEpsilon; }

void setIdentity(CTFMMATRIX& m) {
    m.flags = TFM_IDENTITY | TFM_NOTRANSLATE | TFM_VALID;
    m.a = 1.0f;
    m.b = 0.0f;
    m.c = 0.0f;
    m.d = 1.0f;
    m.tx = 0.0;
    m.ty = 0.0;
}

// The identity test of a matrix without translation.
void retestIdentity(CTFMMATRIX& m) {
    // A matrix that moves points cannot be the identity, so no entry needs testing and a stale
    // identity flag is dropped.
    if (!(m.flags & TFM_NOTRANSLATE)) {
        m.flags = TFM_VALID;
        return;
    }
    m.flags = TFM_NOTRANSLATE | TFM_VALID;
    // Entries within tolerance are set to exactly 1 and 0, because code that sees TFM_IDENTITY
    // skips the arithmetic and the stored values must agree with it.
    if (small(m.b) && small(m.c) && nearOne(m.a) && nearOne(m.d)) {
        m.a = m.d = 1.0f;
        m.b = m.c = 0.0f;
        m.flags |= TFM_IDENTITY;
    }
}

}  // namespace

// Rebuilds the flags from the values alone, for results whose old flags no longer apply. The
// translation is cleared only when both components are tiny: a tiny tx beside a large ty stays as
// it is, unlike in translationDone.
void normalise(CTFMMATRIX& m) {
    m.flags = TFM_VALID;
    if (small(m.tx) && small(m.ty)) {
        m.tx = 0.0;
        m.ty = 0.0;
        m.flags |= TFM_NOTRANSLATE;
        retestIdentity(m);
    }
}

namespace {

bool hasTranslation(const CTFMMATRIX& m) { return !(m.flags & TFM_NOTRANSLATE); }

}  // namespace

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. A value out of range in either
// direction gives the smallest DKLONG, not the nearest bound.
DKLONG roundToLong(double value) {
    // The test is written in the negative so that a NaN, which fails both comparisons, also leaves
    // here instead of reaching the cast.
    if (!(value >= -2147483648.5 && value < 2147483647.5))
        return std::numeric_limits<DKLONG>::min();
    double r = value >= 0.0 ? value + 0.5 : value - 0.5;
    // Adding the half can leave the range again: -2147483648.5 passes the first test but becomes
    // -2147483649, which the cast could not represent.
    if (r >= 2147483648.0 || r <= -2147483649.0) return std::numeric_limits<DKLONG>::min();
    return static_cast<DKLONG>(r);
}

namespace {

DKLONG saturate(bool negative) {
    return negative ? std::numeric_limits<DKLONG>::min() : std::numeric_limits<DKLONG>::max();
}

}  // namespace

// Gives a / b in 16.16, rounded to nearest with halves away from zero. For 2 / 3, 131072 / 3 is
// 43690 with remainder 2, and 2 * 2 >= 3 rounds it up to 43691. On an error the output still gets
// a saturated value.
int tfmFixedDiv(DKLONG a, DKLONG b, DKLONG* out) {
    bool negative = (a < 0) != (b < 0) && a != 0;
    // A zero dividend counts as not negative, so 0 / 0 stores the largest value along with
    // TFMERR_DIVZERO.
    if (b == 0) {
        *out = saturate(a < 0);
        return TFMERR_DIVZERO;
    }
    std::int64_t n = static_cast<std::int64_t>(a) * 65536;
    std::int64_t q = n / b;
    std::int64_t r = n % b;
    // The direction comes from the operands because the quotient can be 0 and carry no sign: -1 /
    // 131072 has quotient 0 and remainder -65536, and rounds to -1.
    if (2 * (r < 0 ? -r : r) >= (b < 0 ? -static_cast<std::int64_t>(b) : b)) q += negative ? -1 : 1;
    if (q > std::numeric_limits<DKLONG>::max() || q < std::numeric_limits<DKLONG>::min()) {
        *out = saturate(negative);
        return TFMERR_OVERFLOW;
    }
    *out = static_cast<DKLONG>(q);
    return 0;
}

int tfmFixedMul(DKLONG a, DKLONG b, DKLONG* out) {
    std::int64_t p = static_cast<std::int64_t>(a) * b;
    // Adding half and shifting rounds halves upwards, not away from zero as the division does: a
    // product of 0x8000 gives 1, one of -0x8000 gives 0.
    std::int64_t q = (p + 0x8000) >> 16;
    if (q > std::numeric_limits<DKLONG>::max() || q < std::numeric_limits<DKLONG>::min()) {
        *out = saturate(p < 0);
        return TFMERR_OVERFLOW;
    }
    *out = static_cast<DKLONG>(q);
    return 0;
}

// Multiplies by the low 16 bits of b read as a signed number, so 0xFFFF means -1. The product is
// not shifted, which keeps the scale of a: 0x18000 (1.5) times 2 is 0x30000 (3.0).
int tfmFixedMulShort(DKLONG a, DKULONG b, DKLONG* out) {
    auto s = static_cast<std::int16_t>(b & 0xFFFF);
    if (a == 0 || s == 0) {
        *out = 0;
        return 0;
    }
    std::int64_t p = static_cast<std::int64_t>(a) * s;
    if (p > std::numeric_limits<DKLONG>::max() || p < std::numeric_limits<DKLONG>::min()) {
        *out = saturate(p < 0);
        return TFMERR_OVERFLOW;
    }
    *out = static_cast<DKLONG>(p);
    return 0;
}

}  // namespace drawkit

using drawkit::roundToLong;

int FixedDivide(DKLONG a, DKLONG b, DKLONG* out) { return drawkit::tfmFixedDiv(a, b, out); }

int FixedMulByInt(DKLONG a, DKULONG b, DKLONG* out) { return drawkit::tfmFixedMulShort(a, b, out); }

// The result applies first and then second, so swapping the arguments generally gives another
// matrix. Either argument may be this object.
void CTFMMATRIX::Concat(const CTFMMATRIX* first, const CTFMMATRIX* second) {
    if (first->flags & TFM_IDENTITY) {
        *this = *second;
        return;
    }
    if (second->flags & TFM_IDENTITY) {
        *this = *first;
        return;
    }
    // Copies are needed because the assignments below would otherwise overwrite entries of an
    // argument that is this object while they are still to be read.
    const CTFMMATRIX f = *first;
    const CTFMMATRIX s = *second;
    a = static_cast<float>(double(f.a) * s.a + double(f.b) * s.c);
    b = static_cast<float>(double(f.a) * s.b + double(f.b) * s.d);
    c = static_cast<float>(double(f.c) * s.a + double(f.d) * s.c);
    d = static_cast<float>(double(f.c) * s.b + double(f.d) * s.d);
    // The translations enter without a look at the flags, so a matrix marked TFM_NOTRANSLATE must
    // hold zeros in tx and ty.
    tx = f.tx * s.a + f.ty * s.c + s.tx;
    ty = f.tx * s.b + f.ty * s.d + s.ty;
    drawkit::normalise(*this);
}

// A singular matrix leaves the identity here along with the error, so the object stays usable even
// if the result is ignored. m may be this object.
int CTFMMATRIX::Invert(const CTFMMATRIX* m) {
    if (m->flags & TFM_IDENTITY) {
        drawkit::setIdentity(*this);
        return 0;
    }
    const CTFMMATRIX s = *m;
    double det = double(s.a) * s.d - double(s.c) * s.b;
    // The limit is absolute, not relative to the entries: a scale of 0.0005 on both axes has a
    // determinant of 2.5e-7 and is refused.
    if (std::fabs(det) < drawkit::kEpsilon) {
        drawkit::setIdentity(*this);
        return TFMERR_SINGULAR;
    }
    a = static_cast<float>(s.d / det);
    b = static_cast<float>(-s.b / det);
    c = static_cast<float>(-s.c / det);
    d = static_cast<float>(s.a / det);
    if (drawkit::hasTranslation(s)) {
        // The old translation goes through the inverse linear part with its sign reversed. With a
        // scale of 2 and tx = 10, the determinant is 4 and the new tx is -20 / 4 = -5.
        tx = (s.c * s.ty - s.d * s.tx) / det;
        ty = (s.b * s.tx - s.a * s.ty) / det;
        flags = TFM_VALID;
    } else {
        tx = ty = 0.0;
        flags = TFM_VALID | TFM_NOTRANSLATE;
    }
    return 0;
}

// Computes x' = a*x + c*y + tx and y' = b*x + d*y + ty, rounded by roundToLong. Passing translate
// as 0 leaves out tx and ty, which suits distances rather than positions.
void CTFMMATRIX::TransformPoints(const tagWTFMPOINT* src, DKULONG count, tagWTFMPOINT* dst,
                                 int translate) {
    if (count == 0 || !src || !dst) return;
    if (flags & TFM_IDENTITY) {
        // memmove, since source and destination may partly overlap.
        if (src != dst) std::memmove(dst, src, sizeof(tagWTFMPOINT) * count);
        return;
    }
    bool add = translate && drawkit::hasTranslation(*this);
    for (DKULONG i = 0; i < count; ++i) {
        // Both coordinates are read before either is written, so dst may be the same array as src.
        double x = src[i].x, y = src[i].y;
        double nx = a * x + c * y, ny = b * x + d * y;
        if (add) {
            nx += tx;
            ny += ty;
        }
        dst[i].x = roundToLong(nx);
        dst[i].y = roundToLong(ny);
    }
}

namespace {

// Floating results of a transform, in the precision of the point record.
template <typename Point>
void transformToFloating(const CTFMMATRIX& m, const tagWTFMPOINT* src, DKULONG count, Point* dst,
                         int translate) {
    using Coord = decltype(Point::x);
    if (count == 0 || !src || !dst) return;
    // The identity still needs the loop, as each integer has to be converted. The flag also
    // implies no translation, so nothing is added in that case.
    const bool identity = m.flags & TFM_IDENTITY;
    const bool add = translate && drawkit::hasTranslation(m);
    for (DKULONG i = 0; i < count; ++i) {
        double x = src[i].x, y = src[i].y;
        if (!identity) {
            const double nx = m.a * x + m.c * y, ny = m.b * x + m.d * y;
            x = add ? nx + m.tx : nx;
            y = add ? ny + m.ty : ny;
        }
        dst[i] = {static_cast<Coord>(x), static_cast<Coord>(y)};
    }
}

}  // namespace

// A float holds integers exactly only up to 2^24, so even under the identity 16777217 comes out as
// 16777216.
void CTFMMATRIX::TransformPointsFP(const tagWTFMPOINT* src, DKULONG count, tagWTFMFPOINT* dst,
                                   int translate) {
    transformToFloating(*this, src, count, dst, translate);
}

void CTFMMATRIX::TransformPointsDP(const tagWTFMPOINT* src, DKULONG count, tagWTFMDPOINT* dst,
                                   int translate) {
    transformToFloating(*this, src, count, dst, translate);
}

// Scales points before the matrix sees them. That changes the x pair a, b and the y pair c, d but
// not the translation. A factor within tolerance of 1 is skipped, so the entries do not drift.
void CTFMMATRIX::ScalePre(float sx, float sy) {
    if (!drawkit::nearOne(sx)) {
        a *= sx;
        b *= sx;
    }
    if (!drawkit::nearOne(sy)) {
        c *= sy;
        d *= sy;
    }
    drawkit::retestIdentity(*this);
}

// Scales the results of the matrix, so the translation is scaled too: tx = 10 with sx = 2 becomes
// 20, where ScalePre leaves it at 10.
void CTFMMATRIX::ScalePost(float sx, float sy) {
    if (!drawkit::nearOne(sx)) {
        a *= sx;
        c *= sx;
        tx *= sx;
    }
    if (!drawkit::nearOne(sy)) {
        b *= sy;
        d *= sy;
        ty *= sy;
    }
    drawkit::retestIdentity(*this);
}

// Turns points before the matrix applies, which leaves tx and ty alone. The sine and cosine are
// used as given, so they must belong to one angle or the matrix is scaled as well.
void CTFMMATRIX::RotatePre(float sine, float cosine) {
    const CTFMMATRIX m = *this;
    a = static_cast<float>(double(cosine) * m.a + double(sine) * m.c);
    b = static_cast<float>(double(cosine) * m.b + double(sine) * m.d);
    c = static_cast<float>(-double(sine) * m.a + double(cosine) * m.c);
    d = static_cast<float>(-double(sine) * m.b + double(cosine) * m.d);
    drawkit::retestIdentity(*this);
}

// Turns the results of the matrix. From the identity, sine 1 and cosine 0 give a = 0, b = 1, c =
// -1, d = 0, which takes (1, 0) to (0, 1).
void CTFMMATRIX::RotatePost(float sine, float cosine) {
    const CTFMMATRIX m = *this;
    a = static_cast<float>(double(m.a) * cosine - double(m.b) * sine);
    b = static_cast<float>(double(m.a) * sine + double(m.b) * cosine);
    c = static_cast<float>(double(m.c) * cosine - double(m.d) * sine);
    d = static_cast<float>(double(m.c) * sine + double(m.d) * cosine);
    // The offset is part of the result, so it turns about the origin as well.
    if (drawkit::hasTranslation(m)) {
        tx = m.tx * cosine - m.ty * sine;
        ty = m.tx * sine + m.ty * cosine;
    }
    drawkit::retestIdentity(*this);
}

namespace drawkit {
namespace {

// Ends both translations: snap tiny components and retest the identity.
void translationDone(CTFMMATRIX& m) {
    // Each component is snapped by itself, and the matrix counts as free of translation only when
    // both end up at zero.
    if (small(m.tx)) m.tx = 0.0;
    if (small(m.ty)) m.ty = 0.0;
    m.flags = TFM_VALID;
    if (m.tx == 0.0 && m.ty == 0.0) {
        m.flags |= TFM_NOTRANSLATE;
        retestIdentity(m);
    }
}

}  // namespace
}  // namespace drawkit

// Moves points before the matrix applies, so the offset passes through the linear part: with a
// scale of 2, a shift of 5 adds 10 to tx, where TranslatePost adds 5.
void CTFMMATRIX::TranslatePre(double x, double y) {
    if (flags & TFM_IDENTITY) {
        tx = x;
        ty = y;
    } else {
        // With the flag set, the stored offset does not count and the sum starts from zero.
        if (!drawkit::hasTranslation(*this)) tx = ty = 0.0;
        if (!drawkit::small(x)) {
            tx += a * x;
            ty += b * x;
        }
        if (!drawkit::small(y)) {
            tx += c * y;
            ty += d * y;
        }
    }
    drawkit::translationDone(*this);
}

void CTFMMATRIX::TranslatePost(double x, double y) {
    if (drawkit::hasTranslation(*this)) {
        tx += x;
        ty += y;
    } else {
        tx = x;
        ty = y;
    }
    drawkit::translationDone(*this);
}

// Splits the matrix into scales, shear, angle in degrees and translation. Each output pointer may
// be null. The identity and a singular matrix both give the default values, so only the return
// code tells them apart.
int CTFMMATRIX::Decompose(float* scale_x, float* scale_y, float* shear, float* angle,
                          tagWTFMDPOINT* translation, float* p, float* q, float* r) {
    float sx = 1.0f, sy = 1.0f, sh = 0.0f, an = 0.0f;
    tagWTFMDPOINT t{0.0, 0.0};
    int result = 0;
    double det = double(a) * d - double(c) * b;
    if (!(flags & TFM_IDENTITY)) {
        if (std::fabs(det) < drawkit::kEpsilon) {
            result = TFMERR_SINGULAR;
        } else {
            if (drawkit::hasTranslation(*this)) t = {tx, ty};
            // The length of (a, b), the image of the x axis. It cannot be 0 here, because the
            // determinant would then be 0 too.
            double ssx = std::sqrt(double(a) * a + double(b) * b);
            double u = a / ssx, v = b / ssx;
            // k is the part of (c, d) along the turned x axis, and (ex, ey) is what remains at
            // right angles to it. For a = 1, b = 0, c = 0.5, d = 2 this gives k = 0.5, a y scale
            // of 2 and a shear of 0.25.
            double k = d * v + c * u;
            double ex = c - k * u, ey = d - k * v;
            double ssy = std::sqrt(ex * ex + ey * ey);
            sx = static_cast<float>(ssx);
            sy = static_cast<float>(ssy);
            sh = static_cast<float>(k / ssy);
            double deg = std::atan2(v, u) * drawkit::kRadToDeg;
            if (deg < 0) deg += 360.0;
            // With the x axis unturned, the angle is taken from the y axis instead. As both scales
            // come out positive, a mirror in y (a = 1, d = -1) shows up as 180 degrees.
            if (deg == 0.0) {
                deg = std::atan2(ex, ey) * drawkit::kRadToDeg;
                if (deg < 0) deg += 360.0;
            }
            an = static_cast<float>(deg);
        }
    }
    if (scale_x) *scale_x = sx;
    if (scale_y) *scale_y = sy;
    if (shear) *shear = sh;
    if (angle) *angle = an;
    if (translation) *translation = t;
    if (p) *p = 0.0f;
    if (q) *q = 0.0f;
    if (r) *r = 1.0f;
    return result;
}

void CTFMMATRIX::ConvertToFixed(tagWTFMFIXEDMATRIX* out) {
    // The 32.32 flag describes the output's translation, so it is cleared first and set again
    // below if that form is chosen.
    out->flags = flags & ~TFM_FIXED3232;
    out->a = roundToLong(double(a) * 65536.0);
    out->b = roundToLong(double(b) * 65536.0);
    out->zero1 = 0;
    out->c = roundToLong(double(c) * 65536.0);
    out->d = roundToLong(double(d) * 65536.0);
    out->zero2 = 0;
    out->one = 0x00010000;
    double x = drawkit::hasTranslation(*this) ? tx : 0.0;
    double y = drawkit::hasTranslation(*this) ? ty : 0.0;
    // Both components must fit 16.16, since one flag covers them both: if either is out of range,
    // both are stored as a whole part and a fraction.
    if (x >= -32768.0 && x <= 32767.0 && y >= -32768.0 && y <= 32767.0) {
        out->tx = roundToLong(x * 65536.0);
        out->ty = roundToLong(y * 65536.0);
        out->tx_fraction = 0;
        out->ty_fraction = 0;
        return;
    }
    out->flags |= TFM_FIXED3232;
    auto split = [](double t, DKLONG* whole, DKULONG* fraction) {
        // Rounding down keeps the fraction from being negative: -40000.25 becomes whole part
        // -40001 and fraction 0.75, stored as 0xC0000000.
        double fl = std::floor(t);
        *whole = roundToLong(fl);
        // A tiny negative t gives a difference that rounds to 1.0, and 4294967296 does not fit 32
        // bits, hence the cap.
        double f = (t - fl) * 4294967296.0;
        *fraction = f >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<DKULONG>(f);
    };
    split(x, &out->tx, &out->tx_fraction);
    split(y, &out->ty, &out->ty_fraction);
}

void CTFMMATRIX::ConvertFromFixed(const tagWTFMFIXEDMATRIX* in) {
    if (in->flags & TFM_IDENTITY) {
        drawkit::setIdentity(*this);
        return;
    }
    double la = in->a / 65536.0, lb = in->b / 65536.0, lc = in->c / 65536.0, ld = in->d / 65536.0,
           lx = 0.0, ly = 0.0;
    // A matrix flagged as free of translation keeps zeros here, whatever its tx and ty fields
    // hold.
    if (!(in->flags & TFM_NOTRANSLATE)) {
        if (in->flags & TFM_FIXED3232) {
            lx = in->tx + in->tx_fraction / 4294967296.0;
            ly = in->ty + in->ty_fraction / 4294967296.0;
        } else {
            lx = in->tx / 65536.0;
            ly = in->ty / 65536.0;
        }
    }
    flags = (in->flags & (TFM_IDENTITY | TFM_NOTRANSLATE)) | TFM_VALID;
    // Without TFM_VALID the corner element is taken as a common divisor: with one = 0x20000 an
    // entry of 0x10000 becomes 0.5. A zero there is skipped to avoid dividing by it.
    if (!(in->flags & TFM_VALID) && in->one != 0) {
        double one = in->one / 65536.0;
        la /= one;
        lb /= one;
        lc /= one;
        ld /= one;
        lx /= one;
        ly /= one;
    }
    a = static_cast<float>(la);
    b = static_cast<float>(lb);
    c = static_cast<float>(lc);
    d = static_cast<float>(ld);
    tx = lx;
    ty = ly;
}

// Turns the points in place about the origin: 90 degrees takes (10, 0) to (0, 10). Each call
// rounds to whole units, so repeated small turns add up their rounding errors.
void tfmPointsRotate(float degrees, tagWTFMPOINT* points, DKULONG count) {
    if (!points) return;
    double rad = degrees * drawkit::kDegToRad;
    double cs = std::cos(rad), sn = std::sin(rad);
    for (DKULONG i = 0; i < count; ++i) {
        double x = points[i].x, y = points[i].y;
        points[i].x = roundToLong(x * cs - y * sn);
        points[i].y = roundToLong(y * cs + x * sn);
    }
}

void tfmPointsRotate(float degrees, tagWTFMFPOINT* points, DKULONG count) {
    if (!points) return;
    double rad = degrees * drawkit::kDegToRad;
    double cs = std::cos(rad), sn = std::sin(rad);
    for (DKULONG i = 0; i < count; ++i) {
        double x = points[i].x, y = points[i].y;
        points[i].x = static_cast<float>(x * cs - y * sn);
        points[i].y = static_cast<float>(y * cs + x * sn);
    }
}

// Finds the smallest and largest coordinates, both inclusive. An empty or null list gives (0, 0)
// twice, the same as a single point at the origin. Either output may be null.
void tfmPointsExtent(const tagWTFMPOINT* points, DKULONG count, tagWTFMPOINT* min,
                     tagWTFMPOINT* max) {
    tagWTFMPOINT lo{0, 0}, hi{0, 0};
    if (points && count > 0) {
        lo = hi = points[0];
        for (DKULONG i = 1; i < count; ++i) {
            lo.x = std::min(lo.x, points[i].x);
            lo.y = std::min(lo.y, points[i].y);
            hi.x = std::max(hi.x, points[i].x);
            hi.y = std::max(hi.y, points[i].y);
        }
    }
    if (min) *min = lo;
    if (max) *max = hi;
}

// Gives the angle in degrees at which the second point lies from the first, on an ellipse with
// radii rx and ry. The range depends on the branch: straight up in y gives 270, while a general
// point with negative dy gives a negative angle, such as -45 for (1, -1) on a circle.
float dkPointsToAngle(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKULONG rx, DKULONG ry) {
    constexpr double kPi = 3.14159265359;
    // A point farther from the centre than the radius would take asin/acos out of their domain.
    auto unit = [](double v) { return std::clamp(v, -1.0, 1.0); };
    if (rx == 0 && ry == 0) return 0.0f;
    // The ellipse is a vertical line here, so the height alone gives the angle, and x only decides
    // on which side it lies.
    if (rx == 0) {
        double angle = std::asin(unit((double(y2) - y1) / ry));
        if (x1 > x2) angle = kPi - angle;
        return static_cast<float>(angle * drawkit::kRadToDeg);
    }
    if (ry == 0) {
        double angle = std::acos(unit((double(x2) - x1) / rx));
        if (y1 > y2) angle = -angle;
        return static_cast<float>(angle * drawkit::kRadToDeg);
    }
    if (y1 == y2) return x1 > x2 ? 180.0f : 0.0f;
    if (x1 == x2) return y1 < y2 ? 90.0f : 270.0f;
    double dx = double(x2) - x1;
    double dy = double(y2) - y1;
    // Scales dx so that the ellipse becomes a circle: with rx = 200 and ry = 100, the offset (200,
    // 100) becomes (100, 100) and gives 45 degrees.
    if (rx != ry) dx = roundToLong(double(ry) / rx * dx);
    return static_cast<float>(std::atan2(dy, dx) * drawkit::kRadToDeg);
}
