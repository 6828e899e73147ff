#pragma once
// How a page shows lengths: the user's measurement unit, the matching basekit unit and its
// decimals, and the conversions between the model's 1/1200 inch and the spins' 1/10000 mm.
#include <cstdint>

#include "platform/base/types.h"

namespace pressroom {

// A length in 1/1200 inch as 1/10000 mm.
double BaseFromTwelveHundredths(double length);
// A spin's 1/10000 mm back in 1/1200 inch, to the nearest unit so that every length shown and
// read back unchanged stays the same (truncating would turn 3 into 634.99... and then 2).
// Held within 32 bits; not-a-number reads as 0.
INT TwelveHundredthsFromBase(double base_length);

class CDialogUnits {
public:
    explicit CDialogUnits(int unit_code) : m_unit_code(unit_code) {}
    virtual ~CDialogUnits() = default;

    int UnitCode() const { return m_unit_code; }
    // basekit's unit id: 0 and 1 inch (1), 2 centimetre (5), 3 millimetre (2), 4 point (4),
    // anything else inch.
    int BaseKitUnit() const;
    // Decimals shown: 2 for inch and centimetre, 1 for the others.
    int DecimalPlaces() const;
    // One step of the spins, in 1/10000 mm: a tenth of an inch or centimetre, one millimetre or
    // point. Also the shortest length a page lets the user set.
    double Increment() const;

private:
    int m_unit_code;
};

}  // namespace pressroom
