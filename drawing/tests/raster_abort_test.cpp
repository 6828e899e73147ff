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

}  // namespace
