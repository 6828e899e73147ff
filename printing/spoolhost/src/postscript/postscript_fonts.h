#pragma once
// The PostScript names of a job's fonts, their selection and download, and the text strings of
// show operators.
#include <array>
#include <map>
#include <span>
#include <string>

#include "platform/base/types.h"

namespace spoolhost {

struct FontRecord;
class CPostScriptPublisher;

// Font kinds of the font records.
inline constexpr int kFontKindBitmap = 2;
inline constexpr int kFontKindPrinter = 3;
inline constexpr int kFontKindOutline = 4;
inline constexpr int kFontKindType1 = 5;
// Device option bits (second word): outline fonts as bitmap fonts; scalefont instead of ff.
inline constexpr DWORD kOptionBOutlineAsBitmap = 0x200;

// A Type 1 font that the outline service holds in the record's weight and slant: it goes to the
// printer as its own font file, under its own PostScript name.
bool ServedAsType1File(const FontRecord& font);
// Bitmap fonts, outline fonts printed as bitmaps and Type 1 fonts the outline service does not
// hold go to the printer as Type 3 fonts.
bool RendersAsType3(const FontRecord& font, DWORD options_b);

// The PostScript name of a font: the outline service's name for a Type 1 font it holds; else
// its face name without blanks, a weight suffix, the size for bitmap and Type 1 fonts. Only name
// characters are kept (no delimiters, blanks or controls), so a job's face name cannot end the name
// or start other PostScript. Empty for a kind that has no name.
std::string PostScriptFontName(const FontRecord& font, DWORD options_b);
// h = h x 33 + lower-case c + 8 x kind over the name (32-bit arithmetic).
LONG FontHash(const std::string& name, int kind);
// The text as a PostScript string's contents: "(", ")" and "\" escaped, codes 32 to 126 as
// they are, the others as "\" and three octal digits.
std::string PostScriptString(std::span<const BYTE> text);

// What the printer has of one font: the whole font, or the characters marked (one bit per code;
// the blank always counts as sent).
struct FontDownloadRecord {
    static constexpr BYTE kWholeFont = 1;
    static constexpr BYTE kPartFont = 2;

    BYTE flags = 0;
    std::array<DWORD, 8> sent{};

    bool Sent(BYTE code) const { return code == ' ' || ((sent[code / 32] >> (code % 32)) & 1u); }
    void MarkSent(BYTE code) { sent[code / 32] |= 1u << (code % 32); }
};

// Per document: the fonts downloaded and the font selected last, so that each glyph is sent once
// and a selection only when it changes.
class CPostScriptFontManager {
public:
    // 1, or 0 for a font kind without a PostScript name.
    int SelectFont(CPostScriptPublisher& publisher, const FontRecord& font, DWORD options_b);
    // Each page restores the state it started with, the font too: the first selection on a new
    // page is always sent. Downloaded fonts stay (they live in global VM).
    void ForgetSelection() {
        m_hash = 0;
        m_size = 0;
    }
    // Sends what the printer lacks of `font` for the characters given (ANSI bytes, or product
    // characters when `wide`; `count` -1 up to a zero) or, with none, for the whole font: a Type 1
    // font the outline service holds as its font file, whole; outline fonts as Type 1 fonts made
    // from their glyph outlines; the others as Type 3 fonts of glyphs rendered at the printer's
    // resolution.
    // Non-zero on success; the caller shows its text either way.
    int DownloadFont(CPostScriptPublisher& publisher, const FontRecord& font,
                     const void* characters, int count, bool wide, DWORD options_b);

private:
    std::map<LONG, FontDownloadRecord> m_downloads;
    LONG m_hash = 0;
    LONG m_size = 0;
};

}  // namespace spoolhost
