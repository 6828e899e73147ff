#include "text_measure.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "media.h"
#include "objects.h"
#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "platform/gdi/wmf_records.h"

namespace wmfreader {

namespace wmf = platform::gdi::wmf;
namespace {

// The em height of a font asked for by its cell height, as the font chosen for it measures:
// the cell height less the internal leading. The cell height itself when no face can be opened.
// The fonts stay open for the pass, so that the platform's font library is started once.
class EmHeights {
public:
    EmHeights() = default;
    EmHeights(const EmHeights&) = delete;
    EmHeights& operator=(const EmHeights&) = delete;
    ~EmHeights() {
        if (m_fonts != nullptr) media()->close_fonts(m_fonts);
    }

    double of(const FontObject& font) {
        const Key key{font.face_name, font.height, font.weight, font.italic != 0};
        const auto known = m_cache.find(key);
        if (known != m_cache.end()) return known->second;
        const double em = measure(font);
        m_cache.emplace(key, em);
        return em;
    }

private:
    using Key = std::tuple<std::string, std::int16_t, std::int16_t, bool>;

    double measure(const FontObject& font) {
        if (m_fonts == nullptr) {
            if (media() == nullptr) return font.height;
            m_fonts = media()->open_fonts();
        }
        platform::fonts::FontRequest request;
        request.face_name =
            platform::cp1252ToUtf8(font.face_name.empty() ? "Times" : font.face_name);
        request.height = font.height;
        request.weight = std::clamp<std::int32_t>(font.weight, 0, 1000);
        request.italic = font.italic != 0;
        const double em = media()->em_height(m_fonts, request);
        return em < 0 ? font.height : em;
    }

    std::map<Key, double> m_cache;
    FontSession* m_fonts = nullptr;
};

bool hasText(const ImportState& s) {
    platform::ByteReader in(s.input);
    in.seek(s.records_start);
    while (in.remaining() >= 6) {
        const std::size_t at = in.offset();
        const std::uint32_t words = in.u32();
        const std::uint16_t function = in.u16();
        if (function == 0 || words < 3 || words > (in.size() - at) / 2) return false;
        if (function == wmf::META_TEXTOUT || function == wmf::META_EXTTEXTOUT) return true;
        in.seek(at + words * 2);
    }
    return false;
}

}  // namespace

std::vector<std::uint16_t> WmfMeasureText(const ImportState& s) {
    std::vector<std::uint16_t> heights;
    if (!hasText(s)) return heights;
    EmHeights em_heights;
    // The fonts are followed through their handles exactly as the translation numbers them.
    ImportState fonts;
    // The selected font as it was selected: deleting its handle, or a new font taking the freed
    // handle, does not change the text state, as in the translation.
    std::optional<FontObject> selected;
    const double resolution_y = std::max(s.resolution_y / 65536.0, 1.0);

    platform::ByteReader in(s.input);
    in.seek(s.records_start);
    while (in.remaining() >= 6) {
        const std::size_t at = in.offset();
        const std::uint32_t words = in.u32();
        const std::uint16_t function = in.u16();
        if (function == 0 || words < 3 || words > (in.size() - at) / 2) break;
        platform::ByteReader params(std::span(s.input).subspan(at + 6, words * 2 - 6));
        switch (function) {
            case wmf::META_CREATEFONTINDIRECT: {
                MetaObject font;
                font.kind = ObjectKind::Font;
                font.font.height = params.i16();
                params.skip(6);
                font.font.weight = params.i16();
                font.font.italic = params.u8();
                params.skip(7);
                while (params.remaining() > 0) {
                    const char ch = static_cast<char>(params.u8());
                    if (ch == '\0') break;
                    font.font.face_name += ch;
                }
                addObject(fonts, std::move(font));
                break;
            }
            case wmf::META_CREATEPALETTE:
            case wmf::META_DIBCREATEPATTERNBRUSH:
            case wmf::META_CREATEPATTERNBRUSH:
            case wmf::META_CREATEPENINDIRECT:
            case wmf::META_CREATEBRUSHINDIRECT:
            case wmf::META_CREATEREGION:
                addObject(fonts, MetaObject{});
                break;
            case wmf::META_DELETEOBJECT: {
                deleteObject(fonts, params.u16());
                break;
            }
            case wmf::META_SELECTOBJECT: {
                const std::uint16_t handle = params.u16();
                const MetaObject* o = findObject(fonts, handle);
                if (o != nullptr && o->kind == ObjectKind::Font) selected = o->font;
                break;
            }
            case wmf::META_TEXTOUT:
            case wmf::META_EXTTEXTOUT: {
                double em = 12.0 * resolution_y / 72.0;  // the default font
                if (selected && selected->height != 0)
                    em = selected->height < 0 ? -selected->height : em_heights.of(*selected);
                const double height = em / resolution_y * 0.9 * 3600.0;
                heights.push_back(
                    static_cast<std::uint16_t>(std::clamp(height + 0.5, 0.0, 65535.0)));
                break;
            }
            default:
                break;
        }
        in.seek(at + words * 2);
    }
    return heights;
}

}  // namespace wmfreader
