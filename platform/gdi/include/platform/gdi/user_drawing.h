#pragma once
// Painting windows: BeginPaint and EndPaint over the window module's update areas.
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
