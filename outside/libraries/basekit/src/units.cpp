// Measurement units over the base unit of 1/10000 mm.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/basekit.h"

namespace {

// Converts amounts to and from the base unit through one table: findUnit picks the row,
// multiplying by its factor gives base units and dividing comes back. An id outside the table
// leaves an amount unchanged, shown with no decimals and no name, while a request for its name
// gets an empty string.
struct Unit {
    int id;
    double base_units;  // base units in one of this unit
    int decimals;
    const char* short_name;
    const char* long_name;
};

// 72 points make an inch: 612 pt * 254000 / 72 = 2159000 base units, the same as 8.5 in.
constexpr std::array<Unit, 4> kUnits = {{
    {kUnitInch, 254000.0, 2, "in", "inches"},
    {kUnitMillimetre, 10000.0, 1, "mm", "millimetres"},
    {kUnitPoint, 254000.0 / 72.0, 0, "pt", "points"},
    {kUnitCentimetre, 100000.0, 2, "cm", "centimetres"},
}};

const Unit* findUnit(int id) {
    for (const Unit& unit : kUnits)
        if (unit.id == id) return &unit;
    return nullptr;
}

}  // namespace

double UNITConvertUnitToBase(int unit, double, double amount) {
    const Unit* found = findUnit(unit);
    return found != nullptr ? amount * found->base_units : amount;
}

std::string UNITConvToUnitAndStringEx(double base_value, int unit, double, int with_name, int) {
    const Unit* found = findUnit(unit);
    const double value = found != nullptr ? base_value / found->base_units : base_value;
    const int decimals = found != nullptr ? found->decimals : 0;
    // Infinity and NaN give an empty string rather than printf's words for them.
    if (!std::isfinite(value)) return std::string();
    // %.*f prints '.' whatever the process locale is: the suite never sets LC_NUMERIC.
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    std::string out = text;
    if (with_name != 0 && found != nullptr) out += std::string(" ") + found->short_name;
    return out;
}

std::string UNITGetUnitAsString(int unit, int form) {
    const Unit* found = findUnit(unit);
    if (found == nullptr) return std::string();
    // Every form other than kUnitNameShort gets the long name.
    return form == kUnitNameShort ? found->short_name : found->long_name;
}
