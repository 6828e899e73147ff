// The text position, colour and decoration operations of the text draw pass, and the decoration
// runs they keep: each run remembers where it started and the spread of the line offsets and
// thicknesses of the fonts it crossed, and is drawn when it ends (attribute off, a jump of the
// position, a colour change).
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/drawing_codes.h"
#include "engine/translator.h"
#include "printing/queue_codes.h"
#include "text/font_table.h"
#include "text/output_text.h"

namespace spoolhost {

using namespace printing;

namespace {

// Moves bits 25 to 27 of the decoration word down to the 0xE00 range, so that the result compares
// directly with the kStyle constants: 0x02000000 gives 0x200.
DWORD styleOf(DWORD word) { return (word >> 16) & 0xE00; }

// The middle of a {lowest, highest} spread. Halves are dropped toward zero, so {4, 7} gives 5 and
// {-4, -3} gives -3.
LONG average(const std::array<SHORT, 2>& v) { return (LONG{v[0]} + v[1]) / 2; }

}  // namespace

// Turns a stretch measured along the text and an offset across it into a page rectangle. The sums
// are made in 64 bits and narrowed by clampPosition only at the end. At 900 the text runs up the
// page: x 100, y 500, length 40, across 5 and thickness 2 give left 105, top 460, right 107,
// bottom 500.
RECT decorationLineRect(LONG escapement, std::int64_t x, std::int64_t y, std::int64_t along,
                        std::int64_t length, std::int64_t across, std::int64_t thickness) {
    // A run that went backwards is turned round so that left stays below right and top below
    // bottom: along 0 with length -30 becomes along -30 with length 30.
    if (length < 0) {
        along += length;
        length = -length;
    }
    const auto rect = [](std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
        return RECT{clampPosition(l), clampPosition(t), clampPosition(r), clampPosition(b)};
    };
    switch (escapement) {
        case 900:
            return rect(x + across, y - along - length, x + across + thickness, y - along);
        case 1800:
            return rect(x - along - length, y - across - thickness, x - along, y - across);
        case 2700:
            return rect(x - across - thickness, y + along, x - across, y + along + length);
        default:
            return rect(x + along, y + across, x + along + length, y + across + thickness);
    }
}

// Distance from the stored position to the target along the text direction, positive for a forward
// move. The offset is taken off the target only, because TextMoveTo has already subtracted it from
// positions it stored. At escapement 0, x 100, to_x 350 and ox 50 give 200.
LONG revisionBarWidth(LONG escapement, LONG x, LONG y, LONG to_x, LONG to_y, LONG ox, LONG oy) {
    switch (escapement) {
        case 900:
            return clampPosition(std::int64_t{y} + oy - to_y);
        case 1800:
            return clampPosition(std::int64_t{x} + ox - to_x);
        case 2700:
            return clampPosition(std::int64_t{to_y} - oy - y);
        default:
            return clampPosition(std::int64_t{to_x} - ox - x);
    }
}

// Red is in the lowest byte and the shade percentage in the highest: 0x64FF8000 unpacks to red 0,
// green 128, blue 255, shade 100.
PackedColour unpackColour(DWORD packed) {
    return PackedColour{static_cast<WORD>(packed & 0xFF), static_cast<WORD>((packed >> 8) & 0xFF),
                        static_cast<WORD>((packed >> 16) & 0xFF), static_cast<BYTE>(packed >> 24)};
}

// Moves each component toward 255 by the part the shade leaves out: 55 at shade 50 becomes 55 +
// 200 * 50 / 100 = 155. Shade 0 gives 0xFFFF rather than 255, so code that builds a COLORREF from
// the result cuts the components to 255 first.
PackedColour applyShade(PackedColour c) {
    if (c.shade >= 100) return c;
    if (c.shade == 0) return PackedColour{0xFFFF, 0xFFFF, 0xFFFF, 0};
    const auto lighten = [&](WORD v) {
        const LONG out = v + (255 - LONG{v}) * (100 - c.shade) / 100;
        return static_cast<WORD>(std::clamp<LONG>(out, 0, 255));
    };
    return PackedColour{lighten(c.red), lighten(c.green), lighten(c.blue), c.shade};
}

// A pattern of 24 segments, read from bit 23 down, where a set bit is drawn. 0xEEEEEE is three
// segments on and one off. Zero means the style has no pattern, and drawLine then draws one
// unbroken bar.
DWORD dottedMask(DWORD style) {
    switch (style) {
        case kStyleDotted:
            return 0xAAAAAA;
        case kStyleDashed:
            return 0xEEEEEE;
        case kStyleDashDot:
            return 0xEBAEBA;
        case kStyleDashDotDot:
            return 0xEAEAEA;
        default:
            return 0;
    }
}

// Splits a line into its drawn parts, with segments twice as long as the line is thick, so the
// pattern grows with the font. Dashed at thickness 2 and length 30 has segments of 4 and gives {0,
// 12} and {16, 12}. The last part is cut at the length. The length must be positive; drawLine puts
// the sign back afterwards.
std::vector<Stretch> dottedStretches(DWORD style, LONG length, LONG thickness) {
    std::vector<Stretch> out;
    const DWORD mask = dottedMask(style);
    const LONG segment = 2 * std::max<LONG>(thickness, 1);
    if (mask == 0 || length <= 0) return out;
    int bit = 23;
    for (LONG at = 0; at < length; at += segment) {
        if (mask & (1u << bit)) {
            const LONG part = std::min(segment, length - at);
            // Neighbouring drawn segments make one stretch.
            if (!out.empty() && out.back().start + out.back().length == at)
                out.back().length += part;
            else
                out.push_back(Stretch{at, part});
        }
        // After bit 0 the pattern starts again at bit 23, so lines longer than 24 segments repeat
        // it.
        bit = bit == 0 ? 23 : bit - 1;
    }
    return out;
}

// Also the null check for job() and printer(): StartRuns, ExtendRuns and FinishRuns use both
// without another test once this has returned true.
bool COutputText::decorationsOn() const {
    return job() != nullptr && (job()->deviceState & kDeviceStateDecorations) != 0 &&
           printer() != nullptr;
}

// How far the position has moved along the text direction since the run started; negative when it
// moved back. It reads the job without a null check, so decorationsOn must have passed first.
LONG COutputText::runLength(const Run& run) const {
    const CSpoolHostSettings* j = job();
    switch (escapement()) {
        case 0:
            return clampPosition(std::int64_t{j->textX} - run.x);
        case 900:
            return clampPosition(std::int64_t{run.y} - j->textY);
        case 1800:
            return clampPosition(std::int64_t{run.x} - j->textX);
        case 2700:
            return clampPosition(std::int64_t{j->textY} - run.y);
        default:
            // Other angles draw no decoration lines: such text goes through outlines.
            return 0;
    }
}

// Opens the given runs at the job's current position, with both ends of each spread set to the
// current font's values. The style is read from the decoration word as it stands now and is shared
// by both kinds of underline, so TextDecoration stores the new word before it calls this.
void COutputText::StartRuns(DWORD bits) {
    if (!decorationsOn()) return;
    const FontRecord* font = m_fonts.CurrentFont();
    m_style = styleOf(job()->textDecoration);
    const auto start = [&](Run& run, SHORT offset, SHORT thickness) {
        run.x = job()->textX;
        run.y = job()->textY;
        run.offset = {offset, offset};
        run.thickness = {thickness, thickness};
    };
    // With no font the runs start with zero offsets and thicknesses. The conditional yields a
    // temporary copy of the array, which the const reference keeps alive to the end of the method.
    const auto& d = font != nullptr ? font->decoration : std::array<SHORT, 8>{};
    if (bits & kAttrDoubleUnderline) {
        start(m_double, d[2], d[3]);
        m_double.second_offset = {d[4], d[4]};
        m_double.second_thickness = {d[5], d[5]};
    }
    if (bits & kAttrUnderline) start(m_underline, d[0], d[1]);
    if (bits & kAttrStrikeOut) start(m_strike, d[6], d[7]);
}

// Takes the current font into the spread of the runs that are on, leaving their start positions
// alone. An underline opened at offset 4 that meets a font with offset 7 becomes {4, 7}.
void COutputText::ExtendRuns() {
    if (!decorationsOn() || m_fonts.CurrentFont() == nullptr) return;
    const auto& d = m_fonts.CurrentFont()->decoration;
    const auto widen = [](std::array<SHORT, 2>& v, SHORT value) {
        v[0] = std::min(v[0], value);
        v[1] = std::max(v[1], value);
    };
    const DWORD bits = job()->textDecoration;
    if (bits & kAttrDoubleUnderline) {
        widen(m_double.offset, d[2]);
        widen(m_double.thickness, d[3]);
        widen(m_double.second_offset, d[4]);
        widen(m_double.second_thickness, d[5]);
    }
    if (bits & kAttrUnderline) {
        widen(m_underline.offset, d[0]);
        widen(m_underline.thickness, d[1]);
    }
    if (bits & kAttrStrikeOut) {
        widen(m_strike.offset, d[6]);
        widen(m_strike.thickness, d[7]);
    }
}

// Draws the given runs from their start to the job's current position. It neither clears the
// attributes nor moves the starts, so the caller has to restart a run that goes on, or drop its
// attribute; otherwise the same stretch is drawn again at the next call.
void COutputText::FinishRuns(DWORD bits) {
    bits &= kAttrRuns;
    if (bits == 0 || !decorationsOn()) return;
    HDC dc = printer();
    const int mode = SetBkMode(dc, TRANSPARENT);
    const bool double_byte = m_fonts.DoubleByteMode();
    const LONG e = escapement();
    // In double-byte text the lowest line of the spread is taken (the highest for 2700).
    const auto pick = [&](const std::array<SHORT, 2>& v) {
        if (!double_byte) return average(v);
        return LONG{e == 2700 ? v[0] : v[1]};
    };
    // Zero length means nothing was covered, or an angle without decoration lines. A negative
    // length is still drawn.
    if (bits & kAttrDoubleUnderline) {
        if (const LONG length = runLength(m_double); length != 0) {
            drawLine(m_double.x, m_double.y, length, pick(m_double.offset),
                     average(m_double.thickness), m_style);
            drawLine(m_double.x, m_double.y, length, pick(m_double.second_offset),
                     average(m_double.second_thickness), m_style);
        }
        // A single underline that is on together with the double one is drawn up to the same point
        // and restarted there. The restart makes its length zero, so the underline branch below
        // does not draw the stretch a second time when both bits were passed.
        if ((bits | job()->textDecoration) & kAttrUnderline) {
            FinishRuns(kAttrUnderline);
            StartRuns(kAttrUnderline);
        }
    }
    if (bits & kAttrUnderline) {
        if (const LONG length = runLength(m_underline); length != 0) {
            // The height of the wave is the spread of the underline offsets over the run's fonts:
            // offsets 4 to 7 give 3. Double-byte text uses 0.
            if (m_style == kStyleWave) {
                const LONG amplitude =
                    double_byte ? 0 : m_underline.offset[1] - m_underline.offset[0];
                drawWave(m_underline.x, m_underline.y, length, pick(m_underline.offset),
                         average(m_underline.thickness), amplitude);
            } else {
                drawLine(m_underline.x, m_underline.y, length, pick(m_underline.offset),
                         average(m_underline.thickness), m_style);
            }
        }
    }
    // Strike-out ignores the style and the double-byte rule: it is a solid line at the average
    // offset.
    if (bits & kAttrStrikeOut) {
        if (const LONG length = runLength(m_strike); length != 0)
            drawLine(m_strike.x, m_strike.y, length, average(m_strike.offset),
                     average(m_strike.thickness), kStyleSolid);
    }
    // SetBkMode returns 0 on failure. If the first call failed there is no old mode to put back,
    // so the second is skipped and the failure is reported once.
    if (mode == 0 || SetBkMode(dc, mode) == 0) report("SetBkMode");
}

void COutputText::drawLine(LONG x, LONG y, LONG length, LONG offset, LONG thickness, DWORD style) {
    if (style == kStyleDouble) thickness *= 2;
    const COLORREF colour = RGB(std::min<WORD>(m_decoration_colour[0], 255),
                                std::min<WORD>(m_decoration_colour[1], 255),
                                std::min<WORD>(m_decoration_colour[2], 255));
    // The brush is kept between lines. One made for another colour is deleted and cleared before
    // fillWith gets it, so that neither the old colour nor the old handle lingers.
    if (m_line_brush != nullptr && m_line_brush_colour != colour) {
        DeleteObject(m_line_brush);
        m_line_brush = nullptr;
    }
    m_line_brush_colour = colour;
    const LONG e = escapement();
    // The pattern is worked out on the positive length, capped at kLongestPattern, and the sign is
    // put back on start and length. It therefore begins at the run's start in either direction:
    // with a run of -30, the stretch {16, 12} covers -28 to -16.
    if (dottedMask(style) != 0) {
        const LONG sign = length < 0 ? -1 : 1;
        for (const Stretch& s :
             dottedStretches(style, std::min(length * sign, kLongestPattern), thickness))
            fillWith(
                m_line_brush, colour,
                decorationLineRect(e, x, y, sign * s.start, sign * s.length, offset, thickness));
        return;
    }
    fillWith(m_line_brush, colour, decorationLineRect(e, x, y, 0, length, offset, thickness));
}

// Builds the wave from short flat pieces. Each pair of half-waves steps across from 0 to
// -amplitude and back, with a longer piece at each turn. Thickness 2, amplitude 1 and length 14
// give a step of 3, a period of 8 and one pair; the 6 units left over add 3 to each longer piece,
// giving pieces of 2, 5, 2 and 5.
std::vector<WaveStretch> waveStretches(LONG length, LONG thickness, LONG amplitude) {
    std::vector<WaveStretch> out;
    const LONG sign = length < 0 ? -1 : 1;
    length = std::min(length * sign, kLongestPattern);
    thickness = std::max<LONG>(thickness, 1);
    const LONG step = thickness + thickness / 2;
    const LONG period = 2 * step + 2 * amplitude;
    LONG pairs = period > 0 ? length / period : 0;
    const LONG half = period > 0 ? (length - pairs * period) / 2 : 0;
    LONG grow = 0;
    // With at most one pair, half the leftover goes to each longer piece. With more pairs it is
    // shared out among them, and only when that comes to more than one unit each.
    if (pairs <= 1)
        grow = half;
    else if (pairs < half)
        grow = half / pairs;
    pairs = std::max<LONG>(pairs, 1);
    LONG at = 0;
    LONG across = 0;
    // Cuts a piece at the end of the line and skips empty ones. The sign goes on both start and
    // length, so a backward run is mirrored about its start.
    const auto piece = [&](LONG part) {
        part = std::min(part, length - at);
        if (part > 0) out.push_back(WaveStretch{sign * at, sign * part, across});
        at += std::max<LONG>(part, 0);
    };
    for (LONG p = 0; p < 2 * pairs && at < length; ++p) {
        const LONG direction = p % 2 == 0 ? -1 : 1;
        for (LONG k = 0; k < amplitude && at < length; ++k) {
            piece(thickness);
            across += direction;
        }
        piece(step + 1 - 2 + grow);
    }
    return out;
}

void COutputText::drawWave(LONG x, LONG y, LONG length, LONG offset, LONG thickness,
                           LONG amplitude) {
    const COLORREF colour = RGB(std::min<WORD>(m_decoration_colour[0], 255),
                                std::min<WORD>(m_decoration_colour[1], 255),
                                std::min<WORD>(m_decoration_colour[2], 255));
    m_line_brush_colour = colour;
    const LONG e = escapement();
    // The same minimum of 1 that waveStretches applies, so the pieces drawn are as thick as the
    // steps were planned for.
    const LONG t = std::max<LONG>(thickness, 1);
    for (const WaveStretch& w : waveStretches(length, thickness, amplitude))
        fillWith(m_line_brush, colour,
                 decorationLineRect(e, x, y, w.start, w.length, offset + w.across, t));
}

// The order matters: FinishRuns takes the job's position as the end of the runs and StartRuns
// takes it as their new start, so the position must change between them. Bits whose attribute is
// off are dropped. The caller must have checked the job for null.
void COutputText::moveRuns(DWORD bits, LONG x, LONG y) {
    bits &= job()->textDecoration;
    FinishRuns(bits);
    job()->textX = x;
    job()->textY = y;
    StartRuns(bits);
}

void COutputText::TextMoveTo(LONG x, LONG y, int flag) {
    CSpoolHostSettings* j = job();
    if (j == nullptr) return;
    const TranslatorDrawingState& state = m_engine.drawingState;
    // Lengths were scaled at the horizontal resolution, so y is taken back to 1/1200 inch and
    // scaled again at the vertical one: y 300 at 600 by 1200 becomes 600.
    if (j->pageResolutionX != j->pageResolutionY && j->pageResolutionX != 0)
        y = static_cast<LONG>(std::int64_t{j->pageResolutionY} *
                              (std::int64_t{y} * 1200 / j->pageResolutionX) / 1200);
    const LONG ox = state.physicalOffsetX, oy = state.physicalOffsetY;
    const FontRecord* font = m_fonts.CurrentFont();
    // The bar starts at the old position, so it has to be drawn before moveRuns replaces it.
    if (flag == 1 && !printsColour() && (j->textDecoration & kAttrRevision) && font != nullptr &&
        printer() != nullptr) {
        DrawRevisionBar(
            j->textX, j->textY,
            revisionBarWidth(font->logFont.lfEscapement, j->textX, j->textY, x, y, ox, oy),
            font->textMetrics.tmAscent, font->textMetrics.tmDescent);
    }
    // A flag of 1 leaves strike-out running, and the underlines too if kAttrKeepUnderline is set;
    // such a run later spans the gap, as its start stays put. Other flags end and restart every
    // run that is on.
    DWORD bits = kAttrRuns;
    if (flag == 1)
        bits = (j->textDecoration & kAttrKeepUnderline) ? 0 : kAttrDoubleUnderline | kAttrUnderline;
    moveRuns(bits, clampPosition(std::int64_t{x} - ox), clampPosition(std::int64_t{y} - oy));
}

void COutputText::TextAdvance(LONG dx, LONG dy, int flag) {
    CSpoolHostSettings* j = job();
    if (j == nullptr) return;
    LONG x = dx, y = dy;
    // Turns the advance by the text angle in degrees, with y growing down the page: dx 10 at 90
    // degrees becomes x 0, y -10. An angle that is not finite is ignored. This comes before the
    // resolution correction, which must act on the page's y.
    if (j->textAngle != 0.0f && std::isfinite(j->textAngle)) {
        const double a = j->textAngle * std::numbers::pi / 180.0;
        x = roundHalfAway(dx * std::cos(a) + dy * std::sin(a));
        y = roundHalfAway(-dx * std::sin(a) + dy * std::cos(a));
    }
    if (j->pageResolutionX != j->pageResolutionY && j->pageResolutionX != 0)
        y = static_cast<LONG>(std::int64_t{j->pageResolutionY} *
                              (std::int64_t{y} * 1200 / j->pageResolutionX) / 1200);
    const FontRecord* font = m_fonts.CurrentFont();
    if (flag != 0 && x != 0 && !printsColour() && (j->textDecoration & kAttrRevision) &&
        font != nullptr && printer() != nullptr)
        DrawRevisionBar(j->textX, j->textY, std::abs(x), font->textMetrics.tmAscent,
                        font->textMetrics.tmDescent);
    // In a mirrored job the horizontal advance is subtracted; the vertical one is added as usual.
    const LONG nx = clampPosition((j->jobFlags & kJobFlagMirrored) ? std::int64_t{j->textX} - x
                                                                   : std::int64_t{j->textX} + x);
    DWORD bits = 0;
    if (flag == 2)
        bits = kAttrRuns;
    else if (flag == 0 || (flag == 1 && !(j->textDecoration & kAttrKeepUnderline)))
        bits = kAttrDoubleUnderline | kAttrUnderline;
    // Any other flag (a kerning gap inside a word) keeps the runs going.
    moveRuns(bits, nx, clampPosition(std::int64_t{j->textY} + y));
}

// Only attributes that change are touched. Going from underline with strike-out to underline with
// double underline draws the strike-out, starts the double underline and leaves the underline's
// start where it was. The old runs are finished before the word is stored because FinishRuns still
// consults the old word.
void COutputText::TextDecoration(DWORD word) {
    CSpoolHostSettings* j = job();
    if (j == nullptr) return;
    const DWORD current = j->textDecoration;
    FinishRuns(current & ~word);
    j->textDecoration = word;
    StartRuns(word & ~current);
}

// Does nothing unless the job prints in black and white. With background_test, a result equal to
// the device's background colour is inverted, so 255 on white becomes 0.
void COutputText::convertColour(PackedColour& c, bool background_test) const {
    const CSpoolHostSettings* j = job();
    if (j == nullptr || !blackAndWhiteJob(m_engine.engineSettings, *j)) return;
    const Rgb bw = toBlackAndWhite({c.red, c.green, c.blue});
    c.red = bw.red;
    c.green = bw.green;
    c.blue = bw.blue;
    if (background_test && printer() != nullptr) {
        const COLORREF background = GetBkColor(printer());
        if (RGB(c.red & 0xFF, c.green & 0xFF, c.blue & 0xFF) == background) {
            // Keep it visible on its background.
            c.red = c.green = c.blue = static_cast<WORD>(255 - (c.red & 0xFF));
        }
    }
}

void COutputText::TextColor(DWORD packed) {
    CSpoolHostSettings* j = job();
    if (j == nullptr) return;
    // These runs are drawn up to here and restarted, so the stretch so far takes the decoration
    // colour held now and not one set later.
    const DWORD runs = j->textDecoration & 0x6800;
    FinishRuns(runs);
    StartRuns(runs);
    ApplyTextColour(packed);
}

void COutputText::ApplyTextColour(DWORD packed) {
    CSpoolHostSettings* j = job();
    if (j == nullptr) return;
    PackedColour c = unpackColour(packed);
    // Judged on the requested colour, before any conversion. Only pure black or white at shade 0
    // or 100 counts as no colour; grey 128, or black at shade 50, counts as coloured.
    const bool is_colour = !((c.red == c.green && c.green == c.blue) &&
                             (c.red == 0 || c.red == 255) && (c.shade == 0 || c.shade == 100));
    // Conversion comes before shading, so a black-and-white job can still give grey: black at
    // shade 50 ends as 127.
    convertColour(c, true);
    c = applyShade(c);
    const auto r = static_cast<BYTE>(std::min<WORD>(c.red, 255));
    const auto g = static_cast<BYTE>(std::min<WORD>(c.green, 255));
    const auto b = static_cast<BYTE>(std::min<WORD>(c.blue, 255));
    if (printer() != nullptr && SetTextColor(printer(), RGB(r, g, b)) == CLR_INVALID)
        report("SetTextColor");
    if ((j->deviceState & kDeviceStateDecorations) && m_engine.drawingState.drawing) {
        // Outlines and fills of outline text take the text colour.
        m_engine.drawingState.drawing->ColorSetRgbt(c.red, c.green, c.blue, 0, 1, 3, 0);
        m_engine.drawingState.drawing->ColorSetRgbt(c.red, c.green, c.blue, 0, 1, 1, 0);
    }
    m_text_colour_is_colour = is_colour;
    if (is_colour)
        j->deviceFlags |= kDeviceFlagColouredText;
    else
        j->deviceFlags &= ~kDeviceFlagColouredText;
}

void COutputText::HighlightColor(DWORD packed) {
    PackedColour c = unpackColour(packed);
    const CSpoolHostSettings* j = job();
    // Black-and-white jobs turn any highlight other than pure black or white into mid grey, which
    // the shade may then lighten: 127 at shade 50 becomes 191.
    if (j != nullptr && blackAndWhiteJob(m_engine.engineSettings, *j) &&
        !(c.red == c.green && c.green == c.blue && (c.red == 0 || c.red == 255)))
        c.red = c.green = c.blue = 127;
    c = applyShade(c);
    // The brush is dropped only when the colour really changes, so repeated highlights of one
    // colour keep it.
    if (c.red != m_highlight.red || c.green != m_highlight.green || c.blue != m_highlight.blue) {
        m_highlight = c;
        if (m_highlight_brush != nullptr) DeleteObject(m_highlight_brush);
        m_highlight_brush = nullptr;
    }
}

// Only stores the colour; lines take the one held when their run is drawn. Components may be
// 0xFFFF after shade 0 and are cut to 255 at drawing.
void COutputText::DecorationColor(DWORD packed) {
    PackedColour c = unpackColour(packed);
    convertColour(c, true);
    c = applyShade(c);
    m_decoration_colour = {c.red, c.green, c.blue};
}

// The table's entries: the text operations of the draw pass and the glyph run codes.
void installTextCodes(QueueCodeTable& table) {
    // The text output is looked up at each call instead of being captured, so an engine without
    // one simply skips the operation.
    table.textMoveTo = [](CQueueCodeTranslator& t, LONG x, LONG y, int flag) {
        if (COutputText* o = t.Engine().textOutput) o->TextMoveTo(x, y, flag);
    };
    table.textAdvance = [](CQueueCodeTranslator& t, LONG x, LONG y, int flag) {
        if (COutputText* o = t.Engine().textOutput) o->TextAdvance(x, y, flag);
    };
    table.textDecoration = [](CQueueCodeTranslator& t, DWORD word) {
        if (COutputText* o = t.Engine().textOutput) o->TextDecoration(word);
    };
    table.textColor = [](CQueueCodeTranslator& t, DWORD colour) {
        if (COutputText* o = t.Engine().textOutput) o->TextColor(colour);
    };
    table.highlightColor = [](CQueueCodeTranslator& t, DWORD colour) {
        if (COutputText* o = t.Engine().textOutput) o->HighlightColor(colour);
    };
    table.decorationColor = [](CQueueCodeTranslator& t, DWORD colour) {
        if (COutputText* o = t.Engine().textOutput) o->DecorationColor(colour);
    };
    table.records[kCodeGlyphFont] = [](CQueueCodeTranslator& t, const BYTE* record, int loaded,
                                       DWORD length) {
        // The buffer is declared before the payload and handed to payloadOf, so it outlives the
        // GlyphFont call that reads the payload.
        std::vector<BYTE> copy;
        const auto payload = payloadOf(t, record, loaded, length, copy);
        if (payload && t.Engine().textOutput) t.Engine().textOutput->GlyphFont(*payload);
    };
    table.records[kCodeGlyphOutline] = [](CQueueCodeTranslator& t, const BYTE* record, int loaded,
                                          DWORD length) {
        std::vector<BYTE> copy;
        const auto payload = payloadOf(t, record, loaded, length, copy);
        if (payload && t.Engine().textOutput) t.Engine().textOutput->GlyphOutline(*payload);
    };
}

}  // namespace spoolhost
