/*
 * Opening a Font asks the shared library for the best file, opens a face from it, and works out
 * once the scale from font units to the caller's units, which fixes the metrics the accessors hand
 * back. A step that fails returns its own error, and owning handles close whatever was opened.
 * Character widths are read from the face on demand and multiplied by that same scale.
 */
#include "platform/fonts/font.h"

#include "face.h"

#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H

namespace platform::fonts {

namespace {

// The cell of a Windows font is its OS/2 table's Windows ascent and descent; faces without one
// (Type 1, some CFF) fall back to the horizontal header's.
struct Cell {
    double ascent = 0;
    double descent = 0;
    double average_width = 0;
};

Cell cellOf(FT_Face face) {
    Cell cell;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF. A zero sum is refused too, as it
    // would give a cell of no height.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        cell.ascent = os2->usWinAscent;
        cell.descent = os2->usWinDescent;
    } else {
        cell.ascent = face->ascender;
        // FreeType's descender is negative below the baseline; negated, it matches the sign of
        // usWinDescent.
        cell.descent = -face->descender;
    }
    if (os2 != nullptr && os2->version != 0xFFFF && os2->xAvgCharWidth > 0)
        cell.average_width = os2->xAvgCharWidth;
    else
        cell.average_width = face->max_advance_width;
    return cell;
}

}  // namespace

Expected<Font, FontError> Font::open(const FontRequest& request) {
    if (request.height == 0 || request.weight < 0 || request.weight > 1000)
        return Unexpected{FontError::BadRequest};
    auto library = FontLibrary::shared();
    if (!library) return Unexpected{FontError::NoLibrary};
    const auto file = library->match(request);
    if (!file) return Unexpected{FontError::NoMatch};
    UniqueFace opened = library->openFace(*file);
    if (!opened) return Unexpected{FontError::Unreadable};
    // From here an early return closes the face through ~Face, under the library's lock.
    auto face = std::make_unique<Face>(std::move(library), std::move(opened));
    face->file = file->path;
    face->index = file->index;
    const FT_Face ft = face->face.get();
    const Cell cell = cellOf(ft);
    // Both divisors of the scale are checked before either is used.
    if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0 || cell.ascent + cell.descent <= 0)
        return Unexpected{FontError::Unreadable};

    const double cell_units = cell.ascent + cell.descent;
    // A positive height sizes the cell, a negative one the em. With a cell of 2400 units and an em
    // of 2000, 24 gives 24 / 2400 = 0.01 and -20 gives 20 / 2000 = 0.01.
    face->scale = request.height > 0 ? request.height / cell_units
                                     : -static_cast<double>(request.height) / ft->units_per_EM;
    FontMetrics& m = face->metrics;
    m.ascent = cell.ascent * face->scale;
    m.descent = cell.descent * face->scale;
    m.height = cell_units * face->scale;
    m.internal_leading = (cell_units - ft->units_per_EM) * face->scale;
    m.average_width = cell.average_width * face->scale;
    m.max_width = ft->max_advance_width * face->scale;
    readFaceInfo(ft, face->info);
    face->family = file->family;
    face->style = file->style;
    return Font(std::move(face));
}

Font::Font(std::unique_ptr<Face> face) : m_face(std::move(face)) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

const std::string& Font::familyName() const { return m_face->family; }
const std::string& Font::styleName() const { return m_face->style; }
const std::string& Font::file() const { return m_face->file; }
int Font::faceIndex() const { return m_face->index; }
const FontMetrics& Font::metrics() const { return m_face->metrics; }

std::optional<double> Font::charWidth(char32_t ch) {
    const FT_Face ft = m_face->face.get();
    const FT_UInt glyph = FT_Get_Char_Index(ft, ch);
    if (glyph == 0) return std::nullopt;
    FT_Fixed advance = 0;
    // Unscaled advances are in font units, so a size set by render() does not affect them.
    if (FT_Get_Advance(ft, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return std::nullopt;
    return static_cast<double>(advance) * m_face->scale;
}

}  // namespace platform::fonts
