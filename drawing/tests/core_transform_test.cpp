// Transforms, extents, viewports and point conversion of a drawing object.
#include <gtest/gtest.h>

#include <random>

#include "core_support.h"

using drawkit_test::TestRaster;

namespace {

class Transform : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(raster.Initialize(), 1); }
    CTFMMATRIX query(unsigned char which) {
        CTFMMATRIX m;
        raster.TfmQuery(which, &m);
        return m;
    }
    // 200 x 200 pixels at 1200 dpi: the page extent is 0..199 in 1/1200 inch.
    TestRaster raster{200, 200, 1200};
};

TEST_F(Transform, EdgeCases) {
    EXPECT_EQ(raster.TfmScale(1, 0, 1.0000005f, 0.9999995f), 0);
    EXPECT_EQ(query(1).flags, 7u);
    EXPECT_EQ(raster.TfmScale(1, 1, 2.0f, 2.0f), 0);
    EXPECT_EQ(query(1).a, 2.0f);
    EXPECT_EQ(raster.TfmScale(1, 2, 1.0f, 1.0f), 0);
    EXPECT_EQ(query(1).flags, 7u);
    EXPECT_EQ(raster.TfmRotateAngle(0, 1, 0.0f), 0);
    EXPECT_EQ(raster.TfmRotateAngle(0, 1, 90.0f), 0);
    EXPECT_NEAR(query(1).b, 1.0f, 1e-6);
    EXPECT_EQ(raster.TfmRotateAngle(0, 2, 0.0f), 0);
    EXPECT_EQ(query(1).flags, 7u);
    EXPECT_EQ(raster.TfmScaleInt(1, 0, 1, 0, 1, 1), TFMERR_DIVZERO);
    EXPECT_EQ(raster.TfmScaleInt(1, 0, 3, 3, 2, 2), 0);
    // A singular composite: the change stays, the inverse becomes the identity.
    EXPECT_EQ(raster.TfmScale(1, 0, 0.0f, 0.0f), TFMERR_SINGULAR);
    EXPECT_EQ(query(4).flags, 7u);
    EXPECT_EQ(raster.TfmScale(1, 2, 1.0f, 1.0f), 0);
    tagWTFMFPOINT x{1.0f, 2.0f}, y{2.0f, 4.0f};
    EXPECT_EQ(raster.TfmSkew(1, 0, &x, &y), DKERR_SINGULAR);
    tagWDKRECT page{0, 0, 10, 10};
    EXPECT_EQ(raster.ExtentSetPage(&page), DKERR_DEPTH);
    EXPECT_EQ(raster.ViewPortSet(3, 1, &page), DKERR_BADARG);
}

TEST_F(Transform, PageWindowMapsCellsWithHalfPixelAlignment) {
    tagWDKRECT page;
    raster.ExtentQueryPage(&page);
    ASSERT_EQ(page.xmax, 199);
    ASSERT_EQ(raster.TfmSetPage(0, 0, 99, 99, 1), 0);
    CTFMMATRIX m = query(2);
    EXPECT_NEAR(m.a * 0 + m.tx, 0.5, 1e-9);
    EXPECT_NEAR(m.a * 99 + m.tx, 198.5, 1e-9);
    ASSERT_EQ(raster.TfmSetPage(0, 99, 99, 0, 1), 0);
    EXPECT_LT(query(2).d, 0.0f);  // y turned over
    // The window survives a device extent change and is mapped again.
    ASSERT_EQ(raster.ExtentSetDevice(0, nullptr), 0);
    EXPECT_LT(query(2).d, 0.0f);
    // Selecting the page matrix forgets the window.
    ASSERT_EQ(raster.TfmScale(2, 2, 1.0f, 1.0f), 0);
    ASSERT_EQ(raster.ExtentSetDevice(0, nullptr), 0);
    EXPECT_EQ(query(2).flags, 7u);
}

TEST(TransformPage, WindowKeepsItsAspectAndIsCentred) {
    // A 200 x 100 page extent and a square window: the scale of the shorter side is used for
    // both, and the window is centred across.
    TestRaster raster(200, 100, 1200);
    ASSERT_EQ(raster.Initialize(), 1);
    ASSERT_EQ(raster.TfmSetPage(0, 0, 9, 9, 0), 0);
    CTFMMATRIX m;
    raster.TfmQuery(2, &m);
    EXPECT_NEAR(m.a, 10.0f, 1e-6);
    EXPECT_NEAR(m.d, 10.0f, 1e-6);
    EXPECT_NEAR(m.tx, 54.5, 1e-9);
    EXPECT_NEAR(m.ty, 4.5, 1e-9);
}

TEST_F(Transform, DefaultPageMapsOneToOneWithYUp) {
    // 1200 dpi device, page units of 1/1200 inch, y axis up.
    tagWTFMPOINT p[2] = {{0, 0}, {199, 199}};
    raster.PointsTransform(p, 2, 1);
    EXPECT_EQ(p[0].x, 0);
    EXPECT_EQ(p[0].y, 199);
    EXPECT_EQ(p[1].x, 199);
    EXPECT_EQ(p[1].y, 0);
    DKLONG lx, ly;
    raster.ScalarToDevice(10, &lx, &ly);
    EXPECT_EQ(lx, 10);
    EXPECT_EQ(ly, 10);
}

TEST_F(Transform, InverseUndoesTheCompositeOverRandomMatrices) {
    std::mt19937 random(77);
    std::uniform_real_distribution<float> lin(-3.0f, 3.0f);
    std::uniform_int_distribution<int> coord(-400, 400);
    for (int i = 0; i < 200; ++i) {
        CTFMMATRIX m{4,           lin(random),         lin(random),        lin(random),
                     lin(random), coord(random) * 1.0, coord(random) * 1.0};
        if (std::fabs(double(m.a) * m.d - double(m.c) * m.b) < 0.5) continue;
        ASSERT_EQ(raster.TfmSet(1, 2, &m), 0);
        tagWTFMPOINT p{coord(random), coord(random)}, q = p;
        raster.PointsTransform(&q, 1, 1);
        raster.PointsInvTransform(&q, 1, 1);
        // Rounding to device pixels loses up to half a pixel, magnified by the inverse.
        SCOPED_TRACE(drawkit_test::matrixAsCode(m) + " point " + std::to_string(p.x) + "," +
                     std::to_string(p.y));
        EXPECT_NEAR(q.x, p.x, 3);
        EXPECT_NEAR(q.y, p.y, 3);
    }
}

TEST_F(Transform, PointsConvertBetweenSpaces) {
    ASSERT_EQ(raster.TfmScale(1, 2, 2.0f, 2.0f), 0);
    tagWTFMPOINT user{10, 10}, device, back;
    ASSERT_EQ(raster.PointsConvert(0, 3, &user, 1, &device, 1), 0);
    EXPECT_EQ(device.x, 20);
    EXPECT_EQ(device.y, 179);
    // Spaces above 3: from becomes 3 (device), to becomes 0 (user).
    ASSERT_EQ(raster.PointsConvert(7, 9, &device, 1, &back, 1), 0);
    EXPECT_EQ(back.x, 10);
    EXPECT_EQ(back.y, 10);
    ASSERT_EQ(raster.PointsConvert(1, 0, &user, 1, &back, 1), 0);
    EXPECT_EQ(back.x, 5);
    tagWTFMPOINT untouched{1, 2};
    EXPECT_EQ(raster.PointsConvert(2, 2, &user, 1, &untouched, 1), 0);
    EXPECT_EQ(untouched.x, 1);
    // With device coordinates in force, point transforms do nothing.
    raster.FlagsSet(1, DKF_DEVICECOORDS);
    tagWTFMPOINT same{3, 4};
    raster.PointsTransform(&same, 1, 1);
    EXPECT_EQ(same.x, 3);
    EXPECT_EQ(raster.MoveTo(5, 6), 0);
    raster.FlagsSet(0, DKF_DEVICECOORDS);
}

TEST_F(Transform, ViewportsNarrowTheClipExtent) {
    tagWDKRECT clip, vp{10, 20, 50, 60};
    ASSERT_EQ(raster.ViewPortSet(2, 1, &vp), 0);
    raster.ExtentQueryClip(&clip);
    EXPECT_EQ(clip.xmin, 10);
    EXPECT_EQ(clip.xmax, 50);
    EXPECT_EQ(clip.ymin, 199 - 60);
    int enabled = 0;
    tagWDKRECT got;
    raster.ViewPortQuery(2, &enabled, &got);
    EXPECT_EQ(enabled, 1);
    raster.ViewPortQuery(7, &enabled, &got);  // reads viewport 0, which is off
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(got.xmax, 0x7FFFFFFF);
    ASSERT_EQ(raster.ViewPortSet(2, 0, nullptr), 0);
    raster.ExtentQueryClip(&clip);
    EXPECT_EQ(clip.xmax, 199);
}

TEST_F(Transform, PushPopRestoresEveryMatrix) {
    CTFMMATRIX before = query(0);
    ASSERT_EQ(raster.TfmPush(), 0);
    ASSERT_EQ(raster.TfmRotateAngle(1, 0, 30.0f), 0);
    ASSERT_EQ(raster.TfmSetPage(0, 0, 9, 9, 0), 0);
    ASSERT_EQ(raster.TfmPop(), 0);
    CTFMMATRIX after = query(0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_EQ(raster.TfmPop(), DKERR_STACKEMPTY);
}

TEST(TransformSetUp, PageUnitsAndOrientationBeforeInitialise) {
    TestRaster raster(100, 50, 600);
    raster.PageSetUnits(1);
    raster.PageSetOrientation(0);
    raster.PageSetOrientation(9);  // ignored
    ASSERT_EQ(raster.Initialize(), 1);
    raster.PageSetUnits(2);  // too late: ignored
    tagWDKRECT page;
    raster.ExtentQueryPage(&page);
    EXPECT_EQ(page.xmax, 99);
    tagWTFMPOINT p{0, 0};
    raster.PointsTransform(&p, 1, 1);
    EXPECT_EQ(p.y, 0);  // orientation 0: y runs down like the device
    TestRaster custom(100, 50, 600);
    custom.PageSetUnits(2);
    ASSERT_EQ(custom.Initialize(), 1);
    tagWDKRECT mine{0, 0, 9, 4};
    EXPECT_EQ(custom.ExtentSetPage(nullptr), DKERR_BADARG);
    ASSERT_EQ(custom.ExtentSetPage(&mine), 0);
    tagWTFMPOINT q{9, 0};
    custom.PointsTransform(&q, 1, 1);
    EXPECT_EQ(q.x, 95);
}

}  // namespace
