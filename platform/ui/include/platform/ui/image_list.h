#pragma once
// Image lists: images of one size kept by index, added from bitmaps (a bitmap wider than one
// image gives several), with transparent parts from a mask bitmap or a mask colour when the list
// was made with ILC_MASK. The list keeps its own copy of the pixels; IMAGEINFO names a bitmap of
// the list (all images side by side) that stays valid until the list changes.
#include "platform/base/geometry.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/classlib/object.h"
#include "platform/ui/export.h"
#include "platform/window/window.h"

struct FlarionImageList;
using HIMAGELIST = FlarionImageList*;

inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;
inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;

struct IMAGEINFO {
    HBITMAP hbmImage;
    HBITMAP hbmMask;  // null: the list's transparency is in its own pixels
    int Unused1;
    int Unused2;
    RECT rcImage;  // the image's place in hbmImage
};

// Null for sizes of 0 or below, or above 1024.
PLATFORM_UI_EXPORT HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
PLATFORM_UI_EXPORT BOOL ImageList_Destroy(HIMAGELIST list);
// The index of the first image added, -1 on failure.
PLATFORM_UI_EXPORT int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
PLATFORM_UI_EXPORT int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// -1 removes every image.
PLATFORM_UI_EXPORT BOOL ImageList_Remove(HIMAGELIST list, int index);
PLATFORM_UI_EXPORT int ImageList_GetImageCount(HIMAGELIST list);
PLATFORM_UI_EXPORT BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
PLATFORM_UI_EXPORT BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info);
// ILD_TRANSPARENT (and ILD_NORMAL on a masked list) leaves the transparent pixels untouched.
// A new icon (freed with DestroyIcon) of the image, transparent where the image is; null for
// an index out of range.
PLATFORM_UI_EXPORT HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
PLATFORM_UI_EXPORT BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y,
                                       UINT style);

class PLATFORM_UI_EXPORT CImageList : public CObject {
    DECLARE_DYNAMIC(CImageList)
public:
    CImageList() = default;
    ~CImageList() override;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    int Add(HBITMAP image, HBITMAP mask);
    int Add(HBITMAP image, COLORREF mask);
    int GetImageCount() const;
    BOOL GetImageInfo(int index, IMAGEINFO* info) const;
    BOOL Draw(HDC hdc, int index, POINT at, UINT style);
};
