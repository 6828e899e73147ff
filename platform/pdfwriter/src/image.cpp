// Device-independent bitmaps drawn into a square of one point, once or repeated; the pictures
// themselves are stored by PictureStore.
#include <memory>

#include "writer.h"

namespace platform::pdfwriter {

namespace {

struct SurfaceUnref {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

}  // namespace

HRESULT PdfWriter::drawImage(INT reserved, const BITMAPINFO* info, const void* bits) {
    if (!info || !bits) return E_POINTER;
    if (reserved != 0) return E_INVALIDARG;
    // A page that can no longer be drawn on gets no picture made for it.
    if (const HRESULT failed = result(); FAILED(failed)) return failed;
    std::unique_ptr<cairo_surface_t, SurfaceUnref> image(
        m_pictures->placeholderFor(*info, bits, PictureStore::Use::kPaint));
    if (!image) return E_INVALIDARG;
    cairo_t* cr = drawing();
    const int width = cairo_image_surface_get_width(image.get());
    const int height = cairo_image_surface_get_height(image.get());
    cairo_save(cr);
    // One point square, then pixels with the top row at its top edge.
    cairo_scale(cr, 1200.0 / 72.0, 1200.0 / 72.0);
    cairo_translate(cr, 0, 1);
    cairo_scale(cr, 1.0 / width, -1.0 / height);
    // The pattern is the writer's own: asked of a failed context, cairo makes one in error that
    // nobody frees.
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image.get());
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    // Painting leaves the path being built alone.
    cairo_paint(cr);
    cairo_restore(cr);
    return result();
}

HRESULT PdfWriter::fillImage(INT even_odd, const PdfMatrix* place, const BITMAPINFO* info,
                             const void* bits) {
    if (!place || !info || !bits) return E_POINTER;
    if (const HRESULT failed = result(); FAILED(failed)) return failed;
    std::unique_ptr<cairo_surface_t, SurfaceUnref> image(
        m_pictures->placeholderFor(*info, bits, PictureStore::Use::kPattern));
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
