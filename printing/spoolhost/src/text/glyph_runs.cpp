// Glyph runs that the application positions itself (codes 56 and 57): the glyph font and the
// glyphs' size, then runs of glyph codes with their advances from the run's position, shaped by
// the run's matrix. Glyphs the printer shows as they are (upright at one size, in plain black or
// without an outline colour) are device text, in the run's fill colour; others are outlines.
#include <optional>
#include <vector>

#include "engine/page_codes.h"
#include "engine/payload_fields.h"
#include "status_reporter.h"
#include "text/font_table.h"
#include "text/output_text.h"

namespace spoolhost {

namespace {

// Code 57: the fixed fields before the glyph codes.
constexpr std::size_t kGlyphRunFixed = 21;

}  // namespace

void COutputText::GlyphFont(std::span<const BYTE> payload) {
    const PayloadFields p(payload);
    if (!p.holds(0, 8)) {
        m_engine.services.ReportError(kMessageShortRecord, true);
        return;
    }
    FontRecord* font = m_fonts.FindFont(p.i32(0), 1);
    if (font == nullptr) {
        m_engine.services.ReportError(kMessageFontNotSelected, true);
        return;
    }
    m_glyph_font = font;
    // The em height and width in 1/3600 inch.
    m_glyph_height = static_cast<WORD>(p.u16(4) / 3);
    m_glyph_width = static_cast<WORD>(p.u16(6) / 3);
}

void COutputText::GlyphOutline(std::span<const BYTE> payload) {
    // A payload shorter than its fixed fields holds no run (its count would go negative).
    if (payload.size() < kGlyphRunFixed) {
        m_engine.services.ReportError(kMessageShortRecord, true);
        return;
    }
    m_engine.services.ReportStatus(kKindBusyText, 0);
    const PayloadFields p(payload);
    const std::size_t n = (payload.size() - kGlyphRunFixed) / 4;
    CSpoolHostSettings* j = job();
    if (n == 0 || j == nullptr || printer() == nullptr || m_glyph_font == nullptr) return;
    m_fonts.SelectOutputFont(m_glyph_font->identifier, 0);
    const FontRecord* font = m_fonts.CurrentFont();
    if (font == nullptr) return;
    const LONG resolution = j->pageResolutionX;
    const auto device = [&](LONG v) { return ScaleToDevice(v, 1200, 1, resolution); };
    std::vector<char> bytes;
    std::vector<INT> advances;
    bytes.reserve(2 * n);
    advances.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const WORD ansi = m_fonts.ProductToAnsi(p.u16(kGlyphRunFixed + 2 * i), font);
        const INT advance = device(static_cast<SHORT>(p.u16(kGlyphRunFixed + 2 * (n + i))));
        if (ansi > 0xFF) {
            bytes.push_back(static_cast<char>(ansi >> 8));
            advances.push_back(advance);
            bytes.push_back(static_cast<char>(ansi & 0xFF));
            advances.push_back(0);
        } else {
            bytes.push_back(static_cast<char>(ansi));
            advances.push_back(advance);
        }
    }
    // The run's origin is on the baseline.
    const LONG x = device(static_cast<SHORT>(p.u16(1)));
    const LONG y = device(static_cast<SHORT>(p.u16(3)));
    const GlyphShape shape{
        device(m_glyph_width), device(m_glyph_height), {p.i32(5), p.i32(9), p.i32(13), p.i32(17)}};
    // Device text shows a coloured run in its fill colour, as the outlines would.
    HDC dc = printer();
    const std::optional<COLORREF> fill = printsColour() ? colouredFill() : std::nullopt;
    COLORREF previous = CLR_INVALID;
    if (fill) {
        previous = SetTextColor(dc, *fill);
        if (previous == CLR_INVALID) report("SetTextColor");
    }
    if (!drawOutlineText(*font, x, y, bytes, advances, &shape))
        glyphRunText(*font, shape, x, y, bytes, advances);
    if (previous != CLR_INVALID) SetTextColor(dc, previous);
}

void COutputText::glyphRunText(const FontRecord& font, const GlyphShape& shape, LONG x, LONG y,
                               std::span<const char> bytes, std::span<const INT> advances) {
    HDC dc = printer();
    // The glyphs' height on the page, where the font's differs.
    const LONG height = -roundHalfAway(shape.matrix[3] / 65536.0 * shape.width);
    HFONT sized = nullptr;
    HGDIOBJ previous = nullptr;
    if (height != 0 && height != font.logFont.lfHeight) {
        LOGFONTA lf = font.logFont;
        lf.lfHeight = height;
        lf.lfWidth = 0;
        sized = CreateFontIndirectA(&lf);
        if (sized != nullptr) previous = SelectObject(dc, sized);
    }
    const UINT align = SetTextAlign(dc, TA_BASELINE);
    const int mode = SetBkMode(dc, TRANSPARENT);
    if (!ExtTextOutA(dc, x, y, 0, nullptr, bytes.data(), static_cast<UINT>(bytes.size()),
                     advances.data()))
        report("ExtTextOut");
    if (mode != 0) SetBkMode(dc, mode);
    if (align != GDI_ERROR) SetTextAlign(dc, align);
    if (previous != nullptr) SelectObject(dc, previous);
    if (sized != nullptr) DeleteObject(sized);
}

}  // namespace spoolhost
