#pragma once
// The GDI calls, with Win32's names, arguments and results. Coordinates are logical units of the
// DC unless a call says device units (regions and clip regions are always in device units).
// Failures answer 0 (or null, or CLR_INVALID, or RGN_ERROR) as GDI does.
#include "platform/base/unique_handle.h"
#include "platform/gdi/export.h"
#include "platform/gdi/types.h"
// Fonts and text.
#include "platform/gdi/text.h"

// Device contexts.
PLATFORM_GDI_EXPORT HDC CreateCompatibleDC(HDC hdc);
PLATFORM_GDI_EXPORT BOOL DeleteDC(HDC hdc);
// GetDC(null) is the screen's one DC. GetDC(window) makes a DC, with the screen's capabilities,
// on a surface of the window's client area that keeps what was drawn until the window goes;
// null for a window of another process or without a screen. Both go back through ReleaseDC.
PLATFORM_GDI_EXPORT HDC GetDC(HWND window);
PLATFORM_GDI_EXPORT int ReleaseDC(HWND window, HDC hdc);
// The whole window, frame and all, with (0, 0) at the window's top-left corner: a surface of its
// own that lasts as the client area's does. The client area shows over it when the window is
// put together, so what is drawn there covers the frame only. Null as GetDC.
PLATFORM_GDI_EXPORT HDC GetWindowDC(HWND window);
// Gives what GetDC gives; the clip region and flags are not used.
PLATFORM_GDI_EXPORT HDC GetDCEx(HWND window, HRGN clip, DWORD flags);
PLATFORM_GDI_EXPORT HWND WindowFromDC(HDC hdc);
PLATFORM_GDI_EXPORT int GetDeviceCaps(HDC hdc, int index);
PLATFORM_GDI_EXPORT int SaveDC(HDC hdc);
PLATFORM_GDI_EXPORT BOOL RestoreDC(HDC hdc, int saved);
PLATFORM_GDI_EXPORT DWORD GetObjectType(HGDIOBJ object);
// GM_COMPATIBLE for every DC (world transforms are not offered); 0 for a handle that is no DC.
PLATFORM_GDI_EXPORT int GetGraphicsMode(HDC hdc);

// Objects.
PLATFORM_GDI_EXPORT HGDIOBJ GetStockObject(int index);
PLATFORM_GDI_EXPORT HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
PLATFORM_GDI_EXPORT HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
PLATFORM_GDI_EXPORT BOOL DeleteObject(HGDIOBJ object);
PLATFORM_GDI_EXPORT int GetObjectA(HGDIOBJ object, int size, void* out);
PLATFORM_GDI_EXPORT HPEN CreatePen(int style, int width, COLORREF colour);
PLATFORM_GDI_EXPORT HPEN CreatePenIndirect(const LOGPEN* pen);
// A cosmetic pen is one pixel wide and solid-brushed; a geometric one is `width` logical units
// wide, with its end caps and joins. PS_USERSTYLE takes 1 to 16 dash and gap lengths (logical
// units for a geometric pen, pixels for a cosmetic one); PS_ALTERNATE, cosmetic pens only, sets
// every other pixel. The brush's colour draws: a hatch or pattern is not laid along a pen.
// Null for a style, width, brush or dash list the call does not accept.
PLATFORM_GDI_EXPORT HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush,
                                      DWORD style_count, const DWORD* styles);
PLATFORM_GDI_EXPORT HBRUSH CreateSolidBrush(COLORREF colour);
PLATFORM_GDI_EXPORT HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
// Null for a style outside HS_HORIZONTAL..HS_DIAGCROSS.
PLATFORM_GDI_EXPORT HBRUSH CreateHatchBrush(int style, COLORREF colour);
PLATFORM_GDI_EXPORT HBRUSH CreatePatternBrush(HBITMAP bitmap);
PLATFORM_GDI_EXPORT HBRUSH CreateDIBPatternBrushPt(const void* packed_dib, UINT usage);
PLATFORM_GDI_EXPORT BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
PLATFORM_GDI_EXPORT BOOL UnrealizeObject(HGDIOBJ object);

// Bitmaps.
PLATFORM_GDI_EXPORT HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel,
                                         const void* bits);
PLATFORM_GDI_EXPORT HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
PLATFORM_GDI_EXPORT HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
PLATFORM_GDI_EXPORT HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init,
                                           const void* bits, const BITMAPINFO* info, UINT usage);
PLATFORM_GDI_EXPORT HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage,
                                             void** bits, HANDLE section, DWORD offset);
PLATFORM_GDI_EXPORT int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                                  const BITMAPINFO* info, UINT usage);
PLATFORM_GDI_EXPORT int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits,
                                  BITMAPINFO* info, UINT usage);
PLATFORM_GDI_EXPORT LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
PLATFORM_GDI_EXPORT UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colours);

// Attributes.
PLATFORM_GDI_EXPORT int SetROP2(HDC hdc, int rop2);
PLATFORM_GDI_EXPORT int GetROP2(HDC hdc);
PLATFORM_GDI_EXPORT int SetPolyFillMode(HDC hdc, int mode);
PLATFORM_GDI_EXPORT int GetPolyFillMode(HDC hdc);
PLATFORM_GDI_EXPORT COLORREF SetTextColor(HDC hdc, COLORREF colour);
PLATFORM_GDI_EXPORT COLORREF GetTextColor(HDC hdc);
PLATFORM_GDI_EXPORT COLORREF SetBkColor(HDC hdc, COLORREF colour);
PLATFORM_GDI_EXPORT COLORREF GetBkColor(HDC hdc);
PLATFORM_GDI_EXPORT int SetBkMode(HDC hdc, int mode);
PLATFORM_GDI_EXPORT int GetBkMode(HDC hdc);
PLATFORM_GDI_EXPORT int SetStretchBltMode(HDC hdc, int mode);

// Coordinates.
PLATFORM_GDI_EXPORT int SetMapMode(HDC hdc, int mode);
PLATFORM_GDI_EXPORT int GetMapMode(HDC hdc);
PLATFORM_GDI_EXPORT BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
PLATFORM_GDI_EXPORT BOOL GetWindowOrgEx(HDC hdc, POINT* out);
PLATFORM_GDI_EXPORT BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
PLATFORM_GDI_EXPORT BOOL GetWindowExtEx(HDC hdc, SIZE* out);
PLATFORM_GDI_EXPORT BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
PLATFORM_GDI_EXPORT BOOL GetViewportOrgEx(HDC hdc, POINT* out);
PLATFORM_GDI_EXPORT BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
PLATFORM_GDI_EXPORT BOOL GetViewportExtEx(HDC hdc, SIZE* out);
PLATFORM_GDI_EXPORT BOOL LPtoDP(HDC hdc, POINT* points, int count);
PLATFORM_GDI_EXPORT BOOL DPtoLP(HDC hdc, POINT* points, int count);
PLATFORM_GDI_EXPORT BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
PLATFORM_GDI_EXPORT BOOL GetCurrentPositionEx(HDC hdc, POINT* out);

// Drawing.
PLATFORM_GDI_EXPORT BOOL LineTo(HDC hdc, int x, int y);
PLATFORM_GDI_EXPORT BOOL Polyline(HDC hdc, const POINT* points, int count);
PLATFORM_GDI_EXPORT BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count);
PLATFORM_GDI_EXPORT BOOL Polygon(HDC hdc, const POINT* points, int count);
PLATFORM_GDI_EXPORT BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons);
PLATFORM_GDI_EXPORT BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count);
PLATFORM_GDI_EXPORT BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count);
PLATFORM_GDI_EXPORT BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_GDI_EXPORT BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width,
                                   int height);
PLATFORM_GDI_EXPORT BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// Arcs, chords and pies of the ellipse inscribed in the box: from the radial through the start
// point counter-clockwise to the radial through the end point (the same radial: the whole
// ellipse). A chord is closed by a line, a pie by the two radii; both are filled.
PLATFORM_GDI_EXPORT BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int x_start,
                             int y_start, int x_end, int y_end);
PLATFORM_GDI_EXPORT BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int x_start,
                               int y_start, int x_end, int y_end);
PLATFORM_GDI_EXPORT BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int x_start,
                             int y_start, int x_end, int y_end);
PLATFORM_GDI_EXPORT COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);
PLATFORM_GDI_EXPORT BOOL SetPixelV(HDC hdc, int x, int y, COLORREF colour);
PLATFORM_GDI_EXPORT COLORREF GetPixel(HDC hdc, int x, int y);
PLATFORM_GDI_EXPORT int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
PLATFORM_GDI_EXPORT BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
PLATFORM_GDI_EXPORT BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC source, int sx,
                                int sy, DWORD rop);
PLATFORM_GDI_EXPORT BOOL StretchBlt(HDC hdc, int x, int y, int width, int height, HDC source,
                                    int sx, int sy, int swidth, int sheight, DWORD rop);
PLATFORM_GDI_EXPORT int StretchDIBits(HDC hdc, int x, int y, int width, int height, int sx, int sy,
                                      int swidth, int sheight, const void* bits,
                                      const BITMAPINFO* info, UINT usage, DWORD rop);
PLATFORM_GDI_EXPORT int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int sx,
                                          int sy, UINT start, UINT lines, const void* bits,
                                          const BITMAPINFO* info, UINT usage);

// Paths.
PLATFORM_GDI_EXPORT BOOL BeginPath(HDC hdc);
PLATFORM_GDI_EXPORT BOOL EndPath(HDC hdc);
PLATFORM_GDI_EXPORT BOOL AbortPath(HDC hdc);
PLATFORM_GDI_EXPORT BOOL CloseFigure(HDC hdc);
PLATFORM_GDI_EXPORT BOOL FillPath(HDC hdc);
PLATFORM_GDI_EXPORT BOOL StrokePath(HDC hdc);
PLATFORM_GDI_EXPORT BOOL StrokeAndFillPath(HDC hdc);
PLATFORM_GDI_EXPORT BOOL SelectClipPath(HDC hdc, int mode);
PLATFORM_GDI_EXPORT HRGN PathToRegion(HDC hdc);

// Regions and clipping.
PLATFORM_GDI_EXPORT HRGN CreateRectRgn(int left, int top, int right, int bottom);
PLATFORM_GDI_EXPORT HRGN CreateRectRgnIndirect(const RECT* rect);
PLATFORM_GDI_EXPORT HRGN CreatePolygonRgn(const POINT* points, int count, int mode);
PLATFORM_GDI_EXPORT HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons,
                                              int mode);
PLATFORM_GDI_EXPORT BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
PLATFORM_GDI_EXPORT int CombineRgn(HRGN destination, HRGN first, HRGN second, int mode);
PLATFORM_GDI_EXPORT int OffsetRgn(HRGN region, int dx, int dy);
PLATFORM_GDI_EXPORT int GetRgnBox(HRGN region, RECT* box);
PLATFORM_GDI_EXPORT BOOL PtInRegion(HRGN region, int x, int y);
PLATFORM_GDI_EXPORT BOOL EqualRgn(HRGN first, HRGN second);
PLATFORM_GDI_EXPORT BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush);
PLATFORM_GDI_EXPORT BOOL PaintRgn(HDC hdc, HRGN region);
PLATFORM_GDI_EXPORT int SelectClipRgn(HDC hdc, HRGN region);
PLATFORM_GDI_EXPORT int ExtSelectClipRgn(HDC hdc, HRGN region, int mode);
PLATFORM_GDI_EXPORT int GetClipRgn(HDC hdc, HRGN region);
PLATFORM_GDI_EXPORT int GetClipBox(HDC hdc, RECT* box);
PLATFORM_GDI_EXPORT int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_GDI_EXPORT int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
PLATFORM_GDI_EXPORT int OffsetClipRgn(HDC hdc, int dx, int dy);

// Palettes.
PLATFORM_GDI_EXPORT HPALETTE CreatePalette(const LOGPALETTE* palette);
PLATFORM_GDI_EXPORT HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL background);
// The number of system palette slots whose colour changed. A palette selected in the background
// takes only slots the foreground palette left free.
PLATFORM_GDI_EXPORT UINT RealizePalette(HDC hdc);
// Pixels keep their system palette indexes here: the call is only journaled.
PLATFORM_GDI_EXPORT BOOL UpdateColors(HDC hdc);
PLATFORM_GDI_EXPORT UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                           PALETTEENTRY* out);
PLATFORM_GDI_EXPORT UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count,
                                           const PALETTEENTRY* in);
PLATFORM_GDI_EXPORT UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count,
                                                 PALETTEENTRY* out);
PLATFORM_GDI_EXPORT UINT SetSystemPaletteUse(HDC hdc, UINT use);
PLATFORM_GDI_EXPORT UINT GetSystemPaletteUse(HDC hdc);
PLATFORM_GDI_EXPORT UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);

// Escapes and documents.
PLATFORM_GDI_EXPORT int Escape(HDC hdc, int escape, int in_size, const char* in, void* out);
PLATFORM_GDI_EXPORT int ExtEscape(HDC hdc, int escape, int in_size, const char* in, int out_size,
                                  char* out);
PLATFORM_GDI_EXPORT int StartDocA(HDC hdc, const DOCINFOA* info);
PLATFORM_GDI_EXPORT int StartPage(HDC hdc);
PLATFORM_GDI_EXPORT int EndPage(HDC hdc);
PLATFORM_GDI_EXPORT int EndDoc(HDC hdc);
PLATFORM_GDI_EXPORT int AbortDoc(HDC hdc);

// Enhanced metafiles.
PLATFORM_GDI_EXPORT HDC CreateEnhMetaFileA(HDC reference, const char* file, const RECT* frame,
                                           const char* description);
PLATFORM_GDI_EXPORT HENHMETAFILE CloseEnhMetaFile(HDC hdc);
PLATFORM_GDI_EXPORT BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
PLATFORM_GDI_EXPORT UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* out);
PLATFORM_GDI_EXPORT HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* bytes);
PLATFORM_GDI_EXPORT BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE metafile, const RECT* frame);

// Windows metafiles. The bytes are the metafile from its 18-byte header on (a placeable
// metafile's own 22-byte header is its reader's business); null when the header is not one.
PLATFORM_GDI_EXPORT HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* bytes);
PLATFORM_GDI_EXPORT BOOL DeleteMetaFile(HMETAFILE metafile);
// Hands every record up to the end record to `callback` with a handle table of the metafile's
// object count, and stops early when the callback answers 0 (answering FALSE). The DC's state is
// restored and the objects left in the table are deleted afterwards. A record that does not fit
// the metafile ends the enumeration with FALSE.
PLATFORM_GDI_EXPORT BOOL EnumMetaFile(HDC hdc, HMETAFILE metafile, MFENUMPROC callback,
                                      LPARAM data);
// Plays one record; objects it creates take the first free entry of the table. FALSE for a
// record that is malformed or that this layer does not play (text, palettes, escapes).
PLATFORM_GDI_EXPORT BOOL PlayMetaFileRecord(HDC hdc, HANDLETABLE* table, const METARECORD* record,
                                            UINT objects);

namespace platform::gdi {

// The owner of a drawing object: pen, brush, bitmap, region, palette or font, kept as its own
// handle type. A stock object may be held too: deleting one does nothing. An object that is
// still selected into a DC is not deleted, as GDI refuses that.
template <typename Object>
struct ObjectTraits {
    static constexpr Object empty() { return nullptr; }
    static void close(Object object) { DeleteObject(object); }
};
template <typename Object>
using UniqueObject = UniqueHandle<ObjectTraits<Object>>;

// The owner of a device context made with CreateDC or CreateCompatibleDC.
struct DcTraits {
    static constexpr HDC empty() { return nullptr; }
    static void close(HDC dc) { DeleteDC(dc); }
};
using UniqueDc = UniqueHandle<DcTraits>;

}  // namespace platform::gdi
