#pragma once
// Fonts matched by face name, weight and slant and measured the way a Windows font made from a
// LOGFONT is: a positive height asks for that cell height (ascent plus descent), a negative one
// for that em height. Faces come from fontconfig (its aliases map the common Windows names onto
// the metric-compatible Liberation faces) and are read with FreeType.
//
// A Font is used by one thread at a time; any number of Fonts may be open on separate threads.
// The FreeType library and fontconfig configuration behind them are made when the first Font
// opens and released when the last one closes, so that nothing of fontconfig stays alive in a
// program that no longer uses fonts.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/expected.h"
#include "platform/fonts/export.h"

namespace platform::fonts {

struct FontRequest {
    std::string face_name;    // UTF-8
    std::int32_t height = 0;  // > 0 cell height, < 0 em height, in the caller's units; 0 is refused
    std::int32_t weight = 0;  // 1 to 1000 as in LOGFONT (400 normal, 700 bold); 0 for normal
    bool italic = false;
};

// Metrics in the units of the requested height, unrounded: a device that works in whole pixels
// rounds them as it needs.
struct FontMetrics {
    double height = 0;  // ascent + descent: the cell height
    double ascent = 0;
    double descent = 0;
    double internal_leading = 0;  // the cell height less the em height
    double average_width = 0;
    double max_width = 0;
};

enum class FontError {
    BadRequest,  // a height of 0, or a weight outside 0 to 1000
    NoLibrary,   // FreeType or fontconfig could not be started
    NoMatch,     // fontconfig found no face at all
    Unreadable,  // the matched face cannot be opened or is not scalable
};

class PLATFORM_FONTS_EXPORT Font {
public:
    static Expected<Font, FontError> open(const FontRequest& request);

    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    ~Font();

    // The family and style of the face that was matched, as the face names them.
    const std::string& familyName() const;
    const std::string& styleName() const;
    const FontMetrics& metrics() const;

    // The advance width of a character in the units of the request; nothing when the face has
    // no glyph for it.
    std::optional<double> charWidth(char32_t ch);

private:
    struct Face;
    explicit Font(std::unique_ptr<Face> face);
    std::unique_ptr<Face> m_face;
};

}  // namespace platform::fonts
