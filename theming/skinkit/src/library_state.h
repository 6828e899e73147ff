#pragma once
// What skinkit keeps process-wide: brushes made from the current visual style (null until made,
// and again after UpdateSkinKit), the tab body bitmap behind its pattern brush, and the menu brush.
#include "platform/gdi/types.h"
#include "skinkit/visual_style.h"

namespace VtrTheming::detail {

struct LibraryState {
    HBRUSH dialog_brush = nullptr;
    HBRUSH toolbar_brush = nullptr;
    HBITMAP tab_body_bitmap = nullptr;
    int tab_body_height = 0;
    HBRUSH tab_body_brush = nullptr;
    HBRUSH menu_brush = nullptr;
};

LibraryState& libraryState();

// The theme manager's current style, or null.
IVisualStyle* currentStyle();

}  // namespace VtrTheming::detail
