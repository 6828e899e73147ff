// Lengths shown in a page's unit and read back, and the unit table of the spins.
#include "ui/dialog_units.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pressroom::BaseFromTwelveHundredths;
using pressroom::CDialogUnits;
using pressroom::TwelveHundredthsFromBase;

// A field the user did not touch must keep its value: 3 shows as 634.99... and came back as 2
// when read back truncated.
TEST(DialogUnits, EveryLengthRoundTrips) {
    int drifted = 0;
    for (int length = 0; length <= 472440; ++length)
        if (TwelveHundredthsFromBase(BaseFromTwelveHundredths(length)) != length) ++drifted;
    EXPECT_EQ(drifted, 0);
    EXPECT_EQ(TwelveHundredthsFromBase(BaseFromTwelveHundredths(3)), 3);
    EXPECT_EQ(TwelveHundredthsFromBase(NAN), 0);
    EXPECT_EQ(TwelveHundredthsFromBase(1e300), INT32_MAX);
    EXPECT_EQ(TwelveHundredthsFromBase(-1e300), INT32_MIN);
    EXPECT_DOUBLE_EQ(BaseFromTwelveHundredths(1200), 254000.0);
}

TEST(DialogUnits, UnitTable) {
    const struct {
        int code, unit, decimals;
    } cases[] = {{0, 1, 2}, {1, 1, 2}, {2, 5, 2}, {3, 2, 1}, {4, 4, 1}, {5, 1, 2}, {-1, 1, 2}};
    for (const auto& c : cases) {
        const CDialogUnits units(c.code);
        EXPECT_EQ(units.BaseKitUnit(), c.unit) << c.code;
        EXPECT_EQ(units.DecimalPlaces(), c.decimals) << c.code;
    }
}

}  // namespace
