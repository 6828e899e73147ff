// Device text of the text draw pass: runs cut into chunks, the revision bar and highlight behind
// them, shadow, widths or justification, and the position's advance along the escapement.
#include "text/output_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/translator.h"
#include "text/font_table.h"
#include "text/outline_cache.h"
#include "text/paragraph_store.h"

namespace spoolhost {

namespace {

constexpr DWORD kOptionJustifySpaces = 0x8;  // device option bits A: SetTextJustification
constexpr COLORREF kShadowGrey = 0x7F7F7F;

}  // namespace

// The second value is 0 on success, 0x60003 for a zero divisor and 0x60002 for a quotient out of
// range. Both failures give the largest magnitude with the matching sign, and 0 / 0 counts as
// positive.
RoundedQuotient divideRounded(LONG value, SHORT divisor) {
    if (divisor == 0)
        return {value < 0 ? -std::numeric_limits<LONG>::max() : std::numeric_limits<LONG>::max(),
                0x60003};
    const std::int64_t v = value, d = divisor;
    // Half up: the quotient of (2v + d) / 2d, floored, for either sign.
    std::int64_t numerator = 2 * v + d, denominator = 2 * d;
    // The floor step below relies on a positive denominator.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    std::int64_t q = numerator / denominator;
    // Division truncates toward zero, so an inexact negative quotient is one too high: -5 / 3
    // becomes -7 / 6, which truncates to -1 and is corrected to -2. Exact halves go up, as -7 / 2
    // gives -12 / 4 = -3.
    if (numerator % denominator != 0 && numerator < 0) --q;
    // This happens just for the lowest LONG divided by -1.
    if (q > std::numeric_limits<LONG>::max() || q < std::numeric_limits<LONG>::min())
        return {q < 0 ? -std::numeric_limits<LONG>::max() : std::numeric_limits<LONG>::max(),
                0x60002};
    return {static_cast<LONG>(q), 0};
}

// 2.5 gives 3 and -2.5 gives -3; infinities and NaN give 0. The limits are tested before the cast,
// which is undefined for a double outside LONG's range.
LONG roundHalfAway(double value) {
    if (!std::isfinite(value)) return 0;
    const double r = std::round(value);
    if (r >= static_cast<double>(std::numeric_limits<LONG>::max()))
        return std::numeric_limits<LONG>::max();
    if (r <= static_cast<double>(std::numeric_limits<LONG>::min()))
        return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(r);
}

// The lower bound is minus the maximum, not the lowest LONG, so a clamped position can be negated
// without overflow.
LONG clampPosition(std::int64_t value) {
    constexpr std::int64_t kMost = std::numeric_limits<LONG>::max();
    return static_cast<LONG>(std::clamp<std::int64_t>(value, -kMost, kMost));
}

// Unlike roundHalfAway this cuts the fraction off, so -2.7 becomes -2.
LONG scalePosition(double value, double scale) {
    const double scaled = value * scale;
    if (!std::isfinite(scaled)) return 0;
    constexpr double kMost = std::numeric_limits<LONG>::max();
    return static_cast<LONG>(std::clamp(std::trunc(scaled), -kMost, kMost));
}

COutputText::COutputText(EngineState& engine, CFontTable& fonts)
    : m_engine(engine), m_fonts(fonts), m_outlines(std::make_unique<OutlineCache>()) {
    engine.textOutput = this;
}

COutputText::~COutputText() {
    EndJob();
    for (HBRUSH* brush : {&m_line_brush, &m_revision_brush, &m_highlight_brush})
        if (*brush != nullptr) DeleteObject(*brush);
    // Another object may have registered itself since, and its pointer must stay.
    if (m_engine.textOutput == this) m_engine.textOutput = nullptr;
}

// Cached outlines do not outlive the job, while the brushes stay until the destructor.
void COutputText::EndJob() {
    m_glyph_font = nullptr;
    m_outlines->clear();
}

HDC COutputText::printer() const { return job() != nullptr ? job()->printerDC : nullptr; }

void COutputText::report(const char* call) const {
    m_engine.services.ReportError(kMessageGdiFailed, true, call, true);
}

// Moves the job's position past a run of the given width. Escapement counts tenths of a degree
// counterclockwise and y grows downward, so at 900 the text climbs and y falls. The right angles
// are handled apart to stay in exact integers.
void COutputText::advance(const FontRecord& font, LONG width) {
    CSpoolHostSettings* j = job();
    switch (const LONG t = font.logFont.lfEscapement) {
        case 0:
            j->textX = clampPosition(std::int64_t{j->textX} + width);
            break;
        case 900:
            j->textY = clampPosition(std::int64_t{j->textY} - width);
            break;
        case 1800:
            j->textX = clampPosition(std::int64_t{j->textX} - width);
            break;
        case 2700:
            j->textY = clampPosition(std::int64_t{j->textY} + width);
            break;
        default: {
            // Above 900 the angle is mirrored and the sign of the rise turned to match. A width of
            // 100 at 300 moves x by 87 and y by -50; at 3300 the angle is again 30 degrees, and y
            // moves by +50.
            const double a = (t <= 900 ? t : 3600 - t) * std::numbers::pi / 1800.0;
            j->textX = clampPosition(std::int64_t{j->textX} + roundHalfAway(width * std::cos(a)));
            const std::int64_t rise = roundHalfAway(width * std::sin(a));
            j->textY = clampPosition(std::int64_t{j->textY} + (t <= 900 ? -rise : rise));
            break;
        }
    }
}

void COutputText::textAt(const FontRecord& font, LONG x, LONG y, std::span<const char> bytes,
                         std::span<const INT> widths, bool use_widths, bool outline) {
    // A false answer means nothing was drawn and device text takes over. True also covers a run
    // given up after an error was reported, which must not be printed a second time here. The
    // outline path draws its own shadow and takes the position without the font's origin offset.
    if (outline && drawOutlineText(font, x, y, bytes, widths)) return;
    HDC dc = printer();
    const int n = static_cast<int>(bytes.size());
    const DWORD attributes = job()->textDecoration;
    const auto draw = [&](LONG at_x, LONG at_y) {
        at_x += font.originOffset[0];
        at_y += font.originOffset[1];
        if (use_widths && (job()->deviceOptionsA & kOptionJustifySpaces)) {
            // Spread what the widths add to the font's own over the spaces.
            SIZE own{};
            // Measured before a space may be appended, so that the difference below is purely what
            // the widths add.
            GetTextExtentPoint32A(dc, bytes.data(), n, &own);
            LONG sum = 0;
            for (INT w : widths) sum += w;
            std::vector<char> text(bytes.begin(), bytes.end());
            int breaks = static_cast<int>(std::count(text.begin(), text.end(), ' '));
            // Justification needs a break character to widen. Without one, the appended space
            // takes the whole difference and the visible characters keep their own widths.
            if (breaks == 0) {
                text.push_back(' ');
                breaks = 1;
            }
            // With widths adding up to 120, an own extent of 100 and two spaces, the 20 extra
            // units are shared by the two.
            SetTextJustification(dc, static_cast<int>(sum - own.cx), breaks);
            if (!TextOutA(dc, at_x, at_y, text.data(), static_cast<int>(text.size())))
                report("TextOut");
            // The DC keeps its justification, which would stretch later text and falsify the next
            // extent measured.
            SetTextJustification(dc, 0, 0);
        } else if (use_widths) {
            if (!ExtTextOutA(dc, at_x, at_y, 0, nullptr, bytes.data(), static_cast<UINT>(n),
                             widths.data()))
                report("ExtTextOut");
        } else if (!TextOutA(dc, at_x, at_y, bytes.data(), n)) {
            report("TextOut");
        }
    };
    if (attributes & kAttrShadow) {
        const COLORREF colour = GetTextColor(dc);
        SetTextColor(dc, kShadowGrey);
        // The shadow goes first so that the text covers it. An average width of 21 and a height of
        // 44 put it 3 units left and 4 up.
        draw(x - font.textMetrics.tmAveCharWidth / 7, y - font.textMetrics.tmHeight / 11);
        if (SetTextColor(dc, colour) == CLR_INVALID) report("SetTextColor");
    }
    draw(x, y);
}

// Characters from first up to but not including end are translated to ANSI bytes and gathered with
// their widths. Each full chunk is flushed: background, text, then the position's advance, so the
// next chunk starts where this one ended. A first of 0xFFFF means there is no run.
void COutputText::OutputTextRun(WORD first, WORD end, const ParagraphStore& store, LONG space_extra,
                                LONG letter_extra, DWORD flags) {
    (void)space_extra;  // the printer's widths already hold the extras
    (void)letter_extra;
    if (first == 0xFFFF || job() == nullptr || printer() == nullptr) return;
    FontRecord* font = m_fonts.CurrentFont();
    if (font == nullptr) return;
    HDC dc = printer();
    // The loop indexes the store's arrays directly, so the end may not pass its count.
    end = std::min<WORD>(end, store.count());
    const bool use_widths = (flags & kRunWidthsHoldExtras) != 0 || font->metrics.kind() == 4;
    // Decided once, so all chunks of the run ask for the same kind of drawing.
    const bool outline = wantsOutlines(*font);
    // A double-byte font's widths are kept in the device's scaled units.
    const int width_shift =
        job()->doubleByte != 0 ? std::clamp<LONG>(font->scalingFactor[0], 0, 16) : 0;

    std::vector<char> bytes;
    std::vector<INT> widths;
    bytes.reserve(kTextChunk);
    widths.reserve(kTextChunk);
    const auto flush = [&] {
        if (bytes.empty()) return;
        // The sum is 64-bit and then clamped. The position advances by these widths even when the
        // text is drawn without them.
        std::int64_t sum = 0;
        for (INT w : widths) sum += w;
        const LONG total = clampPosition(sum);
        if (SetBkMode(dc, TRANSPARENT) == 0) report("SetBkMode");
        // The background is filled at the job's current position, so it has to come before the
        // text it would cover and before the advance.
        DrawRunBackground(*font, total);
        textAt(*font, job()->textX, job()->textY, bytes, widths, use_widths, outline);
        advance(*font, total);
        bytes.clear();
        widths.clear();
    };
    for (WORD i = first; i < end; ++i) {
        // Marks add neither bytes nor width.
        if (store.flags[i] & kCharMark) continue;
        const WORD ansi = m_fonts.ProductToAnsi(store.characters[i], font);
        const bool two = ansi > 0xFF;
        // Flushing before the character is added keeps both bytes of a double-byte character in
        // the same chunk.
        if (bytes.size() + (two ? 2 : 1) > kTextChunk) flush();
        if (two) {
            bytes.push_back(static_cast<char>(ansi >> 8));
            // With a shift of 4, a stored width of 320 becomes 20.
            widths.push_back(store.widths[i] >> width_shift);
            bytes.push_back(static_cast<char>(ansi & 0xFF));
            // Widths must stay parallel to the bytes, as ExtTextOut reads one per byte. The lead
            // byte carries the character's whole advance and the trail byte none.
            widths.push_back(0);
        } else {
            bytes.push_back(static_cast<char>(ansi));
            widths.push_back(store.widths[i] >> width_shift);
        }
    }
    // The last chunk is seldom full, so the loop has not drawn it.
    flush();
}

void COutputText::DrawRunBackground(const FontRecord& font, LONG width) {
    if (job() == nullptr || printer() == nullptr) return;
    const DWORD attributes = job()->textDecoration;
    const TEXTMETRICA& tm = font.textMetrics;
    const LONG x = job()->textX, y = job()->textY;
    const LONG above = tm.tmInternalLeading + tm.tmAscent;
    if ((attributes & kAttrRevision) && !printsColour())
        DrawRevisionBar(x, y, width, above, tm.tmDescent);
    // Filled after the revision bar and over the same rectangle, so the highlight is what shows
    // when both apply.
    if (attributes & kAttrHighlight) drawHighlight(x, y, width, above, tm.tmDescent);
}

bool COutputText::printsColour() const {
    return m_engine.engineSettings.PrintSettings().value(PrintSettingsBlock::kColourMode) != 0;
}

// The brush is created on first use and stays in the caller's member. The colour counts only while
// that member is null, so a new colour needs the old brush deleted and the member reset.
void COutputText::fillWith(HBRUSH& brush, COLORREF colour, const RECT& rect) {
    HDC dc = printer();
    if (brush == nullptr) brush = CreateSolidBrush(colour);
    const int mode = SetBkMode(dc, TRANSPARENT);
    if (mode == 0) report("SetBkMode");
    if (brush == nullptr || !FillRect(dc, &rect, brush)) report("FillRect");
    // A mode of 0 means the first call failed, leaving no earlier mode to restore.
    if (mode != 0 && SetBkMode(dc, mode) == 0) report("SetBkMode");
}

// The cell around a run whose baseline starts at (x, y), turned with the text. At 900, from (100,
// 500) with width 60, 20 above and 5 below, it is left 80, top 440, right 105, bottom 500. Angles
// other than the three listed get the upright cell.
RECT textCellRect(LONG escapement, std::int64_t x, std::int64_t y, std::int64_t width,
                  std::int64_t above, std::int64_t below) {
    const auto ordered = [](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
        // Turned cells and negative widths give corners in reverse order, so they are sorted here.
        // The 64-bit sums are clamped only at this point.
        return RECT{clampPosition(std::min(x1, x2)), clampPosition(std::min(y1, y2)),
                    clampPosition(std::max(x1, x2)), clampPosition(std::max(y1, y2))};
    };
    switch (escapement) {
        case 900:
            return ordered(x - above, y, x + below, y - width);
        case 1800:
            return ordered(x, y + above, x - width, y - below);
        case 2700:
            return ordered(x + above, y, x - below, y + width);
        default:
            return ordered(x, y - above, x + width, y + below);
    }
}

// Comes from the current font, not from the record passed to DrawRunBackground, so the two have to
// be the same for the cell to follow the text.
LONG COutputText::escapement() const {
    const FontRecord* font = m_fonts.CurrentFont();
    return font != nullptr ? font->logFont.lfEscapement : 0;
}

void COutputText::DrawRevisionBar(LONG x, LONG y, LONG width, LONG above, LONG below) {
    fillWith(m_revision_brush, kRevisionBarGrey,
             textCellRect(escapement(), x, y, width, above, below));
}

COLORREF COutputText::HighlightColour() const {
    // RGB keeps just the low byte of each part, so without the limit 256 would turn into 0.
    return RGB(std::min<WORD>(m_highlight.red, 255), std::min<WORD>(m_highlight.green, 255),
               std::min<WORD>(m_highlight.blue, 255));
}

void COutputText::drawHighlight(LONG x, LONG y, LONG width, LONG above, LONG below) {
    fillWith(m_highlight_brush, HighlightColour(),
             textCellRect(escapement(), x, y, width, above, below));
}

}  // namespace spoolhost
