#pragma once
// The devices that draw through a GDI device context: the common base and the printer form.
// Drawing goes to GDI where a GDI call renders the attribute state exactly, else through the
// library's software rendering onto this device's spans, rectangles and polygons.
#include "drawkit/base.h"

class DRAWKIT_EXPORT CDKWINBASE : public CDKBASE {
public:
    explicit CDKWINBASE(int dual);
    HDC DCQuery() override;

    // Binds another DC and re-applies raster operation, fill mode, attributes and clip.
    HDC DCSet(HDC hdc);
    // The raster operation of bitmap blits; answers the previous one (SRCCOPY when invalid).
    DKLONG BitmapSetRop(DKLONG rop);
    // A device bitmap of the DIB matched to the device's colours, or null.
    HBITMAP CreateDitheredDIBitmap(BITMAPINFO* info, unsigned char* bits);
};

class DRAWKIT_EXPORT CDKWINPRINTER : public CDKWINBASE {
public:
    CDKWINPRINTER();
    explicit CDKWINPRINTER(int dual);
    unsigned char QueryType() override;

    // Binds a printer DC; 1 when the object is valid afterwards.
    int Initialize(HDC hdc, int colours, int flag);
};

// Records into a metafile DC with plain GDI shapes and standard 8 x 8 pattern brushes.
class DRAWKIT_EXPORT CDKWINMETAFILE : public CDKWINBASE {
public:
    CDKWINMETAFILE();
    explicit CDKWINMETAFILE(int dual);
    unsigned char QueryType() override;

    // Binds a metafile DC; flag records curves as Bezier paths. 1 when valid afterwards.
    int Initialize(HDC hdc, int flag);
};

// Draws into a window or a screen-compatible DC.
class DRAWKIT_EXPORT CDKWINDISPLAY : public CDKWINBASE {
public:
    CDKWINDISPLAY();
    explicit CDKWINDISPLAY(int dual);
    unsigned char QueryType() override;

    // Binds a display DC; 1 when valid afterwards.
    int Initialize(HDC hdc, HWND window, int palette, int flag);
};

// The library's logical palette on a palette display: one shared instance, counted.
class DRAWKIT_EXPORT CDKWINPALETTE {
public:
    ~CDKWINPALETTE();
    CDKWINPALETTE(const CDKWINPALETTE&) = delete;
    CDKWINPALETTE& operator=(const CDKWINPALETTE&) = delete;

    // Builds the logical palette of a window's display: the caller's count entries (red, green,
    // blue, or blue, green, red) from the first index, else the library's 236 colours.
    int Initialize(HWND window, int bgr, unsigned short first, unsigned short count,
                   const unsigned char* entries, int no_palette);
    int QueryNewPalette(HWND window);
    int PaletteChanged(HWND window, unsigned int changing);
    int SelectPalette(HDC hdc);
    int UnSelectPalette(HDC hdc);
    void Release();

private:
    CDKWINPALETTE() = default;
    friend int dkWinPaletteCreate(CDKWINPALETTE**, HWND, int);

    std::int32_t m_references = 0;
    std::int32_t m_device_colours = 0;
    HPALETTE m_palette = nullptr;
};

// The shared palette instance with one more reference: 1, or 0 and null.
DRAWKIT_EXPORT int dkWinPaletteCreate(CDKWINPALETTE** out, HWND window, int no_palette);
