/*
 * Supplies the data side of GDI: records, handle shapes, flag words and raster codes, plus two
 * constexpr functions that pack palette colours. Records with a fixed external layout are guarded
 * by a static_assert on their size, while records holding pointers, handles or pointer-wide fields
 * follow the platform's own widths and must not be written out as raw bytes. Several records end
 * in a one-element array that stands for a longer one, so sizeof already counts one element.
 * Constants fall into two kinds that are tested differently: plain numbers by equality, bit flags
 * with a mask.
 */
#pragma once
// GDI-shaped types and constants with their documented Windows values. The handle types are
// those of platform/base/handles.h.
#include <cstdint>

#include "platform/base/geometry.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"

struct RECTL {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct POINTL {
    LONG x;
    LONG y;
};
struct SIZEL {
    LONG cx;
    LONG cy;
};

// Device-independent bitmap records: these are file and metafile formats, so byte-exact.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // A positive height means the rows are stored bottom-up, a negative one top-down, so take the
    // absolute value before computing sizes.
    LONG biHeight;
    WORD biPlanes;
    // Rows of an uncompressed DIB are padded to four bytes: 5 pixels at 24 bits are 15 bytes of
    // colour but take ((5 * 24 + 31) / 32) * 4 = 16.
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // For 8 bits per pixel or fewer, 0 stands for the full table, such as 256 entries at 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
// Nine 4-byte and two 2-byte fields make 40. The check breaks the build if LONG or DWORD becomes 8
// bytes wide, as a plain long is on many 64-bit systems.
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Blue comes first here but red comes first in PALETTEENTRY, so converting needs a swap by field:
// pure red is the bytes 00 00 FF 00 here and FF 00 00 00 there.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// Tagged as Win32 tags it, so that functions taking it keep their usual linkage names.
struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // First of the colour table's entries. A table of 256 needs 40 + 256 * 4 = 1064 bytes, which
    // is sizeof(BITMAPINFO) plus 255 more entries.
    RGBQUAD bmiColors[1];
};
using BITMAPINFO = tagBITMAPINFO;
static_assert(sizeof(BITMAPINFO) == 44);

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
static_assert(sizeof(PALETTEENTRY) == 4);

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // First of palNumEntries entries, so a palette of n takes 8 + (n - 1) * 4 bytes: 1028 for 256.
    PALETTEENTRY palPalEntry[1];
};
static_assert(sizeof(LOGPALETTE) == 8);

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Pointer-wide because, depending on lbStyle, it holds either an HS_ number or a bitmap handle
    // or pointer. The record's size therefore varies with the platform and has no check.
    std::uintptr_t lbHatch;
};

struct LOGPEN {
    UINT lopnStyle;
    // A POINT although a pen has one width: x carries it and y is ignored. Narrowing it to one
    // number would break the 16-byte layout.
    POINT lopnWidth;
    COLORREF lopnColor;
};
static_assert(sizeof(LOGPEN) == 16);

// In-process description of a bitmap (GetObject); holds a pointer, so natural layout.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, padding included. Step through rows with this, not with a
    // product of width and depth.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

// Joins the in-memory view of a bitmap to its file-format header. The pointer in dsBm and the
// section handle mean something only inside the process.
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct DOCINFOA {
    int cbSize;
    const char* lpszDocName;
    const char* lpszOutput;
    const char* lpszDatatype;
    DWORD fwType;
};

// The top byte tags what kind of colour this is. The index is 16 bits and cannot reach the tag:
// PALETTEINDEX(5) is 0x01000005.
constexpr COLORREF PALETTEINDEX(WORD index) { return 0x01000000u | index; }
// Tag 2 over an ordinary RGB value: PALETTERGB(255, 0, 0) is 0x020000FF.
constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }
// Differs from white, 0x00FFFFFF, by its top byte, so no RGB, palette-index or palette-RGB colour
// equals it.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

// GetDeviceCaps indexes.
inline constexpr int DRIVERVERSION = 0;
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;
inline constexpr int VERTSIZE = 6;
// HORZRES and VERTRES count pixels, whereas HORZSIZE and VERTSIZE are in millimetres.
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int NUMBRUSHES = 16;
inline constexpr int NUMPENS = 18;
inline constexpr int NUMFONTS = 22;
inline constexpr int NUMCOLORS = 24;
inline constexpr int CURVECAPS = 28;
inline constexpr int LINECAPS = 30;
inline constexpr int POLYGONALCAPS = 32;
inline constexpr int TEXTCAPS = 34;
inline constexpr int CLIPCAPS = 36;
inline constexpr int RASTERCAPS = 38;
inline constexpr int ASPECTX = 40;
inline constexpr int ASPECTY = 42;
inline constexpr int ASPECTXY = 44;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int SIZEPALETTE = 104;
inline constexpr int NUMRESERVED = 106;
inline constexpr int COLORRES = 108;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;
inline constexpr int SCALINGFACTORX = 114;
inline constexpr int SCALINGFACTORY = 115;

// Answers to TECHNOLOGY, compared by equality. DrawTextW's format flags share the DT_ prefix and
// some values (DT_RASPRINTER and DT_RIGHT are both 2), and the compiler will not notice a mix-up.
inline constexpr int DT_PLOTTER = 0;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;
inline constexpr int DT_METAFILE = 5;

// Bits of the RASTERCAPS answer, tested with &: 0x0801 offers both RC_BITBLT and RC_STRETCHBLT.
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_BANDING = 0x0002;
inline constexpr int RC_SCALING = 0x0004;
inline constexpr int RC_BITMAP64 = 0x0008;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_PALETTE = 0x0100;
inline constexpr int RC_DIBTODEV = 0x0200;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_STRETCHDIB = 0x2000;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int DC_BRUSH = 18;
inline constexpr int DC_PEN = 19;

// GetDCEx flags.
inline constexpr DWORD DCX_CACHE = 0x02;

// Object types (GetObjectType).
inline constexpr DWORD OBJ_PEN = 1;
inline constexpr DWORD OBJ_BRUSH = 2;
inline constexpr DWORD OBJ_DC = 3;
inline constexpr DWORD OBJ_PAL = 5;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_REGION = 8;
inline constexpr DWORD OBJ_MEMDC = 10;
inline constexpr DWORD OBJ_ENHMETADC = 12;
inline constexpr DWORD OBJ_ENHMETAFILE = 13;

// Pen styles.
inline constexpr UINT PS_SOLID = 0;
inline constexpr UINT PS_DASH = 1;
inline constexpr UINT PS_DOT = 2;
inline constexpr UINT PS_DASHDOT = 3;
inline constexpr UINT PS_DASHDOTDOT = 4;
inline constexpr UINT PS_NULL = 5;
inline constexpr UINT PS_INSIDEFRAME = 6;
inline constexpr UINT PS_USERSTYLE = 7;
inline constexpr UINT PS_ALTERNATE = 8;
// The style word packs four independent fields, each read through its mask: 0x00012201 is
// PS_GEOMETRIC, PS_JOIN_MITER, PS_ENDCAP_FLAT and PS_DASH.
inline constexpr UINT PS_STYLE_MASK = 0x0000000F;
// End caps, joins and pen types of ExtCreatePen's style word.
inline constexpr UINT PS_ENDCAP_ROUND = 0x00000000;
inline constexpr UINT PS_ENDCAP_SQUARE = 0x00000100;
inline constexpr UINT PS_ENDCAP_FLAT = 0x00000200;
// Round caps, round joins and cosmetic pens are all 0, so testing them with & never succeeds; mask
// the field first, then compare.
inline constexpr UINT PS_ENDCAP_MASK = 0x00000F00;
inline constexpr UINT PS_JOIN_ROUND = 0x00000000;
inline constexpr UINT PS_JOIN_BEVEL = 0x00001000;
inline constexpr UINT PS_JOIN_MITER = 0x00002000;
inline constexpr UINT PS_JOIN_MASK = 0x0000F000;
inline constexpr UINT PS_COSMETIC = 0x00000000;
inline constexpr UINT PS_GEOMETRIC = 0x00010000;
inline constexpr UINT PS_TYPE_MASK = 0x000F0000;

// Brush styles.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;
inline constexpr UINT BS_HATCHED = 2;
inline constexpr UINT BS_PATTERN = 3;
inline constexpr UINT BS_DIBPATTERN = 5;
inline constexpr UINT BS_DIBPATTERNPT = 6;

// Hatch styles of BS_HATCHED brushes.
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
// A number of its own, not a combination: HS_HORIZONTAL | HS_VERTICAL gives 1, which is
// HS_VERTICAL.
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// Windows metafiles (the 16-bit format). A record is its size in 16-bit words, its function
// number and its parameter words; records lie at 2-byte offsets in a metafile, so a record handed
// to a callback is a copy with this layout.
struct HMETAFILE__ {};
using HMETAFILE = HMETAFILE__*;
struct METARECORD {
    // Counts the whole record including this field and rdFunction, so the parameters number rdSize
    // - 3: a size of 5 is 10 bytes with two parameters.
    DWORD rdSize;
    WORD rdFunction;
    // A record without parameters is only 6 bytes, less than sizeof(METARECORD), so copy by rdSize
    // and not by the type's size.
    WORD rdParm[1];
};
static_assert(sizeof(METARECORD) == 8);
// The objects a metafile creates, by the index its records use; as many as the header says.
struct HANDLETABLE {
    HGDIOBJ objectHandle[1];
};
using MFENUMPROC = int (*)(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects,
                           LPARAM data);

// Binary raster operations (ROP2).
inline constexpr int R2_BLACK = 1;
// Each code is a four-bit truth table plus one, with bit (pen * 2 + destination) giving the
// result. R2_COPYPEN is 13, so its table is 1100, set wherever the pen is 1; R2_XORPEN is 7, table
// 0110.
inline constexpr int R2_NOTMERGEPEN = 2;
inline constexpr int R2_MASKNOTPEN = 3;
inline constexpr int R2_NOTCOPYPEN = 4;
inline constexpr int R2_MASKPENNOT = 5;
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTMASKPEN = 8;
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_NOP = 11;
inline constexpr int R2_MERGENOTPEN = 12;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;
inline constexpr int R2_MERGEPEN = 15;
inline constexpr int R2_WHITE = 16;

// Ternary raster operations (ROP3): the truth table is bits 16..23.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// Tables combine from pattern 0xF0, source 0xCC and destination 0xAA: SRCPAINT is 0xCC | 0xAA =
// 0xEE, SRCAND is 0xCC & 0xAA = 0x88.
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
// The table 0xF0 is the same for either source bit, so this operation needs no source bitmap.
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// Fill modes, background modes, map modes.
inline constexpr int ALTERNATE = 1;
// Differs from ALTERNATE where outlines overlap: a square inside another drawn in the same
// direction is filled here, but left as a hole under ALTERNATE.
inline constexpr int WINDING = 2;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int MM_TEXT = 1;
// From here to MM_TWIPS a unit has a fixed physical size and y grows upwards, unlike in MM_TEXT.
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// Region combination and complexity.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int RGN_COPY = 5;
// An empty result is NULLREGION, a success; only 0 means failure. These results overlap
// numerically with the combination modes above.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// DIB colour usage and bitmap compression.
inline constexpr UINT DIB_RGB_COLORS = 0;
// The colour table then holds 16-bit palette indexes instead of RGBQUADs, so 256 entries take 512
// bytes, not 1024.
inline constexpr UINT DIB_PAL_COLORS = 1;
inline constexpr DWORD BI_RGB = 0;
// A flag for CreateDIBitmap, not a compression code.
inline constexpr DWORD CBM_INIT = 4;

// Palettes.
inline constexpr BYTE PC_RESERVED = 0x01;
inline constexpr BYTE PC_EXPLICIT = 0x02;
inline constexpr BYTE PC_NOCOLLAPSE = 0x04;
inline constexpr UINT SYSPAL_ERROR = 0;
inline constexpr UINT SYSPAL_STATIC = 1;
inline constexpr UINT SYSPAL_NOSTATIC = 2;
inline constexpr UINT SYSPAL_NOSTATIC256 = 3;

// Graphics modes.
inline constexpr int GM_COMPATIBLE = 1;
inline constexpr int GM_ADVANCED = 2;

// Escapes.
inline constexpr int NEWFRAME = 1;
inline constexpr int FLUSHOUTPUT = 6;
inline constexpr int QUERYESCSUPPORT = 8;
inline constexpr int PASSTHROUGH = 19;
inline constexpr int DRAWPATTERNRECT = 25;
inline constexpr int EPSPRINTING = 33;
inline constexpr int GETEXTENDEDTEXTMETRICS = 256;
inline constexpr int DOWNLOADFACE = 514;
inline constexpr int POSTSCRIPT_PASSTHROUGH = 4115;
