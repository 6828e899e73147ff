// The one place the reader measures fonts; it calls fontconfig and FreeType directly.
#include "text_measure.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "cvthost/byte_reader.h"
#include "objects.h"

namespace wmfreader {
namespace {

using cvthost::ByteReader;

// The share of a font's cell height that is its em: units per em over the Windows ascent plus
// descent. 1.0 when the face cannot be found.
class FaceMetrics {
public:
    // A configuration of our own, so that nothing of fontconfig's stays behind in the host.
    FaceMetrics() : m_config(FcInitLoadConfigAndFonts()) {
        if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
    }
    ~FaceMetrics() {
        if (m_library != nullptr) FT_Done_FreeType(m_library);
        if (m_config != nullptr) FcConfigDestroy(m_config);
    }
    FaceMetrics(const FaceMetrics&) = delete;
    FaceMetrics& operator=(const FaceMetrics&) = delete;

    double emShare(const std::string& face_name) {
        const auto known = m_cache.find(face_name);
        if (known != m_cache.end()) return known->second;
        const double share = lookUp(face_name);
        m_cache.emplace(face_name, share);
        return share;
    }

private:
    double lookUp(const std::string& face_name) {
        if (m_library == nullptr || m_config == nullptr) return 1.0;
        struct PatternFree {
            void operator()(FcPattern* p) const { FcPatternDestroy(p); }
        };
        std::unique_ptr<FcPattern, PatternFree> pattern(FcPatternCreate());
        if (!pattern) return 1.0;
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(face_name.c_str()));
        FcConfigSubstitute(m_config, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        std::unique_ptr<FcPattern, PatternFree> match(FcFontMatch(m_config, pattern.get(), &result));
        FcChar8* file = nullptr;
        int index = 0;
        if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return 1.0;
        FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
        FT_Face face = nullptr;
        if (FT_New_Face(m_library, reinterpret_cast<const char*>(file), index, &face) != 0) return 1.0;
        double share = 1.0;
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0)
            share = static_cast<double>(face->units_per_EM) / (os2->usWinAscent + os2->usWinDescent);
        else if (face->height > 0)
            share = static_cast<double>(face->units_per_EM) / face->height;
        FT_Done_Face(face);
        return share;
    }

    FcConfig* m_config = nullptr;
    FT_Library m_library = nullptr;
    std::map<std::string, double> m_cache;
};

bool hasText(const ImportState& s) {
    ByteReader in(s.input);
    in.seek(s.records_start);
    while (in.remaining() >= 6) {
        const std::size_t at = in.offset();
        const std::uint32_t words = in.u32();
        const std::uint16_t function = in.u16();
        if (function == 0 || words < 3 || words > (in.size() - at) / 2) return false;
        if (function == 0x0521 || function == 0x0A32) return true;
        in.seek(at + words * 2);
    }
    return false;
}

}  // namespace

std::vector<std::uint16_t> measureTextHeights(const ImportState& s) {
    std::vector<std::uint16_t> heights;
    if (!hasText(s)) return heights;
    FaceMetrics metrics;
    // The fonts are followed through their handles exactly as the translation numbers them.
    ImportState fonts;
    const MetaObject* selected = nullptr;
    std::uint16_t selected_handle = 0;
    const double resolution_y = std::max(s.resolution_y / 65536.0, 1.0);

    ByteReader in(s.input);
    in.seek(s.records_start);
    while (in.remaining() >= 6) {
        const std::size_t at = in.offset();
        const std::uint32_t words = in.u32();
        const std::uint16_t function = in.u16();
        if (function == 0 || words < 3 || words > (in.size() - at) / 2) break;
        ByteReader params(std::span(s.input).subspan(at + 6, words * 2 - 6));
        switch (function) {
            case 0x02FB: {
                MetaObject font;
                font.kind = ObjectKind::Font;
                font.font.height = params.i16();
                params.skip(16);
                while (params.remaining() > 0) {
                    const char ch = static_cast<char>(params.u8());
                    if (ch == '\0') break;
                    font.font.face_name += ch;
                }
                addObject(fonts, std::move(font));
                break;
            }
            case 0x00F7: case 0x0142: case 0x01F9: case 0x02FA: case 0x02FC: case 0x06FF:
                addObject(fonts, MetaObject{});
                break;
            case 0x01F0: {
                const std::uint16_t handle = params.u16();
                if (selected != nullptr && handle == selected_handle) selected = nullptr;
                deleteObject(fonts, handle);
                break;
            }
            case 0x012D: {
                const std::uint16_t handle = params.u16();
                const MetaObject* o = findObject(fonts, handle);
                if (o != nullptr && o->kind == ObjectKind::Font) {
                    selected_handle = handle;
                    selected = nullptr;
                }
                break;
            }
            case 0x0521:
            case 0x0A32: {
                const MetaObject* font = findObject(fonts, selected_handle);
                double em = 12.0 * resolution_y / 72.0;  // the default font
                if (font != nullptr && font->kind == ObjectKind::Font && font->font.height != 0) {
                    em = std::abs(font->font.height);
                    if (font->font.height > 0) em *= metrics.emShare(font->font.face_name.empty() ? "Times" : font->font.face_name);
                }
                const double height = em / resolution_y * 0.9 * 3600.0;
                heights.push_back(static_cast<std::uint16_t>(std::clamp(height + 0.5, 0.0, 65535.0)));
                break;
            }
            default: break;
        }
        in.seek(at + words * 2);
    }
    return heights;
}

}  // namespace wmfreader
