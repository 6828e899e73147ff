#pragma once
// Text on the printer: runs of a paragraph store drawn as device text at the job's text
// position, which then moves by the run's advance along the font's escapement; the text position,
// colour and decoration operations of the text draw pass (codes 78, 79, 87, 88, 97, 101) with the
// decoration runs they keep (underline, double underline, strike-out, revision bar); and glyph runs
// that the application positions itself (codes 56 and 57). Runs the printer cannot show as device
// text (colours a monochrome printer must dither, outlined text, unevenly scaled pages) are drawn
// as glyph outlines through the job's drawing object, with a cache of converted outlines.
//
// One object per process, reached by the translators through the engine state. Main thread only:
// the decoration state assumes one job at a time.
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/print_settings_provider.h"
#include "platform/base/types.h"
#include "platform/gdi/gdi.h"
#include "postscript/font_record.h"

namespace spoolhost {

class CFontTable;
class OutlineCache;
class ParagraphStore;
struct ConvertedOutline;

// Attribute word bits of code 87.
inline constexpr DWORD kAttrOutline = 0x80;
inline constexpr DWORD kAttrShadow = 0x200;
inline constexpr DWORD kAttrRevision = 0x400;
inline constexpr DWORD kAttrDoubleUnderline = 0x800;
inline constexpr DWORD kAttrStrikeOut = 0x2000;
inline constexpr DWORD kAttrUnderline = 0x4000;
inline constexpr DWORD kAttrKeepUnderline = 0x20000;
inline constexpr DWORD kAttrHighlight = 0x100000;
inline constexpr DWORD kAttrRuns = kAttrDoubleUnderline | kAttrUnderline | kAttrStrikeOut;
// The revision bar behind revised text on printers without colour.
inline constexpr COLORREF kRevisionBarGrey = 0xE6E6E6;
// Code 157 bit 20: mirrored pages, where the text advances leftwards.
inline constexpr DWORD kJobFlagMirrored = 0x100000;

// Decoration line styles: (word >> 16) & 0xE00.
inline constexpr DWORD kStyleSolid = 0;
inline constexpr DWORD kStyleDotted = 0x200;
inline constexpr DWORD kStyleDashed = 0x400;
inline constexpr DWORD kStyleDashDot = 0x600;
inline constexpr DWORD kStyleDashDotDot = 0x800;
inline constexpr DWORD kStyleWave = 0xA00;
inline constexpr DWORD kStyleDouble = 0xC00;

// Job server message of a failed GDI call (with the call's name).
inline constexpr DWORD kMessageGdiFailed = 32862;
inline constexpr DWORD kMessageFontNotSelected = 32859;

// The run flag that says the widths already hold the paragraph's extras.
inline constexpr DWORD kRunWidthsHoldExtras = 0x80;
// The most bytes of one device text call.
inline constexpr std::size_t kTextChunk = 256;

// A packed colour: byte 0 red, 1 green, 2 blue, 3 shade percent.
struct PackedColour {
    WORD red = 0;
    WORD green = 0;
    WORD blue = 0;
    BYTE shade = 100;
};
PackedColour unpackColour(DWORD packed);
// Shade: 100 or more keeps the colour, 1 to 99 lightens towards white, 0 gives 0xFFFF each.
PackedColour applyShade(PackedColour colour);

// The dotted masks of the line styles, read from bit 23 down; 0 for a style that is not dotted.
DWORD dottedMask(DWORD style);
// The stretches of a dotted decoration line of length `length` and thickness `thickness`, as
// (start, length) along the line.
struct Stretch {
    LONG start;
    LONG length;
};
std::vector<Stretch> dottedStretches(DWORD style, LONG length, LONG thickness);
// Patterned lines are drawn stretch by stretch; past this length (far beyond any page) they are
// cut, so that a position far off the page cannot make millions of stretches.
inline constexpr LONG kLongestPattern = 1 << 16;
// The pieces of a wavy decoration line of length `length` (negative: backwards): each `length`
// long from `start` along the line, `across` off the line's offset.
struct WaveStretch {
    LONG start;
    LONG length;
    LONG across;
};
std::vector<WaveStretch> waveStretches(LONG length, LONG thickness, LONG amplitude);
// A decoration line's stretch for the escapement: from `along` on the line through (x, y),
// `length` long, `across` below the baseline and `thickness` thick.
RECT decorationLineRect(LONG escapement, std::int64_t x, std::int64_t y, std::int64_t along,
                        std::int64_t length, std::int64_t across, std::int64_t thickness);

// The cell of text `width` long from the baseline point (x, y) along the escapement, `above` the
// baseline and `below` it, as a device rectangle.
RECT textCellRect(LONG escapement, std::int64_t x, std::int64_t y, std::int64_t width,
                  std::int64_t above, std::int64_t below);
// The width of the revision bar a move of the text position from (x, y) to (to_x, to_y) draws
// along the escapement; the target still holds the device's physical offset (ox, oy).
LONG revisionBarWidth(LONG escapement, LONG x, LONG y, LONG to_x, LONG to_y, LONG ox, LONG oy);

// 16.16 and rounding helpers of the text output.
struct RoundedQuotient {
    LONG value;
    DWORD status;  // 0, 0x60002 (does not fit) or 0x60003 (zero divisor)
};
RoundedQuotient divideRounded(LONG value, SHORT divisor);
LONG roundHalfAway(double value);
// A position sum kept inside 32 bits (positions far off the page stay there).
LONG clampPosition(std::int64_t value);
// A position times a scale, truncated toward zero and kept inside 32 bits as `clampPosition`
// keeps it (a position far off the page times a scale above 1 does not fit); 0 when not finite.
LONG scalePosition(double value, double scale);

class COutputText {
public:
    COutputText(EngineState& engine, CFontTable& fonts);
    virtual ~COutputText();
    COutputText(const COutputText&) = delete;
    COutputText& operator=(const COutputText&) = delete;

    // Draws characters first to end - 1 of `store` at the text position and advances it; first
    // 0xFFFF draws nothing.
    void OutputTextRun(WORD first, WORD end, const ParagraphStore& store, LONG space_extra,
                       LONG letter_extra, DWORD flags);

    // Codes 56 and 57, by their payloads.
    void GlyphFont(std::span<const BYTE> payload);
    void GlyphOutline(std::span<const BYTE> payload);

    // The text operations of the draw pass.
    void TextMoveTo(LONG x, LONG y, int flag);
    void TextAdvance(LONG dx, LONG dy, int flag);
    void TextDecoration(DWORD word);
    void TextColor(DWORD packed);
    // The text colour on the device (converted and shaded) without touching the runs.
    void ApplyTextColour(DWORD packed);
    void HighlightColor(DWORD packed);
    void DecorationColor(DWORD packed);

    // Decoration runs: start and finish for a set of attribute bits, extend on a font change.
    void StartRuns(DWORD bits);
    void ExtendRuns();
    void FinishRuns(DWORD bits);
    void DrawRevisionBar(LONG x, LONG y, LONG width, LONG above, LONG below);
    // What stands behind a run `width` long at the text position in `font`: the revision bar
    // (on a page printed without colour) and the highlight, as the text's attributes ask.
    void DrawRunBackground(const FontRecord& font, LONG width);

    // The end of a job: the glyph font and the cached outlines go.
    void EndJob();
    const OutlineCache& Outlines() const { return *m_outlines; }
    const std::array<WORD, 3>& DecorationColour() const { return m_decoration_colour; }
    COLORREF HighlightColour() const;
    // Whether the last text colour was neither black nor white (a monochrome printer cannot
    // show it as device text).
    bool TextColourIsColour() const { return m_text_colour_is_colour; }

private:
    struct Run {
        LONG x = 0;
        LONG y = 0;
        std::array<SHORT, 2> offset{};  // smallest, largest
        std::array<SHORT, 2> thickness{};
        std::array<SHORT, 2> second_offset{};
        std::array<SHORT, 2> second_thickness{};
    };

    CSpoolHostSettings* job() const { return m_engine.jobSettings; }
    HDC printer() const;
    bool decorationsOn() const;
    void report(const char* call) const;
    LONG runLength(const Run& run) const;
    void drawLine(LONG x, LONG y, LONG length, LONG offset, LONG thickness, DWORD style);
    void drawWave(LONG x, LONG y, LONG length, LONG offset, LONG thickness, LONG amplitude);
    void fillWith(HBRUSH& brush, COLORREF colour, const RECT& rect);
    void drawHighlight(LONG x, LONG y, LONG width, LONG above, LONG below);
    bool printsColour() const;
    LONG escapement() const;
    void moveRuns(DWORD bits, LONG x, LONG y);
    void convertColour(PackedColour& colour, bool background_test) const;
    void textAt(const FontRecord& font, LONG x, LONG y, std::span<const char> bytes,
                std::span<const INT> widths, bool use_widths, bool outline);
    // Whether a run of `font` goes through outlines rather than device text.
    bool wantsOutlines(const FontRecord& font) const;
    // A glyph run's shape: the glyph font's em width and height in device units and the run's
    // matrix (16.16 values, y up: x' = m11 x + m21 y, y' = m12 x + m22 y).
    struct GlyphShape {
        LONG width = 0;
        LONG height = 0;
        std::array<LONG, 4> matrix{0x10000, 0, 0, 0x10000};
        // Upright at one size: what the printer's own text shows as it is.
        bool upright() const;
    };
    // Draws the bytes as outlines from the baseline point (x, y), a glyph run's glyphs in its
    // shape; false when it declined (the printer shows the text as well itself, or the font has
    // no outlines) and drew nothing.
    bool drawOutlineText(const FontRecord& font, LONG x, LONG y, std::span<const char> bytes,
                         std::span<const INT> widths, const GlyphShape* shape = nullptr);
    // The drawing object's text fill colour when it is a colour (neither black nor white).
    std::optional<COLORREF> colouredFill() const;
    // A glyph run the outlines declined, as device text at the height its matrix gives.
    void glyphRunText(const FontRecord& font, const GlyphShape& shape, LONG x, LONG y,
                      std::span<const char> bytes, std::span<const INT> advances);
    class GlyphSource;
    // Where the glyphs of `font` are read for a run: from the printer, or, on a page scaled
    // unevenly, from the font at the display's resolution. Null when that font cannot be made.
    std::unique_ptr<GlyphSource> glyphSource(const FontRecord& font, LONG subunits);
    const ConvertedOutline* glyphOutline(const GlyphSource& source, UINT code, bool outline_only);
    void advance(const FontRecord& font, LONG width);

    EngineState& m_engine;
    CFontTable& m_fonts;
    DWORD m_style = 0;
    Run m_underline;
    Run m_double;
    Run m_strike;
    std::array<WORD, 3> m_decoration_colour{};
    PackedColour m_highlight{0xFFFF, 0xFFFF, 0, 100};
    HBRUSH m_line_brush = nullptr;
    COLORREF m_line_brush_colour = 0;
    HBRUSH m_revision_brush = nullptr;
    HBRUSH m_highlight_brush = nullptr;
    bool m_text_colour_is_colour = false;
    FontRecord* m_glyph_font = nullptr;
    // The glyph font's em height and width in 1/1200 inch.
    WORD m_glyph_height = 0;
    WORD m_glyph_width = 0;
    std::unique_ptr<OutlineCache> m_outlines;
};

// Fills codes 56, 57, 78, 79, 87, 88, 97 and 101 and the draw pass's text operations of `table`
// with the text output's handlers.
void installTextCodes(QueueCodeTable& table);

}  // namespace spoolhost
