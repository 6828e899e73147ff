#pragma once
// The process's FreeType library and fontconfig configuration, made on first use and shared by
// every open Font until the last one closes. A configuration that stays alive has costs beyond
// its memory: fontconfig's own teardown (FcFini) asserts while one exists, and the leak checker
// cannot follow the offset-encoded pointers of its patterns and reports them as lost. Matching and
// the opening and closing of faces go through its lock; a face, once open, is its Font's own.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/unique_handle.h"
#include "platform/fonts/font.h"

namespace platform::fonts {

struct FreeTypeTraits {
    static FT_Library empty() { return nullptr; }
    static void close(FT_Library library) { FT_Done_FreeType(library); }
};
struct FaceTraits {
    static FT_Face empty() { return nullptr; }
    static void close(FT_Face face) { FT_Done_Face(face); }
};
struct ConfigTraits {
    static FcConfig* empty() { return nullptr; }
    static void close(FcConfig* config) { FcConfigDestroy(config); }
};
struct PatternTraits {
    static FcPattern* empty() { return nullptr; }
    static void close(FcPattern* pattern) { FcPatternDestroy(pattern); }
};
struct LangSetTraits {
    static FcLangSet* empty() { return nullptr; }
    static void close(FcLangSet* languages) { FcLangSetDestroy(languages); }
};
using UniqueFace = UniqueHandle<FaceTraits>;

// Where fontconfig found the best face for a request.
struct FaceFile {
    std::string path;
    int index = 0;
    std::string family;
    std::string style;
};

// A face of a family that fontconfig lists as a Type 1 font.
struct Type1Candidate {
    std::string path;
    bool bold = false;
    bool italic = false;
};

class FontLibrary {
public:
    // The shared instance, made anew when no Font holds one; null when FreeType or fontconfig
    // cannot be started.
    static std::shared_ptr<FontLibrary> shared();

    FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    std::optional<FaceFile> match(const FontRequest& request);
    // Every Type 1 face listed under exactly this family (no aliases), by path.
    std::vector<Type1Candidate> type1Faces(const std::string& family);
    UniqueFace openFace(const FaceFile& file);
    void closeFace(UniqueFace& face);

private:
    bool started() const { return m_freetype && m_config; }

    std::mutex m_mutex;
    UniqueHandle<FreeTypeTraits> m_freetype;
    // Our own configuration rather than fontconfig's current one, so that programs which tear
    // fontconfig's default down (as cairo users do) cannot pull it from under us.
    UniqueHandle<ConfigTraits> m_config;
};

}  // namespace platform::fonts
