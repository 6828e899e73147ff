#pragma once
// Icons and bitmaps of the resource bundles as handles. An icon is a picture with an alpha
// channel (a PNG file beside the bundle, named in its "icons" section); a bitmap a 24-bit DIB
// section of a PNG or JPEG named in its "bitmaps" section (transparency laid over white).
// DrawIconEx lays an icon over a device context at any size, weighing each pixel by its alpha.
#include <cstdint>

#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/ui/export.h"
#include "platform/window/window.h"

inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0x0000;
inline constexpr UINT LR_COPYRETURNORG = 0x0004;
inline constexpr UINT LR_DEFAULTSIZE = 0x0040;

inline constexpr UINT DI_MASK = 0x0001;
inline constexpr UINT DI_IMAGE = 0x0002;
inline constexpr UINT DI_NORMAL = DI_MASK | DI_IMAGE;
inline constexpr UINT DI_DEFAULTSIZE = 0x0008;

// The system's warning icon: LoadIconA with no instance gives it when no bundle of the chain
// has an icon of that id. It is shared: DestroyIcon leaves it.
inline const char* const IDI_EXCLAMATION = reinterpret_cast<const char*>(std::uintptr_t{32515});
inline const char* const IDI_WARNING = IDI_EXCLAMATION;

// `name` is an id made with MAKEINTRESOURCEA; `instance` a bundle (null: the current resource
// source). Null with ERROR_RESOURCE_NAME_NOT_FOUND when the bundle has no such entry or its file
// cannot be read (ERROR_INVALID_DATA for a file that is no picture or a picture too large).
PLATFORM_UI_EXPORT HICON LoadIconA(HINSTANCE instance, const char* name);
PLATFORM_UI_EXPORT HBITMAP LoadBitmapA(HINSTANCE instance, const char* name);
// IMAGE_ICON or IMAGE_BITMAP at the picture's own size (cx, cy and flags are not used).
PLATFORM_UI_EXPORT HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int cx,
                                     int cy, UINT flags);
PLATFORM_UI_EXPORT BOOL DestroyIcon(HICON icon);
// A new bitmap of the same size and depth with the same pixels (IMAGE_BITMAP only; the size
// asked must be 0 or the bitmap's own). LR_COPYRETURNORG still makes a copy, so the caller may
// always delete what it gets.
PLATFORM_UI_EXPORT HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags);

// DI_NORMAL weighs the icon's pixels by their alpha; DI_IMAGE alone copies its colours; DI_MASK
// alone ANDs its mask. Size 0 means the icon's own (with DI_DEFAULTSIZE the system's icon size).
// A brush paints the rectangle first. `step` is ignored (icons have one frame).
PLATFORM_UI_EXPORT BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step,
                                   HBRUSH background, UINT flags);
PLATFORM_UI_EXPORT BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
