/*
 * Gives a job's fonts their PostScript names, escapes text for PostScript strings and selects
 * fonts in the output. The record's kind and the option bits decide both the name and whether the
 * font is a Type 3 font, so the same options_b must be passed throughout for one font. SelectFont
 * reduces the name to a hash and, with the scaled size, compares it with the selection the manager
 * remembers; it writes PostScript only when either differs.
 */
#include "postscript/postscript_fonts.h"

#include <cctype>

#include "engine/page_codes.h"
#include "engine/settings.h"
#include "platform/fontstore/fontstore.h"
#include "postscript/font_record.h"
#include "postscript/postscript_publisher.h"

namespace spoolhost {
namespace {

constexpr LONG kRegularWeight = 400;
constexpr LONG kBoldWeight = 700;

// Characters that may stand in a PostScript name: printable, not a blank or a delimiter.
bool nameCharacter(unsigned char c) {
    static constexpr char kDelimiters[] = "()<>[]{}/%";
    if (c <= 32 || c >= 127) return false;
    for (const char d : kDelimiters)
        if (d != '\0' && c == static_cast<unsigned char>(d)) return false;
    return true;
}

// Only exact hundreds have a suffix; 450 gets none. Weight 400 carries its italic mark here, while
// PostScriptFontName appends it for the other weights.
const char* weightSuffix(LONG weight, bool italic) {
    switch (weight) {
        case 100:
            return "-Thin";
        case 200:
            return "-ExtraLight";
        case 300:
            return "-Light";
        case 400:
            return italic ? "-NormalItalic" : "";
        case 500:
            return "-Medium";
        case 600:
            return "-SemiBold";
        case 700:
            return "-Bold";
        case 800:
            return "-ExtraBold";
        case 900:
            return "-Black";
        default:
            return "";
    }
}

// Only name characters of a text, up to its end or its terminator.
std::string nameOf(std::string_view text) {
    std::string name;
    for (const char c : text) {
        if (c == '\0') break;
        if (nameCharacter(static_cast<unsigned char>(c))) name += c;
    }
    return name;
}

}  // namespace

bool ServedAsType1File(const FontRecord& font) {
    const LOGFONTA& lf = font.logFont;
    // The kind is tested first, so the service is asked about Type 1 fonts only; any answer other
    // than 1 counts as not held.
    return font.metrics.kind() == kFontKindType1 &&
           platform::fonts::tztATMFontAvailable(lf.lfFaceName, lf.lfWeight, lf.lfItalic,
                                                lf.lfUnderline, lf.lfStrikeOut) == 1;
}

bool RendersAsType3(const FontRecord& font, DWORD options_b) {
    const int kind = font.metrics.kind();
    return kind == kFontKindBitmap || (kind == kFontKindType1 && !ServedAsType1File(font)) ||
           (kind == kFontKindOutline && (options_b & kOptionBOutlineAsBitmap) != 0);
}

std::string PostScriptFontName(const FontRecord& font, DWORD options_b) {
    const int kind = font.metrics.kind();
    if (kind != kFontKindBitmap && kind != kFontKindOutline && kind != kFontKindType1) return {};
    if (kind == kFontKindType1) {
        char service[64];
        const LOGFONTA& lf = font.logFont;
        if (platform::fonts::tztATMGetPostScriptName(lf.lfFaceName, lf.lfWeight >= kBoldWeight,
                                                     lf.lfItalic, service, sizeof service) == 0)
            if (std::string name = nameOf(service); !name.empty()) return name;
    }
    // Passed with the array's full size, so that nameOf stops at its end even when no terminator
    // is there.
    std::string name = nameOf({font.logFont.lfFaceName, sizeof font.logFont.lfFaceName});
    const LONG weight = font.logFont.lfWeight;
    const bool italic = font.logFont.lfItalic != 0;
    name += weightSuffix(weight, italic);
    if (italic && weight != kRegularWeight) name += "Italic";
    // Rendered glyphs fit one size, so each size needs a name of its own, while a scalable outline
    // font shares one. Times New Roman at weight 700, italic, size 200 is TimesNewRoman-BoldItalic
    // as an outline and TimesNewRoman-BoldItalic-200 as a bitmap font.
    if (kind != kFontKindOutline || (options_b & kOptionBOutlineAsBitmap) != 0) {
        name += '-';
        name += std::to_string(font.size);
    }
    return name;
}

// Names differing only in case hash alike. For "Ab" and kind 4, h is 97 + 32 = 129, then 129 * 33
// + 98 + 32 = 4387. Unsigned arithmetic lets long names wrap without undefined behaviour.
LONG FontHash(const std::string& name, int kind) {
    DWORD h = 0;
    for (const char c : name)
        h = h * 33 + static_cast<DWORD>(std::tolower(static_cast<unsigned char>(c))) +
            8 * static_cast<DWORD>(kind);
    return static_cast<LONG>(h);
}

std::string PostScriptString(std::span<const BYTE> text) {
    std::string out;
    for (const BYTE c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 32 && c <= 126) {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            // Always three digits, so that a digit following in the text is not read as part of
            // the code: 233 becomes \351.
            out += static_cast<char>('0' + (c >> 6));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        }
    }
    return out;
}

// Outline fonts go through the prolog's "ff", which scales them and makes them upright on the
// y-down page. Type 3 fonts of rendered glyphs are already in device units, y down.
int CPostScriptFontManager::SelectFont(CPostScriptPublisher& publisher, const FontRecord& font,
                                       DWORD options_b) {
    const std::string name = PostScriptFontName(font, options_b);
    if (name.empty()) return 0;
    const LONG hash = FontHash(name, font.metrics.kind());
    // The record's size is in 1/1200 inch; the page is drawn in the printer's pixels.
    const CSpoolHostSettings* job = publisher.JobSettings();
    // Without job settings or a positive resolution the size goes out unscaled.
    const LONG size = job != nullptr && job->pageResolutionY > 0
                          ? ScaleToDevice(font.size, 1200, 1, job->pageResolutionY)
                          : font.size;
    // The size is compared too, because an outline font has the same name, and so the same hash,
    // at every size.
    if (hash == m_hash && size == m_size) return 1;
    // Rendered glyphs already have their final size, so the font is set unscaled and the size is
    // only defined as psz.
    if (RendersAsType3(font, options_b))
        publisher.SendPostScript("/%s findfont setfont\n/psz %d def\n", name.c_str(),
                                 static_cast<int>(size));
    else
        publisher.SendPostScript("/%s %d ff\n", name.c_str(), static_cast<int>(size));
    m_hash = hash;
    m_size = size;
    return 1;
}

}  // namespace spoolhost
