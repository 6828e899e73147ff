#pragma once
// The device block of the Windows GDI devices and the functions their table builders register.
//
// Invariants: the block lives in the context's device data from construction until the close
// entry; every GDI object it names is either a stock object or owned by it; drawing entries,
// the span entries included, select what they need around their GDI calls and put back what was
// selected before, so no object of the device stays selected in the caller's HDC between calls
// (GDI would refuse to delete it when a colour change replaces it).
#include <cstdint>

#include "drawkit/context.h"
#include "platform/gdi/gdi.h"

namespace drawkit::win {

// GDI mirror of one attribute slot (fill or line).
struct DKWINATTR {
    int rop2;           // for the slot's mix
    HBRUSH brush;       // solid, dithered or pattern brush; null while a masked tile is used
    HBRUSH fore_brush;  // masked tiles: brushes of the slot's two colours
    HBRUSH back_brush;
    HBITMAP tile;  // masked tiles: 1-bit bitmap 1024 pixels wide
};

// Device flags A.
inline constexpr std::uint8_t kDitherSolid = 0x01;
inline constexpr std::uint8_t kWinNT = 0x02;
// Device flags B.
inline constexpr std::uint8_t kMetafileFlag = 0x02;
inline constexpr std::uint8_t kNoStretch = 0x04;
inline constexpr std::uint8_t kPrinterFlag = 0x08;
inline constexpr std::uint8_t kPassThrough = 0x10;
inline constexpr std::uint8_t kDisplayFlag = 0x40;
inline constexpr std::uint8_t kWinNT3 = 0x80;

// Device kinds.
inline constexpr std::uint8_t kDisplay = 0;
inline constexpr std::uint8_t kPrinter = 1;
inline constexpr std::uint8_t kMetafile = 2;

inline constexpr int kTileWidth = 1024;
inline constexpr DWORD kRopPaintWhereOne = 0x00E20746;   // brush where the source bit is 1
inline constexpr DWORD kRopPaintWhereZero = 0x00B8074A;  // brush where the source bit is 0

struct DKWINDEV {
    DKWINATTR* current;  // fill or line record, whichever was selected last
    int fill_mode;       // set on the HDC: 1 alternate, 2 winding
    DWORD tile_rop;
    int rop2;
    DWORD bitmap_rop;
    int tile_period_x;
    int tile_blit_width;
    int tile_period_y;
    HPEN null_pen;
    HPEN outline_pen;
    HDC memory_dc;
    BITMAPINFO* pattern_dib;  // 8 x 8 pattern brush DIB (1-bit form)
    std::uint8_t flags_a;
    std::uint8_t bits_per_pixel;
    std::uint8_t palette_mode;
    std::uint8_t kind;
    std::uint8_t flags_b;
    std::uint8_t tile_offset_mode;
    std::uint8_t scale[4];  // sx, sy, 2 << sx, 2 << sy
    DKLONG tile_origin_x;
    DKLONG tile_origin_y;
    DKWINATTR fill;
    DKWINATTR line;
};

inline DKWINDEV* devOf(DKPS* ps) { return static_cast<DKWINDEV*>(ps->device_data); }
inline HDC hdcOf(DKPS* ps) { return static_cast<HDC>(ps->device_handle); }
[[nodiscard]] inline int gdiResult(BOOL ok) { return ok ? 0 : DKERR_DEVICE; }

// COLORREF of a colour record's device colour (true-colour devices keep red, green, blue).
inline COLORREF colourRef(const DKCOLOUR& c) { return RGB(c.device[0], c.device[1], c.device[2]); }

// ---- Device block and attributes (windev.cpp).
[[nodiscard]] int attributeSelect(DKPS* ps, unsigned short group, int force);
void deviceClose(DKPS* ps);
// Selects the DC's default pen and brush, so that none of the device's objects stays selected.
void releaseObjects(HDC hdc);
HBRUSH nearestStockBrush(COLORREF colour, bool dither);
HBRUSH ditheredSolidBrush(COLORREF colour);
HBITMAP tileBitmapBuild(const DKPATTERN& pattern, bool invert);
void deleteObject(HGDIOBJ object);
// Allocates the 1-bit 8 x 8 pattern DIB of the device (two colour entries).
bool patternDibCreate(DKWINDEV* dev);
// Replaces it by the 8-bit form of palette displays: 256 palette indexes 0..255, 64 pixels.
bool paletteDibCreate(DKWINDEV* dev);
// Empties the dispatch lists: an earlier failed association may have filled them.
void clearDispatchLists(DKDEVFUNCS* dev);
// The colour depth, resolution, extent and entry registration of printers and displays (by the
// device kind in the block).
// `window` is the display's window (null for printers and displays without one).
void deviceTables(DKPS* ps, HDC hdc, HWND window, int colours, DKWINDEV* dev);

// ---- Device bitmaps in the device's own colours (dithered.cpp): a DIB of 1, 4, 8 or 24 bits
// quantised or converted to the indexed target of the context; null when that fails.
HBITMAP ditheredBitmap(DKPS* ps, HDC hdc, const BITMAPINFO* info, const unsigned char* bits);

// ---- Drawing entries (entries.cpp).
// The brush that spans, rectangles and polygons paint with: the current record's.
HBRUSH currentBrush(DKWINDEV* dev);
// The null pen and the current record's brush for one GDI call, the caller's put back after it.
// The spans select them themselves: the library's own software paths (glyphs, clipped fills)
// call them directly.
class SpanObjects {
public:
    explicit SpanObjects(DKPS* ps);
    SpanObjects(const SpanObjects&) = delete;
    SpanObjects& operator=(const SpanObjects&) = delete;
    ~SpanObjects();
    HDC hdc() const { return m_hdc; }

private:
    HDC m_hdc;
    HGDIOBJ m_pen, m_brush;
};
[[nodiscard]] int solidSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y);
[[nodiscard]] int solidVSpan(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x);
[[nodiscard]] int solidRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int scaledSolidRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int gdiLine(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int softwareLineWithSpans(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int gdiPolyline(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);
[[nodiscard]] int firstPolygon(DKPS* ps, const tagWDKREGION* region);
[[nodiscard]] int polyPolygon(DKPS* ps, const tagWDKREGION* region);
[[nodiscard]] int regionEntry(DKPS* ps, const tagWDKREGION* region);
[[nodiscard]] int rectangleEntry(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                                 DKLONG y2);
[[nodiscard]] int roundRectEntry(DKPS* ps, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2,
                                 DKLONG y2, DKULONG rx, DKULONG ry);
[[nodiscard]] int curveEntry(DKPS* ps, unsigned short flags, const tagWTFMPOINT* points,
                             DKULONG count);
[[nodiscard]] int pointsEntry(DKPS* ps, const tagWTFMPOINT* points, DKULONG count);
[[nodiscard]] int clipEntry(DKPS* ps, const tagWDKREGION* region);
// Narrows the clip to a polygon set for a fill (PostScript pass-through where available). A
// failure is reported, so that callers paint nothing outside the shape.
[[nodiscard]] int clipToPolygon(DKPS* ps, const tagWDKREGION* region);
// Puts the clip back after clipToPolygon: "initclip" through pass-through, else the saved
// region (null: no clip).
[[nodiscard]] int clipRestore(DKPS* ps, HRGN saved);
// The clip in force as a new region, or null when there is none.
platform::gdi::UniqueObject<HRGN> clipSave(DKPS* ps);

// ---- Tiles and patterns (tiles.cpp).
[[nodiscard]] int tileSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y);
[[nodiscard]] int tileVSpan(DKPS* ps, DKLONG y1, DKLONG y2, DKLONG x);
[[nodiscard]] int tileRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int patternRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int patternPolygon(DKPS* ps, const tagWDKREGION* region);
[[nodiscard]] int patternLine(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);

// ---- Gradients (gradients.cpp).
[[nodiscard]] int spanGradientRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int spanGradientPolygon(DKPS* ps, const tagWDKREGION* region);
[[nodiscard]] int bandedGradientRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int bandedGradientPolygon(DKPS* ps, const tagWDKREGION* region);

// ---- Device bitmaps (bitmaps.cpp) and textures (textures.cpp).
// A device bitmap record is a tagWDKBITMAP followed by its descriptor; its bits field points to
// that descriptor, or holds the GDI bitmap handle when the record has DKBM_GDIHANDLE.
enum class RowCopier : std::uint32_t { kBlock = 1, kRows = 2, kRowsSwapRedBlue = 3 };

// Descriptor behind the record header. It holds pointers and never leaves the process.
struct DKWINDIB {
    BITMAPINFO* dib;              // header, colour table, pixel rows; null once in a GDI bitmap
    const std::uint8_t* palette;  // what the colour table was built from, or null
    RowCopier copier;
    DKULONG row_bytes;
    std::uint8_t bits_per_pixel;
    std::uint8_t mono_mark;  // kMonochromeMark for a monochrome GDI bitmap, else the format
    std::uint16_t usage;     // DIB_RGB_COLORS or DIB_PAL_COLORS
    std::uint16_t entries;
    std::uint16_t header_size;  // header plus colour table: where the rows start
    DKULONG flags;
};

// Monochrome mark of a 1-bit GDI bitmap, drawn with text colour black and background white.
inline constexpr std::uint8_t kMonochromeMark = 127;

inline DKWINDIB* descriptorOf(const tagWDKBITMAP* record) {
    return reinterpret_cast<DKWINDIB*>(const_cast<tagWDKBITMAP*>(record) + 1);
}

// Quotient and remainder rounded toward minus infinity: where a point left of or above a tile
// origin falls in the tile grid.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
inline std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

void bitmapEntriesRegister(DKDEVFUNCS* dev);
[[nodiscard]] int textureStretchRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int textureStretchPolygon(DKPS* ps, const tagWDKREGION* region);
// Displays: textures whose device bitmap is a GDI bitmap are blitted as tiles.
[[nodiscard]] int textureTileRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
[[nodiscard]] int textureTilePolygon(DKPS* ps, const tagWDKREGION* region);
[[nodiscard]] int textureTileLine(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);

}  // namespace drawkit::win
