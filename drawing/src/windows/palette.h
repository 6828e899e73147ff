#pragma once
// The layout of the library's logical palette.
#include "platform/gdi/types.h"

namespace drawkit::win {

// A 256-entry logical palette over the system palette (256 entries) with `reserved` static
// colours: the static halves keep their colours without flags, everything between is marked
// PC_NOCOLLAPSE, and the caller's `count` entries (red, green, blue, or blue, green, red; four
// bytes each) land from `first`, moved and cut to stay between the static halves.
void paletteLayout(const PALETTEENTRY* system, int reserved, unsigned first, unsigned count,
                   const unsigned char* entries, int bgr, PALETTEENTRY* out);

}  // namespace drawkit::win
