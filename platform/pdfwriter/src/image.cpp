// Device-independent bitmaps: read by their header, drawn into a square of one point.
#include <cstring>
#include <vector>

#include "writer.h"

namespace platform::pdfwriter {

namespace {

// Larger images are refused: their pixels alone would take over 256 MB here.
constexpr std::int64_t kMostPixels = 64LL * 1024 * 1024;
constexpr int kCairoLargest = 32767;

struct SurfaceUnref {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

// The DIB as a cairo image, its top row first; null when the header is not one this writer
// reads.
std::unique_ptr<cairo_surface_t, SurfaceUnref> imageOf(const BITMAPINFO& info, const void* bits) {
    const BITMAPINFOHEADER& h = info.bmiHeader;
    const int bpp = h.biBitCount;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != 0 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN)
        return nullptr;
    const int width = h.biWidth;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    if (width > kCairoLargest || height > kCairoLargest ||
        std::int64_t{width} * height > kMostPixels)
        return nullptr;
    std::vector<RGBQUAD> palette;
    if (bpp <= 8) {
        const DWORD full = 1u << bpp;
        const DWORD used = h.biClrUsed && h.biClrUsed < full ? h.biClrUsed : full;
        palette.resize(full, RGBQUAD{0, 0, 0, 0});
        // The colour table follows the header, whatever size the header declares.
        const auto* table = reinterpret_cast<const unsigned char*>(&info) + h.biSize;
        std::memcpy(palette.data(), table, used * sizeof(RGBQUAD));
    }
    std::unique_ptr<cairo_surface_t, SurfaceUnref> image(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(image.get());
    unsigned char* out = cairo_image_surface_get_data(image.get());
    const int out_stride = cairo_image_surface_get_stride(image.get());
    const std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
    const auto* in = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < height; ++y) {
        const int source_row = h.biHeight > 0 ? height - 1 - y : y;
        const unsigned char* row = in + static_cast<std::size_t>(source_row) * stride;
        auto* pixels =
            reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * out_stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t r, g, b;
            if (bpp == 24) {
                b = row[3 * x];
                g = row[3 * x + 1];
                r = row[3 * x + 2];
            } else {
                const int bit = x * bpp;
                const int shift = 8 - bpp - bit % 8;
                const RGBQUAD& q = palette[(row[bit / 8] >> shift) & ((1 << bpp) - 1)];
                r = q.rgbRed;
                g = q.rgbGreen;
                b = q.rgbBlue;
            }
            pixels[x] = (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(image.get());
    return image;
}

}  // namespace

HRESULT PdfWriter::drawImage(INT reserved, const BITMAPINFO* info, const void* bits) {
    if (!info || !bits) return E_POINTER;
    if (reserved != 0) return E_INVALIDARG;
    if (!m_cr) return E_UNEXPECTED;
    auto image = imageOf(*info, bits);
    if (!image) return E_INVALIDARG;
    cairo_t* cr = drawing();
    const int width = cairo_image_surface_get_width(image.get());
    const int height = cairo_image_surface_get_height(image.get());
    cairo_save(cr);
    // One point square, then pixels with the top row at its top edge.
    cairo_scale(cr, 1200.0 / 72.0, 1200.0 / 72.0);
    cairo_translate(cr, 0, 1);
    cairo_scale(cr, 1.0 / width, -1.0 / height);
    cairo_set_source_surface(cr, image.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    // Painting leaves the path being built alone.
    cairo_paint(cr);
    cairo_restore(cr);
    return result();
}

HRESULT PdfWriter::fillImage(INT even_odd, const PdfMatrix* place, const BITMAPINFO* info,
                             const void* bits) {
    if (!place || !info || !bits) return E_POINTER;
    if (!m_cr) return E_UNEXPECTED;
    auto image = imageOf(*info, bits);
    if (!image) return E_INVALIDARG;
    const int width = cairo_image_surface_get_width(image.get());
    const int height = cairo_image_surface_get_height(image.get());
    // Pixels to user space as drawImage places them under `place`; the pattern takes the inverse.
    cairo_matrix_t pixels, step;
    cairo_matrix_init_scale(&pixels, 1.0 / width, -1.0 / height);
    cairo_matrix_init_translate(&step, 0, 1);
    cairo_matrix_multiply(&pixels, &pixels, &step);
    cairo_matrix_init_scale(&step, 1200.0 / 72.0, 1200.0 / 72.0);
    cairo_matrix_multiply(&pixels, &pixels, &step);
    cairo_matrix_init(&step, place->a, place->b, place->c, place->d, place->tx, place->ty);
    cairo_matrix_multiply(&pixels, &pixels, &step);
    if (cairo_matrix_invert(&pixels) != CAIRO_STATUS_SUCCESS) return E_INVALIDARG;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.get());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_matrix(pattern, &pixels);
    cairo_t* cr = drawing();
    cairo_save(cr);
    cairo_set_fill_rule(cr, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_set_source(cr, pattern);
    cairo_fill_preserve(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    return result();
}

}  // namespace platform::pdfwriter
