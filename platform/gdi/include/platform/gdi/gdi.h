#pragma once
// The GDI calls, with Win32's names, arguments and results. Coordinates are logical units of the
// DC unless a call says device units (regions and clip regions are always in device units).
// Failures answer 0 (or null, or CLR_INVALID, or RGN_ERROR) as GDI does.
#include "platform/gdi/export.h"
#include "platform/gdi/types.h"

#define GDI_API PLATFORM_GDI_EXPORT

// Device contexts.
GDI_API HDC CreateCompatibleDC(HDC hdc);
GDI_API BOOL DeleteDC(HDC hdc);
GDI_API HDC GetDC(HWND window);
GDI_API int ReleaseDC(HWND window, HDC hdc);
GDI_API int GetDeviceCaps(HDC hdc, int index);
GDI_API int SaveDC(HDC hdc);
GDI_API BOOL RestoreDC(HDC hdc, int saved);
GDI_API DWORD GetObjectType(HGDIOBJ object);

// Objects.
GDI_API HGDIOBJ GetStockObject(int index);
GDI_API HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
GDI_API HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
GDI_API BOOL DeleteObject(HGDIOBJ object);
GDI_API int GetObjectA(HGDIOBJ object, int size, void* out);
GDI_API HPEN CreatePen(int style, int width, COLORREF colour);
GDI_API HPEN CreatePenIndirect(const LOGPEN* pen);
GDI_API HBRUSH CreateSolidBrush(COLORREF colour);
GDI_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
GDI_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
GDI_API HBRUSH CreateDIBPatternBrushPt(const void* packed_dib, UINT usage);
GDI_API BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
GDI_API BOOL UnrealizeObject(HGDIOBJ object);

// Bitmaps.
GDI_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel,
                             const void* bits);
GDI_API HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
GDI_API HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
GDI_API HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init,
                               const void* bits, const BITMAPINFO* info, UINT usage);
GDI_API HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits,
                                 HANDLE section, DWORD offset);
GDI_API int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                      const BITMAPINFO* info, UINT usage);
GDI_API int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
                      UINT usage);
GDI_API LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
GDI_API UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colours);

// Attributes.
GDI_API int SetROP2(HDC hdc, int rop2);
GDI_API int GetROP2(HDC hdc);
GDI_API int SetPolyFillMode(HDC hdc, int mode);
GDI_API int GetPolyFillMode(HDC hdc);
GDI_API COLORREF SetTextColor(HDC hdc, COLORREF colour);
GDI_API COLORREF GetTextColor(HDC hdc);
GDI_API COLORREF SetBkColor(HDC hdc, COLORREF colour);
GDI_API COLORREF GetBkColor(HDC hdc);
GDI_API int SetBkMode(HDC hdc, int mode);
GDI_API int GetBkMode(HDC hdc);
GDI_API int SetStretchBltMode(HDC hdc, int mode);

// Coordinates.
GDI_API int SetMapMode(HDC hdc, int mode);
GDI_API int GetMapMode(HDC hdc);
GDI_API BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
GDI_API BOOL GetWindowOrgEx(HDC hdc, POINT* out);
GDI_API BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
GDI_API BOOL GetWindowExtEx(HDC hdc, SIZE* out);
GDI_API BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
GDI_API BOOL GetViewportOrgEx(HDC hdc, POINT* out);
GDI_API BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
GDI_API BOOL GetViewportExtEx(HDC hdc, SIZE* out);
GDI_API BOOL LPtoDP(HDC hdc, POINT* points, int count);
GDI_API BOOL DPtoLP(HDC hdc, POINT* points, int count);
GDI_API BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
GDI_API BOOL GetCurrentPositionEx(HDC hdc, POINT* out);

// Drawing.
GDI_API BOOL LineTo(HDC hdc, int x, int y);
GDI_API BOOL Polyline(HDC hdc, const POINT* points, int count);
GDI_API BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count);
GDI_API BOOL Polygon(HDC hdc, const POINT* points, int count);
GDI_API BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons);
GDI_API BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count);
GDI_API BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count);
GDI_API BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
GDI_API BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
GDI_API BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
GDI_API COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);
GDI_API BOOL SetPixelV(HDC hdc, int x, int y, COLORREF colour);
GDI_API COLORREF GetPixel(HDC hdc, int x, int y);
GDI_API int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
GDI_API BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
GDI_API BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy,
                    DWORD rop);
GDI_API BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx, int sy,
                        int swidth, int sheight, DWORD rop);
GDI_API int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy, int swidth,
                          int sheight, const void* bits, const BITMAPINFO* info, UINT usage,
                          DWORD rop);
GDI_API int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int sx, int sy,
                              UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                              UINT usage);

// Paths.
GDI_API BOOL BeginPath(HDC hdc);
GDI_API BOOL EndPath(HDC hdc);
GDI_API BOOL AbortPath(HDC hdc);
GDI_API BOOL CloseFigure(HDC hdc);
GDI_API BOOL FillPath(HDC hdc);
GDI_API BOOL StrokePath(HDC hdc);
GDI_API BOOL StrokeAndFillPath(HDC hdc);
GDI_API BOOL SelectClipPath(HDC hdc, int mode);
GDI_API HRGN PathToRegion(HDC hdc);

// Regions and clipping.
GDI_API HRGN CreateRectRgn(int left, int top, int right, int bottom);
GDI_API HRGN CreateRectRgnIndirect(const RECT* rect);
GDI_API HRGN CreatePolygonRgn(const POINT* points, int count, int mode);
GDI_API HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int mode);
GDI_API BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
GDI_API int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode);
GDI_API int OffsetRgn(HRGN region, int dx, int dy);
GDI_API int GetRgnBox(HRGN region, RECT* box);
GDI_API BOOL PtInRegion(HRGN region, int x, int y);
GDI_API BOOL EqualRgn(HRGN first, HRGN second);
GDI_API BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush);
GDI_API BOOL PaintRgn(HDC hdc, HRGN region);
GDI_API int SelectClipRgn(HDC hdc, HRGN region);
GDI_API int ExtSelectClipRgn(HDC hdc, HRGN region, int mode);
GDI_API int GetClipRgn(HDC hdc, HRGN region);
GDI_API int GetClipBox(HDC hdc, RECT* box);
GDI_API int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
GDI_API int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
GDI_API int OffsetClipRgn(HDC hdc, int dx, int dy);

// Palettes.
GDI_API HPALETTE CreatePalette(const LOGPALETTE* palette);
GDI_API HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL background);
GDI_API UINT RealizePalette(HDC hdc);
GDI_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out);
GDI_API UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* in);
GDI_API UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* out);
GDI_API UINT SetSystemPaletteUse(HDC hdc, UINT use);
GDI_API UINT GetSystemPaletteUse(HDC hdc);
GDI_API UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);

// Escapes and documents.
GDI_API int Escape(HDC hdc, int escape, int in_size, const char* in, void* out);
GDI_API int ExtEscape(HDC hdc, int escape, int in_size, const char* in, int out_size, char* out);
GDI_API int StartDocA(HDC hdc, const DOCINFOA* info);
GDI_API int StartPage(HDC hdc);
GDI_API int EndPage(HDC hdc);
GDI_API int EndDoc(HDC hdc);
GDI_API int AbortDoc(HDC hdc);

// Enhanced metafiles.
GDI_API HDC CreateEnhMetaFileA(HDC reference, const char* file, const RECT* frame,
                               const char* description);
GDI_API HENHMETAFILE CloseEnhMetaFile(HDC hdc);
GDI_API BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
GDI_API UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* out);
GDI_API HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* bytes);
GDI_API BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* frame);

// The operating system version, as the suite's code asks for it.
GDI_API BOOL GetVersionExA(OSVERSIONINFOA* info);
