/*
 * Finds font files through fontconfig and opens them with FreeType, both held by one library
 * object that callers share through a weak pointer. A request becomes a fontconfig pattern, the
 * match becomes a path and index, and openFace() turns those into a face that must come back
 * through closeFace(). One global mutex guards the creation of the shared object; each object's
 * own mutex serialises its matching, listing, opening and closing.
 */
#include "font_library.h"

#include <strings.h>

#include <algorithm>

namespace platform::fonts {
namespace {

std::mutex g_shared_mutex;
// Weak, so that this global does not itself keep the library alive.
std::weak_ptr<FontLibrary> g_shared;

// The system's own bitmap faces have no free twin and fontconfig knows them by no alias: they
// are drawn with the sans-serif face their dialogs look closest to.
std::string aliasOf(const std::string& face) {
    static constexpr const char* kAliased[] = {"Small Fonts", "System"};
    for (const char* name : kAliased)
        if (strcasecmp(face.c_str(), name) == 0) return "Liberation Sans";
    return face;
}

// Copies the first value out, since the string belongs to the pattern and goes with it. A missing
// value gives an empty string.
std::string patternString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr)
        return {};
    return reinterpret_cast<const char*>(value);
}

}  // namespace

std::shared_ptr<FontLibrary> FontLibrary::shared() {
    const std::lock_guard lock(g_shared_mutex);
    // Taking a strong reference in one step keeps the library from dying between test and use; the
    // mutex keeps two threads from each making one.
    if (auto existing = g_shared.lock()) return existing;
    auto made = std::make_shared<FontLibrary>();
    // A library that failed to start is not stored, so the next call tries again.
    if (!made->started()) return nullptr;
    g_shared = made;
    return made;
}

FontLibrary::FontLibrary() : m_config(FcInitLoadConfigAndFonts()) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0) m_freetype.reset(library);
}

std::optional<FaceFile> FontLibrary::match(const FontRequest& request) {
    const std::lock_guard lock(m_mutex);
    UniqueHandle<PatternTraits> pattern(FcPatternCreate());
    if (!pattern) return std::nullopt;
    const std::string face = aliasOf(request.face_name);
    // With no name the pattern carries no family, and fontconfig's substitutions choose one.
    if (!face.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           reinterpret_cast<const FcChar8*>(face.c_str()));
    // Fontconfig has its own weight scale: 400 becomes 80 and 700 becomes 200. A request of 0
    // counts as 400.
    FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                        FcWeightFromOpenType(request.weight == 0 ? 400 : request.weight));
    FcPatternAddInteger(pattern.get(), FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!request.language.empty()) {
        UniqueHandle<LangSetTraits> languages(FcLangSetCreate());
        if (languages) {
            FcLangSetAdd(languages.get(),
                         reinterpret_cast<const FcChar8*>(request.language.c_str()));
            FcPatternAddLangSet(pattern.get(), FC_LANG, languages.get());
        }
    }
    // Any height is asked for, so a face drawn at fixed sizes is a last resort.
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    // Fontconfig expects both substitutions, configuration first and defaults second, before
    // FcFontMatch.
    if (!FcConfigSubstitute(m_config.get(), pattern.get(), FcMatchPattern)) return std::nullopt;
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    // The match is the nearest font, not necessarily the family asked for, so the names below are
    // read from the result.
    const UniqueHandle<PatternTraits> found(FcFontMatch(m_config.get(), pattern.get(), &result));
    if (!found) return std::nullopt;
    FaceFile file;
    file.path = patternString(found.get(), FC_FILE);
    if (file.path.empty()) return std::nullopt;
    if (FcPatternGetInteger(found.get(), FC_INDEX, 0, &file.index) != FcResultMatch) file.index = 0;
    file.family = patternString(found.get(), FC_FAMILY);
    file.style = patternString(found.get(), FC_STYLE);
    return file;
}

std::vector<Type1Candidate> FontLibrary::type1Faces(const std::string& family) {
    const std::lock_guard lock(m_mutex);
    std::vector<Type1Candidate> found;
    UniqueHandle<PatternTraits> pattern(FcPatternCreate());
    struct ObjectSetTraits {
        static FcObjectSet* empty() { return nullptr; }
        static void close(FcObjectSet* set) { FcObjectSetDestroy(set); }
    };
    const UniqueHandle<ObjectSetTraits> objects(
        FcObjectSetBuild(FC_FILE, FC_WEIGHT, FC_SLANT, static_cast<char*>(nullptr)));
    if (!pattern || !objects || family.empty()) return found;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("Type 1"));
    FcFontSet* set = FcFontList(m_config.get(), pattern.get(), objects.get());
    if (set == nullptr) return found;
    for (int i = 0; i < set->nfont; ++i) {
        Type1Candidate c;
        c.path = patternString(set->fonts[i], FC_FILE);
        // These values stand when the pattern lacks the property, as a failed lookup leaves them
        // untouched.
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
        // Semibold, at 180, stays below the bold threshold of 200; oblique counts as italic
        // because it is not roman.
        c.bold = weight >= FC_WEIGHT_BOLD;
        c.italic = slant != FC_SLANT_ROMAN;
        if (!c.path.empty()) found.push_back(std::move(c));
    }
    FcFontSetDestroy(set);
    // Sorting makes the result independent of the order in which fontconfig lists the fonts.
    std::sort(found.begin(), found.end(),
              [](const Type1Candidate& a, const Type1Candidate& b) { return a.path < b.path; });
    return found;
}

UniqueFace FontLibrary::openFace(const FaceFile& file) {
    const std::lock_guard lock(m_mutex);
    FT_Face face = nullptr;
    if (FT_New_Face(m_freetype.get(), file.path.c_str(), file.index, &face) != 0)
        return UniqueFace();
    return UniqueFace(face);
}

void FontLibrary::closeFace(UniqueFace& face) {
    // ~Face calls this so that FT_Done_Face runs under the lock, before its own reference to the
    // library is dropped.
    const std::lock_guard lock(m_mutex);
    face.reset();
}

}  // namespace platform::fonts
