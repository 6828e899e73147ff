// Two-colour gradients and backgrounds with a fill type and a blend.
#include <array>

#include "platform/gdi/blend.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/scoped.h"
#include "skinbrush/skinbrush.h"

using platform::gdi::SelectionScope;
using platform::gdi::UniqueDc;
using platform::gdi::UniqueObject;

namespace VtrTheming {

namespace {

// TRIVERTEX channels have 16 bits, so each 8-bit value moves to the high byte: 255 becomes 255 *
// 256 = 65280. Alpha comes from the colour's top byte.
TRIVERTEX vertex(LONG x, LONG y, COLORREF colour) {
    return TRIVERTEX{x,
                     y,
                     static_cast<COLOR16>(GetRValue(colour) * 256),
                     static_cast<COLOR16>(GetGValue(colour) * 256),
                     static_cast<COLOR16>(GetBValue(colour) * 256),
                     static_cast<COLOR16>(((colour >> 24) & 0xFF) * 256)};
}

// rect is in the coordinates of dc: the caller's own when drawing directly, but starting at 0, 0
// when DrawBackgroundEx fills its memory bitmap.
void fill(HDC dc, const RECT& rect, FillType type, COLORREF first, COLORREF second) {
    switch (type) {
        case kFillSolid:
            FillSolidRect(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                          first);
            break;
        case kFillVerticalGradient:
            FillGradient(dc, first, second, rect, kGradientVertical);
            break;
        case kFillHorizontalGradient:
            FillGradient(dc, first, second, rect, kGradientHorizontal);
            break;
    }
}

}  // namespace

void FillGradient(HDC dc, const COLORREF& first, const COLORREF& second, const RECT& rect,
                  GradientType type) {
    // Corners in the order top-left, bottom-left, top-right, bottom-right.
    std::array<TRIVERTEX, 4> corners = {
        vertex(rect.left, rect.top, first), vertex(rect.left, rect.bottom, first),
        vertex(rect.right, rect.top, second), vertex(rect.right, rect.bottom, second)};
    if (type == kGradientVertical || type == kGradientHorizontal) {
        // A rectangle mesh names two opposite corners, here 0 (top-left, first colour) and 3
        // (bottom-right, second colour). The colours of the other two corners play no part.
        GRADIENT_RECT mesh{0, 3};
        GradientFill(dc, corners.data(), 4, &mesh, 1,
                     type == kGradientVertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
        return;
    }
    // The triangles share the edge between corners 1 and 2 and together cover the rectangle. Both
    // left corners carry the first colour and both right ones the second, so the blend runs from
    // left to right.
    const std::array<GRADIENT_TRIANGLE, 2> mesh = {GRADIENT_TRIANGLE{0, 1, 2},
                                                   GRADIENT_TRIANGLE{1, 2, 3}};
    GradientFill(dc, corners.data(), 4, mesh.data(), 2, GRADIENT_FILL_TRIANGLE);
}

void DrawBackgroundEx(HDC dc, const RECT& rect, FillType type, BYTE blend, COLORREF& first,
                      COLORREF& second, UINT) {
    // Without this check, an unknown type with a blend would lay a bitmap that nothing had painted
    // over the DC.
    if (type != kFillSolid && type != kFillVerticalGradient && type != kFillHorizontalGradient)
        return;
    if (blend == 0) {
        fill(dc, rect, type, first, second);
        return;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const UniqueDc memory(CreateCompatibleDC(dc));
    if (!memory) return;
    // Made to match dc, not memory: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours.
    const UniqueObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, width, height));
    if (!bitmap) return;
    {
        // The selection ends before the bitmap's owner deletes it, since GDI doesn't delete a
        // bitmap that is still selected into a DC.
        const SelectionScope selection(memory.get(), bitmap.get());
        fill(memory.get(), RECT{0, 0, width, height}, type, first, second);
        // A blend of 55 gives a constant alpha of 200, so the fill counts for 200/255 and the old
        // content for 55/255; 255 leaves the DC unchanged. The final 0 turns per-pixel alpha off,
        // so the alpha in the colours has no effect here.
        const BLENDFUNCTION function{AC_SRC_OVER, 0, static_cast<BYTE>(255 - blend), 0};
        AlphaBlend(dc, rect.left, rect.top, width, height, memory.get(), 0, 0, width, height,
                   function);
    }
}

}  // namespace VtrTheming
