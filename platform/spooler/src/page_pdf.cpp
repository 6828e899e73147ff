#include "page_pdf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <variant>
#include <vector>

#include "platform/gdi/dib_header.h"

namespace platform::spooler {

namespace {

using pdfwriter::IPdfWriter;

constexpr double kUnitsPerInch = 1200;
constexpr double kUnitsPerPoint = kUnitsPerInch / 72;
// The writer's pictures are at most this high (and hold at most gdi::kDibMostPixels).
constexpr std::int32_t kLargestPictureSide = 32767;

INT units(double v) { return static_cast<INT>(std::lround(std::clamp(v, -1e9, 1e9))); }

// Device pixels of the printable area to the writer's units from the page's top-left corner.
struct Placement {
    double scale_x, scale_y;
    double offset_x, offset_y;
    INT x(double px) const { return units((px + offset_x) * scale_x); }
    INT y(double px) const { return units((px + offset_y) * scale_y); }
};

class Player {
public:
    Player(IPdfWriter& writer, const Placement& at) : m_writer(writer), m_at(at) {}

    void fill(const gdi::PageFill& f) {
        check(m_writer.setFillColor(f.colour));
        path(f.figures);
        check(m_writer.fill(f.even_odd ? 1 : 0));
    }

    void stroke(const gdi::PageStroke& s) {
        check(m_writer.setStrokeColor(s.colour));
        check(m_writer.setLineWidth(std::max(1, units(s.width * m_at.scale_x))));
        check(m_writer.setLineCap(1));
        check(m_writer.setLineJoin(1));
        path(s.figures);
        check(m_writer.stroke());
    }

    void glyphs(const gdi::PageGlyphs& run, double points) {
        const pdfwriter::PdfFont font{run.font_file.c_str(), run.face_index};
        check(m_writer.setFont(&font, points));
        check(m_writer.setTextColor(run.colour));
        std::vector<WORD> glyphs(run.glyphs.begin(), run.glyphs.end());
        std::vector<INT> positions;
        positions.reserve(2 * run.origins.size());
        for (const gdi::PagePoint& p : run.origins) {
            positions.push_back(m_at.x(p.x));
            positions.push_back(m_at.y(p.y));
        }
        check(m_writer.beginText());
        check(
            m_writer.showGlyphs(glyphs.data(), positions.data(), static_cast<INT>(glyphs.size())));
        check(m_writer.endText());
    }

    void clipTo(double width, double height) {
        check(m_writer.newPath());
        move(0, 0);
        line(width, 0);
        line(width, height);
        line(0, height);
        check(m_writer.closePath());
        check(m_writer.clip(0));
        check(m_writer.newPath());
    }

    HRESULT result() const { return m_result; }

private:
    void check(HRESULT hr) {
        if (FAILED(hr) && SUCCEEDED(m_result)) m_result = hr;
    }
    void move(double x, double y) { check(m_writer.moveTo(m_at.x(x), m_at.y(y))); }
    void line(double x, double y) { check(m_writer.lineTo(m_at.x(x), m_at.y(y))); }

    void path(const std::vector<gdi::PageFigure>& figures) {
        check(m_writer.newPath());
        for (const gdi::PageFigure& f : figures) {
            if (f.points.empty()) continue;
            move(f.points[0].x, f.points[0].y);
            if (f.curved) {
                for (std::size_t i = 1; i + 2 < f.points.size(); i += 3) {
                    const auto& a = f.points[i];
                    const auto& b = f.points[i + 1];
                    const auto& c = f.points[i + 2];
                    check(m_writer.curveTo(m_at.x(a.x), m_at.y(a.y), m_at.x(b.x), m_at.y(b.y),
                                           m_at.x(c.x), m_at.y(c.y)));
                }
            } else {
                for (std::size_t i = 1; i < f.points.size(); ++i)
                    line(f.points[i].x, f.points[i].y);
            }
            if (f.closed) check(m_writer.closePath());
        }
    }

    IPdfWriter& m_writer;
    Placement m_at;
    HRESULT m_result = S_OK;
};

// Whether the writer takes every run of the drawing: glyph ids in 16 bits, faces it can open.
bool drawable(IPdfWriter& writer, const gdi::PageDrawing& drawing, double points_per_pixel) {
    if (!drawing.complete) return false;
    for (const auto& item : drawing.items) {
        const auto* run = std::get_if<gdi::PageGlyphs>(&item);
        if (!run) continue;
        for (std::uint32_t g : run->glyphs)
            if (g > std::numeric_limits<WORD>::max()) return false;
        const pdfwriter::PdfFont font{run->font_file.c_str(), run->face_index};
        if (FAILED(writer.setFont(&font, run->em_pixels * points_per_pixel))) return false;
    }
    return true;
}

// Rows of a band of the page image: at most the pixels the writer takes in one picture, and
// whole inches where that many fit (else whole points), so that band edges fall on pixel edges
// for a reader at any whole resolution.
std::int32_t bandRows(std::int32_t width, std::int32_t dpi) {
    const auto most = static_cast<std::int32_t>(
        std::min<std::uint64_t>(kLargestPictureSide, gdi::kDibMostPixels / width));
    for (const std::int32_t step : {dpi, dpi / std::gcd(dpi, 72)})
        if (step > 0 && step <= most) return most / step * step;
    return most;
}

// The page image over the printable area, as one picture, or as bands of rows laid edge to edge
// where it has more pixels than the writer takes in one. A band is the image's own rows under a
// header of the band's height: bottom-up rows of one band lie together in the image's bits.
HRESULT drawImage(IPdfWriter& writer, const pdfwriter::PdfPageSize& size,
                  const gdi::PageImage& image, const Placement& at, std::int32_t dpi) {
    const std::optional<gdi::DibHeader> dib = gdi::readDibHeader(image.info(), DIB_RGB_COLORS);
    if (!dib) return E_INVALIDARG;
    const std::int32_t width = dib->width, height = dib->height;
    const bool whole = dib->pixels() <= gdi::kDibMostPixels && height <= kLargestPictureSide;
    const std::int32_t rows = bandRows(width, dpi);
    const auto* start = reinterpret_cast<const std::uint8_t*>(image.info());
    std::vector<std::uint8_t> header(start, start + dib->bitsOffset());
    auto* band_info = reinterpret_cast<BITMAPINFO*>(header.data());
    const auto* bits = static_cast<const std::uint8_t*>(image.bits());
    // Band edges at whole multiples of `rows` from the page's top edge.
    const auto offset = static_cast<std::int32_t>(at.offset_y);
    const double across = width * at.scale_x / kUnitsPerPoint;
    for (std::int32_t top = 0; top < height;) {
        const std::int32_t bottom =
            whole ? height : std::min(height, ((offset + top) / rows + 1) * rows - offset);
        band_info->bmiHeader.biHeight = bottom - top;
        // The band fills the square of one point from the origin, its bottom row along y = 0.
        const pdfwriter::PdfMatrix place{
            static_cast<float>(across),
            0,
            0,
            static_cast<float>((bottom - top) * at.scale_y / kUnitsPerPoint),
            at.offset_x * at.scale_x,
            size.height - (at.offset_y + bottom) * at.scale_y};
        if (HRESULT hr = writer.saveState(); FAILED(hr)) return hr;
        HRESULT hr = writer.concatMatrix(&place);
        if (SUCCEEDED(hr))
            hr = writer.drawImage(0, band_info,
                                  bits + static_cast<std::size_t>(height - bottom) * dib->stride());
        const HRESULT restored = writer.restoreState();
        if (FAILED(hr) || FAILED(restored)) return FAILED(hr) ? hr : restored;
        top = bottom;
    }
    return S_OK;
}

}  // namespace

HRESULT drawPage(IPdfWriter& writer, const pdfwriter::PdfPageSize& size,
                 const gdi::PageImage& image, const gdi::PageDrawing& drawing,
                 const gdi::DeviceProfile& profile) {
    const Placement at{kUnitsPerInch / profile.logpixels_x, kUnitsPerInch / profile.logpixels_y,
                       static_cast<double>(profile.physical_offset_x),
                       static_cast<double>(profile.physical_offset_y)};
    const double points_per_pixel = 72.0 / profile.logpixels_y;
    if (HRESULT hr = writer.saveState(); FAILED(hr)) return hr;
    if (drawable(writer, drawing, points_per_pixel)) {
        // From here on y runs down from the page's top, as the device's does.
        const pdfwriter::PdfMatrix down{1, 0, 0, -1, 0, static_cast<double>(size.height)};
        writer.concatMatrix(&down);
        Player player(writer, at);
        // The drawing ends at the printable area's edges, as the device's pixels do.
        player.clipTo(image.width(), image.height());
        for (const auto& item : drawing.items) {
            if (const auto* fill = std::get_if<gdi::PageFill>(&item))
                player.fill(*fill);
            else if (const auto* stroke = std::get_if<gdi::PageStroke>(&item))
                player.stroke(*stroke);
            else
                player.glyphs(std::get<gdi::PageGlyphs>(item),
                              std::get<gdi::PageGlyphs>(item).em_pixels * points_per_pixel);
        }
        const HRESULT restored = writer.restoreState();
        return FAILED(player.result()) ? player.result() : restored;
    }
    const HRESULT hr = drawImage(writer, size, image, at, profile.logpixels_y);
    const HRESULT restored = writer.restoreState();
    return FAILED(hr) ? hr : restored;
}

}  // namespace platform::spooler
