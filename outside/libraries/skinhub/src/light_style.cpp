// The light style: backgrounds are flat fills (the tab body a soft vertical gradient), bitmaps
// are copied with their transparent colour left out (faded when disabled), text is black or grey.
#include "light_style.h"

#include <optional>

#include "platform/gdi/blend.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/scoped.h"
#include "platform/gdi/transparent.h"
#include "platform/gdi/user_drawing.h"

using namespace VtrTheming;
using platform::gdi::SelectionScope;
using platform::gdi::UniqueDc;
using platform::gdi::UniqueObject;

namespace skinhub {

namespace {

// These colours serve both drawing and GetVisualColor, so a change here reaches callers that ask
// for a colour as well.
constexpr COLORREF kDialog = RGB(243, 246, 250);
constexpr COLORREF kBar = RGB(234, 239, 245);
constexpr COLORREF kToolbar = RGB(226, 233, 242);
constexpr COLORREF kArrowStrip = RGB(206, 216, 230);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kHot = RGB(229, 241, 251);
constexpr COLORREF kSelected = RGB(204, 228, 247);
constexpr COLORREF kChecked = RGB(214, 232, 250);
constexpr COLORREF kSeparator = RGB(188, 199, 214);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGreyText = RGB(128, 128, 128);

// The fill of a part, or nothing where the part is drawn by its owner.
std::optional<COLORREF> fillOf(int class_id, int part, int state) {
    // A part of this class that is not listed falls out of the switch and reaches the empty result
    // at the end.
    if (class_id == kClassCommon) {
        switch (part) {
            case kPartBarBackground:
                return kBar;
            case kPartToolbarBackground:
                return kToolbar;
            case kPartDropDownArrow:
                return kArrowStrip;
            case kPartDialogBackground:
                return kDialog;
            case kPartTreeBackground:
                return kWhite;
            case kPartTreeItem:
                if (state == kStateTreeSelected) return kSelected;
                if (state == kStateTreeHot) return kHot;
                return kWhite;
        }
    }
    if (class_id == kClassToolbar && part == kPartToolbarButton) {
        switch (state) {
            case 2:
            case 6:
                return kHot;
            case 3:
                return kSelected;
            case 5:
                return kChecked;
        }
        return std::nullopt;  // normal and disabled buttons show the toolbar behind them
    }
    // Drawing handles the separator before it gets to this function, so this answer matters to
    // GetVisualColor.
    if (class_id == kClassToolbar && part == kPartToolbarSeparator) return kSeparator;
    return std::nullopt;
}

// The brush is deleted on return. FillRect leaves out the right and bottom edges, so neighbouring
// areas that share an edge do not overlap.
void fillRect(HDC dc, const RECT& rect, COLORREF colour) {
    const UniqueObject<HBRUSH> brush(CreateSolidBrush(colour));
    FillRect(dc, &rect, brush.get());
}

void drawTabBody(HDC dc, const RECT& area) {
    // Vertex colours have 16 bits a channel, so an 8-bit value moves to the high byte: 234 * 256
    // is 0xEA00. The fill runs from white at the top to the bar colour at the bottom.
    TRIVERTEX corners[2] = {{area.left, area.top, 0xFF00, 0xFF00, 0xFF00, 0xFF00},
                            {area.right, area.bottom, GetRValue(kBar) * 256, GetGValue(kBar) * 256,
                             GetBValue(kBar) * 256, 0xFF00}};
    // The two numbers are indexes into the corners: upper left, then lower right.
    GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, corners, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

}  // namespace

void LightStyle::DrawVisualBackground(HDC dc, int class_id, int part, int state, const RECT* area,
                                      const RECT* clip) {
    if (dc == nullptr || area == nullptr) return;
    // Saving the whole state lets one RestoreDC undo the clipping, so each path must reach the end
    // of the method. The clip rectangle can only narrow the region the caller has set.
    const int saved = SaveDC(dc);
    if (clip != nullptr) IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
    if (class_id == kClassTab && part == kPartTabBody) {
        drawTabBody(dc, *area);
    } else if (class_id == kClassToolbar && part == kPartToolbarSeparator) {
        // A one-pixel line down the middle.
        const int x = (area->left + area->right) / 2;
        // With left 10 and right 16 the line covers column 13 alone, and the rest of the area
        // keeps its pixels.
        fillRect(dc, RECT{x, area->top, x + 1, area->bottom}, kSeparator);
    } else if (const auto colour = fillOf(class_id, part, state)) {
        // A part without a fill draws nothing and leaves what is already there.
        fillRect(dc, *area, *colour);
    }
    RestoreDC(dc, saved);
}

void LightStyle::DrawVisualBitmap(HDC dc, int, int, int state, const RECT* destination,
                                  HBITMAP bitmap, COLORREF transparent, const RECT* source) {
    // Filled by GetObjectA in the check below; its size is the source rectangle when the caller
    // gives none.
    BITMAP info{};
    if (dc == nullptr || destination == nullptr || bitmap == nullptr ||
        GetObjectType(bitmap) != OBJ_BITMAP || GetObjectA(bitmap, sizeof(info), &info) == 0)
        return;
    const RECT from = source != nullptr ? *source : RECT{0, 0, info.bmWidth, info.bmHeight};
    const int width = destination->right - destination->left;
    const int height = destination->bottom - destination->top;
    const UniqueDc memory(CreateCompatibleDC(dc));
    // A bitmap can be selected into only one device context at a time, so this fails while the
    // caller still has it selected elsewhere, and nothing is drawn.
    const SelectionScope selection(memory.get(), bitmap);
    if (!selection.selected()) return;
    if (state != kStateDisabled) {
        TransparentBlt(dc, destination->left, destination->top, width, height, memory.get(),
                       from.left, from.top, from.right - from.left, from.bottom - from.top,
                       transparent);
        return;
    }
    // Disabled: the image drawn at a third of its strength over what is there.
    const UniqueDc faded_dc(CreateCompatibleDC(dc));
    // Made compatible with the target and not with the new memory context, which starts with a
    // monochrome bitmap and would produce another one.
    const UniqueObject<HBITMAP> faded(CreateCompatibleBitmap(dc, width, height));
    if (!faded_dc || !faded) return;
    // Declared after the context and the bitmap, so it is undone first and the bitmap is no longer
    // selected when it is deleted.
    const SelectionScope faded_selection(faded_dc.get(), faded.get());
    // The background is copied in first. Where the image is transparent, the blend then mixes the
    // background with itself and leaves it as it was.
    BitBlt(faded_dc.get(), 0, 0, width, height, dc, destination->left, destination->top, SRCCOPY);
    TransparentBlt(faded_dc.get(), 0, 0, width, height, memory.get(), from.left, from.top,
                   from.right - from.left, from.bottom - from.top, transparent);
    // 85 of 255 is one third: a black image pixel over white gives 170. The last 0 means that the
    // bitmap has no alpha of its own.
    AlphaBlend(dc, destination->left, destination->top, width, height, faded_dc.get(), 0, 0, width,
               height, BLENDFUNCTION{AC_SRC_OVER, 0, 85, 0});
}

void LightStyle::DrawVisualText(HDC dc, int, int, int state, const WCHAR* text, int length,
                                UINT format, RECT* area, DWORD) {
    if (dc == nullptr || text == nullptr || area == nullptr) return;
    // The old colour and background mode are kept and put back after drawing, so the caller's
    // context is unchanged in both.
    const COLORREF colour = SetTextColor(dc, state == kStateDisabled ? kGreyText : kText);
    const int mode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, length, area, format);
    SetBkMode(dc, mode);
    SetTextColor(dc, colour);
}

HRESULT LightStyle::GetVisualColor(int class_id, int part, int state, COLORREF* colour) {
    if (colour == nullptr) return E_POINTER;
    // The tab body is a gradient and has no single colour, so it is refused with E_INVALIDARG like
    // an unknown part, and the output is left untouched.
    const auto fill = fillOf(class_id, part, state);
    if (!fill) return E_INVALIDARG;
    *colour = *fill;
    return S_OK;
}

HRESULT LightStyle::MeasureVisualText(HDC dc, int, int, int, const WCHAR* text, int length,
                                      UINT format, const RECT* bounds, RECT* result, DWORD) {
    if (dc == nullptr || text == nullptr || result == nullptr) return E_POINTER;
    *result = bounds != nullptr ? *bounds : RECT{0, 0, 0, 0};
    // DT_CALCRECT measures without drawing. The rectangle goes in holding the bounds because their
    // width decides where wrapped text breaks, and comes out with the measured size.
    DrawTextW(dc, text, length, result, format | DT_CALCRECT);
    return S_OK;
}

}  // namespace skinhub
