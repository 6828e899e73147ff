#pragma once
// The height of each TextOut and ExtTextOut's font, in file order, in 1/3600 inch: 90 % of the
// em height of the face the font name matches, measured with FreeType through fontconfig.
#include <cstdint>
#include <vector>

#include "state.h"

namespace wmfreader {

std::vector<std::uint16_t> measureTextHeights(const ImportState& s);

}  // namespace wmfreader
