// The matrix class, the point functions and the 16.16 fixed-point helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/transform.h"
#include "core_support.h"
#include "drawkit/matrix.h"

namespace {

CTFMMATRIX identity() { return {7, 1.0f, 0.0f, 0.0f, 1.0f, 0.0, 0.0}; }

TEST(Matrix, IdentityFlagsFollowTheOperations) {
    struct Case {
        const char* name;
        void (*op)(CTFMMATRIX&);
        DKULONG flags;
    };
    // An identity carries flags 7. A real scale or rotation clears 0x1, giving 6; a real
    // translation clears 0x1 and 0x2, giving 4. Changes of about 5e-7 in scale or 1e-7 in
    // translation count as none, so the flags stay at 7.
    const Case cases[] = {
        {"scale near one", [](CTFMMATRIX& m) { m.ScalePre(1.0000005f, 0.9999995f); }, 7},
        {"scale", [](CTFMMATRIX& m) { m.ScalePost(2.0f, 1.0f); }, 6},
        {"rotate zero", [](CTFMMATRIX& m) { m.RotatePre(0.0f, 1.0f); }, 7},
        {"rotate", [](CTFMMATRIX& m) { m.RotatePost(1.0f, 0.0f); }, 6},
        {"translate", [](CTFMMATRIX& m) { m.TranslatePre(3.0, 0.0); }, 4},
        {"translate tiny", [](CTFMMATRIX& m) { m.TranslatePost(1e-7, -1e-7); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTFMMATRIX m = identity();
        c.op(m);
        EXPECT_EQ(m.flags, c.flags);
    }
}

TEST(Matrix, ComposesLeftToRightAndRotatesSineFirst) {
    CTFMMATRIX scale = identity(), move = identity(), both;
    scale.ScalePost(2.0f, 3.0f);
    move.TranslatePost(10.0, 20.0);
    // The first argument applies first: (1, 1) scales to (2, 3) and moves to (12, 23). In the
    // other order it would end at (22, 63). The result matrix needs no starting value, and the
    // points may be transformed in place.
    both.Concat(&scale, &move);  // scale, then move
    tagWTFMPOINT p{1, 1};
    both.TransformPoints(&p, 1, &p, 1);
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 23);
    // A quarter turn: sine 1, cosine 0 maps (1, 0) to (0, 1).
    CTFMMATRIX turn = identity();
    turn.RotatePost(1.0f, 0.0f);
    tagWTFMPOINT q{5, 0};
    turn.TransformPoints(&q, 1, &q, 0);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 5);
    // Rounding is half away from zero.
    CTFMMATRIX half = identity();
    half.ScalePost(0.5f, 0.5f);
    // Halving gives 1.5, -1.5, -2.5 and 2.5. The -2.5 tells the rule from rounding half to even,
    // which would give -2 instead of -3.
    tagWTFMPOINT r[2] = {{3, -3}, {-5, 5}};
    half.TransformPoints(r, 2, r, 0);
    EXPECT_EQ(r[0].x, 2);
    EXPECT_EQ(r[0].y, -2);
    EXPECT_EQ(r[1].x, -3);
}

TEST(Matrix, InvertUndoesRandomMatrices) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> lin(-4.0f, 4.0f);
    std::uniform_real_distribution<double> tr(-1000.0, 1000.0);
    std::uniform_int_distribution<int> coord(-5000, 5000);
    for (int i = 0; i < 500; ++i) {
        CTFMMATRIX m{4, lin(random), lin(random), lin(random), lin(random), tr(random), tr(random)};
        double det = double(m.a) * m.d - double(m.c) * m.b;
        // Near-singular matrices are skipped, because their inverses magnify float rounding beyond
        // what the tolerance below allows. The determinant is computed in double so that this
        // choice is not itself blurred.
        if (std::fabs(det) < 0.25) continue;
        CTFMMATRIX inv;
        ASSERT_EQ(inv.Invert(&m), 0);
        tagWTFMPOINT p{coord(random), coord(random)};
        // The forward result is kept in doubles. Rounded to whole units it could be half a unit
        // off, and the inverse could enlarge that error.
        tagWTFMDPOINT fwd;
        m.TransformPointsDP(&p, 1, &fwd, 1);
        // Back through the inverse in double precision.
        double bx = inv.a * fwd.x + inv.c * fwd.y + inv.tx;
        double by = inv.b * fwd.x + inv.d * fwd.y + inv.ty;
        SCOPED_TRACE(drawkit_test::matrixAsCode(m) + " point " + std::to_string(p.x) + "," +
                     std::to_string(p.y));
        // The tolerance grows with the coordinate, from 0.02 at 0 to about 100 at 5000.
        EXPECT_NEAR(bx, p.x, 0.02 * (1 + std::fabs(p.x)));
        EXPECT_NEAR(by, p.y, 0.02 * (1 + std::fabs(p.y)));
    }
    // The determinant is 1 * 4 - 2 * 2 = 0. On failure the output still gets flags 7, the value an
    // identity carries.
    CTFMMATRIX singular{6, 1.0f, 2.0f, 2.0f, 4.0f, 0.0, 0.0}, out;
    EXPECT_EQ(out.Invert(&singular), TFMERR_SINGULAR);
    EXPECT_EQ(out.flags, 7u);
}

TEST(Matrix, DecomposeGivesScaleShearAndAngle) {
    CTFMMATRIX m = identity();
    // Scaling comes before rotation, so the product has a = 0, b = 2, c = -3, d = 0. The scales
    // are the lengths of the rows (a, b) and (c, d), 2 and 3, and the angle is in degrees.
    m.ScalePost(2.0f, 3.0f);
    m.RotatePost(1.0f, 0.0f);
    m.TranslatePost(5.0, 6.0);
    float sx, sy, shear, angle, p, q, r;
    tagWTFMDPOINT t;
    ASSERT_EQ(m.Decompose(&sx, &sy, &shear, &angle, &t, &p, &q, &r), 0);
    EXPECT_NEAR(sx, 2.0f, 1e-5);
    EXPECT_NEAR(sy, 3.0f, 1e-5);
    EXPECT_NEAR(shear, 0.0f, 1e-5);
    EXPECT_NEAR(angle, 90.0f, 1e-4);
    EXPECT_EQ(t.x, 5.0);
    EXPECT_EQ(r, 1.0f);
    // Outputs that are not wanted may be null. A singular matrix returns an error but still writes
    // the requested scale, as 1.
    CTFMMATRIX singular{6, 0.0f, 0.0f, 0.0f, 0.0f, 0.0, 0.0};
    EXPECT_EQ(
        singular.Decompose(&sx, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        TFMERR_SINGULAR);
    EXPECT_EQ(sx, 1.0f);
}

TEST(Matrix, FixedFormRoundTrips) {
    // These values are exact in both float and 16.16, so the round trip can be compared for
    // equality: 1.5 * 65536 is 0x18000 and 100.25 gives 100 * 65536 + 16384.
    CTFMMATRIX m{4, 1.5f, -0.25f, 0.125f, 2.0f, 100.25, -7.5};
    tagWTFMFIXEDMATRIX f;
    m.ConvertToFixed(&f);
    EXPECT_EQ(f.a, 0x18000);
    EXPECT_EQ(f.b, -0x4000);
    EXPECT_EQ(f.one, 0x10000);
    EXPECT_EQ(f.tx, 100 * 65536 + 16384);
    EXPECT_EQ(f.flags & TFM_FIXED3232, 0u);
    CTFMMATRIX back;
    back.ConvertFromFixed(&f);
    EXPECT_EQ(back.a, 1.5f);
    EXPECT_EQ(back.ty, -7.5);
    // A negative whole-number translation beyond the 16.16 range: whole part, fraction 0.
    CTFMMATRIX far{4, 1.0f, 0.0f, 0.0f, 1.0f, -40000.0, 0.0};
    far.ConvertToFixed(&f);
    // The flag must be read before tx: with it set, tx holds whole units and tx_fraction the rest.
    // Read as plain 16.16, -40000 would mean about -0.61.
    EXPECT_TRUE(f.flags & TFM_FIXED3232);
    EXPECT_EQ(f.tx, -40000);
    EXPECT_EQ(f.tx_fraction, 0u);
    back.ConvertFromFixed(&f);
    EXPECT_EQ(back.tx, -40000.0);
}

TEST(FixedPoint, DivisionMultiplicationAndSaturation) {
    struct Case {
        const char* name;
        int (*fn)(DKLONG, DKLONG, DKLONG*);
        DKLONG a, b, want;
        int code;
    };
    auto div = drawkit::tfmFixedDiv;
    auto mul = drawkit::tfmFixedMul;
    // Division takes plain integers and returns 16.16, rounded to nearest: 2/3 * 65536 is
    // 43690.67, so 0xAAAB. Multiplication takes 16.16 on both sides. Results out of range saturate
    // and return a code, and division by zero saturates towards the sign of the dividend. The
    // range is uneven: -32768 fits, +32768 does not.
    const Case cases[] = {
        {"div 1/2", div, 1, 2, 0x8000, 0},
        {"div rounds", div, 1, 3, 0x5555, 0},
        {"div 2/3 rounds up", div, 2, 3, 0xAAAB, 0},
        {"div negative", div, -1, 2, -0x8000, 0},
        {"div by zero", div, 5, 0, 0x7FFFFFFF, TFMERR_DIVZERO},
        {"div by zero negative", div, -5, 0, static_cast<DKLONG>(0x80000000), TFMERR_DIVZERO},
        {"div overflow", div, 40000, 1, 0x7FFFFFFF, TFMERR_OVERFLOW},
        {"mul", mul, 0x18000, 0x20000, 0x30000, 0},
        {"mul overflow", mul, 0x7FFF0000, 0x20000, 0x7FFFFFFF, TFMERR_OVERFLOW},
        {"mul -32768 fits", mul, static_cast<DKLONG>(0x80000000), 0x10000,
         static_cast<DKLONG>(0x80000000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DKLONG out = 0;
        EXPECT_EQ(c.fn(c.a, c.b, &out), c.code);
        EXPECT_EQ(out, c.want);
    }
    DKLONG out = 1;
    EXPECT_EQ(FixedMulByInt(0x10000, 0xFFFF, &out), 0);  // times -1
    EXPECT_EQ(out, -0x10000);
    // The multiplier is read as a signed 16-bit value. 0x40000000 is 16384.0, so times 4 gives
    // 65536 and saturates, while 0xFFFE is -2 and gives -32768, the lowest value that fits.
    EXPECT_EQ(FixedMulByInt(0x40000000, 4, &out), TFMERR_OVERFLOW);
    EXPECT_EQ(out, 0x7FFFFFFF);
    EXPECT_EQ(FixedMulByInt(0x40000000, 0xFFFE, &out), 0);  // exactly 0x80000000
    EXPECT_EQ(out, static_cast<DKLONG>(0x80000000));
    EXPECT_EQ(FixedDivide(7, 0, &out), TFMERR_DIVZERO);
    EXPECT_EQ(out, 0x7FFFFFFF);
}

TEST(PointFunctions, AnglesRotationAndExtent) {
    struct Case {
        DKLONG x1, y1, x2, y2;
        DKULONG rx, ry;
        float want;
    };
    // With two radii each offset is divided by its own radius: (10, 10) with radii 20 and 10
    // becomes (0.5, 1), an angle of 63.43. With one radius zero only the other axis counts:
    // asin(5/10) is 30, and acos(5/10) with y below zero is -60. Ratios beyond 1 are held at 1, so
    // 20/10 gives 90.
    const Case cases[] = {
        {0, 0, 0, 5, 10, 10, 90.0f},
        {0, 0, 0, -5, 10, 10, 270.0f},
        {0, 0, -5, 0, 10, 10, 180.0f},
        {0, 0, 5, 5, 10, 10, 45.0f},
        {0, 0, 0, 0, 0, 0, 0.0f},
        {0, 0, 5, 5, 0, 10, 30.0f},
        {0, 0, 5, -1, 10, 0, -60.0f},
        {0, 0, 10, 10, 20, 10, 63.434948f},
        // Points beyond the radius stay on the circle instead of giving NaN.
        {0, 0, 3, 20, 0, 10, 90.0f},
        {0, 0, -3, -20, 0, 10, 270.0f},
        {0, 0, 30, -1, 10, 0, 0.0f},
        {0, 0, -30, -1, 10, 0, -180.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(dkPointsToAngle(c.x1, c.y1, c.x2, c.y2, c.rx, c.ry), c.want, 1e-3)
            << c.x2 << "," << c.y2 << " radii " << c.rx << "," << c.ry;
    }
    tagWTFMPOINT pts[2] = {{10, 0}, {0, 10}};
    tfmPointsRotate(90.0f, pts, 2);
    EXPECT_EQ(pts[0].x, 0);
    EXPECT_EQ(pts[0].y, 10);
    EXPECT_EQ(pts[1].x, -10);
    tagWTFMPOINT lo{1, 1}, hi{1, 1};
    // A count of zero sets both corners to 0 instead of leaving them alone; they start at 1 so
    // that the write shows.
    tfmPointsExtent(pts, 0, &lo, &hi);
    EXPECT_EQ(lo.x, 0);
    EXPECT_EQ(hi.y, 0);
    tfmPointsExtent(pts, 2, &lo, &hi);
    EXPECT_EQ(lo.x, -10);
    EXPECT_EQ(hi.y, 10);
}

}  // namespace
