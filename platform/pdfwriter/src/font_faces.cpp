/*
 * Opens font files with FreeType, wraps the faces for cairo and caches them by file and index.
 * Ownership runs through a hold attached to the cairo face: when its last reference goes, the hold
 * frees the FreeType face. The cache keeps its own reference until the destructor.
 */
#include "font_faces.h"

#include <ft2build.h>

#include <cairo-ft.h>
#include FT_FREETYPE_H

namespace platform::pdfwriter {

struct FontFaces::Library {
    FT_Library library = nullptr;
    Library() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
    }
    ~Library() {
        if (library) FT_Done_FreeType(library);
    }
};

namespace {

// What a cairo face keeps alive: its FreeType face and the library that made it.
struct FaceHold {
    std::shared_ptr<void> library;
    FT_Face face = nullptr;
};

const cairo_user_data_key_t kHoldKey{};

void releaseHold(void* data) {
    auto* hold = static_cast<FaceHold*>(data);
    // The face goes before the hold, whose shared pointer may be the last one keeping the library
    // open.
    FT_Done_Face(hold->face);
    delete hold;
}

}  // namespace

FontFaces::FontFaces() : m_library(std::make_shared<Library>()) {}

FontFaces::~FontFaces() {
    for (auto& [key, face] : m_faces) cairo_font_face_destroy(face);
}

cairo_font_face_t* FontFaces::face(const std::string& file, int index) {
    const auto key = std::make_pair(file, index);
    if (auto it = m_faces.find(key); it != m_faces.end()) return it->second;
    if (!m_library->library || index < 0) return nullptr;
    FT_Face ft = nullptr;
    if (FT_New_Face(m_library->library, file.c_str(), index, &ft) != 0) return nullptr;
    if (!FT_IS_SCALABLE(ft)) {
        FT_Done_Face(ft);
        return nullptr;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    auto* hold = new FaceHold{m_library, ft};
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face, &kHoldKey, hold, releaseHold) != CAIRO_STATUS_SUCCESS) {
        // The cairo face goes first, as it refers to the FreeType face. The hold was not attached
        // to it, so it must be released by hand.
        cairo_font_face_destroy(face);
        releaseHold(hold);
        return nullptr;
    }
    m_faces.emplace(key, face);
    return face;
}

}  // namespace platform::pdfwriter
