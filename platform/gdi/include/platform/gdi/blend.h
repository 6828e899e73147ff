#pragma once
// Gradients and alpha blending.
#include "platform/gdi/export.h"
#include "platform/gdi/types.h"

using COLOR16 = USHORT;

// A corner of a gradient: a logical point and its colour in 16 bits a channel.
struct TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};
static_assert(sizeof(TRIVERTEX) == 16);

struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};

struct GRADIENT_TRIANGLE {
    ULONG Vertex1;
    ULONG Vertex2;
    ULONG Vertex3;
};

inline constexpr ULONG GRADIENT_FILL_RECT_H = 0;
inline constexpr ULONG GRADIENT_FILL_RECT_V = 1;
inline constexpr ULONG GRADIENT_FILL_TRIANGLE = 2;

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
static_assert(sizeof(BLENDFUNCTION) == 4);

inline constexpr BYTE AC_SRC_OVER = 0x00;
inline constexpr BYTE AC_SRC_ALPHA = 0x01;

// Fills rectangles (colours change along x with RECT_H, along y with RECT_V) or triangles (colours
// mixed by the pixel's place between the corners), each pixel taking the colour at its centre.
// On 32-bit surfaces the alpha channel gets the gradient's alpha; other depths take the nearest
// colour the device has. FALSE for an unknown mode or a vertex index out of range.
PLATFORM_GDI_EXPORT BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG vertex_count,
                                      const void* mesh, ULONG mesh_count, ULONG mode);
// Lays the source rectangle over the destination rectangle (stretched by nearest pixel):
// with AC_SRC_ALPHA the source is a 32-bit surface of premultiplied colours, each pixel weighed
// by its alpha and the constant alpha; without it, every pixel by the constant alpha. Any
// destination depth. FALSE for a source rectangle outside the source, a negative size, a
// blend operation other than AC_SRC_OVER, or AC_SRC_ALPHA with a source that is not 32-bit.
PLATFORM_GDI_EXPORT BOOL AlphaBlend(HDC destination, int x, int y, int width, int height,
                                    HDC source, int sx, int sy, int swidth, int sheight,
                                    BLENDFUNCTION blend);
