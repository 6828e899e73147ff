// Stopping a fill: the abort callback is polled on rows 0, 8, 16, ... of a gradient fill, and the
// codes of the fill's steps combine into one answer (an abort wins, else the first failure).
#include <gtest/gtest.h>

#include "core_support.h"

namespace {

using drawkit_test::TestRaster;

int g_polls = 0;
int g_stop_at = 0;  // the callback asks to stop from this call on (1: the first); 0: never

int stopFromCall(void*) {
    ++g_polls;
    return g_stop_at != 0 && g_polls >= g_stop_at;
}

DKSPANPROC g_device_span = nullptr;

// The raster's own span, reporting a failure after drawing.
int failingSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) {
    if (g_device_span(ps, x1, x2, y) != 0) return DKERR_FAILED;
    return DKERR_DEVICE;
}

class FillSteps : public ::testing::Test {
protected:
    void SetUp() override {
        g_polls = 0;
        g_stop_at = 0;
        raster.PageSetUnits(1);
        ASSERT_EQ(raster.Initialize(), 1);
        raster.FlagsSet(1, DKF_DEVICECOORDS);  // page coordinates are device pixels
        raster.AppQueryAbortSetFunc(stopFromCall);
        // Black to blue down the fill: every pixel it paints differs from the white background.
        const unsigned short colours[] = {0, 0, 0, 0, 0, 0, 200, 0};
        const unsigned short bands[] = {40};
        ASSERT_EQ(raster.ColorSetGradient(1, colours, 2, bands, 0, 0, 0, 0, nullptr, 0), 0);
    }
    void failDeviceSpans() {
        auto& first = raster.ps()->dev.spans.entries[0];
        g_device_span = first.fn;
        first.fn = failingSpan;
    }
    // The rows of the raster that hold painted pixels.
    std::vector<int> paintedRows() {
        std::vector<int> rows;
        for (DKULONG y = 0; y < raster.height(); ++y) {
            for (DKULONG x = 0; x < raster.width(); ++x) {
                const unsigned char* p = raster.pixel(x, y);
                if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
                    rows.push_back(static_cast<int>(y));
                    break;
                }
            }
        }
        return rows;
    }
    TestRaster raster{64, 64};
};

// Rows 8..15 fail on the device, the poll on row 16 asks to stop: the answer is the abort, not
// the first failure and not the OR of the two (0x0201000F, no code at all).
TEST_F(FillSteps, AnAbortAfterADeviceFailureAnswersTheAbort) {
    failDeviceSpans();
    g_stop_at = 2;
    tagWTFMPOINT triangle[] = {{4, 8}, {59, 8}, {4, 47}};
    EXPECT_EQ(raster.Polyline(DKPRIM_FILL, triangle, 3), DKERR_ABORTED);
    // Without an abort the first failure is answered.
    g_stop_at = 0;
    EXPECT_EQ(raster.Polyline(DKPRIM_FILL, triangle, 3), DKERR_DEVICE);
}

// Every gradient fill stops at the first poll that asks it to: a stop on the first call (row 8)
// draws nothing, a stop on the first poll of row 16 leaves exactly rows 8..15; both answer
// DKERR_ABORTED. Fills: a 40-row rectangle, alone and under a clip of two pieces per row (each
// piece is a span of its own and polls), a triangle (scan conversion), and a recorded region
// drawn filled and outlined.
TEST_F(FillSteps, GradientFillsStopAtTheFirstStop) {
    struct Case {
        const char* name;
        int shape;  // 0 rectangle, 1 clipped rectangle, 2 triangle, 3 region
        int polls_per_row;
    };
    const Case cases[] = {
        {"rectangle", 0, 1}, {"clipped rectangle", 1, 2}, {"triangle", 2, 1}, {"region", 3, 1}};
    tagWTFMPOINT triangle[] = {{4, 8}, {59, 8}, {4, 47}};
    auto draw = [&](int shape) {
        switch (shape) {
            case 0:
            case 1:
                return raster.RectSqr(DKPRIM_FILL, 4, 8, 59, 47);
            case 2:
                return raster.Polyline(DKPRIM_FILL, triangle, 3);
            default:
                EXPECT_EQ(raster.RgnOpen(), 0);
                EXPECT_EQ(raster.Polyline(DKPRIM_OUTLINE, triangle, 3), 0);
                return raster.RgnDraw(DKPRIM_FILL | DKPRIM_OUTLINE);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shape == 1) {
            // Two pieces on every row: columns 0..20 and 40..63.
            ASSERT_EQ(raster.RgnOpen(), 0);
            ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 0, 0, 20, 63), 0);
            ASSERT_EQ(raster.RectSqr(DKPRIM_FILL, 40, 0, 63, 63), 0);
            ASSERT_EQ(raster.RgnSetClip(), 0);
        }
        for (int stop_at : {1, 1 + c.polls_per_row}) {
            SCOPED_TRACE(stop_at);
            ASSERT_EQ(raster.FillSolidColor(0, 0, 64, 64, 0xFFFFFF, 0), 0);
            g_polls = 0;
            g_stop_at = stop_at;
            EXPECT_EQ(draw(c.shape), DKERR_ABORTED);
            std::vector<int> rows;
            if (stop_at > 1) {
                for (int y = 8; y <= 15; ++y) rows.push_back(y);
            }
            EXPECT_EQ(paintedRows(), rows);
        }
        g_stop_at = 0;
        ASSERT_EQ(raster.RgnSetThisClip(nullptr), 0);
    }
}

// A device failure before the stop still ends the rectangle fill at the stop, with the abort.
TEST_F(FillSteps, AStoppedRectangleAnswersTheAbortOverDeviceFailures) {
    failDeviceSpans();
    g_stop_at = 2;
    EXPECT_EQ(raster.RectSqr(DKPRIM_FILL, 4, 8, 59, 47), DKERR_ABORTED);
    EXPECT_EQ(paintedRows().size(), 8u);
    g_stop_at = 0;
    EXPECT_EQ(raster.RectSqr(DKPRIM_FILL, 4, 8, 59, 47), DKERR_DEVICE);
}

}  // namespace
