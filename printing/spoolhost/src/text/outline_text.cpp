// Text as glyph outlines filled by the drawing library: when device text cannot show a run as it
// is (a colour a monochrome printer must dither, outlined text, an unevenly scaled page), each
// glyph's native outline is drawn as a region in the text colour of the drawing object's
// second fill and line slots. On a scaled page the outlines are read from the font at the
// display's resolution, so that only the page's mapping scales them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>

#include "drawkit/base.h"
#include "platform/fontstore/fontstore.h"
#include "printing/queue_records.h"
#include "text/font_table.h"
#include "text/outline_cache.h"
#include "text/output_text.h"

namespace spoolhost {

using namespace printing;

namespace {

constexpr DWORD kOptionTypedFontOutlines = 0x20;  // device option bits A
constexpr DWORD kOptionWhiteTextOutlines = 0x800;
constexpr BYTE kTextFillSlot = 1;  // the text colour's fill and line slots
constexpr BYTE kTextLineSlot = 3;
constexpr BYTE kShadowGrey = 127;
// Glyph outlines come in 1/16 device unit where the font is small enough for 16.16 values.
constexpr LONG kMostSubunits = 16;
constexpr LONG kOutlineRange = 10000;

struct Rgbt {
    unsigned char r = 0, g = 0, b = 0, t = 0;
    bool operator==(const Rgbt&) const = default;
    bool black() const { return r == 0 && g == 0 && b == 0; }
    bool white() const { return r == 255 && g == 255 && b == 255; }
};

Rgbt colourOf(CDKBASE& dk, BYTE slot) {
    Rgbt c;
    dk.ColorQueryRgbt8(&c.r, &c.g, &c.b, &c.t, 1, slot);
    return c;
}

// Whether the DC's mapping makes a page unit other than a device unit.
bool scalesUnits(HDC dc) {
    constexpr LONG kProbe = 10000;
    POINT p[2] = {{0, 0}, {kProbe, kProbe}};
    if (!LPtoDP(dc, p, 2)) return false;
    return std::abs(p[1].x - p[0].x) != kProbe || std::abs(p[1].y - p[0].y) != kProbe;
}

bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The drawing library joins a B-spline whose last point is its first into a closed curve of
// control points only; a glyph's spline back to its start is drawn in two pieces instead.
void drawRecord(CDKBASE& dk, WORD kind, std::vector<tagWTFMPOINT>& points) {
    const auto n = static_cast<DKULONG>(points.size());
    if (kind == kOutlinePolyline || n < 3) {
        dk.Polyline(DKPRIM_OUTLINE, points.data(), n);
        return;
    }
    const std::optional<tagWTFMPOINT> cut = closedSplineCut(points);
    if (!cut) {
        dk.BSpline(DKPRIM_OUTLINE, points.data(), n);
        return;
    }
    tagWTFMPOINT head[3] = {points[0], points[1], *cut};
    dk.BSpline(DKPRIM_OUTLINE, head, 3);
    points[1] = *cut;
    dk.BSpline(DKPRIM_OUTLINE, points.data() + 1, n - 1);
}

}  // namespace

bool COutputText::wantsOutlines(const FontRecord& font) const {
    const CSpoolHostSettings& j = *job();
    // Without the text output's own drawing the printer shows plain device text.
    if ((j.deviceState & kDeviceStateDecorations) == 0) return false;
    if (m_engine.drawingState.drawing == nullptr) return false;
    if (j.jobFlags & kJobFlagScaled) return true;
    // Between the right angles the printer's text has no text origin or decoration lines to
    // match: it is drawn from its baseline as outlines.
    if (font.logFont.lfEscapement % 900 != 0) return true;
    const bool postscript = m_engine.engineSettings.IsPostScriptOutput();
    const bool coloured = (j.deviceFlags & kDeviceFlagColouredText) != 0;
    if ((j.deviceFlags & kDeviceFlagMonochrome) && coloured && !postscript) return true;
    HDC dc = printer();
    const COLORREF text = GetTextColor(dc);
    if (m_engine.services.ApplicationCode() == applicationCode("KV9") && !postscript && coloured &&
        GetNearestColor(dc, text) != text)
        return true;
    const BYTE type = font.metrics.type();
    if ((j.deviceOptionsA & kOptionTypedFontOutlines) && font.metrics.kind() == 4 && type != 0 &&
        (j.charsetMode == 0 || (j.doubleByte != 0 && type < 36)))
        return true;
    if ((j.deviceOptionsA & kOptionWhiteTextOutlines) && text == RGB(255, 255, 255)) return true;
    return (j.textDecoration & kAttrOutline) != 0;
}

// Where a run's glyph outlines are read: a DC with the font selected (for the length of the
// run), the font's entry in the outline cache and the glyph transform that brings the outlines
// to 1/subunits of a page unit.
class COutputText::GlyphSource {
public:
    // The font as the printer has it: its outlines are in page units already.
    GlyphSource(HDC printer, const FontRecord& font, LONG subunits)
        : m_dc(printer),
          m_font(outlineFontKey(font.logFont)),
          m_m{static_cast<double>(subunits), 0, 0, static_cast<double>(subunits)} {}
    // The font at the display's resolution on `display` (a DC that maps nothing), brought to
    // the page's size by the ratio of the two sizes.
    GlyphSource(HDC display, HFONT font, const LOGFONTA& display_font, const FontRecord& page,
                LONG page_resolution, LONG subunits)
        : m_dc(display),
          m_font(outlineFontKey(display_font)),
          m_selected(SelectObject(display, font)) {
        const auto ratio = [](LONG on_page, LONG on_display, double otherwise) {
            return on_page != 0 && on_display != 0 ? static_cast<double>(on_page) / on_display
                                                   : otherwise;
        };
        // A height of 0 is the default size at each DC's own resolution.
        const int display_resolution = std::max(1, GetDeviceCaps(display, LOGPIXELSY));
        const double y = ratio(page.logFont.lfHeight, display_font.lfHeight,
                               static_cast<double>(page_resolution) / display_resolution);
        const double x = ratio(page.logFont.lfWidth, display_font.lfWidth, y);
        m_m = {x * subunits, 0, 0, y * subunits};
    }
    ~GlyphSource() {
        if (m_selected != nullptr) SelectObject(m_dc, m_selected);
    }
    GlyphSource(const GlyphSource&) = delete;
    GlyphSource& operator=(const GlyphSource&) = delete;

    HDC dc() const { return m_dc; }
    bool selected() const { return m_selected != nullptr; }
    const OutlineFontKey& font() const { return m_font; }
    // A glyph run's glyphs: the font's em of `em` page units brought to the glyphs' width and
    // height, then through the run's matrix.
    void shape(const GlyphShape& shape, LONG em) {
        const double d1 = m_m[0] * shape.width / em, d2 = m_m[3] * shape.height / em;
        const auto r = [&](std::size_t i) { return shape.matrix[i] / 65536.0; };
        m_m = {r(0) * d1, r(1) * d1, r(2) * d2, r(3) * d2};
    }
    MAT2 matrix() const { return MAT2{fixed(m_m[0]), fixed(m_m[1]), fixed(m_m[2]), fixed(m_m[3])}; }
    std::array<LONG, 4> transform() const {
        return {bits(m_m[0]), bits(m_m[1]), bits(m_m[2]), bits(m_m[3])};
    }

private:
    static constexpr double kMostGlyphScale = 0x7FFF;
    static LONG bits(double v) {
        return static_cast<LONG>(
            std::lround(std::clamp(v, -kMostGlyphScale, kMostGlyphScale) * 65536.0));
    }
    static FIXED fixed(double v) {
        const auto b = static_cast<std::uint32_t>(bits(v));
        return FIXED{static_cast<WORD>(b & 0xFFFF), static_cast<SHORT>(b >> 16)};
    }

    HDC m_dc;
    OutlineFontKey m_font;
    HGDIOBJ m_selected = nullptr;
    std::array<double, 4> m_m{1, 0, 0, 1};  // m11, m12, m21, m22 as in a MAT2
};

const ConvertedOutline* COutputText::glyphOutline(const GlyphSource& source, UINT code,
                                                  bool outline_only) {
    const MAT2 matrix = source.matrix();
    const GlyphKey key{code, job()->pageResolutionX, job()->pageResolutionY, source.transform(),
                       static_cast<BYTE>(outline_only)};
    if (const ConvertedOutline* cached = m_outlines->find(source.font(), key)) return cached;
    HDC dc = source.dc();
    GLYPHMETRICS metrics{};
    const DWORD size = GetGlyphOutlineA(dc, code, GGO_NATIVE, &metrics, 0, nullptr, &matrix);
    if (size == GDI_ERROR) return nullptr;
    std::vector<BYTE> data(size);
    if (size != 0 &&
        GetGlyphOutlineA(dc, code, GGO_NATIVE, &metrics, size, data.data(), &matrix) != size)
        return nullptr;
    auto converted = convertNativeOutline(data, job()->doubleByte != 0);
    if (!converted) return nullptr;
    return m_outlines->add(source.font(), key, std::move(*converted));
}

std::unique_ptr<COutputText::GlyphSource> COutputText::glyphSource(const FontRecord& font,
                                                                   LONG subunits) {
    // On a scaled page what the printer's font measures is scaled by the page's mapping, and
    // so would its outlines be, before the mapping scales them again.
    if ((job()->jobFlags & kJobFlagScaled) == 0 && !scalesUnits(printer()))
        return std::make_unique<GlyphSource>(printer(), font, subunits);
    platform::fonts::CTZTDocument* document = m_fonts.Document();
    platform::fonts::CActualFont* display = document != nullptr && font.actualFont != nullptr
                                                ? document->GetDisplayFont(font.actualFont)
                                                : nullptr;
    HFONT handle = platform::fonts::tztdocGetFontHandle(document, display);
    HDC dc = document != nullptr ? document->displayDc() : nullptr;
    if (display == nullptr || handle == nullptr || dc == nullptr) return nullptr;
    auto source = std::make_unique<GlyphSource>(dc, handle, display->logFont(), font,
                                                job()->pageResolutionY, subunits);
    return source->selected() ? std::move(source) : nullptr;
}

std::optional<COLORREF> COutputText::colouredFill() const {
    CDKBASE* dk = m_engine.drawingState.drawing.get();
    if (dk == nullptr) return std::nullopt;
    const Rgbt fill = colourOf(*dk, kTextFillSlot);
    if (fill.black() || fill.white()) return std::nullopt;
    return RGB(fill.r, fill.g, fill.b);
}

bool COutputText::GlyphShape::upright() const {
    return width == height && matrix[1] == 0 && matrix[2] == 0 && matrix[0] > 0 && matrix[3] > 0 &&
           std::abs(std::int64_t{matrix[0]} - matrix[3]) < 50;
}

bool COutputText::drawOutlineText(const FontRecord& font, LONG x, LONG y,
                                  std::span<const char> bytes, std::span<const INT> widths,
                                  const GlyphShape* shape) {
    CDKBASE* dk = m_engine.drawingState.drawing.get();
    HDC dc = printer();
    const TEXTMETRICA& tm = font.textMetrics;
    const LONG em = tm.tmHeight - tm.tmInternalLeading;
    if (dk == nullptr || dc == nullptr || tm.tmHeight <= 0 || em <= 0 || bytes.empty())
        return false;
    if (shape != nullptr && (shape->width <= 0 || shape->height <= 0)) return false;
    // The glyphs' height on the page, which bounds the outlines' coordinates.
    LONG height = tm.tmHeight;
    if (shape != nullptr) {
        LONG most = 0;
        for (LONG m : shape->matrix) most = std::max<LONG>(most, std::abs(m));
        const double scale = std::max(shape->width, shape->height) * (most / 65536.0) / em;
        height = static_cast<LONG>(std::clamp(height * scale, 1.0, 1e9));
    }
    // Only scalable faces have outlines: TrueType faces, and Type 1 faces, which the outline
    // service leaves to the printer's own glyph outlines.
    if (font.metrics.kind() != 4 && font.metrics.kind() != 5) return false;
    const DWORD attributes = job()->textDecoration;
    const bool outline_only = (attributes & kAttrOutline) != 0;
    const Rgbt line = colourOf(*dk, kTextLineSlot), fill = colourOf(*dk, kTextFillSlot);
    const bool line_opaque = dk->ColorQueryIsTran(1, kTextLineSlot) == 0;
    const bool plain_fill =
        dk->PatternQueryIs(kTextFillSlot) == 0 && dk->ColorQueryIsGradient(kTextFillSlot) == 0;
    // Plain black or unpainted text the printer shows as well itself.
    if (!outline_only && (shape == nullptr || shape->upright()) && dk->ColorQueryIsDIX() == 0 &&
        ((line_opaque && line == fill && plain_fill && dk->LineQueryIsStyle(kTextLineSlot) == 0 &&
          fill.black()) ||
         (!line_opaque && plain_fill)))
        return false;
    const bool stroke = outline_only || (line_opaque && !(line == fill));

    const LONG subunits = std::clamp<LONG>(kOutlineRange / height, 1, kMostSubunits);
    const std::unique_ptr<GlyphSource> source = glyphSource(font, subunits);
    if (!source) {
        m_engine.services.ReportError(kMessageFontNotRealised, true);
        return true;  // the run is not drawn
    }
    if (shape != nullptr) source->shape(*shape, em);

    CTFMMATRIX page{}, extent{}, to_device{}, from_device{};
    dk->TfmQuery(2, &page);
    dk->TfmQuery(3, &extent);
    to_device.Concat(&page, &extent);
    if (from_device.Invert(&to_device) != 0) return false;
    if (dk->TfmPush() != 0) return false;
    if (dk->AttrsPush() != 0) {
        dk->TfmPop();
        return false;
    }
    // The pen moves along the baseline: the font's escapement, turned by a run's matrix.
    double angle = font.logFont.lfEscapement * std::numbers::pi / 1800.0;
    if (shape != nullptr) angle += std::atan2(shape->matrix[1], shape->matrix[0]);
    const double cosine = std::cos(angle), sine = std::sin(angle);
    dk->AttrsSetCur(kTextFillSlot, kTextLineSlot);
    dk->FillMethodSet(1, kTextFillSlot);  // glyph contours are wound: nonzero fill
    const LONG resolution = job()->pageResolutionX;
    if (outline_only && resolution > 300) {
        const auto pen = static_cast<unsigned short>(resolution / 300 * subunits);
        dk->PenSetSize(pen, pen, kTextLineSlot);
    }

    // One pass of the string with its origin at device (ox, oy); false when its first glyph
    // has no outline (nothing drawn).
    std::vector<tagWTFMPOINT> points;
    const auto pass = [&](LONG ox, LONG oy) {
        // Glyph units (1/subunits device unit, y up) to the drawing object's device units.
        CTFMMATRIX glyphs{TFM_VALID,
                          1.0f / static_cast<float>(subunits),
                          0.0f,
                          0.0f,
                          -1.0f / static_cast<float>(subunits),
                          static_cast<double>(ox),
                          static_cast<double>(oy)};
        CTFMMATRIX world{};
        world.Concat(&glyphs, &from_device);
        dk->TfmSet(1, 2, &world);
        double pen = 0;  // along the escapement, in device units
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            auto code = static_cast<UINT>(static_cast<unsigned char>(bytes[i]));
            double advance = widths[i];
            if (job()->doubleByte != 0 && isLeadByte(static_cast<unsigned char>(bytes[i])) &&
                i + 1 < bytes.size()) {
                code = (code << 8) | static_cast<unsigned char>(bytes[++i]);
                advance += widths[i];
            }
            const ConvertedOutline* outline = glyphOutline(*source, code, outline_only);
            if (outline == nullptr && i == 0) return false;
            const auto dx = static_cast<DKLONG>(std::lround(pen * cosine * subunits));
            const auto dy = static_cast<DKLONG>(std::lround(pen * sine * subunits));
            if (outline != nullptr && !outline->records.empty()) {
                if (!outline_only) dk->RgnOpen();
                for (const OutlineRecord& r : outline->records) {
                    points.assign(r.points.begin(), r.points.end());
                    for (tagWTFMPOINT& p : points) p = {p.x + dx, p.y + dy};
                    drawRecord(*dk, r.kind, points);
                }
                if (!outline_only) dk->RgnDraw(stroke ? DKPRIM_FILL | DKPRIM_OUTLINE : DKPRIM_FILL);
            }
            pen += advance;
            if (i % 4 == 3) m_engine.services.PumpMessages();
        }
        return true;
    };

    bool drawn = true;
    if (attributes & kAttrShadow) {
        for (BYTE slot : {kTextFillSlot, kTextLineSlot})
            dk->ColorSetRgbt(kShadowGrey, kShadowGrey, kShadowGrey, 0, 1, slot, 0);
        drawn = pass(x - font.textMetrics.tmAveCharWidth / 7, y - height / 11);
        dk->ColorSetRgbt(fill.r, fill.g, fill.b, fill.t, 1, kTextFillSlot, 0);
        dk->ColorSetRgbt(line.r, line.g, line.b, line.t, 1, kTextLineSlot, 0);
    }
    if (drawn) drawn = pass(x, y);
    dk->AttrsSetCur(0, 2);
    dk->AttrsPop();
    dk->TfmPop();
    return drawn;
}

}  // namespace spoolhost
