#pragma once
// What an open Font holds: its face, the library it came from and what was read from the face's
// tables when it opened.
#include <optional>
#include <vector>

#include "font_library.h"

namespace platform::fonts {

// Faces close under the library's lock, and the library outlives every face opened from it.
struct Font::Face {
    std::shared_ptr<FontLibrary> library;
    UniqueFace face;
    std::string family;
    std::string style;
    std::string file;  // where the face was read from, and its index there
    int index = 0;
    FontMetrics metrics;
    FaceInfo info;
    double scale = 0;  // the caller's units per font unit
    std::optional<std::vector<GlyphKern>> kerning;

    Face(std::shared_ptr<FontLibrary> from, UniqueFace opened)
        : library(std::move(from)), face(std::move(opened)) {}
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() { library->closeFace(face); }
};

// Reads the face's tables into `info`.
void readFaceInfo(FT_Face face, FaceInfo& info);

}  // namespace platform::fonts
