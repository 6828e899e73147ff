#pragma once
// The height of each TextOut and ExtTextOut's font, in file order, in 1/3600 inch: 90 % of the
// em height of the font the platform matches to its name, weight and slant.
#include <cstdint>
#include <vector>

#include "state.h"

namespace wmfreader {

std::vector<std::uint16_t> WmfMeasureText(const ImportState& s);

}  // namespace wmfreader
