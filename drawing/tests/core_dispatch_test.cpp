// Primitive dispatch: the first registered function whose capability mask covers the state.
#include <gtest/gtest.h>

#include "core/dispatch.h"
#include "core_support.h"

namespace {

int rectA(DKPS*, DKLONG, DKLONG, DKLONG, DKLONG) { return 1; }
int rectB(DKPS*, DKLONG, DKLONG, DKLONG, DKLONG) { return 2; }
int spanPlain(DKPS*, DKLONG, DKLONG, DKLONG) { return 3; }

// A device with hand-made dispatch lists and no other function.
class ListDevice : public CDKBASE {
public:
    ListDevice() : CDKBASE(0) {
        m_ps->dpi_x = m_ps->dpi_y = 96;
        m_ps->max = {99, 99};
    }
    unsigned char QueryType() override { return 99; }
    int Initialize() {
        if (_PSAssociate()) m_valid = DKOK;
        return m_valid == DKOK;
    }
    DKPS* ps() { return m_ps; }
};

TEST(Dispatch, FirstCoveringEntryWins) {
    ListDevice device;
    DKPS* ps = device.ps();
    drawkit::dispatchRegister(ps->dev.rects, rectA, 0x2);
    drawkit::dispatchRegister(ps->dev.rects, rectB, 0x6);
    drawkit::dispatchRegister(ps->dev.spans, spanPlain, 0);
    ASSERT_EQ(device.Initialize(), 1);
    EXPECT_EQ(ps->dev.rects.union_mask, 0x6u);
    ps->state = 0x2;
    EXPECT_EQ(drawkit::dispatchRect(ps, true), rectA);
    ps->state = 0x4;
    EXPECT_EQ(drawkit::dispatchRect(ps, true), rectB);
    // A state bit outside the union mask goes to the software path.
    ps->state = 0x8;
    DKRECTPROC fn = drawkit::dispatchRect(ps, true);
    EXPECT_NE(fn, rectA);
    EXPECT_NE(fn, rectB);
    // Outline bits are not matched for a fill.
    ps->state = 0x2 | DKS_DASHED;
    EXPECT_EQ(drawkit::dispatchRect(ps, true), rectA);
    // A span entry of mask 0 serves plain spans only; a patterned fill falls back.
    ps->state = 0;
    EXPECT_EQ(drawkit::dispatchSpan(ps, true), spanPlain);
    ps->state = DKS_FILLPAT8;
    EXPECT_NE(drawkit::dispatchSpan(ps, true), spanPlain);
    // Without a vertical span entry, vertical runs are drawn as one-pixel spans.
    EXPECT_EQ(drawkit::dispatchVSpan(ps), drawkit::vspanByRows);
    // While a region is recorded, lines and curves take the recording path.
    ps->flags |= DKF_RGNOPEN;
    EXPECT_EQ(drawkit::dispatchBSpline(ps, DKPRIM_OUTLINE), nullptr);
    ps->flags &= ~DKF_RGNOPEN;
}

TEST(Dispatch, VerticalRunsBySpansReachEveryRow) {
    static int rows;
    rows = 0;
    ListDevice device;
    DKPS* ps = device.ps();
    drawkit::dispatchRegister(
        ps->dev.spans,
        +[](DKPS*, DKLONG x1, DKLONG x2, DKLONG) {
            rows += x1 == x2;
            return 0;
        },
        0);
    ASSERT_EQ(device.Initialize(), 1);
    EXPECT_EQ(drawkit::vspanByRows(ps, 9, 3, 5), 0);
    EXPECT_EQ(rows, 7);
}

TEST(Dispatch, MoveToStoresPageAndDevicePoints) {
    drawkit_test::TestRaster raster(50, 50, 1200);
    ASSERT_EQ(raster.Initialize(), 1);
    ASSERT_EQ(raster.MoveTo(3, 4), 0);
    EXPECT_EQ(raster.ps()->current.x, 3);
    EXPECT_EQ(raster.ps()->current_device.y, 45);
    raster.FlagsSet(1, DKF_DEVICECOORDS);
    ASSERT_EQ(raster.MoveTo(3, 4), 0);
    EXPECT_EQ(raster.ps()->current_device.y, 4);
    tagWTFMPOINT p;
    raster.PositionQuery(&p);
    EXPECT_EQ(p.y, 4);
}

TEST(Dispatch, UnsupportedColourDepthFailsAssociation) {
    ListDevice device;
    device.ps()->colour_kind = 127;
    device.ps()->depth_class = 4;
    device.ps()->colour_count = 1;
    EXPECT_EQ(device.Initialize(), 0);
    EXPECT_EQ(device.FlagsQuery() & DKF_NOHOOKS, 0u);
    EXPECT_EQ(device.MoveTo(0, 0), DKERR_NOTINIT);
}

TEST(Dispatch, PaletteDevicesPickNearestAndExactIndexes) {
    struct Case {
        std::uint8_t depth;
        DKULONG count;
        std::uint8_t r, g, b, index;
    };
    const Case cases[] = {
        {1, 256, 0, 0, 0, 15},        {1, 256, 255, 255, 255, 240},
        {1, 256, 128, 128, 128, 128}, {1, 256, 255, 0, 0, 15 + 180 + 1},
        {3, 16, 200, 0, 0, 9},        {3, 16, 100, 0, 0, 1},
        {3, 16, 190, 190, 190, 7},    {3, 16, 20, 20, 20, 0},
        {4, 2, 200, 200, 200, 1},     {4, 2, 60, 60, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
        ListDevice device;
        device.ps()->colour_kind = 127;
        device.ps()->depth_class = c.depth;
        device.ps()->colour_count = c.count;
        ASSERT_EQ(device.Initialize(), 1);
        ASSERT_EQ(device.ColorSetRgbt(c.r, c.g, c.b, 0, 1, 0, 0), 0);
        EXPECT_EQ(device.ps()->attrs->colours[0].fore.device[0], c.index);
        EXPECT_EQ(device.ps()->attrs->colours[0].fore.device_mode, 127);
    }
    // Black is converted on a fresh record too (its index is not 0 on this palette).
    ListDevice device;
    device.ps()->colour_kind = 127;
    device.ps()->depth_class = 1;
    device.ps()->colour_count = 256;
    ASSERT_EQ(device.Initialize(), 1);
    EXPECT_EQ(device.ps()->attrs->colours[0].fore.device[0], 15);
}

}  // namespace
