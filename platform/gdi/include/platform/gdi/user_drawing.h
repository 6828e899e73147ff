#pragma once
// Painting windows (BeginPaint and EndPaint over the window module's update areas) and the
// system's drawing of edges, focus rectangles and frame controls in its own colours.
#include "platform/base/geometry.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/gdi/export.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// Takes the window's update area (it is then empty), gives a DC of the window clipped to it
// and, when erasing was asked for, sends WM_ERASEBKGND with that DC first; fErase is TRUE when
// the window did not erase (WM_ERASEBKGND answered 0). Null for a window that is not one of
// this process's.
PLATFORM_GDI_EXPORT HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
PLATFORM_GDI_EXPORT BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
inline constexpr UINT BDR_OUTER = 0x0003;
inline constexpr UINT BDR_INNER = 0x000C;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;

inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr UINT BF_MIDDLE = 0x0800;
inline constexpr UINT BF_ADJUST = 0x2000;
inline constexpr UINT BF_FLAT = 0x4000;
inline constexpr UINT BF_MONO = 0x8000;

inline constexpr UINT DFC_SCROLL = 3;
inline constexpr UINT DFC_BUTTON = 4;
inline constexpr UINT DFCS_SCROLLUP = 0x0000;
inline constexpr UINT DFCS_SCROLLDOWN = 0x0001;
inline constexpr UINT DFCS_SCROLLLEFT = 0x0002;
inline constexpr UINT DFCS_SCROLLRIGHT = 0x0003;
inline constexpr UINT DFCS_SCROLLCOMBOBOX = 0x0005;
inline constexpr UINT DFCS_BUTTONCHECK = 0x0000;
inline constexpr UINT DFCS_BUTTONRADIO = 0x0004;
inline constexpr UINT DFCS_BUTTONPUSH = 0x0010;
inline constexpr UINT DFCS_INACTIVE = 0x0100;
inline constexpr UINT DFCS_PUSHED = 0x0200;
inline constexpr UINT DFCS_CHECKED = 0x0400;
inline constexpr UINT DFCS_FLAT = 0x4000;
inline constexpr UINT DFCS_MONO = 0x8000;

// Borders of one pixel per edge part in the system's 3-D colours: outer parts first, then the
// inner ones. BF_FLAT draws shadow and face, BF_MONO frame and window colours; BF_MIDDLE fills
// what is left with the face colour; BF_ADJUST shrinks `rect` by the borders drawn.
PLATFORM_GDI_EXPORT BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags);
// Inverts every other pixel of the rectangle's outline: drawn twice, it is gone.
PLATFORM_GDI_EXPORT BOOL DrawFocusRect(HDC hdc, const RECT* rect);
// Push buttons, check boxes and radio buttons (DFC_BUTTON) and scroll arrows (DFC_SCROLL) in the
// classic look; FALSE for other types.
PLATFORM_GDI_EXPORT BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state);
