// Font objects, their realisation at a DC's scale, and the metric queries.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "font_object.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "raster.h"

using namespace platform::gdi;

namespace platform::gdi {

namespace {

// The family a LOGFONT without a face name asks for.
std::string genericFace(const LOGFONTA& lf) {
    // The high four bits hold the family and the low two the pitch. Fixed pitch is tested first,
    // so FIXED_PITCH with FF_ROMAN still gives "monospace".
    const BYTE family = lf.lfPitchAndFamily & 0xF0;
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || family == FF_MODERN) return "monospace";
    if (family == FF_ROMAN) return "serif";
    return "sans-serif";
}

// Opens a face by name, falling back on the generic family for an empty name. Returns nothing only
// when the first open fails; the Japanese retry can replace that face but never lose it.
std::optional<platform::fonts::Font> openFace(const LOGFONTA& lf, std::int32_t height,
                                              bool japanese) {
    platform::fonts::FontRequest request;
    // Bounded, so a name that fills the whole array without a terminator is not read past its end.
    const std::size_t length = strnlen(lf.lfFaceName, LF_FACESIZE);
    request.face_name = platform::cp1252ToUtf8(std::string_view(lf.lfFaceName, length));
    if (request.face_name.empty()) request.face_name = genericFace(lf);
    request.height = height;
    request.weight = std::clamp(lf.lfWeight, LONG{0}, LONG{1000});
    request.italic = lf.lfItalic != 0;
    if (japanese) request.language = "ja";
    auto opened = platform::fonts::Font::open(request);
    if (!opened) return std::nullopt;
    // A Japanese character set outranks the face name, as in GDI's own matching.
    if (japanese && !opened->info().shift_jis) {
        // Only the name changes; height, weight, slant and language stay. If the second face has
        // no Shift-JIS either, the first one is used after all.
        request.face_name = genericFace(lf);
        if (auto other = platform::fonts::Font::open(request); other && other->info().shift_jis)
            return std::move(*other);
    }
    return std::move(*opened);
}

// Derived from the face's own PANOSE digits, not from what the LOGFONT asked for. Among Latin text
// faces, serif styles 11 to 13 are the sans serifs; the rest count as roman. Faces without a
// useful PANOSE family fall back on the family class, where 8 means sans serif.
BYTE familyOf(const platform::fonts::FaceInfo& info) {
    if (info.fixed_pitch) return FF_MODERN;
    switch (info.panose[0]) {
        case 2:  // Latin text
            return info.panose[1] >= 11 && info.panose[1] <= 13 ? FF_SWISS : FF_ROMAN;
        case 3:
            return FF_SCRIPT;
        case 4:
            return FF_DECORATIVE;
        default:
            return info.family_class == 8 ? FF_SWISS : FF_DONTCARE;
    }
}

// Opens the face and works out its scales and metrics in device pixels; the metric queries turn
// these into logical units later. Null when no face opens. The default height is negative, an em
// height, and the 36 rounds the division: at 96 dots an inch it is -(1152 + 36) / 72 = -16.
std::shared_ptr<RealisedFont> realise(const LOGFONTA& lf, int device_height, int device_width,
                                      int logpixels_y) {
    // A height of 0 asks for the face's default: 12 points em.
    const std::int32_t height = device_height != 0 ? device_height : -(12 * logpixels_y + 36) / 72;
    const bool japanese = lf.lfCharSet == SHIFTJIS_CHARSET;
    auto opened = openFace(lf, height, japanese);
    if (!opened) return nullptr;
    auto font = std::make_shared<RealisedFont>(std::move(*opened));
    const platform::fonts::FaceInfo& info = font->font.info();
    font->y_scale = font->font.scale();
    font->x_scale = font->y_scale;
    // A requested width stretches the face horizontally only: 10 pixels for an average of 1000
    // design units gives an x scale of 0.01, whatever the height. Width 0 keeps the natural
    // proportions.
    if (device_width != 0 && info.average_width > 0)
        font->x_scale = std::abs(device_width) / static_cast<double>(info.average_width);
    // lfEscapement counts tenths of a degree, so 900 becomes 90.
    font->angle = lf.lfEscapement / 10.0;
    // Needs both the face and the request: a Japanese face opened for another character set still
    // reads its text byte by byte.
    font->shift_jis = info.shift_jis && japanese;
    TEXTMETRICA& tm = font->tm;
    tm.tmAscent = roundHalfAway(info.win_ascent * font->y_scale);
    tm.tmDescent = roundHalfAway(info.win_descent * font->y_scale);
    // Summed from the rounded parts, not rounded from the sum, so ascent and descent add up to the
    // height exactly in device pixels.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = tm.tmHeight - roundHalfAway(info.units_per_em * font->y_scale);
    tm.tmExternalLeading = roundHalfAway(info.line_gap * font->y_scale);
    tm.tmAveCharWidth = roundHalfAway(info.average_width * font->x_scale);
    tm.tmMaxCharWidth = roundHalfAway(info.max_advance * font->x_scale);
    tm.tmWeight = info.weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = logpixels_y;
    tm.tmDigitizedAspectY = logpixels_y;
    tm.tmFirstChar = 0x1E;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = info.italic || lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    // Set for variable pitch: the bit's name says the opposite, as in GDI.
    tm.tmPitchAndFamily = static_cast<BYTE>(familyOf(info) | TMPF_VECTOR | TMPF_TRUETYPE |
                                            (info.fixed_pitch ? 0 : TMPF_FIXED_PITCH));
    // unicodeOf tests this field for SYMBOL_CHARSET, so it steers the character mapping as well as
    // being reported.
    tm.tmCharSet = font->shift_jis                  ? SHIFTJIS_CHARSET
                   : lf.lfCharSet == SYMBOL_CHARSET ? SYMBOL_CHARSET
                                                    : ANSI_CHARSET;
    return font;
}

}  // namespace

// Takes three kinds of code: Unicode marked with kUnicodeCode, two Shift-JIS bytes packed into 16
// bits, and single bytes. The mark has to be tested first, since a marked code is also above 0xFF.
// 0 means no character, which glyphOf turns into glyph 0.
char32_t RealisedFont::unicodeOf(std::uint32_t code) const {
    if (code & kUnicodeCode) return static_cast<char32_t>(code & ~kUnicodeCode);
    if (code > 0xFF)
        return shift_jis ? platform::fonts::shiftJisToUnicode(static_cast<std::uint16_t>(code)) : 0;
    if (shift_jis) {
        if (code < 0x80) return code;
        // Half-width katakana lie in the same order in both codes: 0xB1 gives 0xFF61 + 0x10 =
        // 0xFF71. Other bytes from 0x80 up are not characters by themselves.
        if (code >= 0xA1 && code <= 0xDF) return 0xFF61 + (code - 0xA1);  // half-width kana
        return 0;
    }
    if (tm.tmCharSet == SYMBOL_CHARSET) {
        // Symbol faces commonly map their characters at 0xF000 and up, so 0x6C is looked up as
        // 0xF06C first. Without a glyph there, the byte is read as cp1252.
        const std::uint32_t glyph = font.glyphIndex(0xF000 + code);
        if (glyph != 0) return 0xF000 + code;
    }
    return platform::cp1252ToUnicode(static_cast<unsigned char>(code));
}

namespace {

// A character's slot in a font's small caches, or none.
std::optional<std::size_t> smallSlot(std::uint32_t code) {
    // Plain bytes take slots 0 to 0xFF and marked Unicode 0x100 to 0x1FF, so both caches need
    // 0x200 entries. The halves must stay apart: byte 0x80 is the euro sign in cp1252, while
    // U+0080 is a control character.
    if (code <= 0xFF) return code;
    if ((code & kUnicodeCode) != 0 && (code & ~kUnicodeCode) <= 0xFF)
        return 0x100 + (code & ~kUnicodeCode);
    return std::nullopt;
}

}  // namespace

// Looks a code up once and remembers it if it has a small slot. The slot is an optional, so a
// remembered glyph 0 differs from a code not asked for yet.
std::uint32_t RealisedFont::glyphOf(std::uint32_t code) {
    const auto slot = smallSlot(code);
    if (slot && small_glyphs[*slot]) return *small_glyphs[*slot];
    const char32_t ch = unicodeOf(code);
    const std::uint32_t glyph = ch == 0 ? 0 : font.glyphIndex(ch);
    if (slot) small_glyphs[*slot] = glyph;
    return glyph;
}

// The advance in whole device pixels, at the x scale and without the escapement. Behind the small
// slots is a second cache by glyph, which serves larger codes and characters that share a glyph.
int RealisedFont::width(std::uint32_t code) {
    const auto slot = smallSlot(code);
    if (slot && small_widths[*slot]) return *small_widths[*slot];
    const std::uint32_t glyph = glyphOf(code);
    auto known = glyph_widths.find(glyph);
    if (known == glyph_widths.end()) {
        const auto box = font.glyphBox(glyph);
        // A glyph without a box gets width 0, and that is remembered too.
        known = glyph_widths.emplace(glyph, box ? roundHalfAway(box->advance * x_scale) : 0).first;
    }
    if (slot) small_widths[*slot] = known->second;
    return known->second;
}

// Makes room by dropping the whole cache, not the oldest entries. Images already handed out live
// on through their shared pointers. An image bigger than the whole budget is turned away before it
// can empty the cache for nothing.
void GlyphImageCache::keep(std::uint32_t glyph, std::shared_ptr<const GlyphImage> image) {
    const std::size_t size = image->bytes();
    if (size > kBudget) return;
    if (bytes + size > kBudget) {
        images.clear();
        bytes = 0;
    }
    // Counted only if inserted: a glyph already present leaves the map as it was, and adding its
    // size again would make the total drift. The size is taken earlier because the pointer is
    // moved from here.
    if (images.emplace(glyph, std::move(image)).second) bytes += size;
}

namespace {

// An aliased image's rows as runs of ink. Whole bytes of no change are passed over: a glyph
// thousands of pixels wide has few runs a row.
void addRuns(GlyphImage& made, const platform::fonts::GlyphBitmap& bitmap) {
    for (int row = 0; row < bitmap.height; ++row) {
        const std::uint8_t* bits =
            bitmap.bits.data() + static_cast<std::size_t>(row) * bitmap.pitch;
        // Rows are counted from the baseline, negative above it: with a top of 12, row 0 lies at y
        // -12.
        const int y = row - bitmap.top;
        int run = -1;
        for (int byte = 0; byte < bitmap.pitch; ++byte) {
            // Between runs an empty byte changes nothing, and inside a run a full one does not.
            // The row 0F FF F0 opens a run at column 4, skips the middle byte and closes it at
            // column 20, giving [4, 20) before the left offset.
            if (bits[byte] == (run < 0 ? 0x00 : 0xFF)) continue;
            // Bits run from the highest down, and the bound on the width keeps padding bits at the
            // end of a row from becoming ink.
            for (int col = byte * 8; col < std::min(byte * 8 + 8, bitmap.width); ++col) {
                const bool on = ((bits[byte] >> (7 - (col & 7))) & 1) != 0;
                if (on && run < 0) {
                    run = col;
                } else if (!on && run >= 0) {
                    made.runs.push_back(GlyphRun{y, bitmap.left + run, bitmap.left + col});
                    run = -1;
                }
            }
        }
        // A run that reaches the right edge meets no blank pixel to close it.
        if (run >= 0)
            made.runs.push_back(GlyphRun{y, bitmap.left + run, bitmap.left + bitmap.width});
    }
}

}  // namespace

// Images are cached by glyph alone, because scale and angle are fixed for one RealisedFont; smooth
// and aliased ones need separate caches. The window limits what a new rendering covers, and a
// cache hit ignores it, since only whole images and failures are kept. The result is never null: a
// failed rendering comes back with `rendered` not set, and keeping it saves trying again.
std::shared_ptr<const GlyphImage> RealisedFont::image(std::uint32_t glyph, bool antialiased,
                                                      const platform::fonts::PixelWindow& window) {
    GlyphImageCache& cache = antialiased ? smooth_images : images;
    if (auto it = cache.images.find(glyph); it != cache.images.end()) return it->second;
    auto made = std::make_shared<GlyphImage>();
    auto bitmap = font.render(glyph, x_scale, y_scale, angle, antialiased, &window);
    if (bitmap) {
        made->rendered = true;
        if (antialiased) {
            made->left = bitmap->left;
            made->top = -bitmap->top;
            made->width = bitmap->width;
            made->height = bitmap->height;
            // Moves only the pixels out; the bitmap's `whole` flag is still read below.
            made->coverage = std::move(bitmap->bits);
        } else {
            addRuns(*made, *bitmap);
        }
    }
    // A part of an image serves only where the glyph lies now.
    if (!bitmap || bitmap->whole) cache.keep(glyph, made);
    return made;
}

// Device pixels per logical unit, without sign, so a flipped axis does not make sizes negative: a
// viewport extent of 600 over a window extent of -1200 gives 0.5. The window extent must not be 0.
double yScaleOf(const Dc& dc) {
    const DcState& st = dc.state;
    return std::abs(static_cast<double>(st.viewport_ext.cy) / st.window_ext.cy);
}

double xScaleOf(const Dc& dc) {
    const DcState& st = dc.state;
    return std::abs(static_cast<double>(st.viewport_ext.cx) / st.window_ext.cx);
}

namespace {

// Faces hold the font library, and with it fontconfig's configuration, whose patterns the leak
// checker cannot follow: every realisation goes at exit, before the checker looks.
void releaseRealisedFonts() {
    // Only the realisations go; the font objects and their LOGFONTs stay registered. Pointers
    // obtained from realiseSelected are dead after this.
    Lock lock(registry().mutex);
    for (auto& [id, object] : registry().objects)
        if (object->kind == Kind::Font) static_cast<FontObject&>(*object).realised.clear();
}

}  // namespace

// The selected font at this DC's scale, made on first use and kept in the font object under its
// device height and width, so DCs that share a font at one size share the realisation. The font
// object owns the result; callers must not free it. A face that failed to open is kept as null and
// not tried again at that size.
RealisedFont* realiseSelected(Dc& dc) {
    FontObject* object = dc.state.font.get();
    if (!object) return nullptr;
    static bool release_at_exit = false;
    // A plain flag is enough as long as callers hold the registry lock, as the entry points here
    // do.
    if (!release_at_exit) {
        release_at_exit = true;
        std::atexit(releaseRealisedFonts);
    }
    const LOGFONTA& lf = object->logfont;
    // The scale has no sign, so that of lfHeight survives: -12 at scale 2 becomes -24, still an em
    // height and not a cell height.
    const int height = roundHalfAway(lf.lfHeight * yScaleOf(dc));
    const int width = roundHalfAway(lf.lfWidth * xScaleOf(dc));
    const auto key = std::make_pair(height, width);
    auto it = object->realised.find(key);
    if (it == object->realised.end())
        it =
            object->realised.emplace(key, realise(lf, height, width, dc.profile.logpixels_y)).first;
    return it->second.get();
}

// Mixes units: point size and master height follow the realised size, while the other measures are
// in design units, to be read against etmMasterUnits. Nothing is returned when no font can be
// realised.
std::optional<EXTTEXTMETRIC> extendedTextMetric(Dc& dc) {
    RealisedFont* font = realiseSelected(dc);
    if (!font) return std::nullopt;
    const platform::fonts::FaceInfo& info = font->font.info();
    // Rounds and then limits to 16 bits, so an extreme value sticks at the end of the range
    // instead of wrapping to the other sign.
    const auto field = [](double v) {
        return static_cast<SHORT>(std::clamp(roundHalfAway(v), -32768, 32767));
    };
    const double em = font->y_scale * info.units_per_em;  // device pixels
    EXTTEXTMETRIC m{};
    m.etmSize = sizeof(EXTTEXTMETRIC);
    // In twentieths of a point: an em of 100 pixels at 600 dots an inch gives 100 * 72 * 20 / 600
    // = 240, which is 12 points. The lower limit of 1 keeps a zero resolution from dividing.
    m.etmPointSize = field(em * 72 * 20 / std::max(1, dc.profile.logpixels_y));
    m.etmMasterHeight = field(em);
    m.etmMinScale = 1;
    m.etmMaxScale = 32767;
    m.etmMasterUnits = field(info.units_per_em);
    m.etmCapHeight = field(info.cap_height);
    m.etmXHeight = field(info.x_height);
    m.etmLowerCaseAscent = field(info.mac_ascent);
    // Depth below the baseline is negative in the face and positive in this record, hence the sign
    // changes here and at the underline.
    m.etmLowerCaseDescent = field(-info.mac_descent);
    m.etmSlant = field(-info.italic_angle * 10);
    m.etmSuperScript = field(-info.superscript_y_offset);
    m.etmSubScript = field(info.subscript_y_offset);
    m.etmSuperScriptSize = field(info.superscript_y_size);
    m.etmSubScriptSize = field(info.subscript_y_size);
    m.etmUnderlineOffset = field(-info.underline_position);
    m.etmUnderlineWidth = field(info.underline_thickness);
    m.etmDoubleUpperUnderlineOffset = m.etmUnderlineOffset;
    // The second line lies two thicknesses lower, leaving a gap as thick as the line itself.
    m.etmDoubleLowerUnderlineOffset =
        field(-info.underline_position + 2.0 * info.underline_thickness);
    m.etmDoubleUpperUnderlineWidth = m.etmUnderlineWidth;
    m.etmDoubleLowerUnderlineWidth = m.etmUnderlineWidth;
    m.etmStrikeOutOffset = field(info.strikeout_position);
    m.etmStrikeOutWidth = field(info.strikeout_size);
    // Counts pairs of glyphs; GetKerningPairsA lists pairs of characters, so its total can differ.
    m.etmKernPairs = static_cast<WORD>(std::min<std::size_t>(font->font.kerning().size(), 0xFFFF));
    return m;
}

// Packs a lead byte and the byte after it into one code: 83 41 gives 0x8341 with 2 bytes used. A
// lead byte at the very end stands alone rather than reading past `count`. bytes_used gets one
// entry per code and is appended to, not cleared.
std::vector<std::uint32_t> decodeText(const RealisedFont& font, const char* text, int count,
                                      std::vector<int>* bytes_used) {
    std::vector<std::uint32_t> out;
    if (!text || count <= 0) return out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (font.isLeadByte(byte) && i + 1 < count) {
            out.push_back((std::uint32_t{byte} << 8) | static_cast<std::uint8_t>(text[i + 1]));
            if (bytes_used) bytes_used->push_back(2);
            ++i;
        } else {
            out.push_back(byte);
            if (bytes_used) bytes_used->push_back(1);
        }
    }
    return out;
}

// The UTF-16 counterpart of decodeText, with units_used kept in step in the same way.
std::vector<std::uint32_t> decodeUnits(const char16_t* text, int count,
                                       std::vector<int>* units_used) {
    std::vector<std::uint32_t> out;
    if (!text || count <= 0) return out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::uint32_t unit = text[i];
        std::uint32_t code = unit;
        int used = 1;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Ten bits from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            used = 2;
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Half of a pair on its own becomes the replacement character, so it still yields one
            // code for its one unit.
            code = 0xFFFD;
        }
        // The mark keeps unicodeOf from taking the value for a cp1252 or Shift-JIS code.
        out.push_back(code | kUnicodeCode);
        if (units_used) units_used->push_back(used);
    }
    return out;
}

// Only builds the object; it is not added to the registry here and so has no handle yet.
std::shared_ptr<FontObject> makeStockFont(const char* face, LONG height, LONG weight,
                                          BYTE pitch_and_family) {
    auto font = std::make_shared<FontObject>();
    font->logfont.lfHeight = height;
    font->logfont.lfWeight = weight;
    font->logfont.lfPitchAndFamily = pitch_and_family;
    std::strncpy(font->logfont.lfFaceName, face, LF_FACESIZE - 1);
    return font;
}

}  // namespace platform::gdi

namespace {

// Device pixels back to the DC's logical units.
int toLogicalY(const Dc& dc, int device) {
    // Rounds halves away from zero: 25 pixels at scale 2 give 13 units. The sign is kept, which
    // leading and side bearings need.
    const double s = yScaleOf(dc);
    return s == 1 ? device : static_cast<int>(std::lround(device / s));
}
int toLogicalX(const Dc& dc, int device) {
    const double s = xScaleOf(dc);
    return s == 1 ? device : static_cast<int>(std::lround(device / s));
}

}  // namespace

// Copies the description and opens no face, so a name that cannot be matched shows up only when
// the font is first realised.
HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return nullptr;
    Lock lock(registry().mutex);
    auto object = std::make_shared<FontObject>();
    object->logfont = *font;
    // The caller's name may fill the array; cutting its last byte keeps it a terminated string.
    object->logfont.lfFaceName[LF_FACESIZE - 1] = '\0';
    return handleOf<HFONT>(addObject(object));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strike_out, DWORD char_set, DWORD out_precision,
                  DWORD clip_precision, DWORD quality, DWORD pitch_and_family, const char* face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strike_out);
    lf.lfCharSet = static_cast<BYTE>(char_set);
    lf.lfOutPrecision = static_cast<BYTE>(out_precision);
    lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
    // At most 31 characters are copied into the zeroed record, so a terminator remains. A null
    // face leaves the name empty, and the pitch and family then pick a generic one.
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* out) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !out) return FALSE;
    RealisedFont* font = realiseSelected(*dc);
    if (!font) return FALSE;
    // Worked on as a copy: the cached metrics have to stay in device pixels for other DCs that
    // share this realisation.
    TEXTMETRICA tm = font->tm;
    for (LONG* v :
         {&tm.tmHeight, &tm.tmAscent, &tm.tmDescent, &tm.tmInternalLeading, &tm.tmExternalLeading})
        *v = toLogicalY(*dc, *v);
    // Each value is rounded by itself, so the sums may be off by one in logical units: at scale 2,
    // an ascent of 9 and descent of 3 become 5 and 2, but the height of 12 becomes 6.
    tm.tmAveCharWidth = toLogicalX(*dc, tm.tmAveCharWidth);
    tm.tmMaxCharWidth = toLogicalX(*dc, tm.tmMaxCharWidth);
    *out = tm;
    return TRUE;
}

// Called with a null `out` it returns the size to allocate, names included; with a buffer smaller
// than that it returns 0 and writes nothing.
UINT GetOutlineTextMetricsA(HDC hdc, UINT size, OUTLINETEXTMETRICA* out) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return 0;
    RealisedFont* font = realiseSelected(*dc);
    if (!font) return 0;
    const platform::fonts::FaceInfo& info = font->font.info();
    const std::string family = font->font.familyName();
    const std::string style = font->font.styleName();
    const std::string full = info.full_name.empty() ? family + " " + style : info.full_name;
    const std::size_t names =
        family.size() + 1 + family.size() + 1 + style.size() + 1 + full.size() + 1;
    const auto needed = static_cast<UINT>(sizeof(OUTLINETEXTMETRICA) + names);
    if (!out) return needed;
    if (size < needed) return 0;
    OUTLINETEXTMETRICA m{};
    m.otmSize = needed;
    // Takes the registry lock a second time on this thread, so the mutex has to allow that.
    GetTextMetricsA(hdc, &m.otmTextMetrics);
    std::memcpy(&m.otmPanoseNumber, info.panose.data(), sizeof m.otmPanoseNumber);
    m.otmfsSelection = info.fs_selection;
    m.otmfsType = info.fs_type;
    // Design units straight to logical ones: a y scale of 0.05 on a DC of scale 2 gives 0.025, so
    // 1000 units become 25. This skips the rounding to whole pixels that the embedded TEXTMETRICA
    // goes through.
    const double ys = font->y_scale / yScaleOf(*dc), xs = font->x_scale / xScaleOf(*dc);
    auto y = [&](double v) { return roundHalfAway(v * ys); };
    auto x = [&](double v) { return roundHalfAway(v * xs); };
    m.otmsCharSlopeRise = 1;
    m.otmsCharSlopeRun = 0;
    if (info.italic_angle != 0) {
        // Rise and run are integers, so the slope is given over 1000: an italic angle of -12
        // degrees gives a run of 213. Upright faces keep 1 and 0.
        m.otmsCharSlopeRise = 1000;
        m.otmsCharSlopeRun =
            roundHalfAway(std::tan(-info.italic_angle * 3.14159265358979 / 180) * 1000);
    }
    m.otmItalicAngle = roundHalfAway(info.italic_angle * 10);
    m.otmEMSquare = static_cast<UINT>(info.units_per_em);
    m.otmAscent = y(info.mac_ascent);
    m.otmDescent = y(info.mac_descent);
    // Limited to 0 before the cast, as a negative value would turn into a huge unsigned one.
    m.otmLineGap = static_cast<UINT>(std::max(0, y(info.mac_line_gap)));
    m.otmsCapEmHeight = static_cast<UINT>(std::max(0, y(info.cap_height)));
    m.otmsXHeight = static_cast<UINT>(std::max(0, y(info.x_height)));
    m.otmrcFontBox =
        RECT{x(info.box_x_min), y(info.box_y_max), x(info.box_x_max), y(info.box_y_min)};
    m.otmMacAscent = y(info.mac_ascent);
    m.otmMacDescent = y(info.mac_descent);
    m.otmMacLineGap = static_cast<UINT>(std::max(0, y(info.mac_line_gap)));
    m.otmusMinimumPPEM = 1;
    m.otmptSubscriptSize = POINT{x(info.subscript_x_size), y(info.subscript_y_size)};
    m.otmptSubscriptOffset = POINT{x(info.subscript_x_offset), y(info.subscript_y_offset)};
    m.otmptSuperscriptSize = POINT{x(info.superscript_x_size), y(info.superscript_y_size)};
    m.otmptSuperscriptOffset = POINT{x(info.superscript_x_offset), y(info.superscript_y_offset)};
    // At least one unit, so that small text does not lose its line.
    m.otmsStrikeoutSize = static_cast<UINT>(std::max(1, y(info.strikeout_size)));
    m.otmsStrikeoutPosition = y(info.strikeout_position);
    m.otmsUnderscoreSize = std::max(1, y(info.underline_thickness));
    m.otmsUnderscorePosition = y(info.underline_position);
    // The names follow the record; its fields hold their offsets.
    auto* bytes = reinterpret_cast<char*>(out);
    std::size_t at = sizeof(OUTLINETEXTMETRICA);
    // Appends one name with its terminator and returns its byte offset from the start of the
    // record, cast to a pointer. The caller must add the record's address before using it as one.
    auto place = [&](const std::string& text) {
        std::memcpy(bytes + at, text.c_str(), text.size() + 1);
        char* offset = reinterpret_cast<char*>(static_cast<std::uintptr_t>(at));
        at += text.size() + 1;
        return offset;
    };
    m.otmpFamilyName = place(family);
    m.otmpFaceName = place(family);
    m.otmpStyleName = place(style);
    m.otmpFullName = place(full);
    std::memcpy(out, &m, sizeof m);
    return needed;
}

// Reports the name that was asked for, and the opened face's own only if none was. The count
// includes the terminator when `out` is null but not otherwise: for "Arial" it is 6, then 5, and a
// buffer of 4 gets "Ari" and 3.
int GetTextFaceA(HDC hdc, int size, char* out) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !dc->state.font) return 0;
    const LOGFONTA& lf = dc->state.font->logfont;
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    if (face.empty()) {
        RealisedFont* font = realiseSelected(*dc);
        if (!font) return 0;
        face = platform::utf8ToCp1252(font->font.familyName());
    }
    if (!out) return static_cast<int>(face.size() + 1);
    if (size <= 0) return 0;
    const std::size_t n = std::min(face.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, face.data(), n);
    out[n] = '\0';
    return static_cast<int>(n);
}

// Both ends are included, so the caller's array needs last - first + 1 entries. The limit on
// `last` also lets the loop end, since a counter can never exceed the largest UINT.
BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, INT* widths) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !widths || last < first || last > 0xFFFF) return FALSE;
    RealisedFont* font = realiseSelected(*dc);
    if (!font) return FALSE;
    for (UINT c = first; c <= last; ++c) widths[c - first] = toLogicalX(*dc, font->width(c));
    return TRUE;
}

BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, INT* widths) {
    return GetCharWidth32A(hdc, first, last, widths);
}

BOOL GetCharABCWidthsA(HDC hdc, UINT first, UINT last, ABC* widths) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !widths || last < first || last > 0xFFFF) return FALSE;
    RealisedFont* font = realiseSelected(*dc);
    if (!font) return FALSE;
    const double xs = font->x_scale;
    for (UINT c = first; c <= last; ++c) {
        const auto box = font->font.glyphBox(font->glyphOf(c));
        ABC& abc = widths[c - first];
        if (!box) {
            abc = ABC{0, 0, 0};
            continue;
        }
        const int advance = font->width(c);
        // The ink box is widened to whole pixels and the last part takes the remainder, so the
        // three add up to the advance before conversion. At scale 0.25, ink from 3 to 41 with an
        // advance of 12 gives 0, 11 and 1. The outer parts go negative where ink overhangs.
        const int a = static_cast<int>(std::floor(box->x_min * xs));
        const int b =
            box->x_max > box->x_min ? static_cast<int>(std::ceil(box->x_max * xs)) - a : 0;
        abc = ABC{toLogicalX(*dc, a), static_cast<UINT>(toLogicalX(*dc, b)),
                  toLogicalX(*dc, advance - a - b)};
    }
    return TRUE;
}

// The face kerns glyphs but the caller wants characters, so the 256 single-byte codes are first
// grouped by glyph. A glyph shown by two characters then yields a pair for each. Null `pairs` asks
// for the total; otherwise at most `count` are copied.
DWORD GetKerningPairsA(HDC hdc, DWORD count, KERNINGPAIR* pairs) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return 0;
    RealisedFont* font = realiseSelected(*dc);
    if (!font) return 0;
    // The characters of the code page each glyph shows.
    std::unordered_map<std::uint32_t, std::vector<WORD>> codes;
    for (std::uint32_t c = 0; c <= 0xFF; ++c)
        if (const std::uint32_t g = font->glyphOf(c); g != 0)
            codes[g].push_back(static_cast<WORD>(c));
    std::vector<KERNINGPAIR> all;
    for (const platform::fonts::GlyphKern& k : font->font.kerning()) {
        const auto left = codes.find(k.left), right = codes.find(k.right);
        // Kerning for glyphs that no single-byte code shows cannot be expressed in the result.
        if (left == codes.end() || right == codes.end()) continue;
        const int amount = toLogicalX(*dc, roundHalfAway(k.amount * font->x_scale));
        for (WORD l : left->second)
            for (WORD r : right->second) all.push_back(KERNINGPAIR{l, r, amount});
    }
    if (!pairs) return static_cast<DWORD>(all.size());
    const std::size_t n = std::min<std::size_t>(count, all.size());
    std::copy_n(all.begin(), n, pairs);
    return static_cast<DWORD>(n);
}

// Writes one index per character, so Shift-JIS text gives fewer than `count` entries, and the
// return value says how many. A count of 0 is valid even with null pointers.
DWORD GetGlyphIndicesA(HDC hdc, const char* text, int count, WORD* indexes, DWORD flags) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || count < 0 || (count > 0 && (!text || !indexes))) return GDI_ERROR;
    RealisedFont* font = realiseSelected(*dc);
    if (!font) return GDI_ERROR;
    const auto codes = decodeText(*font, text, count);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::uint32_t glyph = font->glyphOf(codes[i]);
        // A missing glyph is reported as 0xFFFF only on request, and otherwise as glyph 0.
        indexes[i] = glyph == 0 && (flags & GGI_MARK_NONEXISTING_GLYPHS)
                         ? WORD{0xFFFF}
                         : static_cast<WORD>(std::min<std::uint32_t>(glyph, 0xFFFF));
    }
    return static_cast<DWORD>(codes.size());
}

COLORREF GetNearestColor(HDC hdc, COLORREF colour) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !dc->surface()) return CLR_INVALID;
    // Goes to the surface's own pixel value and back, so the answer shows what the colour turns
    // into once drawn.
    return dc->physicalToColour(dc->physical(colour));
}
