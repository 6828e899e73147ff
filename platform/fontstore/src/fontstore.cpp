// The font document: fonts realised as GDI fonts for the printer's resolution and measured on
// DCs of the document's own, so that whatever the printer DC maps, answers are device units.
#include "platform/fontstore/fontstore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"

namespace platform::fonts {

namespace {

// Requests reach a document as a LOGFONTA, a font description or the built-in default, and all
// become a LOGFONTA that goes through one realising step, which reuses an equal font or makes and
// probes a new one. The document owns the results and hands out plain pointers. Each query selects
// the font into the measuring DC that fits it, printer or display, reads GDI's figures there and
// puts the previous font back. Sizes are converted with the resolution stored in the font when it
// was made. The free functions at the end wrap the document and accept null.
constexpr int kDisplayResolution = 96;

// The font selected into a DC for the length of a query.
class Selected {
public:
    // A null m_old means the selection failed, so callers test ok() before they measure, and the
    // destructor then has nothing to restore.
    Selected(HDC dc, HFONT font) : m_dc(dc), m_old(SelectObject(dc, font)) {}
    ~Selected() {
        if (m_old) SelectObject(m_dc, m_old);
    }
    // A copy would put the old font back a second time, perhaps over a later selection.
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
    bool ok() const { return m_old != nullptr; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// value × num / den rounded half away from zero, kept to 32 bits.
int mulDiv(std::int64_t value, std::int64_t num, std::int64_t den) {
    // A zero denominator gives 0 instead of a division by zero.
    if (den == 0) return 0;
    const double q =
        static_cast<double>(value) * static_cast<double>(num) / static_cast<double>(den);
    // The magnitude is rounded and the sign put back, so -2.5 becomes -3 just as 2.5 becomes 3.
    // Negative font heights therefore round like positive ones.
    const double r = q < 0 ? -std::floor(-q + 0.5) : std::floor(q + 0.5);
    return static_cast<int>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// The fields before the name are compared as raw bytes, but the name only up to its terminator, so
// leftover bytes behind it don't make two equal requests differ. Case counts: "Arial" and "arial"
// are two fonts.
bool sameLogFont(const LOGFONTA& a, const LOGFONTA& b) {
    return std::memcmp(&a, &b, offsetof(LOGFONTA, lfFaceName)) == 0 &&
           std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

}  // namespace

// Clears the caller's record and keeps no pointer to it, so the object may go at once while the
// record stays ready for GetFontMetrics.
TZTConvert::TZTConvert(TZTFontMetrics* metrics) {
    if (metrics) std::memset(metrics->bytes, 0, sizeof metrics->bytes);
}

CActualFont::~CActualFont() {
    if (m_font) DeleteObject(m_font);
}

// The printer DC stays the caller's. If no measuring DC can be made, m_measure is null, valid() is
// false and realise() refuses every request.
CTZTDocument::CTZTDocument(HDC printer)
    : m_printer(printer), m_measure(CreateCompatibleDC(printer)) {}

CTZTDocument::~CTZTDocument() {
    // A font still selected into a DC is not deleted: the DCs the document knows get the stock
    // font back first.
    for (HDC dc : {m_printer, m_device}) {
        if (!dc) continue;
        const HGDIOBJ current = GetCurrentObject(dc, OBJ_FONT);
        for (const auto& f : m_fonts)
            if (current == f->m_font) SelectObject(dc, GetStockObject(SYSTEM_FONT));
    }
    // Fonts go while the measuring DCs still exist; each Selected has already taken its font out
    // of them.
    m_fonts.clear();
    if (m_measure) DeleteDC(m_measure);
    if (m_display) DeleteDC(m_display);
}

bool CTZTDocument::associate(const char*, HDC dc) {
    if (!dc || GetDeviceCaps(dc, LOGPIXELSY) <= 0) return false;
    // The new measuring DC is made before the old one is deleted, so a failed call leaves the
    // document bound and measuring as before.
    HDC measure = CreateCompatibleDC(dc);
    if (!measure) return false;
    if (m_measure) DeleteDC(m_measure);
    m_measure = measure;
    m_device = dc;
    return true;
}

void CTZTDocument::SetOrientation(int orientation) { m_orientation = orientation; }

void CTZTDocument::SetPrintQuality(int value, int x_resolution, int y_resolution) {
    m_quality = value;
    // Both resolutions must be positive to count; otherwise the earlier pair stays, and the two
    // never come from different calls.
    if (x_resolution > 0 && y_resolution > 0) {
        m_x_resolution = x_resolution;
        m_y_resolution = y_resolution;
    }
}

// A resolution set through SetPrintQuality wins over the DC's own. The result is at least 1,
// because it is later used as a divisor.
int CTZTDocument::xResolution() const {
    return m_x_resolution > 0 ? m_x_resolution : std::max(1, GetDeviceCaps(m_measure, LOGPIXELSX));
}
int CTZTDocument::yResolution() const {
    return m_y_resolution > 0 ? m_y_resolution : std::max(1, GetDeviceCaps(m_measure, LOGPIXELSY));
}

HDC CTZTDocument::dcFor(const CActualFont& font) {
    return font.m_display ? displayDc() : m_measure;
}

HDC CTZTDocument::displayDc() {
    if (!m_display) {
        platform::gdi::DeviceProfile profile = platform::gdi::display24();
        // One pixel by one is enough of a surface, since the DC serves for measuring and not for
        // showing anything.
        profile.horz_res = profile.vert_res = 1;
        m_display = platform::gdi::createDeviceDC(profile);
    }
    return m_display;
}

CActualFont* CTZTDocument::realise(const LOGFONTA& logfont, bool display) {
    if (!m_measure) return nullptr;
    // The display flag is part of the match: the same LOGFONTA can stand for a printer font and a
    // display font, which differ in DC and resolution.
    for (const auto& f : m_fonts)
        if (f->m_display == display && sameLogFont(f->m_logfont, logfont)) return f.get();
    auto font = std::make_unique<CActualFont>();
    font->m_logfont = logfont;
    font->m_display = display;
    font->m_x_resolution = display ? kDisplayResolution : xResolution();
    font->m_y_resolution = display ? kDisplayResolution : yResolution();
    font->m_font = CreateFontIndirectA(&logfont);
    if (!font->m_font) return nullptr;
    HDC dc = dcFor(*font);
    {
        // The inner block ends the selection before the font can be destroyed, also on the failing
        // return, as a selected font would not be deleted. Only a font that could be measured
        // joins m_fonts.
        Selected selected(dc, font->m_font);
        TEXTMETRICA tm{};
        if (!selected.ok() || !GetTextMetricsA(dc, &tm)) return nullptr;
    }
    // The vector holds owning pointers, so when it grows the fonts stay where they are and
    // pointers given out earlier remain good.
    m_fonts.push_back(std::move(font));
    return m_fonts.back().get();
}

CActualFont* CTZTDocument::GetActualFont(const LOGFONTA& logfont, int width_given) {
    LOGFONTA lf = logfont;
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    // Width 0 asks GDI for the face's natural width, whatever the caller left in the field.
    if (!width_given) lf.lfWidth = 0;
    return realise(lf, false);
}

CActualFont* CTZTDocument::GetActualFont(const TZTFontDescriptor& description, int width_given) {
    LOGFONTA lf{};
    // The minus sign asks for an em height, not a cell height. A size of 200 (12 points) at 600
    // dots per inch gives 200 × 600 / 1200 = 100, so lfHeight is -100.
    lf.lfHeight = -mulDiv(description.size, yResolution(), 1200);
    // Height 0 would mean GDI's default size, so a tiny font is asked for at one unit instead.
    if (lf.lfHeight == 0) lf.lfHeight = -1;
    lf.lfWidth = width_given ? mulDiv(description.width, xResolution(), 1200) : 0;
    // GDI counts tenths of a degree: rotation 3 becomes 2700. The mask keeps other values within
    // the four quarter turns.
    lf.lfEscapement = lf.lfOrientation = (description.rotation & 3) * 900;
    lf.lfWeight = (description.style & 0x01) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (description.style & 0x02) ? 1 : 0;
    std::u16string face;
    for (std::size_t i = 0; i < 128 && description.face_name[i] != 0; ++i)
        face.push_back(description.face_name[i]);
    const std::string ansi = platform::utf16ToCp1252(face);
    // The copy stops one byte short, and the zeroed LOGFONTA supplies the terminator for a name
    // that is cut.
    std::strncpy(lf.lfFaceName, ansi.c_str(), LF_FACESIZE - 1);
    return realise(lf, false);
}

CActualFont* CTZTDocument::GetDefaultFont() {
    LOGFONTA lf{};
    // Ten points: at 600 dots per inch 10 × 600 / 72 is 83.3, so the height is -83.
    lf.lfHeight = -mulDiv(10, yResolution(), 72);
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::strcpy(lf.lfFaceName, "Arial");
    return realise(lf, false);
}

CActualFont* CTZTDocument::GetDisplayFont(CActualFont* font) {
    if (!font) return nullptr;
    if (font->m_display) return font;
    LOGFONTA lf = font->m_logfont;
    // Scaled from the font's own stored resolution: -100 at 600 becomes -16 at 96, while -2 would
    // round to 0 and is kept at -1 below.
    lf.lfHeight = mulDiv(lf.lfHeight, kDisplayResolution, font->m_y_resolution);
    // A height that rounds to nothing stays the smallest; 0 is the default size at each resolution.
    if (lf.lfHeight == 0 && font->m_logfont.lfHeight != 0)
        lf.lfHeight = font->m_logfont.lfHeight < 0 ? -1 : 1;
    lf.lfWidth = mulDiv(lf.lfWidth, kDisplayResolution, font->m_x_resolution);
    CActualFont* display = realise(lf, true);
    // Copied on each call, since realise() may return a display font made before the mapping was
    // set.
    if (display) display->m_normal_mapping = font->m_normal_mapping;
    return display;
}

HFONT CTZTDocument::fontHandle(CActualFont* font) const { return font ? font->m_font : nullptr; }

int CTZTDocument::GetWindowsFontMetrics(CActualFont* font, LOGFONTA* logfont, TEXTMETRICA* metrics,
                                        void*) {
    if (!font) return 0;
    HDC dc = dcFor(*font);
    Selected selected(dc, font->m_font);
    TEXTMETRICA tm{};
    if (!selected.ok() || !GetTextMetricsA(dc, &tm)) return 0;
    // The LOGFONTA is the request as stored, while the metrics describe the face GDI chose for it.
    // Either pointer may be null, and neither target is touched on failure.
    if (logfont) *logfont = font->m_logfont;
    if (metrics) *metrics = tm;
    return 1;
}

int CTZTDocument::GetFontDescriptor(CActualFont* font, TZTFontDescriptor* out) {
    if (!font || !out) return 0;
    HDC dc = dcFor(*font);
    Selected selected(dc, font->m_font);
    TEXTMETRICA tm{};
    if (!selected.ok() || !GetTextMetricsA(dc, &tm)) return 0;
    *out = TZTFontDescriptor{};
    const LOGFONTA& lf = font->m_logfont;
    const std::u16string face = platform::cp1252ToUtf16(
        std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
    // At most 127 characters are copied, so the zeroed record keeps its terminator.
    std::copy_n(face.begin(), std::min<std::size_t>(face.size(), 127), out->face_name);
    // Cell height less internal leading is the em height: 100 units at 600 dots per inch give 200,
    // the reverse of what GetActualFont computes.
    out->size = static_cast<std::uint16_t>(std::clamp(
        mulDiv(tm.tmHeight - tm.tmInternalLeading, 1200, font->m_y_resolution), 0, 0xFFFF));
    // A width is reported only if one was requested; 0 tells the reader to use the face's own.
    out->width = lf.lfWidth != 0 ? static_cast<std::uint32_t>(std::max(
                                       0, mulDiv(tm.tmAveCharWidth, 1200, font->m_x_resolution)))
                                 : 0;
    out->kind = 4;
    out->style =
        static_cast<std::uint8_t>((tm.tmWeight >= FW_BOLD ? 0x01 : 0) | (tm.tmItalic ? 0x02 : 0));
    // Brings negative and oversized angles into 0 to 3599: -900 becomes 2700, hence rotation 3.
    // Angles between quarter turns are reported as 0.
    const LONG escapement = ((lf.lfEscapement % 3600) + 3600) % 3600;
    out->rotation = escapement % 900 == 0 ? static_cast<std::uint8_t>(escapement / 900) : 0;
    // Despite its name, TMPF_FIXED_PITCH is set for variable-pitch fonts, so 16 marks a
    // fixed-pitch face and 0 a proportional one.
    out->pitch_class = (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) ? 0 : 16;
    out->not_16 = out->pitch_class == 16 ? 0 : 1;
    return 1;
}

int CTZTDocument::GetFontMetrics(CActualFont* font, TZTFontMetrics* work, SRFM* out, int) {
    if (!font || !out) return 0;
    HDC dc = dcFor(*font);
    Selected selected(dc, font->m_font);
    TEXTMETRICA tm{};
    if (!selected.ok() || !GetTextMetricsA(dc, &tm)) return 0;
    *out = SRFM{};
    const LOGFONTA& lf = font->m_logfont;
    out->bytes[SRFM::kKind] =
        tztATMFontAvailable(lf.lfFaceName, lf.lfWeight, lf.lfItalic, 0, 0) ? 5 : 4;
    out->bytes[SRFM::kCharSet] = tm.tmCharSet;
    if (tm.tmCharSet == SHIFTJIS_CHARSET) {
        // The ideographic space and a full-width kana give the East Asian widths.
        INT space = 0, wide = 0;
        GetCharWidth32A(dc, 0x8140, 0x8140, &space);
        GetCharWidth32A(dc, 0x82A0, 0x82A0, &wide);
        const auto put = [&](std::size_t at, INT v) {
            const auto u = static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF));
            out->bytes[at] = static_cast<std::uint8_t>(u & 0xFF);
            out->bytes[at + 1] = static_cast<std::uint8_t>(u >> 8);
        };
        put(SRFM::kEastAsianSpace, space);
        put(SRFM::kEastAsianWidth, wide);
    }
    if (work) {
        const int em = mulDiv(tm.tmHeight - tm.tmInternalLeading, 3600, font->m_y_resolution);
        const auto size = static_cast<std::uint16_t>(std::clamp(em, 0, 0xFFFF));
        // Only these two bytes of the work record are written, low byte first as size() reads
        // them; the rest is left as TZTConvert set it.
        work->bytes[TZTFontMetrics::kSize] = static_cast<std::uint8_t>(size & 0xFF);
        work->bytes[TZTFontMetrics::kSize + 1] = static_cast<std::uint8_t>(size >> 8);
    }
    return 1;
}

int CTZTDocument::GetFontWidths(CActualFont* font, std::int32_t* widths) {
    if (!font || !widths) return 0;
    HDC dc = dcFor(*font);
    Selected selected(dc, font->m_font);
    TEXTMETRICA tm{};
    if (!selected.ok() || !GetTextMetricsA(dc, &tm)) return 0;
    INT ansi[256];
    if (!GetCharWidth32A(dc, 0, 255, ansi)) return 0;
    std::copy_n(ansi, 256, widths);
    for (int n = 0; n < kExtraGlyphCount; ++n) {
        INT w = 0;
        if (tm.tmCharSet == SHIFTJIS_CHARSET)
            GetCharWidth32A(dc, extraGlyphCode(n), extraGlyphCode(n), &w);
        // The extra glyphs follow the 256 ANSI widths, so glyph n sits at 256 + n. Outside
        // Shift-JIS fonts their widths are 0, and the caller's array needs all kFontWidthCount
        // places in either case.
        widths[256 + n] = w;
    }
    return 1;
}

int CTZTDocument::GetFontABCWidths(CActualFont* font, std::uint32_t first, std::uint32_t last,
                                   ABC* out) {
    // The caller's array must hold last - first + 1 entries.
    if (!font || !out || last < first || last > 0xFFFF) return 0;
    HDC dc = dcFor(*font);
    Selected selected(dc, font->m_font);
    return selected.ok() && GetCharABCWidthsA(dc, first, last, out) ? 1 : 0;
}

int CTZTDocument::GetFontMap(CActualFont* font, std::vector<std::uint32_t>* map) {
    if (!font || !map) return 0;
    HDC dc = dcFor(*font);
    Selected selected(dc, font->m_font);
    char bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    WORD glyphs[256];
    // A Japanese font reads lead bytes as pairs: ask for each byte alone.
    for (int i = 0; i < 256; ++i)
        if (!selected.ok() || GetGlyphIndicesA(dc, bytes + i, 1, glyphs + i,
                                               GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
            return 0;
    // Cleared only once all glyphs are known, so a failed call leaves the caller's map as it was.
    map->clear();
    for (std::uint32_t code = 0; code < 256; ++code) {
        // Control codes never map, and the space always does, even in a face without a glyph for
        // it.
        const bool shown = code >= 0x20 && (glyphs[code] != 0xFFFF || code == 0x20);
        if (!shown) {
            map->push_back(0xFFFF);
        } else if (code <= 0x7E) {
            // A printable ASCII code answers to two product characters, in set 0 and set 12: 0x41
            // gives 0xFFFE, 2, 0x0041, 0x0C41. The groups make the map longer than 256 entries, so
            // it has to be walked from the start and not indexed by code.
            map->insert(map->end(), {0xFFFE, 2, code, (12u << 8) | code});
        } else {
            map->push_back((12u << 8) | code);
        }
    }
    return 1;
}

int CTZTDocument::SetSRKtoNormal(CActualFont* font) {
    if (!font) return 0;
    font->m_normal_mapping = true;
    return 1;
}

CTZTDocument* tztNewDocument(HDC printer) {
    if (!printer) return nullptr;
    auto document = std::make_unique<CTZTDocument>(printer);
    if (!document->valid()) return nullptr;
    // Ownership passes to the caller, who ends it with tztDeleteDocument; a document that is not
    // valid has already been destroyed here.
    return document.release();
}

int tztdocAssociateDevice(CTZTDocument* document, const char* printer_name, HDC dc) {
    return document && document->associate(printer_name, dc) ? 1 : 0;
}

HDC tztdocGetDeviceDC(CTZTDocument* document, int which) {
    return document && which == 2 ? document->deviceDc() : nullptr;
}

void tztDeleteDocument(CTZTDocument* document) { std::unique_ptr<CTZTDocument> owned(document); }

// The handle still belongs to the document's font, so callers may select it but must not delete
// it.
HFONT tztdocGetFontHandle(CTZTDocument* document, CActualFont* font) {
    return document ? document->fontHandle(font) : nullptr;
}

}  // namespace platform::fonts
