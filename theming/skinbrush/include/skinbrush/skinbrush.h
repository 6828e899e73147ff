#pragma once
// skinbrush: drawing functions for callers outside the suite: solid shapes, arrows, gradients,
// backgrounds with a blend, bitmaps with a faded look and text in the system's fonts. Every
// function draws with GDI on the caller's DC and restores the objects it selected. The state (five
// cached fonts and the disabled blend) is process-wide and unlocked: one user-interface thread.
#include "platform/base/errors.h"
#include "platform/gdi/types.h"
#include "skinbrush/export.h"

namespace VtrTheming {

enum GradientType : int {
    kGradientVertical = 0,    // first colour at the top, second at the bottom
    kGradientHorizontal = 1,  // first colour left, second right
    kGradientTriangles = 2,   // any other value: two triangles
};

enum FillType : int {
    kFillSolid = 1,
    kFillVerticalGradient = 2,
    kFillHorizontalGradient = 3,  // other values draw nothing
};

// Arrow types of DrawArrow and PerfectArrowBoundingRect.
inline constexpr int kArrowDown = 0;
inline constexpr int kArrowLeft = 1;
inline constexpr int kArrowUp = 2;
inline constexpr int kArrowRight = 3;
inline constexpr int kArrowInsetLeft = 4;   // right angle at the top left, inset by a quarter
inline constexpr int kArrowInsetRight = 5;  // right angle at the top right, inset by a quarter
inline constexpr int kArrowCorner = 6;
inline constexpr int kArrowSizeGrip = 7;  // the bottom-right half

// Font types of DrawTextToDC: 2 status, 3 message, 4 caption, 5 small caption, 6 and 17 the
// default GUI font, anything else the menu font.
inline constexpr int kFontMenu = 1;
inline constexpr int kFontStatus = 2;
inline constexpr int kFontMessage = 3;
inline constexpr int kFontCaption = 4;
inline constexpr int kFontSmallCaption = 5;
inline constexpr int kFontDefaultGui = 6;

inline constexpr BYTE kInitialDisabledBlend = 69;

SKINBRUSH_EXPORT HRESULT FillSolidRect(HDC dc, int x, int y, int width, int height,
                                       COLORREF colour);
SKINBRUSH_EXPORT HRESULT DrawSolidLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour,
                                       UINT width);
SKINBRUSH_EXPORT HRESULT DrawSolidLine(HDC dc, POINT from, POINT to, COLORREF colour, UINT width);
SKINBRUSH_EXPORT HRESULT DrawSolidPloygon(HDC dc, POINT* points, UINT count, COLORREF colour);
SKINBRUSH_EXPORT HRESULT DrawArrow(HDC dc, const RECT* rect, int arrow_type, COLORREF colour);
// The largest arrow of the type that fits, centred in `in` (E_NOTIMPL for a type it has no
// shape for, with `in`'s size centred).
SKINBRUSH_EXPORT HRESULT PerfectArrowBoundingRect(const RECT* in, RECT* out, int arrow_type);
// Colours carry their alpha in the fourth byte.
SKINBRUSH_EXPORT void FillGradient(HDC dc, const COLORREF& first, const COLORREF& second,
                                   const RECT& rect, GradientType type);
// blend 0 draws directly; otherwise the fill is laid over the DC with constant alpha 255 - blend.
SKINBRUSH_EXPORT void DrawBackgroundEx(HDC dc, const RECT& rect, FillType type, BYTE blend,
                                       COLORREF& first, COLORREF& second, UINT unused);
SKINBRUSH_EXPORT void SetDisabledBlend(BYTE blend);
SKINBRUSH_EXPORT BYTE GetDisabledBlend();
SKINBRUSH_EXPORT HRESULT InitializeFontHandles();
SKINBRUSH_EXPORT void CleanupFontHandles();
// Draws the bitmap into the destination (32-bit targets: blended with its per-pixel alpha, faded
// by the disabled blend when not enabled; other targets: pixels of the colour of its (0, 0)
// pixel are transparent). The caller's bitmap is never changed.
SKINBRUSH_EXPORT HRESULT DrawBitmap(HDC dc, int enabled, const RECT* destination, HBITMAP bitmap,
                                    const RECT* source, COLORREF unused);
SKINBRUSH_EXPORT HRESULT DrawTextToDC(HDC dc, const WCHAR* text, int length, DWORD format,
                                      const RECT* rect, COLORREF colour, int keep_current_font,
                                      int font_type);

}  // namespace VtrTheming
