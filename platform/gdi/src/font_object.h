#pragma once
// Font objects and their realisations. A font object keeps the LOGFONTA it was made from; each
// DC scale it is drawn at realises it once: a face opened at the device height, its metrics
// rounded to device pixels as GDI reports them, its advance widths and its glyph images (aliased
// and antialiased) at the font's escapement.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fonts/font.h"
#include "platform/gdi/text.h"
#include "state.h"

namespace platform::gdi {

// A glyph image as runs of ink: rows counted down from the baseline origin, columns right of it.
struct GlyphRun {
    int y;
    int x0;
    int x1;  // exclusive
};
struct GlyphImage {
    bool rendered = false;       // false past the largest rasterised size: fill the outline instead
    std::vector<GlyphRun> runs;  // an aliased image
    // An antialiased image: `width` coverage bytes a row, its first pixel `left` columns right of
    // the origin and `top` rows below it.
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> coverage;
    std::size_t bytes() const { return runs.size() * sizeof(GlyphRun) + coverage.size(); }
};

// A font's glyph images of one kind, by glyph. Only whole images are kept, and no more than a
// budget of bytes: a full cache starts again. Images are shared, so that a run being drawn keeps
// its own when the cache lets them go.
struct GlyphImageCache {
    static constexpr std::size_t kBudget = std::size_t{8} << 20;
    std::unordered_map<std::uint32_t, std::shared_ptr<const GlyphImage>> images;
    std::size_t bytes = 0;
    void keep(std::uint32_t glyph, std::shared_ptr<const GlyphImage> image);
};

struct RealisedFont {
    explicit RealisedFont(fonts::Font opened) : font(std::move(opened)) {}

    fonts::Font font;
    double y_scale = 0;  // device pixels per font unit, vertically
    double x_scale = 0;  // and horizontally (differs when the LOGFONT gives a width)
    double angle = 0;    // the escapement in degrees
    bool shift_jis = false;
    TEXTMETRICA tm{};  // device units
    // Bytes, then Latin-1 code points given as UTF-16, the characters dialogs mostly show.
    std::array<std::optional<int>, 512> small_widths{};
    std::array<std::optional<std::uint32_t>, 512> small_glyphs{};
    std::unordered_map<std::uint32_t, int> glyph_widths;  // the other characters', by glyph
    GlyphImageCache images;                               // aliased
    GlyphImageCache smooth_images;                        // antialiased

    // Characters are bytes, or Shift-JIS double-byte codes (lead byte high) in a Japanese font,
    // or Unicode code points marked with kUnicodeCode (text given as UTF-16).
    char32_t unicodeOf(std::uint32_t code) const;
    std::uint32_t glyphOf(std::uint32_t code);
    int width(std::uint32_t code);  // the rounded advance in device pixels
    // The glyph's image at the font's escapement, as far as it meets `window` (device pixels
    // about the glyph's origin): a glyph of thousands of pixels an em partly on the page is drawn
    // only there, and one wholly off it not at all.
    std::shared_ptr<const GlyphImage> image(std::uint32_t glyph, bool antialiased,
                                            const fonts::PixelWindow& window);
    bool isLeadByte(std::uint8_t byte) const {
        return shift_jis && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC));
    }
};

struct FontObject : Object {
    FontObject() : Object(Kind::Font) {}
    LOGFONTA logfont{};
    // By device height and width.
    std::map<std::pair<int, int>, std::shared_ptr<RealisedFont>> realised;
};

// The DC's font realised at the DC's scale; null when no face can be opened.
RealisedFont* realiseSelected(Dc& dc);

// The extended text metrics of the DC's font, as a driver answers GETEXTENDEDTEXTMETRICS; none
// when no face can be opened.
std::optional<EXTTEXTMETRIC> extendedTextMetric(Dc& dc);

// Device pixels a logical unit along y (and x), always positive.
double yScaleOf(const Dc& dc);
double xScaleOf(const Dc& dc);

// The characters of a string: bytes, with Shift-JIS pairs joined in a Japanese font. A lead byte
// at the end stands alone. `bytes_used` gives how many bytes each character took.
std::vector<std::uint32_t> decodeText(const RealisedFont& font, const char* text, int count,
                                      std::vector<int>* bytes_used = nullptr);
// The characters of UTF-16 text, as Unicode codes (kUnicodeCode set) whatever the font's code
// page; a surrogate pair is one character (`units_used` 2), a lone surrogate U+FFFD.
inline constexpr std::uint32_t kUnicodeCode = 0x80000000u;
std::vector<std::uint32_t> decodeUnits(const char16_t* text, int count,
                                       std::vector<int>* units_used = nullptr);

std::shared_ptr<FontObject> makeStockFont(const char* face, LONG height, LONG weight,
                                          BYTE pitch_and_family);

}  // namespace platform::gdi
