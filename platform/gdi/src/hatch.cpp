/*
 * Makes hatched brushes and decides which pixels of a hatch tile carry a line. A brush records
 * just its style, colour and tile size, and hatchLineAt works the pattern out from a style and a
 * position in the tile.
 */
#include "hatch.h"

#include <memory>

#include "platform/gdi/gdi.h"
#include "state.h"

namespace platform::gdi {

bool hatchLineAt(int style, int x, int y) {
    // These tests do not wrap, so x and y must already be reduced to 0 to kHatchTile - 1.
    const bool horizontal = y == 0, vertical = x == 0;
    // On a page whose y grows downwards the forward diagonal falls from left to right.
    const bool forward = x == y, backward = x + y == kHatchTile - 1;
    switch (style) {
        case HS_HORIZONTAL:
            return horizontal;
        case HS_VERTICAL:
            return vertical;
        case HS_FDIAGONAL:
            return forward;
        case HS_BDIAGONAL:
            return backward;
        case HS_CROSS:
            return horizontal || vertical;
        case HS_DIAGCROSS:
            return forward || backward;
        default:
            return false;
    }
}

}  // namespace platform::gdi

using namespace platform::gdi;

HBRUSH CreateHatchBrush(int style, COLORREF colour) {
    // The range check relies on the HS_ styles being consecutive, and refuses others before the
    // registry is locked.
    if (style < HS_HORIZONTAL || style > HS_DIAGCROSS) return nullptr;
    Lock lock(registry().mutex);
    auto brush = std::make_shared<Brush>();
    brush->style = BS_HATCHED;
    brush->hatch = style;
    brush->colour = colour;
    brush->pattern_width = kHatchTile;
    brush->pattern_height = kHatchTile;
    return handleOf<HBRUSH>(addObject(brush));
}
