// CreateFontIndirectW over the narrow record.
#include "platform/gdi/font_wide.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/gdi/text.h"

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    // A null record gives a null handle before any field is read.
    if (!font) return nullptr;
    LOGFONTA lf{};
    lf.lfHeight = font->lfHeight;
    lf.lfWidth = font->lfWidth;
    lf.lfEscapement = font->lfEscapement;
    lf.lfOrientation = font->lfOrientation;
    lf.lfWeight = font->lfWeight;
    lf.lfItalic = font->lfItalic;
    lf.lfUnderline = font->lfUnderline;
    lf.lfStrikeOut = font->lfStrikeOut;
    lf.lfCharSet = font->lfCharSet;
    lf.lfOutPrecision = font->lfOutPrecision;
    lf.lfClipPrecision = font->lfClipPrecision;
    lf.lfQuality = font->lfQuality;
    lf.lfPitchAndFamily = font->lfPitchAndFamily;
    // The search stops at the end of the array, so a name that fills lfFaceName with no terminator
    // is still measured within bounds.
    const std::size_t length =
        std::find(std::begin(font->lfFaceName), std::end(font->lfFaceName), u'\0') -
        std::begin(font->lfFaceName);
    const std::string face = platform::utf16ToCp1252(std::u16string_view(font->lfFaceName, length));
    // At most LF_FACESIZE - 1 bytes are copied into the zeroed record, so the last byte stays zero
    // and the name is terminated. A longer name is cut.
    std::memcpy(lf.lfFaceName, face.data(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    return CreateFontIndirectA(&lf);
}
