// TransparentBlt through a stretched copy and a one-bit mask of the transparent colour.
#include "platform/gdi/gdi.h"
#include "platform/gdi/scoped.h"
#include "platform/gdi/transparent.h"

using platform::gdi::SelectionScope;
using platform::gdi::UniqueDc;
using platform::gdi::UniqueObject;

BOOL TransparentBlt(HDC destination, int x, int y, int width, int height, HDC source, int sx,
                    int sy, int swidth, int sheight, UINT transparent) {
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0 || swidth <= 0 ||
        sheight <= 0)
        return FALSE;
    const UniqueDc copy_dc(CreateCompatibleDC(destination));
    const UniqueObject<HBITMAP> copy(CreateCompatibleBitmap(destination, width, height));
    const UniqueDc mask_dc(CreateCompatibleDC(destination));
    const UniqueObject<HBITMAP> mask(CreateBitmap(width, height, 1, 1, nullptr));
    if (!copy_dc || !copy || !mask_dc || !mask) return FALSE;
    const SelectionScope copy_selection(copy_dc.get(), copy.get());
    const SelectionScope mask_selection(mask_dc.get(), mask.get());
    if (!StretchBlt(copy_dc.get(), 0, 0, width, height, source, sx, sy, swidth, sheight, SRCCOPY))
        return FALSE;
    // Mask: 1 where the copy has the transparent colour.
    SetBkColor(copy_dc.get(), transparent);
    BitBlt(mask_dc.get(), 0, 0, width, height, copy_dc.get(), 0, 0, SRCCOPY);
    // The copy keeps its own pixels where the mask is 0 and becomes black where it is 1.
    SetBkColor(copy_dc.get(), RGB(0, 0, 0));
    SetTextColor(copy_dc.get(), RGB(255, 255, 255));
    BitBlt(copy_dc.get(), 0, 0, width, height, mask_dc.get(), 0, 0, SRCAND);
    // The destination keeps its pixels where the mask is 1 and becomes black elsewhere, then
    // takes the copy's pixels by OR.
    const COLORREF background = SetBkColor(destination, RGB(255, 255, 255));
    const COLORREF text = SetTextColor(destination, RGB(0, 0, 0));
    BitBlt(destination, x, y, width, height, mask_dc.get(), 0, 0, SRCAND);
    const BOOL done = BitBlt(destination, x, y, width, height, copy_dc.get(), 0, 0, SRCPAINT);
    SetBkColor(destination, background);
    SetTextColor(destination, text);
    return done;
}
