// Type 1 faces by family, weight and slant: fontconfig lists them, FreeType confirms each file
// is a Type 1 font and names it.
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include "font_library.h"
#include FT_FONT_FORMATS_H

namespace platform::fonts {

namespace {

// A font file a PostScript printer can be sent as it is: the binary segment form starts with a
// text segment's header, the text form (PFA) with the comment that names a Type 1 font.
bool printerForm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[14] = {};
    if (!in.read(head, sizeof head)) return false;
    const std::string_view text(head, sizeof head);
    return (static_cast<unsigned char>(head[0]) == 0x80 && head[1] == 0x01) ||
           text.starts_with("%!PS-AdobeFont") || text.starts_with("%!FontType1");
}

std::optional<Type1Face> lookUp(const std::string& family, bool bold, bool italic) {
    const auto library = FontLibrary::shared();
    if (!library) return std::nullopt;
    for (const Type1Candidate& c : library->type1Faces(family)) {
        if (c.bold != bold || c.italic != italic || !printerForm(c.path)) continue;
        UniqueFace face = library->openFace(FaceFile{c.path, 0, {}, {}});
        if (!face) continue;
        const char* format = FT_Get_Font_Format(face.get());
        const char* name = FT_Get_Postscript_Name(face.get());
        Type1Face found;
        if (format != nullptr && std::string_view(format) == "Type 1" && name != nullptr)
            found.postscript_name = name;
        library->closeFace(face);
        if (found.postscript_name.empty()) continue;
        found.file = c.path;
        std::filesystem::path metrics(c.path);
        metrics.replace_extension(".afm");
        std::error_code error;
        if (std::filesystem::is_regular_file(metrics, error)) found.metrics_file = metrics.string();
        return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Type1Face> findType1Face(const std::string& family, bool bold, bool italic) {
    static std::mutex mutex;
    static std::map<std::tuple<std::string, bool, bool>, std::optional<Type1Face>> known;
    const auto key = std::make_tuple(family, bold, italic);
    {
        const std::lock_guard lock(mutex);
        if (const auto it = known.find(key); it != known.end()) return it->second;
    }
    auto found = lookUp(family, bold, italic);
    const std::lock_guard lock(mutex);
    return known.emplace(key, std::move(found)).first->second;
}

}  // namespace platform::fonts
