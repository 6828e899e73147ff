// Device-independent bitmaps: read by their header, drawn into a square of one point.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/gdi/dib_header.h"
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
    const auto h = platform::gdi::readDibHeader(&info, DIB_RGB_COLORS);
    if (!h) return nullptr;
    const int bpp = h->bit_count;
    if (h->planes != 1 || h->compression != BI_RGB ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24))
        return nullptr;
    const int width = h->width;
    const int height = h->height;
    if (width > kCairoLargest || height > kCairoLargest ||
        std::int64_t{width} * height > kMostPixels)
        return nullptr;
    // Pixels past the entries the header declares are black.
    std::vector<COLORREF> palette;
    if (bpp <= 8) {
        palette.resize(std::size_t{1} << bpp, 0);
        for (std::size_t i = 0; i < h->tableEntries(); ++i) palette[i] = h->colour(i);
    }
    std::unique_ptr<cairo_surface_t, SurfaceUnref> image(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    cairo_surface_flush(image.get());
    unsigned char* out = cairo_image_surface_get_data(image.get());
    const int out_stride = cairo_image_surface_get_stride(image.get());
    const std::size_t stride = h->stride();
    const auto* in = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < height; ++y) {
        const int source_row = h->top_down ? y : height - 1 - y;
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
                const COLORREF c = palette[(row[bit / 8] >> shift) & ((1 << bpp) - 1)];
                r = GetRValue(c);
                g = GetGValue(c);
                b = GetBValue(c);
            }
            pixels[x] = (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(image.get());
    return image;
}

// The pictures of one document already handed to cairo. cairo writes a surface into the file
// once however often it is painted, so a picture drawn again (a logo on every page, the same
// tile on many fills) is given back as the surface cairo has, and is stored once. A surface is
// reused only for exactly the same pixels; the least recently used go past kBudgetBytes.
class ImageCache {
public:
    ImageCache() = default;
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;
    ~ImageCache() {
        for (Entry& e : m_entries) cairo_surface_destroy(e.surface);
    }

    // The cache of the document drawn on `target`, made with it and gone with it.
    static ImageCache* of(cairo_surface_t* target) {
        static cairo_user_data_key_t key;
        if (auto* cache = static_cast<ImageCache*>(cairo_surface_get_user_data(target, &key)))
            return cache;
        auto* cache = new ImageCache;
        if (cairo_surface_set_user_data(target, &key, cache, [](void* p) {
                delete static_cast<ImageCache*>(p);
            }) != CAIRO_STATUS_SUCCESS) {
            delete cache;
            return nullptr;
        }
        return cache;
    }

    // The surface cairo already has with the pixels of `image`, or `image`, now remembered.
    std::unique_ptr<cairo_surface_t, SurfaceUnref> intern(
        std::unique_ptr<cairo_surface_t, SurfaceUnref> image) {
        const std::string_view pixels = pixelsOf(image.get());
        const std::size_t hash = std::hash<std::string_view>{}(pixels);
        ++m_clock;
        for (Entry& e : m_entries) {
            if (e.hash != hash || !samePicture(e.surface, image.get())) continue;
            e.last_use = m_clock;
            return std::unique_ptr<cairo_surface_t, SurfaceUnref>(
                cairo_surface_reference(e.surface));
        }
        if (pixels.size() > kBudgetBytes) return image;
        while (m_bytes + pixels.size() > kBudgetBytes) evictOldest();
        m_entries.push_back(
            Entry{hash, cairo_surface_reference(image.get()), pixels.size(), m_clock});
        m_bytes += pixels.size();
        return image;
    }

private:
    static constexpr std::size_t kBudgetBytes = std::size_t{32} << 20;

    struct Entry {
        std::size_t hash;
        cairo_surface_t* surface;  // one reference held
        std::size_t bytes;
        std::uint64_t last_use;
    };

    static std::string_view pixelsOf(cairo_surface_t* s) {
        return {reinterpret_cast<const char*>(cairo_image_surface_get_data(s)),
                static_cast<std::size_t>(cairo_image_surface_get_stride(s)) *
                    static_cast<std::size_t>(cairo_image_surface_get_height(s))};
    }
    static bool samePicture(cairo_surface_t* a, cairo_surface_t* b) {
        return cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
               cairo_image_surface_get_height(a) == cairo_image_surface_get_height(b) &&
               pixelsOf(a) == pixelsOf(b);
    }
    void evictOldest() {
        auto oldest = m_entries.begin();
        for (auto e = m_entries.begin(); e != m_entries.end(); ++e)
            if (e->last_use < oldest->last_use) oldest = e;
        m_bytes -= oldest->bytes;
        cairo_surface_destroy(oldest->surface);
        m_entries.erase(oldest);
    }

    std::vector<Entry> m_entries;
    std::size_t m_bytes = 0;
    std::uint64_t m_clock = 0;
};

// The DIB as cairo's picture, the one cairo has already when the document drew it before.
std::unique_ptr<cairo_surface_t, SurfaceUnref> pictureOf(cairo_t* cr, const BITMAPINFO& info,
                                                         const void* bits) {
    auto image = imageOf(info, bits);
    if (!image) return nullptr;
    ImageCache* cache = ImageCache::of(cairo_get_target(cr));
    return cache ? cache->intern(std::move(image)) : std::move(image);
}

}  // namespace

HRESULT PdfWriter::drawImage(INT reserved, const BITMAPINFO* info, const void* bits) {
    if (!info || !bits) return E_POINTER;
    if (reserved != 0) return E_INVALIDARG;
    if (!m_cr) return E_UNEXPECTED;
    auto image = pictureOf(m_cr.get(), *info, bits);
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
    auto image = pictureOf(m_cr.get(), *info, bits);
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
