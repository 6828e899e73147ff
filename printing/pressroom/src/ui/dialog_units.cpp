/*
 * Converts page lengths to and from the spins' base unit and derives the rest from the user's unit
 * code: the basekit unit gives the decimals, and the decimals give the step.
 */
#include "ui/dialog_units.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/basekit.h"

namespace pressroom {

// 1200, one inch, becomes 254000.
double BaseFromTwelveHundredths(double length) { return length * 25.4 / 1200.0 * 10000.0; }

INT TwelveHundredthsFromBase(double base_length) {
    const double value = std::round(base_length / 10000.0 * 1200.0 / 25.4);
    // This check comes first because not-a-number passes neither comparison below, and casting it
    // to INT is undefined.
    if (std::isnan(value)) return 0;
    if (value <= std::numeric_limits<INT>::min()) return std::numeric_limits<INT>::min();
    if (value >= std::numeric_limits<INT>::max()) return std::numeric_limits<INT>::max();
    return static_cast<INT>(value);
}

int CDialogUnits::BaseKitUnit() const {
    switch (m_unit_code) {
        case 2:
            return kUnitCentimetre;
        case 3:
            return kUnitMillimetre;
        case 4:
            return kUnitPoint;
        default:
            return kUnitInch;
    }
}

int CDialogUnits::DecimalPlaces() const {
    const int unit = BaseKitUnit();
    return unit == kUnitInch || unit == kUnitCentimetre ? 2 : 1;
}

double CDialogUnits::Increment() const {
    return UNITConvertUnitToBase(BaseKitUnit(), 0.0, DecimalPlaces() == 2 ? 0.1 : 1.0);
}

}  // namespace pressroom
