#pragma once
// The PostScript names of a job's fonts, their selection, and the text strings of show
// operators.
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

// The PostScript name of a font: its face name without blanks, a weight suffix, the size for
// bitmap fonts. Only name characters are kept (no delimiters, blanks or controls), so a job's
// face name cannot end the name or start other PostScript. Empty for a kind that has no name.
std::string PostScriptFontName(const FontRecord& font, DWORD options_b);
// h = h x 33 + lower-case c + 8 x kind over the name (32-bit arithmetic).
LONG FontHash(const std::string& name, int kind);
// The text as a PostScript string's contents: "(", ")" and "\" escaped, codes 32 to 126 as
// they are, the others as "\" and three octal digits.
std::string PostScriptString(std::span<const BYTE> text);

// Per document: the font selected last, so that a selection is sent only when it changes.
class CPostScriptFontManager {
public:
    // 1, or 0 for a font kind without a PostScript name.
    int SelectFont(CPostScriptPublisher& publisher, const FontRecord& font, DWORD options_b);

private:
    LONG m_hash = 0;
    LONG m_size = 0;
};

}  // namespace spoolhost
