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
// A solid brush of a system colour (GetSysColor's value now); shared, never deleted by callers.
PLATFORM_GDI_EXPORT HBRUSH GetSysColorBrush(int index);
// Push buttons, check boxes and radio buttons (DFC_BUTTON) and scroll arrows (DFC_SCROLL) in the
// classic look; FALSE for other types.
PLATFORM_GDI_EXPORT BOOL DrawFrameControl(HDC hdc, RECT* rect, UINT type, UINT state);

// Text formatted in a rectangle: lines split at line feeds, with DT_WORDBREAK also at spaces to
// fit the width; DT_SINGLELINE joins them into one (then DT_VCENTER and DT_BOTTOM place it).
// Unless DT_NOPREFIX, "&&" shows "&" and a single "&" is dropped. DT_CALCRECT only measures:
// the rectangle's bottom (and, for a single line or text wider than it, its right) is set.
// Returns the text's height (with DT_VCENTER or DT_BOTTOM, from the rectangle's top to the
// text's bottom), 0 on failure.
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_TABSTOP = 0x00000080;
inline constexpr UINT DT_NOCLIP = 0x00000100;
inline constexpr UINT DT_EXTERNALLEADING = 0x00000200;
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_EDITCONTROL = 0x00002000;
inline constexpr UINT DT_PATH_ELLIPSIS = 0x00004000;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;
inline constexpr UINT DT_WORD_ELLIPSIS = 0x00040000;
inline constexpr UINT DT_HIDEPREFIX = 0x00100000;

struct DRAWTEXTPARAMS {
    UINT cbSize;
    int iTabLength;  // in average character widths
    int iLeftMargin;
    int iRightMargin;
    UINT uiLengthDrawn;
};

PLATFORM_GDI_EXPORT int DrawTextW(HDC hdc, const WCHAR* text, int count, RECT* rect, UINT format);
PLATFORM_GDI_EXPORT int DrawTextExW(HDC hdc, const WCHAR* text, int count, RECT* rect, UINT format,
                                    DRAWTEXTPARAMS* params);
