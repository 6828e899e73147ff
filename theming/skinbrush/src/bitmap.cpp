// Bitmaps with a faded (disabled) look, and the blend that fades them.
#include "platform/gdi/bitmap_copy.h"
#include "platform/gdi/blend.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/scoped.h"
#include "platform/window/system_metrics.h"
#include "skinbrush/skinbrush.h"

using platform::gdi::SelectionScope;
using platform::gdi::UniqueDc;
using platform::gdi::UniqueObject;

namespace VtrTheming {

namespace {

// The one value behind SetDisabledBlend, GetDisabledBlend and DrawBitmap. At its initial 69, a
// disabled bitmap is drawn with a constant alpha of 255 - 69 = 186.
BYTE& disabledBlend() {
    static BYTE blend = kInitialDisabledBlend;
    return blend;
}

// Pixels of the transparent colour leave the destination unchanged; the rest is the bitmap.
void transparentCopy(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy) {
    // The key colour is pixel (0, 0) of the whole bitmap, even if sx and sy start elsewhere.
    // DrawBitmap may pass an inverted copy; its key is then inverted as well and still matches.
    const COLORREF transparent = GetPixel(source, 0, 0);
    const UniqueDc mask_dc(CreateCompatibleDC(dc));
    const UniqueObject<HBITMAP> mask(CreateBitmap(width, height, 1, 1, nullptr));
    if (!mask_dc || !mask) return;
    const SelectionScope mask_selection(mask_dc.get(), mask.get());
    // A blit from colour to monochrome turns pixels of the source's background colour into 1 and
    // the others into 0, so the mask is 1 where the bitmap is transparent.
    const COLORREF source_background = SetBkColor(source, transparent);
    BitBlt(mask_dc.get(), 0, 0, width, height, source, sx, sy, SRCCOPY);
    SetBkColor(source, source_background);

    // Blitting the mask to a colour DC turns 1 bits into the background colour and 0 bits into the
    // text colour. With white and black, the AND keeps the destination under transparent pixels
    // and clears the rest to 0.
    const COLORREF background = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF text = SetTextColor(dc, RGB(0, 0, 0));
    BitBlt(dc, x, y, width, height, mask_dc.get(), 0, 0, SRCAND);
    // Transparent pixels now get the key colour XORed in here and out again by the source: D ^ T ^
    // T = D. The others go from 0 through 0 ^ 0 to the source's own colour.
    SetBkColor(dc, transparent);
    BitBlt(dc, x, y, width, height, mask_dc.get(), 0, 0, SRCINVERT);
    BitBlt(dc, x, y, width, height, source, sx, sy, SRCINVERT);
    SetBkColor(dc, background);
    SetTextColor(dc, text);
}

}  // namespace

void SetDisabledBlend(BYTE blend) { disabledBlend() = blend; }

BYTE GetDisabledBlend() { return disabledBlend(); }

HRESULT DrawBitmap(HDC dc, int enabled, const RECT* destination, HBITMAP bitmap, const RECT* source,
                   COLORREF) {
    BITMAP info{};
    if (dc == nullptr || destination == nullptr || bitmap == nullptr ||
        GetObjectType(bitmap) != OBJ_BITMAP || GetObjectA(bitmap, sizeof(info), &info) == 0)
        return E_INVALIDARG;
    int sx = 0;
    int sy = 0;
    int swidth = info.bmWidth;
    int sheight = info.bmHeight;
    if (source != nullptr) {
        sx = source->left;
        sy = source->top;
        swidth = source->right - source->left;
        sheight = source->bottom - source->top;
    }
    const int dwidth = destination->right - destination->left;
    const int dheight = destination->bottom - destination->top;

    // From here on, failures set result instead of returning, so that RestoreDC runs and the
    // clipping doesn't stay on the caller's DC.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, destination->left, destination->top, destination->right,
                      destination->bottom);
    HRESULT result = S_OK;
    {
        // High contrast inverts a copy, made before the bitmap is selected anywhere: the
        // caller's bitmap stays as it was.
        const UniqueObject<HBITMAP> inverted(GetSysColor(COLOR_BTNFACE) == RGB(0, 0, 0)
                                                 ? platform::gdi::copyBitmap(bitmap)
                                                 : nullptr);
        const UniqueDc inverted_dc(inverted ? CreateCompatibleDC(dc) : nullptr);
        // Declared after the bitmap and the DC, so it is destroyed before them and neither is
        // deleted while still in use.
        const SelectionScope inverted_selection(inverted_dc.get(), inverted.get());
        const UniqueDc memory(CreateCompatibleDC(dc));
        const SelectionScope selection(memory.get(), bitmap);
        // GDI lets a bitmap be selected into one DC at a time, so a bitmap the caller still has
        // selected elsewhere ends in E_FAIL.
        if (!memory || !selection.selected()) {
            result = E_FAIL;
        } else {
            BYTE blend = enabled != 0 ? 0 : disabledBlend();
            HDC drawn = memory.get();
            if (inverted_selection.selected()) {
                PatBlt(inverted_dc.get(), 0, 0, info.bmWidth, info.bmHeight, DSTINVERT);
                drawn = inverted_dc.get();
                // High contrast uses this blend whether enabled or not, which gives a constant
                // alpha of 127.
                blend = 128;
            }
            if (GetDeviceCaps(dc, BITSPIXEL) == 32) {
                // The constant alpha scales the per-pixel alpha, and AC_SRC_ALPHA expects colours
                // already multiplied by their alpha.
                const BLENDFUNCTION function{AC_SRC_OVER, 0, static_cast<BYTE>(255 - blend),
                                             AC_SRC_ALPHA};
                AlphaBlend(dc, destination->left, destination->top, dwidth, dheight, drawn, sx, sy,
                           swidth, sheight, function);
            } else {
                // This path doesn't scale: swidth and sheight go unused, and the destination's
                // size decides how much is copied.
                transparentCopy(dc, destination->left, destination->top, dwidth, dheight, drawn, sx,
                                sy);
            }
        }
    }
    RestoreDC(dc, saved);
    return result;
}

}  // namespace VtrTheming
