// The Windows device base: the device block, the GDI objects that mirror the fill and line
// attributes, and the exported members of CDKWINBASE.
#include "windows/windev.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "core/attributes.h"
#include "core/object.h"
#include "drawkit/memory.h"
#include "drawkit/windows.h"
#include "imaging/colour_sets.h"
#include "platform/base/os_version.h"
#include "raster/spans.h"

namespace drawkit::win {
namespace {

// Either bit turns the pattern on. buildSlot also requires the slot to have a pattern record, so a
// set bit without a record still gives a solid brush.
constexpr DKULONG kFillPattern = DKS_FILLPAT8 | DKS_FILLPAT;
constexpr DKULONG kLinePattern = DKS_LINEPAT8 | DKS_LINEPAT;

HGDIOBJ stock(int index) { return GetStockObject(index); }
HBRUSH stockBrush(int index) { return static_cast<HBRUSH>(stock(index)); }
HPEN stockPen(int index) { return static_cast<HPEN>(stock(index)); }

// The device block is a zero-filled C record that the library's allocator makes and frees
// without constructor or destructor, so its fields stay plain handles and cannot own.
static_assert(std::is_trivially_copyable_v<DKWINDEV>);

// Stores `next` in a field of the device block and deletes, through an owner, what the field
// held: every object the device replaces or drops passes through here. GDI does not delete an
// object that is still selected into a DC.
template <typename Object>
void replaceObject(Object& field, std::type_identity_t<Object> next) {
    // The field takes the new handle first, and the old one is deleted when `previous` goes out of
    // scope. The same handle must not be passed back in, because the field would then hold a
    // deleted object. Stock objects may be stored here, since GDI does no harm when asked to
    // delete one.
    const platform::gdi::UniqueObject<Object> previous(std::exchange(field, next));
}

// Leaves all three fields null, so a second call finds nothing to delete.
void clearMaskedTile(DKWINATTR& attr) {
    replaceObject(attr.fore_brush, nullptr);
    replaceObject(attr.back_brush, nullptr);
    replaceObject(attr.tile, nullptr);
}

// Deletes the record's brush, or when it had none its masked-tile objects.
void clearBrushes(DKWINATTR& attr) {
    // A record holds either a plain brush or the masked set of two brushes and a tile. A non-null
    // brush therefore tells which form is in use, and buildSlot keeps to this by clearing one form
    // before it stores the other.
    if (attr.brush)
        replaceObject(attr.brush, nullptr);
    else
        clearMaskedTile(attr);
}

// Two-colour 8 x 8 pattern brush: foreground in colour entry 1, background in entry 0, rows
// stored bottom-up.
HBRUSH twoColourPatternBrush(DKWINDEV* dev, const DKPATTERN& pattern, COLORREF fore,
                             COLORREF back) {
    // The block comes from patternDibCreate and is rewritten for each brush. Without it the result
    // is null, and buildSlot then falls back to a solid foreground brush.
    BITMAPINFO* dib = dev->pattern_dib;
    if (!dib) return nullptr;
    auto* colours = dib->bmiColors;
    // An RGBQUAD lists blue, green, red, while a COLORREF keeps red in its low byte, so the
    // channels are taken out one by one.
    colours[0] = {GetBValue(back), GetGValue(back), GetRValue(back), 0};
    colours[1] = {GetBValue(fore), GetGValue(fore), GetRValue(fore), 0};
    auto* rows = reinterpret_cast<std::uint8_t*>(colours + 2);
    // DIB rows are padded to four bytes, so eight rows take 32 bytes and only the first byte of
    // each group of four holds pixels.
    std::memset(rows, 0, 32);
    for (int r = 0; r < 8; ++r) {
        // A pattern of fewer than eight rows repeats downwards: with 4 rows, row 5 takes pattern
        // row 1. The first byte of each pattern row supplies the eight pixels, and `rows` must not
        // be zero.
        std::uint8_t byte = pattern.bits[std::size_t(r % pattern.rows) * pattern.row_bytes];
        // Pattern row 0 lands at offset 28 and row 7 at offset 0.
        rows[(7 - r) * 4] = byte;
    }
    return CreateDIBPatternBrushPt(dib, DIB_RGB_COLORS);
}

// The standard 8 x 8 pattern of a pattern's number (1 to 31), rows top to bottom, or null.
const std::uint8_t* standardPattern(const DKPATTERN& pattern) {
    static constexpr std::uint8_t kPatterns[31][8] = {
        {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
        {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22},
        {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
        {0x44, 0x44, 0xFF, 0x44, 0x44, 0x44, 0xFF, 0x44},
        {0x10, 0x10, 0x10, 0x10, 0xFF, 0x10, 0x10, 0x10},
        {0x22, 0x55, 0x88, 0x55, 0x22, 0x55, 0x88, 0x55},
        {0x18, 0x3C, 0x66, 0xC3, 0x81, 0xC3, 0x66, 0x3C},
        {0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00},
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},
        {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},
        {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
        {0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88, 0x11},
        {0x18, 0x30, 0x60, 0xC0, 0x81, 0x03, 0x06, 0x0C},
        {0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11, 0x88},
        {0x0C, 0x06, 0x03, 0x81, 0xC0, 0x60, 0x30, 0x18},
        {0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33},
        {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F},
        {0x04, 0xFF, 0x40, 0x40, 0x40, 0xFF, 0x04, 0x04},
        {0x18, 0x30, 0x60, 0xF0, 0x99, 0x0F, 0x06, 0x0C},
        {0x81, 0xC3, 0xFF, 0x7E, 0x18, 0x3C, 0xFF, 0xE7},
        {0xC1, 0x22, 0x1C, 0x22, 0xC1, 0x22, 0x1C, 0x22},
        {0x5A, 0x24, 0xA5, 0x42, 0x5A, 0x24, 0xA5, 0x42},
        {0x22, 0x55, 0x88, 0x88, 0x88, 0x55, 0x22, 0x22},
        {0x7C, 0xB8, 0x11, 0x8B, 0xC7, 0xA3, 0x11, 0x3A},
        {0x50, 0xFF, 0x50, 0xFF, 0x50, 0x50, 0x50, 0x50},
        {0x60, 0xB0, 0xF0, 0x60, 0x06, 0x0B, 0x0F, 0x06},
        {0xFE, 0xFE, 0x86, 0x86, 0x86, 0x86, 0xFE, 0x00},
        {0xE3, 0x80, 0x88, 0x08, 0x3E, 0x08, 0x88, 0x80},
        {0xFE, 0x7E, 0x3E, 0x1E, 0x0E, 0x06, 0x02, 0x00},
        {0xCC, 0xFF, 0x33, 0x00, 0xCC, 0xFF, 0x33, 0x00},
        {0xFF, 0x3E, 0x1C, 0x08, 0xFF, 0xE3, 0xC1, 0x80}};
    // Null for a number outside the table makes buildSlot paint a metafile pattern as a solid
    // foreground brush.
    const int number = pattern.option2;
    return number >= 1 && number <= 31 ? kPatterns[number - 1] : nullptr;
}

// The handle may be a stock brush or a new one. The caller need not tell them apart, as
// replaceObject copes with both.
HBRUSH solidBrushFor(DKWINDEV* dev, const DKCOLOUR& colour) {
    return nearestStockBrush(colourRef(colour), dev->flags_a & kDitherSolid);
}

// Black and white need no new object, and a failed CreatePen gives the stock black pen, so the
// result is not null.
HPEN penFor(const DKCOLOUR& colour) {
    COLORREF c = colourRef(colour);
    if (c == 0) return stockPen(BLACK_PEN);
    if (c == 0xFFFFFF) return stockPen(WHITE_PEN);
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    return pen ? pen : stockPen(BLACK_PEN);
}

// Mix 1 inverts through XOR and mix 2 through NOT; every other value draws plainly.
int rop2OfMix(std::uint8_t mix) { return mix == 1 ? R2_XORPEN : mix == 2 ? R2_NOT : R2_COPYPEN; }

}  // namespace

void deleteObject(HGDIOBJ object) {
    if (object) DeleteObject(object);
}

// Makes an 8 x 8 brush in 24-bit colour whose pixels average out near the requested colour. Each
// channel becomes a multiple of 8 and a remainder of 0 to 7, and the remainder decides how many of
// the 64 cells take the next multiple. Null means that GDI could not make the brush.
HBRUSH ditheredSolidBrush(COLORREF colour) {
    static constexpr std::uint8_t kMatrix[64] = {
        3,  35, 11, 43, 0,  32, 8,  40, 63, 31, 55, 23, 60, 28, 52, 20, 15, 47, 7,  39, 12, 44,
        4,  36, 51, 19, 59, 27, 48, 16, 56, 24, 1,  33, 9,  41, 2,  34, 10, 42, 61, 29, 53, 21,
        62, 30, 54, 22, 13, 45, 5,  37, 14, 46, 6,  38, 49, 17, 57, 25, 50, 18, 58, 26};
    // A packed DIB has its pixels directly after the header when there is no colour table, as at
    // 24 bits. Rows are 8 x 3 = 24 bytes, already a multiple of four, so 192 bytes hold the image
    // without padding.
    struct Packed {
        BITMAPINFOHEADER header;
        std::uint8_t pixels[192];
    } dib{};
    dib.header = {40, 8, 8, 1, 24, BI_RGB, 192, 0, 0, 0, 0};
    auto split = [](int c, int& level, int& rest) {
        if (c >= 255) {
            level = 255;
            rest = 0;
            return;
        }
        // Scales 0..254 down to at most 247, so that level + 8 still fits a byte: 254 gives 254 -
        // 7 = 247, level 240 and rest 7, and the brighter cells get 248. Zero stays zero, and 255
        // is handled above so that full intensity is kept exactly.
        int f = c - (c + 40) / 41;
        level = f & ~7;
        rest = f & 7;
    };
    // Blue comes first because that is the byte order of a 24-bit DIB pixel.
    const int channels[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int i = 0; i < 64; ++i) {
        for (int k = 0; k < 3; ++k) {
            int level = 0, rest = 0;
            split(channels[k], level, rest);
            // The matrix holds the thresholds 0 to 63, so rest * 8 cells are raised. Channel 100
            // gives f = 97, level 96 and rest 1: eight cells become 104, the other 56 stay 96, and
            // the mean is 97.
            int v = kMatrix[i] < rest * 8 ? level + 8 : level;
            dib.pixels[i * 3 + k] = static_cast<std::uint8_t>(v);
        }
    }
    return CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
}

// Black, white and three greys, each grey with its neighbour one step darker, map to stock brushes
// before any dithering is considered. The mask drops the high byte of the COLORREF, which is not
// part of the colour.
HBRUSH nearestStockBrush(COLORREF colour, bool dither) {
    switch (colour & 0xFFFFFF) {
        case 0x000000:
            return stockBrush(BLACK_BRUSH);
        case 0x3F3F3F:
        case 0x404040:
            return stockBrush(DKGRAY_BRUSH);
        case 0x7F7F7F:
        case 0x808080:
            return stockBrush(GRAY_BRUSH);
        case 0xBFBFBF:
        case 0xC0C0C0:
            return stockBrush(LTGRAY_BRUSH);
        case 0xFFFFFF:
            return stockBrush(WHITE_BRUSH);
        default:
            break;
    }
    if (dither) {
        if (HBRUSH brush = ditheredSolidBrush(colour)) return brush;
        return CreateSolidBrush(colour);
    }
    HBRUSH brush = CreateSolidBrush(colour);
    return brush ? brush : stockBrush(GRAY_BRUSH);
}

// Builds a monochrome bitmap kTileWidth pixels wide and one pattern high. The repeat across is in
// the bitmap, while blitTiles makes the repeat downwards by starting a new blit at each vertical
// period. A null result makes PatternScope::ready() false, so the pattern entries return
// DKERR_DEVICE.
HBITMAP tileBitmapBuild(const DKPATTERN& pattern, bool invert) {
    if (!pattern.bits || pattern.rows == 0 || pattern.row_bytes == 0) return nullptr;
    constexpr std::size_t kRowBytes = kTileWidth / 8;
    auto* buffer = static_cast<std::uint8_t*>(dkWinMemAllocNoZ(DKULONG(pattern.rows * kRowBytes)));
    if (!buffer) return nullptr;
    for (std::size_t r = 0; r < pattern.rows; ++r) {
        const std::uint8_t* row = pattern.bits + r * pattern.row_bytes;
        for (std::size_t b = 0; b < kRowBytes; ++b) {
            // Whole bytes are repeated: a pattern with 2 bytes a row fills the buffer with bytes
            // 0, 1, 0, 1 and so on. The horizontal period is therefore row_bytes * 8 pixels, which
            // is also what PatternScope sets.
            std::uint8_t v = row[b % pattern.row_bytes];
            // Inversion goes with the raster operation chosen in PatternScope, which paints a
            // printer's transparent pattern where the bit is 0. Changing one without the other
            // would paint the gaps instead of the pattern.
            buffer[r * kRowBytes + b] = invert ? static_cast<std::uint8_t>(~v) : v;
        }
    }
    HBITMAP tile = CreateBitmap(kTileWidth, pattern.rows, 1, 1, buffer);
    dkWinMemFree(buffer);
    return tile;
}

// Resets the counts and masks and leaves the entry arrays as they are, so an entry beyond a list's
// count is stale and must not be called.
void clearDispatchLists(DKDEVFUNCS* dev) {
    auto clear = [](auto& list) {
        list.count = 0;
        list.union_mask = 0;
    };
    clear(dev->spans);
    clear(dev->vspans);
    clear(dev->rects);
    clear(dev->polygons);
    clear(dev->lines);
    clear(dev->polylines);
    clear(dev->regions);
    clear(dev->curves);
    clear(dev->bsplines);
    clear(dev->arcs);
    clear(dev->device_rects);
    clear(dev->round_rects);
}

bool patternDibCreate(DKWINDEV* dev) {
    // An existing block is kept, so the call can be repeated. That includes a block made by
    // paletteDibCreate, whose layout differs.
    if (dev->pattern_dib) return true;
    // The size is the header, two 4-byte colour entries and eight rows of 4 bytes, which is the
    // layout twoColourPatternBrush writes into.
    auto* dib = static_cast<BITMAPINFO*>(dkWinMemAlloc(sizeof(BITMAPINFOHEADER) + 2 * 4 + 32));
    if (!dib) return false;
    dib->bmiHeader = {40, 8, 8, 1, 1, BI_RGB, 8, 0, 0, 0, 0};
    dev->pattern_dib = dib;
    return true;
}

// Replaces the pattern block with one for 8 x 8 images of palette indexes. The new block is
// allocated before the old one is freed, so a failure leaves the device with what it had.
bool paletteDibCreate(DKWINDEV* dev) {
    constexpr DKULONG kBytes = sizeof(BITMAPINFOHEADER) + 256 * 2 + 64;
    auto* dib = static_cast<BITMAPINFO*>(dkWinMemAlloc(kBytes));
    if (!dib) return false;
    dib->bmiHeader = {40, 8, 8, 1, 8, BI_RGB, 64, 0, 0, 0, 0};
    // With DIB_PAL_COLORS the colour table holds 16-bit palette indexes instead of RGBQUADs. The
    // table maps each value to itself, so a pixel byte is directly an index into the logical
    // palette.
    auto* indexes = reinterpret_cast<std::uint16_t*>(reinterpret_cast<std::uint8_t*>(dib) + 40);
    for (std::uint16_t i = 0; i < 256; ++i) indexes[i] = i;
    dkWinMemFree(dev->pattern_dib);
    dev->pattern_dib = dib;
    return true;
}

namespace {

// ---- Palette mode: colours are indexes of the library's logical palette, or 8 x 8 index
// patterns for colours that the palette lacks.

bool ditheredColour(const DKCOLOUR& c) {
    // Both conditions count: a colour marked as dithered but without an image is treated as the
    // plain index in device[0].
    return c.device_mode == DKCOLOURMODE_DITHERED && c.dither_brush;
}

// A brush of 64 palette indexes, first row on top. A DC that holds a DIB section takes its
// palette-index brushes as device bitmaps realised through a cache DC of the window, so that
// the indexes go through the DC's logical palette rather than the section's colour table.
HBRUSH indexPatternBrush(HDC hdc, DKWINDEV* dev, const std::uint8_t indexes[64]) {
    if (!dev->pattern_dib) return nullptr;
    // Skips the 40-byte header and the 256 two-byte indexes. The offset holds for the block of
    // paletteDibCreate, so that block must be in place before palette mode builds a brush.
    auto* pixels = reinterpret_cast<std::uint8_t*>(dev->pattern_dib) + 40 + 512;
    for (int r = 0; r < 8; ++r) std::memcpy(pixels + (7 - r) * 8, indexes + r * 8, 8);
    RGBQUAD first{};
    // The colour itself is not used. A count above zero tells that a DIB section with a colour
    // table is selected in the DC.
    if (hdc && GetDIBColorTable(hdc, 0, 1, &first) > 0) {
        HWND window = WindowFromDC(hdc);
        HDC cache = GetDCEx(window, nullptr, DCX_CACHE);
        // The detour is taken when the window's DC has 8 bits per pixel in total. Otherwise the
        // cache DC is released and the brush is made straight from the DIB below.
        if (cache && GetDeviceCaps(cache, PLANES) * GetDeviceCaps(cache, BITSPIXEL) == 8) {
            // The caller's palette must be in the cache DC before SetDIBits runs, since the pixel
            // indexes are looked up there. It is taken out again before the DC goes back to the
            // cache.
            HPALETTE previous =
                SelectPalette(cache, static_cast<HPALETTE>(GetCurrentObject(hdc, OBJ_PAL)), FALSE);
            HBRUSH brush = nullptr;
            const platform::gdi::UniqueObject<HBITMAP> bitmap(CreateCompatibleBitmap(cache, 8, 8));
            // Anything but all eight rows counts as failure and leaves the brush null. The pattern
            // brush keeps its own copy of the bitmap, so the owner may delete the bitmap on
            // leaving the block.
            if (bitmap &&
                SetDIBits(cache, bitmap.get(), 0, 8, pixels, dev->pattern_dib, DIB_PAL_COLORS) == 8)
                brush = CreatePatternBrush(bitmap.get());
            SelectPalette(cache, previous, FALSE);
            ReleaseDC(window, cache);
            return brush;
        }
        if (cache) ReleaseDC(window, cache);
    }
    return CreateDIBPatternBrushPt(dev->pattern_dib, DIB_PAL_COLORS);
}

// Expands a colour to 64 pixels, repeating the single index of a plain colour, so that
// overlayPattern can treat plain and dithered colours alike.
void indexImage(const DKCOLOUR& c, std::uint8_t out[64]) {
    if (ditheredColour(c)) {
        std::memcpy(out, c.dither_brush, 64);
    } else {
        std::memset(out, c.device[0], 64);
    }
}

HBRUSH paletteSolidBrush(HDC hdc, DKWINDEV* dev, const DKCOLOUR& c) {
    HBRUSH brush = nullptr;
    if (ditheredColour(c)) {
        brush = indexPatternBrush(hdc, dev, c.dither_brush);
    } else {
        // These four indexes are taken as the stock colours, and palettePen relies on 15 and 240
        // in the same way. A change to the order of the logical palette has to be followed in both
        // places.
        switch (c.device[0]) {
            case 15:
                return stockBrush(BLACK_BRUSH);
            case 128:
                return stockBrush(GRAY_BRUSH);
            case 184:
                return stockBrush(LTGRAY_BRUSH);
            case 240:
                return stockBrush(WHITE_BRUSH);
            default:
                brush = CreateSolidBrush(PALETTEINDEX(c.device[0]));
        }
    }
    // Failure of either way of making the brush ends in stock grey, so callers get a brush in
    // every case.
    return brush ? brush : stockBrush(GRAY_BRUSH);
}

// Lays the foreground pixels over the background pixels of an 8 x 8 image wherever the pattern has
// its bit set.
void overlayPattern(const DKPATTERN& pattern, const std::uint8_t fore[64], std::uint8_t image[64]) {
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t bits = pattern.bits[std::size_t(r % pattern.rows) * pattern.row_bytes];
        for (int x = 0; x < 8; ++x) {
            // The highest bit is the leftmost pixel: a row of 0xA0 takes the foreground at x = 0
            // and x = 2 and keeps the background in the other six.
            if (bits & (0x80 >> x)) image[r * 8 + x] = fore[r * 8 + x];
        }
    }
}

// The background image is laid down first and the foreground is copied over it, so either colour
// may itself be dithered.
HBRUSH palettePatternBrush(HDC hdc, DKWINDEV* dev, const DKPATTERN& pattern, const DKCOLOUR& fore,
                           const DKCOLOUR& back) {
    std::uint8_t image[64], fore_image[64];
    indexImage(back, image);
    indexImage(fore, fore_image);
    overlayPattern(pattern, fore_image, image);
    HBRUSH brush = indexPatternBrush(hdc, dev, image);
    return brush ? brush : stockBrush(GRAY_BRUSH);
}

HPEN palettePen(const DKCOLOUR& c) {
    HPEN pen = nullptr;
    if (ditheredColour(c)) {
        // A pen takes one colour and not an 8 x 8 image, so a dithered colour is given by its RGB
        // value and GDI picks the closest palette entry.
        pen = CreatePen(PS_SOLID, 1, PALETTERGB(c.red, c.green, c.blue));
    } else if (c.device[0] == 15) {
        return stockPen(BLACK_PEN);
    } else if (c.device[0] == 240) {
        return stockPen(WHITE_PEN);
    } else {
        pen = CreatePen(PS_SOLID, 1, PALETTEINDEX(c.device[0]));
    }
    return pen ? pen : stockPen(BLACK_PEN);
}

// ---- Sixteen-colour displays with the dither option: colours as 8 x 8 dithers of the sixteen
// standard colours.

bool sixteenColourDither(const DKPS* ps, const DKWINDEV* dev) {
    // Palette mode rules this form out, which matches slotBrush, where palette mode is tested
    // first.
    return dev->kind == kDisplay && (dev->flags_b & kDisplayFlag) && !dev->palette_mode &&
           ps->colour_count == 16;
}

// An 8-bit DIB brush over the sixteen colours; pixels first row on top.
HBRUSH sixteenColourBrush(const std::uint8_t pixels[64]) {
    struct Packed {
        BITMAPINFOHEADER header;
        RGBQUAD colours[16];
        std::uint8_t pixels[64];
    } dib{};
    // The colour count of 16 is essential. With zero there, an 8-bit DIB is taken to have 256
    // entries, and GDI would look for the pixels far beyond the end of this block.
    dib.header = {40, 8, 8, 1, 8, BI_RGB, 64, 0, 0, 16, 0};
    for (int i = 0; i < 16; ++i) {
        const auto& c = drawkit::imaging::kStdPalette16[std::size_t(i)];
        dib.colours[i] = {c.b, c.g, c.r, 0};
    }
    for (int r = 0; r < 8; ++r) std::memcpy(dib.pixels + (7 - r) * 8, pixels + r * 8, 8);
    return CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
}

HBRUSH sixteenColourSolid(DKPS* ps, const DKCOLOUR& colour) {
    std::uint8_t pixels[64];
    HBRUSH brush = nullptr;
    // Zero from buildDitherBrush means that the pixels were filled in. Otherwise the colour is
    // approximated by a stock or solid brush, without dithering.
    if (buildDitherBrush(ps, colour.red, colour.green, colour.blue, pixels) == 0) {
        brush = sixteenColourBrush(pixels);
    }
    return brush ? brush : nearestStockBrush(colourRef(colour), false);
}

HBRUSH sixteenColourPattern(DKPS* ps, DKWINDEV* dev, const DKPATTERN& pattern, const DKCOLOUR& fore,
                            const DKCOLOUR& back) {
    std::uint8_t pixels[64], fore_pixels[64];
    HBRUSH brush = nullptr;
    // Both colours have to be dithered before they can be combined. If either fails, the plain
    // two-colour brush is tried, which can itself be null; buildSlot deals with that.
    if (buildDitherBrush(ps, back.red, back.green, back.blue, pixels) == 0 &&
        buildDitherBrush(ps, fore.red, fore.green, fore.blue, fore_pixels) == 0) {
        overlayPattern(pattern, fore_pixels, pixels);
        brush = sixteenColourBrush(pixels);
    }
    return brush ? brush : twoColourPatternBrush(dev, pattern, colourRef(fore), colourRef(back));
}

// The order decides: palette mode comes first, then the sixteen-colour dither, then plain RGB
// colours.
HBRUSH slotBrush(DKPS* ps, DKWINDEV* dev, const DKCOLOUR& colour) {
    if (dev->palette_mode) return paletteSolidBrush(hdcOf(ps), dev, colour);
    if (sixteenColourDither(ps, dev)) return sixteenColourSolid(ps, colour);
    return solidBrushFor(dev, colour);
}

// Rebuilds the GDI objects of one slot.
void buildSlot(DKPS* ps, DKWINDEV* dev, bool fill, std::uint16_t dirty) {
    DKWINATTR& attr = fill ? dev->fill : dev->line;
    const DKCOLOURSLOT* slot = fill ? ps->fill_slot : ps->line_slot;
    // The colours and the pattern are rebuilt together because each affects which form the record
    // takes. The mix needs no GDI object and is handled at the end.
    if (dirty & (kDirtyFore | kDirtyBack | kDirtyPattern)) {
        const DKULONG pattern_bits = fill ? kFillPattern : kLinePattern;
        const DKULONG transparent_bits = fill ? DKULONG{0x0C} : DKULONG{0x1800};
        const bool has_pattern = slot->pattern && (ps->state & pattern_bits);
        const bool is8x8 = slot->pattern && slot->pattern->width == 8 && slot->pattern->rows == 8;
        // A printer takes the masked form for any pattern. A display takes it when a pattern brush
        // will not do: a 16 x 16 pattern is masked, while an 8 x 8 one gets a brush unless a
        // transparency bit is set. Metafiles are not masked.
        const bool masked =
            has_pattern && (dev->kind == kPrinter ||
                            (dev->kind == kDisplay && (!is8x8 || (ps->state & transparent_bits))));
        if (masked) {
            // A record with a brush has no masked-tile brushes yet: both are built.
            const bool first = attr.brush != nullptr;
            // The null brush marks the record as masked, both for clearBrushes and for the `first`
            // test of the next rebuild.
            replaceObject(attr.brush, nullptr);
            if (first || (dirty & kDirtyFore))
                replaceObject(attr.fore_brush, slotBrush(ps, dev, slot->fore));
            if (first || (dirty & kDirtyBack))
                replaceObject(attr.back_brush, slotBrush(ps, dev, slot->back));
            // On a printer the tile also depends on whether the background is transparent, so a
            // change of colour alone must rebuild it.
            if ((dirty & kDirtyPattern) || dev->kind == kPrinter) {
                const bool invert = dev->kind == kPrinter && slot->back.transparent;
                replaceObject(attr.tile, tileBitmapBuild(*slot->pattern, invert));
            }
        } else if (has_pattern && (dev->kind != kMetafile || standardPattern(*slot->pattern))) {
            clearBrushes(attr);
            DKPATTERN standard{};
            const DKPATTERN* pattern = slot->pattern;
            if (dev->kind == kMetafile) {
                // Metafiles carry patterns as the standard 8 x 8 pattern of the same number.
                standard = {
                    const_cast<std::uint8_t*>(standardPattern(*slot->pattern)), 8, 8, 1, 0, 0};
                // `standard` lives in this block, so the pointer must not be kept beyond the brush
                // creation below.
                pattern = &standard;
            }
            HBRUSH brush = nullptr;
            if (dev->palette_mode) {
                brush = palettePatternBrush(hdcOf(ps), dev, *pattern, slot->fore, slot->back);
            } else {
                brush = sixteenColourDither(ps, dev)
                            ? sixteenColourPattern(ps, dev, *pattern, slot->fore, slot->back)
                            : twoColourPatternBrush(dev, *pattern, colourRef(slot->fore),
                                                    colourRef(slot->back));
                // A solid brush in the foreground colour stands in when no pattern brush could be
                // made.
                if (!brush) brush = slotBrush(ps, dev, slot->fore);
            }
            replaceObject(attr.brush, brush);
        } else {
            clearBrushes(attr);
            // Reached without a pattern, or in a metafile when the pattern has no standard number.
            // The pen is renewed on this path alone, so a patterned line leaves outline_pen as it
            // was.
            replaceObject(attr.brush, slotBrush(ps, dev, slot->fore));
            if (!fill) {
                replaceObject(dev->outline_pen,
                              dev->palette_mode ? palettePen(slot->fore) : penFor(slot->fore));
            }
        }
    }
    // Stored in the record only; attributeSelect passes it to the DC when the slot becomes
    // current.
    if (dirty & kDirtyMix) attr.rop2 = rop2OfMix(slot->fore.mix);
}

// dev->rop2 remembers what the DC was last given and saves repeated GDI calls. `force` is for a DC
// whose real state may differ from the remembered one.
void setRop2(DKPS* ps, DKWINDEV* dev, int rop2, int force) {
    if (rop2 != dev->rop2 || force) {
        SetROP2(hdcOf(ps), rop2);
        dev->rop2 = rop2;
    }
}

void setFillMode(DKPS* ps, DKWINDEV* dev, int mode, int force) {
    if (mode != dev->fill_mode || force) {
        SetPolyFillMode(hdcOf(ps), mode);
        dev->fill_mode = mode;
    }
}

}  // namespace

// Brings the GDI objects of the requested groups up to date and makes one record current. The
// dirty masks are read but not cleared here. Without a device block or a DC nothing is done and
// the result is still 0.
int attributeSelect(DKPS* ps, unsigned short group, int force) {
    DKWINDEV* dev = devOf(ps);
    if (!dev || !hdcOf(ps)) return 0;
    // A forced selection re-reads the colours: gradient bands change the fill colour in place
    // and ask for the fill to be selected again.
    const std::uint16_t forced = force ? (kDirtyFore | kDirtyBack | kDirtyPattern) : 0;
    const bool fill = group & DKGROUP_FILL;
    if (fill) {
        std::uint16_t dirty = ps->fill_dirty | forced;
        if (dirty) buildSlot(ps, dev, true, dirty);
        // PatternScope compares this pointer with &dev->fill to choose between the fill and the
        // line slot, so it must be set before any pattern is painted.
        dev->current = &dev->fill;
        setRop2(ps, dev, dev->fill.rop2, force);
        setFillMode(ps, dev, (ps->state & DKS_FILLRULE) ? WINDING : ALTERNATE, force);
    }
    if (group & DKGROUP_OUTLINE) {
        std::uint16_t dirty = ps->line_dirty | forced;
        if (dirty) buildSlot(ps, dev, false, dirty);
        // When both groups are asked for, the line objects are rebuilt but the fill record stays
        // current, along with its raster operation and fill mode.
        if (!fill) {
            dev->current = &dev->line;
            setRop2(ps, dev, dev->line.rop2, force);
            // A wide line is painted as a filled outline, and winding keeps overlapping parts of
            // it from becoming holes. Other lines leave the fill mode alone unless the selection
            // is forced.
            if (force || ((ps->state & DKS_WIDE) && dev->fill_mode != WINDING)) {
                setFillMode(ps, dev, WINDING, force);
            }
        }
    }
    // Nothing is selected into the caller's DC here: each entry selects its pen and brush around
    // its GDI call and puts the caller's back, so no object of ours stays selected when it is
    // replaced (GDI would refuse to delete it) or when the caller deletes the DC.
    return 0;
}

// The stock black pen and white brush are what a new DC starts with. Selecting them frees whatever
// pen and brush were there, so these can be deleted.
void releaseObjects(HDC hdc) {
    SelectObject(hdc, stock(BLACK_PEN));
    SelectObject(hdc, stock(WHITE_BRUSH));
}

void deviceClose(DKPS* ps) {
    DKWINDEV* dev = devOf(ps);
    if (!dev) return;
    // Nothing of ours may stay selected in the caller's DC once it is deleted.
    if (HDC hdc = hdcOf(ps)) releaseObjects(hdc);
    // The order matters: the objects are deleted after the DC has let go of them, and the block
    // that holds their handles is freed last.
    replaceObject(dev->outline_pen, nullptr);
    for (DKWINATTR* attr : {&dev->fill, &dev->line}) {
        replaceObject(attr->brush, nullptr);
        clearMaskedTile(*attr);
    }
    dkWinMemFree(dev->pattern_dib);
    if (dev->memory_dc) DeleteDC(dev->memory_dc);
    dkWinMemFree(dev);
    // With the pointer cleared, a second close finds no device and returns at once.
    ps->device_data = nullptr;
}

}  // namespace drawkit::win

using drawkit::Guard;
namespace win = drawkit::win;

CDKWINBASE::CDKWINBASE(int dual) : CDKBASE(dual) {
    Guard guard(m_lock);
    if (!m_ps) return;
    auto* dev = static_cast<win::DKWINDEV*>(dkWinMemAlloc(sizeof(win::DKWINDEV)));
    // The object then exists without a device block, which is why the other members test for one
    // before using it.
    if (!dev) return;
    // Stock objects let the fields start out valid. The non-null brushes also make the first
    // masked build in buildSlot create both of its brushes.
    dev->null_pen = static_cast<HPEN>(GetStockObject(NULL_PEN));
    dev->outline_pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    dev->fill.brush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    dev->line.brush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Copy pen and alternate fill are the defaults of a new DC, so the remembered state starts out
    // in step with one.
    dev->fill.rop2 = dev->line.rop2 = dev->rop2 = R2_COPYPEN;
    dev->fill_mode = ALTERNATE;
    dev->bitmap_rop = SRCCOPY;
    dev->current = &dev->fill;
    OSVERSIONINFOA version{};
    // GetVersionExA fails unless the size is filled in first. On failure the NT flags stay clear.
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        dev->flags_a |= win::kWinNT;
        // PatternScope reads this flag to choose a plain opaque copy at 24 bits per pixel.
        if (version.dwMajorVersion == 3) dev->flags_b |= win::kWinNT3;
    }
    m_ps->device_data = dev;
    DKDEVFUNCS& fns = m_ps->dev;
    // deviceClose is the counterpart of the allocation above: it frees the block and everything
    // the block holds.
    fns.select = win::attributeSelect;
    fns.close = win::deviceClose;
    fns.points = win::pointsEntry;
    fns.clip = win::clipEntry;
    win::bitmapEntriesRegister(&fns);
}

HDC CDKWINBASE::DCQuery() {
    Guard guard(m_lock);
    return m_ps ? static_cast<HDC>(m_ps->device_handle) : nullptr;
}

// Moves the device to another DC and returns the one it had. A null argument just detaches, with
// the old DC left holding stock objects.
HDC CDKWINBASE::DCSet(HDC hdc) {
    Guard guard(m_lock);
    if (!m_ps) return nullptr;
    HDC previous = static_cast<HDC>(m_ps->device_handle);
    win::DKWINDEV* dev = win::devOf(m_ps);
    // The previous DC must not keep our pen and brush selected: they may be deleted before it.
    if (previous && previous != hdc && dev) win::releaseObjects(previous);
    m_ps->device_handle = hdc;
    if (hdc && m_valid == DKOK && dev) {
        // Set directly, because the new DC has its own state while the remembered values would
        // compare as unchanged.
        SetROP2(hdc, dev->rop2);
        SetPolyFillMode(hdc, dev->fill_mode);
        // 127 sets the low seven bits and 4095 the low twelve, so the attributes count as changed.
        // Brushes can depend on the DC, as in indexPatternBrush, and must be built again for the
        // new one.
        m_ps->fill_dirty = 127;
        m_ps->line_dirty = 4095;
        drawkit::attrsRealise(m_ps, DKGROUP_OUTLINE, 1);
        m_ps->fill_dirty = 127;
        drawkit::attrsRealise(m_ps, DKGROUP_FILL, 1);
        // DCSet answers the previous DC; a clip the new DC refuses shows on the next drawing call.
        (void)win::clipEntry(m_ps, m_ps->clip ? m_ps->clip->region : nullptr);
    }
    return previous;
}

// The value is stored without a check, and the previous one is returned so that a caller can
// restore it. Without a valid device the answer is SRCCOPY, the value a new device starts with.
DKLONG CDKWINBASE::BitmapSetRop(DKLONG rop) {
    Guard guard(m_lock);
    if (m_valid != DKOK || !win::devOf(m_ps)) return static_cast<DKLONG>(SRCCOPY);
    win::DKWINDEV* dev = win::devOf(m_ps);
    DKLONG previous = static_cast<DKLONG>(dev->bitmap_rop);
    dev->bitmap_rop = static_cast<DWORD>(rop);
    return previous;
}

HBITMAP CDKWINBASE::CreateDitheredDIBitmap(BITMAPINFO* info, unsigned char* bits) {
    Guard guard(m_lock);
    if (m_valid != DKOK || !info || !bits) return nullptr;
    const int depth = info->bmiHeader.biBitCount;
    const std::uint8_t target = m_ps->pixel_format;
    const bool indexed_target =
        target == DKBMF_PAL1 || target == DKBMF_PAL4 || target == DKBMF_PAL8;
    // Dithering is for sources of up to 8 bits or exactly 24, going to a paletted target. A 24-bit
    // source for a PAL8 target is dithered below, while a 32-bit source, or any source for another
    // target, is left to GDI.
    if ((depth > 8 && depth != 24) || !indexed_target) {
        return CreateDIBitmap(static_cast<HDC>(m_ps->device_handle), &info->bmiHeader, CBM_INIT,
                              bits, info, DIB_RGB_COLORS);
    }
    return win::ditheredBitmap(m_ps, static_cast<HDC>(m_ps->device_handle), info, bits);
}
