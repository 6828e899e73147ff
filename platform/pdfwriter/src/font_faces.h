#pragma once
// cairo font faces made from font files through FreeType, one per file and face index, so that
// cairo embeds each font once as a subset of the glyphs shown.
#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace platform::pdfwriter {

class FontFaces {
public:
    FontFaces();
    ~FontFaces();
    FontFaces(const FontFaces&) = delete;
    FontFaces& operator=(const FontFaces&) = delete;

    // The face (owned here), or null when the file cannot be read as a scalable font.
    cairo_font_face_t* face(const std::string& file, int index);

private:
    struct Library;
    // cairo may keep a face after this object is gone (its PDF surface holds the fonts it
    // subsets until it is destroyed), so each face holds the library too.
    std::shared_ptr<Library> m_library;
    std::map<std::pair<std::string, int>, cairo_font_face_t*> m_faces;
};

}  // namespace platform::pdfwriter
