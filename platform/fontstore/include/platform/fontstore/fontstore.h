#pragma once
// The job server's font library: a font document bound to the printer, fonts realised for it
// from a LOGFONTA or a font description, their measures in the forms the server reads, and the
// conversion between ANSI text and the product's 16-bit characters.
//
// Product characters: the high byte is the character set, the low byte the index. Set 0 holds
// 0x20 to 0x7E with the ASCII code as its low byte; set 12 a Windows-1252 byte; sets 36, 37 and
// 38 the Shift-JIS characters with lead bytes 0x81, 0x82 and 0x83, indexed by the trail byte's
// place in 0x40 to 0x7E, then 0x80 upwards. Other sets are never defined and map to nothing.
//
// A face the outline service holds as a Type 1 font is of kind 5; every other scalable face is a
// TrueType-kind font (kind 4).
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/fontstore/export.h"
#include "platform/gdi/text.h"

namespace platform::fonts {

// A font as the server describes it. In-process only: natural layout.
struct TZTFontDescriptor {
    char16_t face_name[128];  // zero-terminated
    std::uint16_t size;       // em height, 1/1200 inch
    std::uint8_t zero_a[5];
    std::uint32_t width;  // average character width, 1/1200 inch; 0 for the face's own
    std::uint32_t value2;
    std::uint32_t value3;
    std::uint32_t value4;
    std::int32_t value5;
    std::uint32_t value6;
    std::uint8_t zero_b;
    std::uint8_t kind;
    std::uint8_t zero_c;
    std::uint8_t style;  // bit 0x01 bold, bit 0x02 italic
    std::uint8_t flags_a;
    std::uint8_t flags_b;
    std::uint32_t font_class;
    std::uint8_t pitch_class;
    std::uint8_t zero_d;
    std::uint8_t rotation;  // 0, 1, 2, 3 for escapements 0, 900, 1800, 2700
    std::uint8_t zero_e[2];
    std::uint32_t not_16;
};

// One of the three character tables the server builds into a font's metrics record: counts and
// start indexes for 18 table sets, and the server's array (width, ANSI or zero-width entries).
struct SrfmCharTable {
    std::uint8_t spare[2];
    std::uint8_t built;
    std::uint8_t off;
    std::uint16_t counts[18];
    std::uint16_t starts[18];
    std::uint8_t spare_b[2];
    void* array;
};

// A realised font's metrics record. The first 138 bytes are the library's; the tables the
// server's, zeroed when the library fills the record.
struct SRFM {
    static constexpr std::size_t kKind =
        64;  // low four bits: 2 bitmap, 3 printer, 4 TrueType, 5 Type 1
    static constexpr std::size_t kCharSet = 66;         // 128: Shift-JIS with the 451 extra glyphs
    static constexpr std::size_t kEastAsianSpace = 80;  // uint16
    static constexpr std::size_t kEastAsianWidth = 84;  // uint16
    static constexpr std::size_t kType = 108;           // 7: printer font drawn specially
    std::uint8_t bytes[138];
    SrfmCharTable tables[3];  // widths, ANSI map, zero-width glyph map

    std::uint8_t kind() const { return bytes[kKind] & 0x0F; }
    std::uint8_t charSet() const { return bytes[kCharSet]; }
    std::uint16_t eastAsianSpaceWidth() const { return read16(kEastAsianSpace); }
    std::uint16_t eastAsianCharWidth() const { return read16(kEastAsianWidth); }
    std::uint8_t type() const { return bytes[kType]; }
    std::uint16_t read16(std::size_t at) const { return platform::u16At(bytes, at); }
};

// The library's work record for a metrics query; its 16-bit size at byte 175 is the font's em
// height in 1/3600 inch.
struct TZTFontMetrics {
    static constexpr std::size_t kSize = 175;
    std::uint8_t bytes[192];
    std::uint16_t size() const {
        return static_cast<std::uint16_t>(bytes[kSize] | (bytes[kSize + 1] << 8));
    }
};

// Sets up a TZTFontMetrics for a query.
class PLATFORM_FONTSTORE_EXPORT TZTConvert {
public:
    explicit TZTConvert(TZTFontMetrics* metrics);
};

// The number of values GetFontWidths gives: ANSI codes 0 to 255, then the 451 extra glyphs.
inline constexpr int kFontWidthCount = 707;
inline constexpr int kExtraGlyphCount = 451;
// The Shift-JIS code of extra glyph n (0 to 450): lead 0x81, 0x82, 0x83 with 188, 177 and 86
// glyphs, trail bytes 0x40 to 0x7E and then from 0x80.
PLATFORM_FONTSTORE_EXPORT std::uint16_t extraGlyphCode(int n);

class CTZTDocument;

// A font realised for a document at the document's resolution (or the display's).
class PLATFORM_FONTSTORE_EXPORT CActualFont {
public:
    CActualFont() = default;  // made by its document
    ~CActualFont();
    CActualFont(const CActualFont&) = delete;
    CActualFont& operator=(const CActualFont&) = delete;
    const LOGFONTA& logFont() const { return m_logfont; }

private:
    friend class CTZTDocument;
    LOGFONTA m_logfont{};
    HFONT m_font = nullptr;
    bool m_display = false;
    bool m_normal_mapping = false;  // the product's normal character mapping
    int m_x_resolution = 0;
    int m_y_resolution = 0;
};

class PLATFORM_FONTSTORE_EXPORT CTZTDocument {
public:
    explicit CTZTDocument(HDC printer);
    ~CTZTDocument();
    CTZTDocument(const CTZTDocument&) = delete;
    CTZTDocument& operator=(const CTZTDocument&) = delete;

    void SetOrientation(int orientation);
    void SetPrintQuality(int value, int x_resolution, int y_resolution);

    // Fonts belong to the document and live until it is deleted. Null when no face opens.
    CActualFont* GetActualFont(const LOGFONTA& logfont, int width_given);
    CActualFont* GetActualFont(const TZTFontDescriptor& description, int width_given);
    CActualFont* GetDefaultFont();
    CActualFont* GetDisplayFont(CActualFont* font);

    int GetFontDescriptor(CActualFont* font, TZTFontDescriptor* out);
    int GetFontMetrics(CActualFont* font, TZTFontMetrics* work, SRFM* out, int flags);
    int GetWindowsFontMetrics(CActualFont* font, LOGFONTA* logfont, TEXTMETRICA* metrics,
                              void* work);
    // kFontWidthCount values in device units.
    int GetFontWidths(CActualFont* font, std::int32_t* widths);
    // Codes first to last: bytes, or Shift-JIS double-byte codes.
    int GetFontABCWidths(CActualFont* font, std::uint32_t first, std::uint32_t last, ABC* out);
    // Per Windows code 0 to 255: a product character in the low 16 bits or 0xFFFF for none;
    // 0xFFFE opens a group of a count and that many characters.
    int GetFontMap(CActualFont* font, std::vector<std::uint32_t>* map);
    int SetSRKtoNormal(CActualFont* font);

    HFONT fontHandle(CActualFont* font) const;
    bool associate(const char* printer_name, HDC dc);
    HDC deviceDc() const { return m_device; }
    // A DC at the display's resolution that maps nothing: display fonts are measured, and
    // their glyphs read, there.
    HDC displayDc();
    bool valid() const { return m_measure != nullptr; }

private:
    CActualFont* realise(const LOGFONTA& logfont, bool display);
    HDC dcFor(const CActualFont& font);
    int yResolution() const;
    int xResolution() const;

    HDC m_printer = nullptr;
    HDC m_device = nullptr;
    // Fonts are measured on DCs of their own in device units, whatever the caller's DC maps.
    HDC m_measure = nullptr;
    HDC m_display = nullptr;  // made on the first display font
    int m_orientation = 0;
    int m_quality = 0;
    int m_x_resolution = 0;
    int m_y_resolution = 0;
    std::vector<std::unique_ptr<CActualFont>> m_fonts;
};

PLATFORM_FONTSTORE_EXPORT CTZTDocument* tztNewDocument(HDC printer);
PLATFORM_FONTSTORE_EXPORT int tztdocAssociateDevice(CTZTDocument* document,
                                                    const char* printer_name, HDC dc);
// The device context the document is bound to (which = 2); null before it is bound.
PLATFORM_FONTSTORE_EXPORT HDC tztdocGetDeviceDC(CTZTDocument* document, int which);
PLATFORM_FONTSTORE_EXPORT void tztDeleteDocument(CTZTDocument* document);
PLATFORM_FONTSTORE_EXPORT HFONT tztdocGetFontHandle(CTZTDocument* document, CActualFont* font);

struct TztDocumentDeleter {
    void operator()(CTZTDocument* document) const { tztDeleteDocument(document); }
};
using UniqueTztDocument = std::unique_ptr<CTZTDocument, TztDocumentDeleter>;

// ANSI bytes to product characters: 0x20 to 0x7E to set 0, every other byte to set 12. Answers
// the number written.
PLATFORM_FONTSTORE_EXPORT int UtlAnsiToSR(std::uint16_t* destination, int count, const char* ansi);
// Product characters (zero-terminated) to ANSI bytes, Shift-JIS sets as their two bytes;
// characters of undefined sets are left out. Writes at most size - 1 bytes and a terminator;
// answers the number of bytes written before it.
PLATFORM_FONTSTORE_EXPORT int UtlSRToAnsi(char* destination, int size, const std::uint16_t* text);

// The outline service: the Type 1 faces that fontconfig lists (as binary segments or as text),
// named, found and sent to PostScript printers as they are. The devices draw those faces
// themselves through FreeType, so the service draws nothing: it answers that no font of a DC is
// its own, and gives no outlines. Face names are ANSI; bold is a weight of 700 or more.
struct TztOutlineSink {
    virtual ~TztOutlineSink() = default;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void close() = 0;
};
// The size of the path buffers of tztATMGetFontPaths.
inline constexpr int kTztPathSize = 260;
PLATFORM_FONTSTORE_EXPORT int tztATMProperlyLoaded();
PLATFORM_FONTSTORE_EXPORT int tztATMFontSelected(HDC dc);
PLATFORM_FONTSTORE_EXPORT int tztATMGetOutline(HDC dc, std::uint16_t character,
                                               TztOutlineSink* sink);
PLATFORM_FONTSTORE_EXPORT int tztATMBBoxBaseXYShowText(HDC dc, int x, int y, const char* text,
                                                       int count, const std::int32_t* matrix,
                                                       const std::int32_t* advances);
// 0 with the PostScript name of the face's Type 1 font in that weight and slant (cut to size - 1
// bytes); non-zero, and an empty name, when the service has none. A family's styles are separate
// fonts with names of their own, so the style is asked for as the font file is.
PLATFORM_FONTSTORE_EXPORT int tztATMGetPostScriptName(const char* face, int bold, int italic,
                                                      char* name, int size);
// 1 when the service has the face in that weight and slant (underline and strike-out are drawn
// by the devices, whatever the face).
PLATFORM_FONTSTORE_EXPORT int tztATMFontAvailable(const char* face, int weight, int italic,
                                                  int underline, int strike_out);
// Non-zero with the font file (outline) and its metrics file, or an empty text when it has
// none, in buffers of kTztPathSize bytes; 0 with both empty when the service has no such face
// or a path does not fit.
PLATFORM_FONTSTORE_EXPORT int tztATMGetFontPaths(const char* face, int bold, int italic,
                                                 char* metrics, char* outline);

}  // namespace platform::fonts
