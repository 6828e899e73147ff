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
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/expected.h"
#include "platform/fonts/export.h"

namespace platform::fonts {

struct FontRequest {
    std::string face_name;    // UTF-8
    std::int32_t height = 0;  // > 0 cell height, < 0 em height, in the caller's units; 0 is refused
    std::int32_t weight = 0;  // 1 to 1000 as in LOGFONT (400 normal, 700 bold); 0 for normal
    bool italic = false;
    std::string language;  // a language the face must cover ("ja"), or empty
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

// What the face's own tables say, in font units (y up). Faces without an OS/2 table take their
// horizontal header's values where one exists and zero elsewhere.
struct FaceInfo {
    std::int32_t units_per_em = 0;
    std::int32_t win_ascent = 0;  // the Windows cell
    std::int32_t win_descent = 0;
    std::int32_t line_gap = 0;
    std::int32_t average_width = 0;
    std::int32_t max_advance = 0;
    std::int32_t weight = 400;
    bool italic = false;
    bool fixed_pitch = false;
    bool shift_jis = false;  // the face covers the Japanese code page
    std::int32_t x_height = 0;
    std::int32_t cap_height = 0;
    std::int32_t underline_position = 0;  // top of the underline, negative below the baseline
    std::int32_t underline_thickness = 0;
    std::int32_t strikeout_position = 0;
    std::int32_t strikeout_size = 0;
    std::int32_t mac_ascent = 0;
    std::int32_t mac_descent = 0;  // negative below the baseline
    std::int32_t mac_line_gap = 0;
    std::int32_t box_x_min = 0, box_y_min = 0, box_x_max = 0, box_y_max = 0;
    double italic_angle = 0;  // degrees, negative leaning right
    std::int32_t subscript_x_size = 0, subscript_y_size = 0;
    std::int32_t subscript_x_offset = 0, subscript_y_offset = 0;
    std::int32_t superscript_x_size = 0, superscript_y_size = 0;
    std::int32_t superscript_x_offset = 0, superscript_y_offset = 0;
    std::array<std::uint8_t, 10> panose{};
    std::uint16_t fs_selection = 0;
    std::uint16_t fs_type = 0;
    std::uint8_t family_class = 0;  // the OS/2 family class, high byte
    std::string full_name;
};

// A glyph's advance and ink box in font units; an empty glyph has an empty box.
struct GlyphBox {
    std::int32_t advance = 0;
    std::int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// A pair of the face's kern table: glyph indexes and the amount in font units.
struct GlyphKern {
    std::uint32_t left;
    std::uint32_t right;
    std::int32_t amount;
};

// A glyph's outline in font units, y up: closed contours of on-curve points and quadratic or
// cubic control points, as the face stores them.
struct OutlinePoint {
    enum class Tag : std::uint8_t { On, Conic, Cubic };
    double x;
    double y;
    Tag tag;
};
using OutlineContour = std::vector<OutlinePoint>;

// A glyph image, rows top down; its top-left pixel is `left` pixels right of the origin and `top`
// pixels above it. An aliased image has one bit a pixel, most significant first; an antialiased
// one a byte of coverage a pixel (0 none, 255 full).
struct GlyphBitmap {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
    bool antialiased = false;
    bool whole = true;  // false when the image was cut to a window (or lies wholly outside it)
    std::vector<std::uint8_t> bits;
    std::uint8_t coverage(int x, int y) const {
        const std::uint8_t* row = bits.data() + static_cast<std::size_t>(y) * pitch;
        if (antialiased) return row[x];
        return ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
    }
};

// Pixels about a glyph's origin as a device counts them: columns [left, right) right of it and
// rows [top, bottom) below it (negative above).
struct PixelWindow {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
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

    const FaceInfo& info() const;
    // The font file the face was read from, and the face's index in it (for writers that embed
    // the face).
    const std::string& file() const;
    int faceIndex() const;
    // The caller's units per font unit.
    double scale() const;
    // The face's glyph for a character; 0 when it has none.
    std::uint32_t glyphIndex(char32_t ch) const;
    std::optional<GlyphBox> glyphBox(std::uint32_t glyph);
    // The horizontal pairs of the kern table (format 0 subtables); GPOS kerning is not read.
    const std::vector<GlyphKern>& kerning();
    std::optional<std::vector<OutlineContour>> outline(std::uint32_t glyph);
    // The glyph drawn by FreeType at x_scale by y_scale pixels per font unit, turned
    // counter-clockwise by `angle` degrees about its origin: by the monochrome rasteriser, or as
    // 8-bit coverage when `antialiased`. With `within`, only the part of the image inside the
    // window is kept (an aliased image's columns cut at whole bytes), and an image wholly
    // outside it is not drawn at all; the pixels kept are those of the whole image.
    std::optional<GlyphBitmap> render(std::uint32_t glyph, double x_scale, double y_scale,
                                      double angle, bool antialiased = false,
                                      const PixelWindow* within = nullptr);

private:
    struct Face;
    explicit Font(std::unique_ptr<Face> face);
    std::unique_ptr<Face> m_face;
};

// A Type 1 face that fontconfig lists under a family name, kept in a form that a PostScript
// printer is sent as it is (binary segments, PFB, or text, PFA): its file, the metrics file
// beside it (same name, ".afm") or empty, and the PostScript name FreeType reads from the font.
struct Type1Face {
    std::string file;
    std::string metrics_file;
    std::string postscript_name;
};

// The Type 1 face of the family (its exact name, no aliases) in the weight and slant asked for;
// nothing when there is none in either form. Answers are kept for the process's life.
PLATFORM_FONTS_EXPORT std::optional<Type1Face> findType1Face(const std::string& family, bool bold,
                                                             bool italic);

// A Shift-JIS double-byte code (lead byte high) as Unicode; 0 when it has none.
PLATFORM_FONTS_EXPORT char32_t shiftJisToUnicode(std::uint16_t code);

}  // namespace platform::fonts
