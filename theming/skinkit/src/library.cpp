// The library's entry functions: brush life cycle, menu backgrounds and bitmap rectangles.
#include <cstdlib>

#include "library_state.h"
#include "platform/gdi/gdi.h"
#include "skinkit/dialog_utility.h"

namespace VtrTheming {

namespace {

// Deletes and clears a cached object; answers the deletion (0 when there was none).
template <typename Handle>
int discard(Handle& object) {
    if (object == nullptr) return 0;
    const BOOL deleted = DeleteObject(object);
    object = nullptr;
    return deleted;
}

// One axis of AdjustBitmapRect: the larger of [a_low, a_high) and [b_low, b_high) takes the
// smaller one's extent, placed by `mode` (1 keeps the high edge, 2 the low edge, 3 centres).
void adjustAxis(LONG& a_low, LONG& a_high, LONG& b_low, LONG& b_high, unsigned mode) {
    const LONG extent_a = a_high - a_low;
    const LONG extent_b = b_high - b_low;
    const bool a_larger = extent_a > extent_b;
    LONG& low = a_larger ? a_low : b_low;
    LONG& high = a_larger ? a_high : b_high;
    const LONG smaller = a_larger ? extent_b : extent_a;
    switch (mode) {
        case 1:
            low = high - smaller;
            break;
        case 2:
            high = low + smaller;
            break;
        case 3:
            low += std::abs(extent_a - extent_b) / 2;
            high = low + smaller;
            break;
        default:
            break;
    }
}

}  // namespace

void InitializeSkinKit() {}

int UpdateSkinKit() {
    detail::LibraryState& state = detail::libraryState();
    discard(state.tab_body_brush);
    discard(state.tab_body_bitmap);
    state.tab_body_height = 0;
    discard(state.dialog_brush);
    return discard(state.toolbar_brush);
}

int ShutdownSkinKit() {
    UpdateSkinKit();
    return discard(detail::libraryState().menu_brush);
}

int SetMenuBackgroundColor(HMENU menu, COLORREF colour) {
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_BACKGROUND;
    const bool readable = menu != nullptr && GetMenuInfo(menu, &info);
    HBRUSH& kept = detail::libraryState().menu_brush;
    if (readable && info.hbrBack != nullptr) {
        if (info.hbrBack == kept) kept = nullptr;
        DeleteObject(info.hbrBack);
    }
    // The library keeps one menu brush: the one it replaces goes, whether or not a menu took it.
    discard(kept);
    kept = CreateSolidBrush(colour);
    if (!readable) return 0;
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = kept;
    return SetMenuInfo(menu, &info);
}

void AdjustBitmapRect(RECT* a, RECT* b, unsigned align) {
    if (a == nullptr || b == nullptr) return;
    const unsigned bits = align & 0xFFFF;
    adjustAxis(a->left, a->right, b->left, b->right, bits & 3);
    adjustAxis(a->top, a->bottom, b->top, b->bottom, (bits >> 2) & 3);
}

}  // namespace VtrTheming
