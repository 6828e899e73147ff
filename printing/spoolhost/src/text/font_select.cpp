// Realising a font record through the font document and selecting it into the printer device
// context, with its decoration metrics and text origin.
#include <algorithm>
#include <cstring>

#include "device/print_device.h"
#include "engine/page_codes.h"
#include "platform/gdi/gdi.h"
#include "printing/queue_records.h"
#include "text/font_table.h"

namespace spoolhost {

using namespace printing;

namespace {

using platform::fonts::CActualFont;
using platform::fonts::TZTFontDescriptor;

constexpr DWORD kOptionScaleWidths = 0x10;  // device option bits B
constexpr DWORD kOptionUprightMetrics = 0x20;
constexpr DWORD kOptionKeepExtendedSize = 0x40000;  // device option bits A
constexpr DWORD kOptionScaledShiftJis = 0x2000000;
constexpr DWORD kOptionScaledOther = 0x4000000;

// The product is kept in 64 bits and the quotient is cut toward zero: 7 * 300 / 600 gives 3. A
// zero den hands the value back unscaled.
LONG mulDivSigned(LONG value, LONG num, LONG den) {
    return den == 0 ? value : static_cast<LONG>(std::int64_t{value} * num / den);
}

bool eastAsianCharSet(BYTE charset) {
    return charset == SHIFTJIS_CHARSET || charset == HANGEUL_CHARSET || charset == GB2312_CHARSET ||
           charset == CHINESEBIG5_CHARSET;
}

}  // namespace

// Turns the record's request into an actual font and fills in its handle, widths, metrics and
// character tables. Piece 3 is required, but when piece 4 is present the description is the
// request instead of the LOGFONT. The caller sets record.resolution first, since the scaling here
// reads it. A result of 0 means the record is not usable.
int CFontTable::RealiseFont(FontRecord& record, int display, int width_given) {
    if (!record.hasPiece(3) || !m_document) return 0;
    const CSpoolHostSettings* job = JobSettings();
    const DWORD options_b = job ? job->deviceOptionsB : 0;
    const LONG h = static_cast<LONG>(record.resolution[0]),
               v = static_cast<LONG>(record.resolution[1]);
    CActualFont* font = nullptr;
    if (!record.hasPiece(4)) {
        LOGFONTA& lf = record.pieceLogFont;
        const LONG e = lf.lfEscapement;
        // Escapements are in tenths of a degree. For a font that is neither upright nor upside
        // down, the angles are zeroed just long enough to measure the upright font, then put back
        // for the real request.
        if ((options_b & kOptionUprightMetrics) && e != 0 && e != 1800 && e != 3600) {
            const LONG orientation = lf.lfOrientation;
            lf.lfEscapement = lf.lfOrientation = 0;
            CActualFont* upright = m_document->GetActualFont(lf, 0);
            if (upright && m_document->GetWindowsFontMetrics(upright, &record.logFont,
                                                             &record.textMetrics, nullptr)) {
                // Height and width trade resolutions: with h 600 and v 1200, a height of -100
                // becomes -50 and an average width of 40 becomes 80.
                lf.lfHeight = mulDivSigned(lf.lfHeight, h, v);
                lf.lfWidth = mulDivSigned(record.textMetrics.tmAveCharWidth, v, h);
                width_given = 1;
            }
            lf.lfEscapement = e;
            lf.lfOrientation = orientation;
        }
        font = m_document->GetActualFont(lf, lf.lfWidth != 0 ? 1 : width_given);
    } else {
        TZTFontDescriptor& d = record.description;
        if ((options_b & kOptionUprightMetrics) && (d.rotation == 1 || d.rotation == 3)) {
            // The upright font is asked for through a copy, so d keeps its rotation for the real
            // request.
            TZTFontDescriptor upright_request = d;
            upright_request.rotation = 0;
            TZTFontDescriptor upright{};
            CActualFont* asked = m_document->GetActualFont(upright_request, 0);
            if (asked && m_document->GetFontDescriptor(asked, &upright)) {
                d.size = static_cast<std::uint16_t>(mulDivSigned(d.size, h, v));
                d.width = static_cast<std::uint32_t>(
                    mulDivSigned(static_cast<LONG>(upright.width), v, h));
                width_given = 1;
            }
        }
        font = m_document->GetActualFont(d, d.width != 0 ? 1 : width_given);
    }
    if (!font) {
        font = m_document->GetDefaultFont();
        if (font && record.description.kind == 0) m_document->SetSRKtoNormal(font);
    } else if (record.description.kind == 0) {
        m_document->SetSRKtoNormal(font);
    }
    if (font && display) font = m_document->GetDisplayFont(font);
    if (!font) return 0;

    record.actualFont = font;
    record.font = platform::fonts::tztdocGetFontHandle(m_document, font);
    std::vector<std::int32_t> widths(platform::fonts::kFontWidthCount);
    std::vector<std::uint32_t> map;
    platform::fonts::TZTFontMetrics work{};
    platform::fonts::TZTConvert convert(&work);
    // The four queries stand or fall together. Clearing actualFont on failure makes FindFont
    // realise the record again rather than use half-filled metrics.
    if (!m_document->GetFontWidths(font, widths.data()) || !m_document->GetFontMap(font, &map) ||
        !m_document->GetFontMetrics(font, &work, &record.metrics, 0) ||
        !m_document->GetWindowsFontMetrics(font, &record.logFont, &record.textMetrics, nullptr)) {
        record.actualFont = nullptr;
        return 0;
    }
    if ((options_b & kOptionScaleWidths) && h != v && record.logFont.lfEscapement != 0)
        for (std::int32_t& w : widths) w = mulDivSigned(w, v, h);
    ScaleForEscapement(record, std::span<std::int32_t>(widths));
    const int built = BuildCharTables(record, widths, map);
    // Converts 1/3600 inch to 1/1200 inch, the unit from which SelectFont works out device
    // heights.
    record.size = static_cast<WORD>(work.size() / 3);
    if (!built) record.actualFont = nullptr;
    return built;
}

// Realises the record for the job's present page and derives the values that drawing needs from
// the resulting metrics. FindFont calls this for a record with no actual font yet, or one whose
// page has changed. Failures are reported here and give 0.
int CFontTable::SelectFont(FontRecord& record) {
    CSpoolHostSettings* job = JobSettings();
    HDC printer = PrinterDC();
    if (!job || !printer) {
        ReportError(kMessageFontNotRealised);
        return 0;
    }
    // Stored before realising because RealiseFont scales by it; FindFont later compares it with
    // the job to notice a changed page.
    record.resolution = {static_cast<DWORD>(job->pageResolutionX),
                         static_cast<DWORD>(job->pageResolutionY)};
    const LONG h = job->pageResolutionX, v = job->pageResolutionY;
    // A negative lfHeight asks GDI for a character height, without internal leading. A size of 200
    // at 600 per inch gives -100, which is 12 points.
    if (Services().ApplicationCode() == applicationCode("SR9") && record.hasPiece(3))
        record.pieceLogFont.lfHeight =
            static_cast<LONG>(std::int64_t{record.description.size} * v / -1200);
    if (!RealiseFont(record, 0, 0) || !SelectObject(printer, record.font)) {
        ReportError(kMessageFontNotRealised);
        return 0;
    }
    TEXTMETRICA& tm = record.textMetrics;
    if (record.metrics.type() == 7) tm.tmPitchAndFamily &= static_cast<BYTE>(~TMPF_DEVICE);

    // Extended text metrics, where the printer device found that the driver answers them when
    // it made the context.
    setExtendedMetricsSize(record, 0);
    const CPrintDevice* device = Engine().printDevice;
    if (device != nullptr && (device->GetEscapeSupport() & kEscapeExtendedMetrics) != 0) {
        const DWORD in = kExtendedTextMetricsSize;
        const int answer = ExtEscape(printer, GETEXTENDEDTEXTMETRICS, sizeof in,
                                     reinterpret_cast<const char*>(&in),
                                     static_cast<int>(record.extendedMetrics.size()),
                                     reinterpret_cast<char*>(record.extendedMetrics.data()));
        // A size field of 0 stands for no extended metrics. An answer is kept when its length
        // equals that field; with the option set, a 52-byte answer whose field is 0 has the field
        // filled in first.
        if ((job->deviceOptionsA & kOptionKeepExtendedSize) && answer == 52 &&
            extendedMetricsSize(record) == 0)
            setExtendedMetricsSize(record, 52);
        if (answer == 0 || static_cast<DWORD>(answer) != extendedMetricsSize(record))
            setExtendedMetricsSize(record, 0);
    }

    // Decoration lines in device units along the line's resolution; offsets below the baseline.
    const LONG escapement = record.logFont.lfEscapement;
    // Offsets and thicknesses lie across the text, so at a quarter turn they run along x and take
    // the horizontal resolution.
    const LONG r = (escapement == 900 || escapement == 2700) ? h : v;
    auto s = [&](LONG value) { return static_cast<SHORT>(ScaleToDevice(value, 1200, 1, r)); };
    auto& m = record.decoration;
    m[0] = s(18);
    m[1] = s(12);
    m[2] = s(18);
    m[3] = s(12);
    m[4] = s(42);
    m[5] = s(12);
    // Half the ascent without internal leading, negated to lie above the baseline: ascent 90 and
    // leading 10 give 40 device units. It passes through 1/1200 inch because s scales from there
    // to r, which can differ from v.
    const LONG half = (tm.tmAscent - tm.tmInternalLeading) / 2;
    m[6] = static_cast<SHORT>(-s(ScaleFromDevice(half, 1200, 1, v)));
    m[7] = s(12);
    // The odd entries are thicknesses; a minimum of one device unit keeps a line from vanishing at
    // low resolution.
    for (std::size_t thickness : {1u, 3u, 5u, 7u})
        if (m[thickness] == 0) m[thickness] = 1;
    // Keeps the second line of a pair clear of the first after rounding. This follows the loop
    // above because m[3] may just have been raised to 1.
    m[4] = std::max<SHORT>(m[4], static_cast<SHORT>(m[2] + s(12) + m[3] + 1));

    // From the drawing position to the top-left of the text cell.
    const auto a = static_cast<std::uint16_t>(ScaleFromDevice(tm.tmAscent, 1200, 1, v));
    // At a quarter turn the ascent lies along x and is rescaled from v to h; at 0 and 180 degrees
    // the device value fits as it is. An angle between the quarter turns gets no offset.
    switch (record.logFont.lfOrientation) {
        case 0:
            record.originOffset = {0, static_cast<SHORT>(-tm.tmAscent)};
            break;
        case 900:
            record.originOffset = {static_cast<SHORT>(-ScaleToDevice(a, 1200, 1, h)), 0};
            break;
        case 1800:
            record.originOffset = {0, static_cast<SHORT>(tm.tmAscent)};
            break;
        case 2700:
            record.originOffset = {static_cast<SHORT>(ScaleToDevice(a, 1200, 1, h)), 0};
            break;
        default:
            record.originOffset = {0, 0};
            break;
    }
    // An alignment of 0 places text by the top-left of its cell, the point originOffset leads to.
    SetTextAlign(printer, 0);
    record.landscape = static_cast<SHORT>(job->landscape);

    if (DoubleByteMode()) {
        record.scalingFactor = {0, 0};
        const DWORD bit =
            eastAsianCharSet(record.logFont.lfCharSet) ? kOptionScaledShiftJis : kOptionScaledOther;
        std::int32_t factor[2] = {0, 0};
        if ((job->deviceOptionsA & bit) &&
            ExtEscape(printer, GETSCALINGFACTOR, 0, nullptr, sizeof factor,
                      reinterpret_cast<char*>(factor)) > 0 &&
            factor[1] > 0) {
            record.scalingFactor = {factor[0], factor[1]};
            // A printer font scaled by the driver: ask for the unscaled size and let it scale.
            FontRecord scaled;
            // Having piece 3 and no piece 4 sends RealiseFont down its LOGFONT branch.
            scaled.pieceIndex[3] = 0;
            scaled.pieceCount = 1;
            scaled.pieces.resize(1);
            scaled.resolution = record.resolution;
            scaled.pieceLogFont = record.logFont;
            // The factor is an exponent of two: size 200 at 600 per inch is 100, and a factor of 1
            // halves it to a height of -50. The cap keeps the shift within the width of a LONG.
            const int shift = std::min(factor[1], 30);
            scaled.pieceLogFont.lfHeight = -((record.size * v / 1200) >> shift);
            ScaleLogFont(scaled.pieceLogFont, GetDeviceCaps(printer, LOGPIXELSX),
                         GetDeviceCaps(printer, LOGPIXELSY),
                         static_cast<WORD>(record.textMetrics.tmAveCharWidth));
            if (!RealiseFont(scaled, 1, 1) || !SelectObject(printer, scaled.font)) {
                ReportError(kMessageFontNotRealised);
                return 0;
            }
            // Just the handle is taken over; widths, tables and metrics stay those of the
            // full-size font.
            record.font = scaled.font;
        }
    }
    return 1;
}

}  // namespace spoolhost
