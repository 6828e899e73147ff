// The text operations of PDF jobs (codes 78, 79, 87, 88, 97 and 101). The text position stays
// in the page's device units, as the text layout gives it; decoration runs are kept in 1/1200
// inch, the document's unit, and drawn as filled rectangles when they end. They are drawn
// whether or not the job asks the text output to draw decorations itself: the document has no
// device text that would carry them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "pdf/pdf_translator.h"
#include "postscript/font_record.h"
#include "text/font_table.h"
#include "text/output_text.h"

namespace spoolhost {
namespace {

constexpr LONG kUnitsPerInch = 1200;
// The underline is one seventeenth of the font's height thick, rounded up.
constexpr LONG kUnderlineThicknessDivisor = 17;

DWORD styleOf(DWORD word) { return (word >> 16) & 0xE00; }

COLORREF colourOf(const PackedColour& c) {
    return RGB(std::min<WORD>(c.red, 255), std::min<WORD>(c.green, 255),
               std::min<WORD>(c.blue, 255));
}

// Which runs a move of the text position ends and starts again: the tab and gap flags let an
// underline run on where the layout asks for it, as on every output.
DWORD runsBrokenByMove(DWORD attributes, int flag, bool advance) {
    const DWORD underlines = kAttrDoubleUnderline | kAttrUnderline;
    if (flag == 0) return advance ? underlines : kAttrRuns;
    if (flag == 1) return (attributes & kAttrKeepUnderline) != 0 ? 0 : underlines;
    if (flag == 2 && advance) return kAttrRuns;
    // Any other flag (a kerning gap inside a word, a baseline shift under an underline) keeps
    // the runs going.
    return 0;
}

}  // namespace

LONG CPDFQueueCodeTranslator::escapement() const {
    const CFontTable* table = Engine().fontTable;
    const FontRecord* font = table != nullptr ? table->CurrentFont() : nullptr;
    return font != nullptr ? font->logFont.lfEscapement : 0;
}

CPDFQueueCodeTranslator::DecorationMetrics CPDFQueueCodeTranslator::decorationMetrics(
    DecorationKind kind) const {
    DecorationMetrics m;
    const CFontTable* table = Engine().fontTable;
    const FontRecord* font = table != nullptr ? table->CurrentFont() : nullptr;
    if (font == nullptr) return m;
    // The font's metrics are in its own device units along the line's resolution.
    const LONG e = font->logFont.lfEscapement;
    const auto resolution = static_cast<LONG>(font->resolution[(e == 900 || e == 2700) ? 0 : 1]);
    const auto scale = [&](SHORT v) {
        return resolution > 0 ? static_cast<LONG>(std::int64_t{v} * kUnitsPerInch / resolution)
                              : LONG{v};
    };
    const auto& d = font->decoration;
    switch (kind) {
        case kDouble:
            m.offset = {scale(d[2]), scale(d[4])};
            m.thickness = {scale(d[3]), scale(d[5])};
            break;
        case kUnderline:
            m.offset = {scale(d[0]), 0};
            m.thickness = {
                (LONG{font->size} + kUnderlineThicknessDivisor - 1) / kUnderlineThicknessDivisor,
                0};
            break;
        case kStrike:
            m.offset = {scale(d[6]), 0};
            m.thickness = {scale(d[7]), 0};
            break;
    }
    return m;
}

void CPDFQueueCodeTranslator::startDecorations(DWORD bits) {
    const CSpoolHostSettings* job = JobSettings();
    if (job == nullptr) return;
    m_style = styleOf(job->textDecoration);
    const std::pair<double, double> units = pageUnits();
    const double ux = units.first, uy = units.second;
    const auto start = [&](DecorationKind kind) {
        DecorationRun& run = m_runs[kind];
        run.x = scalePosition(job->textX, ux);
        run.y = scalePosition(job->textY, uy);
        run.start = decorationMetrics(kind);
    };
    if (bits & kAttrDoubleUnderline) start(kDouble);
    if (bits & kAttrUnderline) start(kUnderline);
    if (bits & kAttrStrikeOut) start(kStrike);
}

void CPDFQueueCodeTranslator::endDecorations(DWORD bits) {
    const CSpoolHostSettings* job = JobSettings();
    if (job == nullptr || (bits & kAttrRuns) == 0) return;
    const auto [ux, uy] = pageUnits();
    const LONG x = scalePosition(job->textX, ux), y = scalePosition(job->textY, uy);
    const LONG e = escapement();
    const auto lengthOf = [&](const DecorationRun& run) -> LONG {
        switch (e) {
            case 0:
                return clampPosition(std::int64_t{x} - run.x);
            case 900:
                return clampPosition(std::int64_t{run.y} - y);
            case 1800:
                return clampPosition(std::int64_t{run.x} - x);
            case 2700:
                return clampPosition(std::int64_t{y} - run.y);
            default:
                // Text at other angles is drawn through outlines, without these lines.
                return 0;
        }
    };
    const auto mean = [](LONG a, LONG b) { return (a + b) / 2; };
    if (bits & kAttrDoubleUnderline) {
        const DecorationRun& run = m_runs[kDouble];
        const DecorationMetrics end = decorationMetrics(kDouble);
        // Double-byte text takes the lower of the two fonts' lines (the upper one when the
        // text runs downwards) so that the lines clear the tall characters.
        const bool pick = job->doubleByte == 1;
        if (const LONG length = lengthOf(run); length != 0)
            for (std::size_t line = 0; line < 2; ++line) {
                const LONG a = run.start.offset[line], b = end.offset[line];
                const LONG offset = !pick       ? mean(a, b)
                                    : e == 2700 ? std::min(a, b)
                                                : std::max(a, b);
                drawDecorationLine(run.x, run.y, length, offset,
                                   mean(run.start.thickness[line], end.thickness[line]), m_style,
                                   0);
            }
    }
    if (bits & kAttrUnderline) {
        const DecorationRun& run = m_runs[kUnderline];
        const LONG spread = std::abs(decorationMetrics(kUnderline).offset[0] - run.start.offset[0]);
        if (const LONG length = lengthOf(run); length != 0)
            drawDecorationLine(run.x, run.y, length, run.start.offset[0], run.start.thickness[0],
                               m_style, spread);
    }
    if (bits & kAttrStrikeOut) {
        const DecorationRun& run = m_runs[kStrike];
        const DecorationMetrics end = decorationMetrics(kStrike);
        if (const LONG length = lengthOf(run); length != 0)
            drawDecorationLine(run.x, run.y, length, mean(run.start.offset[0], end.offset[0]),
                               mean(run.start.thickness[0], end.thickness[0]), kStyleSolid, 0);
    }
}

void CPDFQueueCodeTranslator::drawDecorationLine(LONG x, LONG y, LONG length, LONG offset,
                                                 LONG thickness, DWORD style, LONG amplitude) {
    thickness = std::max<LONG>(thickness, 1);
    // A double-thickness line is as thick here as on the other outputs.
    if (style == kStyleDouble) thickness *= 2;
    const LONG e = escapement();
    const LONG sign = length < 0 ? -1 : 1;
    if (dottedMask(style) != 0) {
        for (const Stretch& s :
             dottedStretches(style, std::min(length * sign, kLongestPattern), thickness))
            fillRectangle(
                decorationLineRect(e, x, y, sign * s.start, sign * s.length, offset, thickness),
                m_decoration_colour);
    } else if (style == kStyleWave) {
        for (const WaveStretch& w : waveStretches(length, thickness, amplitude))
            fillRectangle(
                decorationLineRect(e, x, y, w.start, w.length, offset + w.across, thickness),
                m_decoration_colour);
    } else {
        fillRectangle(decorationLineRect(e, x, y, 0, length, offset, thickness),
                      m_decoration_colour);
    }
}

void CPDFQueueCodeTranslator::moveDecorations(DWORD bits, LONG x, LONG y) {
    CSpoolHostSettings* job = JobSettings();
    if (job == nullptr) return;
    bits &= job->textDecoration;
    endDecorations(bits);
    job->textX = x;
    job->textY = y;
    startDecorations(bits);
}

void CPDFQueueCodeTranslator::drawRevisionBar(LONG width) {
    const CSpoolHostSettings* job = JobSettings();
    const CFontTable* table = Engine().fontTable;
    const FontRecord* font = table != nullptr ? table->CurrentFont() : nullptr;
    // Revised text is red where the job prints in colour; without colour it gets a grey bar.
    if (job == nullptr || font == nullptr || (job->textDecoration & kAttrRevision) == 0 ||
        EngineSettings().PrintSettings().value(PrintSettingsBlock::kColourMode) != 0)
        return;
    const RECT cell = textCellRect(font->logFont.lfEscapement, job->textX, job->textY, width,
                                   font->textMetrics.tmAscent, font->textMetrics.tmDescent);
    const auto [ux, uy] = pageUnits();
    fillRectangle(RECT{scalePosition(cell.left, ux), scalePosition(cell.top, uy),
                       scalePosition(cell.right, ux), scalePosition(cell.bottom, uy)},
                  kRevisionBarGrey);
}

void CPDFQueueCodeTranslator::TextMoveTo(LONG x, LONG y, int flag) {
    const CSpoolHostSettings* job = JobSettings();
    if (job == nullptr) return;
    // The layout's positions count from the printable area's corner, as on the printers.
    const TranslatorDrawingState& state = DrawingState();
    if (flag == 1)
        drawRevisionBar(revisionBarWidth(escapement(), job->textX, job->textY, x, y,
                                         state.physicalOffsetX, state.physicalOffsetY));
    moveDecorations(runsBrokenByMove(job->textDecoration, flag, false),
                    clampPosition(std::int64_t{x} - state.physicalOffsetX),
                    clampPosition(std::int64_t{y} - state.physicalOffsetY));
}

void CPDFQueueCodeTranslator::TextAdvance(LONG dx, LONG dy, int flag) {
    const CSpoolHostSettings* job = JobSettings();
    if (job == nullptr) return;
    if (flag != 0 && dx != 0) drawRevisionBar(std::abs(dx));
    const std::int64_t x = (job->jobFlags & kJobFlagMirrored) != 0 ? std::int64_t{job->textX} - dx
                                                                   : std::int64_t{job->textX} + dx;
    moveDecorations(runsBrokenByMove(job->textDecoration, flag, true), clampPosition(x),
                    clampPosition(std::int64_t{job->textY} + dy));
}

void CPDFQueueCodeTranslator::TextDecoration(DWORD word) {
    CSpoolHostSettings* job = JobSettings();
    if (job == nullptr) return;
    const DWORD current = job->textDecoration;
    endDecorations(current & ~word);
    job->textDecoration = word;
    startDecorations(word & ~current);
}

void CPDFQueueCodeTranslator::TextColour(DWORD packed) {
    CSpoolHostSettings* job = JobSettings();
    if (job == nullptr) return;
    // The lines so far keep the colour they were drawn in.
    const DWORD runs = job->textDecoration & kAttrRuns;
    endDecorations(runs);
    startDecorations(runs);
    // The text output converts the colour for the job and sets it on the measuring context,
    // where the glyph runs take it from.
    if (COutputText* output = Engine().textOutput) output->ApplyTextColour(packed);
}

void CPDFQueueCodeTranslator::HighlightColour(DWORD packed) {
    if (COutputText* output = Engine().textOutput) {
        output->HighlightColor(packed);
        m_highlight = output->HighlightColour();
    } else {
        m_highlight = colourOf(applyShade(unpackColour(packed)));
    }
}

void CPDFQueueCodeTranslator::DecorationColour(DWORD packed) {
    if (COutputText* output = Engine().textOutput) {
        output->DecorationColor(packed);
        const auto& c = output->DecorationColour();
        m_decoration_colour = colourOf(PackedColour{c[0], c[1], c[2], 100});
    } else {
        m_decoration_colour = colourOf(applyShade(unpackColour(packed)));
    }
}

}  // namespace spoolhost
