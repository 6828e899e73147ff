#include "pictures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>

#include "platform/base/uuid.h"
#include "platform/gdi/dib_header.h"

namespace platform::pdfwriter {

namespace {

constexpr int kCairoLargest = 32767;
// Pictures kept for reuse, counted by their rows and streams.
constexpr std::size_t kKeptBytes = std::size_t{32} << 20;
// zlib's fast levels (1 to 3) after the predictor give files close to the default level's at
// half its time or less on the pictures jobs hold; 3 is the smallest of them.
constexpr int kDeflateLevel = 3;
// Scratch buffers larger than this are not kept from picture to picture.
constexpr std::size_t kScratchKept = std::size_t{16} << 20;
constexpr std::uint8_t kSubFilter = 1;  // PNG's "sub": each byte less the one a pixel before

// The form of a picture's samples.
struct Samples {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t colours = 3;
    std::uint8_t bits = 8;
};

struct Rgb {
    std::uint8_t r, g, b;
};

// The picture's form, and in `rows` its rows as its image object stores them before deflating:
// each row a filter byte and its samples less those of the pixel before.
std::optional<Samples> samplesOf(const BITMAPINFO& info, const void* bits, Scratch& rows) {
    const auto h = platform::gdi::readDibHeader(&info, DIB_RGB_COLORS);
    if (!h) return std::nullopt;
    const int bpp = h->bit_count;
    if (h->planes != 1 || h->compression != BI_RGB ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24))
        return std::nullopt;
    const std::int32_t width = h->width;
    const std::int32_t height = h->height;
    if (width > kCairoLargest || height > kCairoLargest ||
        h->pixels() > platform::gdi::kDibMostPixels)
        return std::nullopt;
    // Pixels past the entries the header declares are black.
    std::vector<Rgb> palette;
    if (bpp <= 8) {
        palette.resize(std::size_t{1} << bpp, Rgb{0, 0, 0});
        for (std::size_t i = 0; i < h->tableEntries(); ++i) {
            const COLORREF c = h->colour(i);
            palette[i] = Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
        }
    }
    const std::size_t stride = h->stride();
    const auto* in = static_cast<const std::uint8_t*>(bits);
    const auto rowOf = [&](std::int32_t y) {
        return in + static_cast<std::size_t>(h->top_down ? y : height - 1 - y) * stride;
    };
    const auto pixel = [&](const std::uint8_t* row, std::int32_t x) {
        if (bpp == 24) return Rgb{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
        const int bit = x * bpp;
        const int shift = 8 - bpp - bit % 8;
        return palette[(row[bit / 8] >> shift) & ((1 << bpp) - 1)];
    };

    bool grey = true;
    bool black_white = true;
    for (std::int32_t y = 0; y < height && grey; ++y) {
        const std::uint8_t* row = rowOf(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const Rgb p = pixel(row, x);
            if (p.r != p.g || p.g != p.b) {
                grey = false;
                break;
            }
            black_white = black_white && (p.r == 0 || p.r == 255);
        }
    }
    Samples s;
    s.width = width;
    s.height = height;
    s.colours = grey ? 1 : 3;
    s.bits = grey && black_white ? 1 : 8;
    const std::size_t row_bytes = s.bits == 1 ? (static_cast<std::size_t>(width) + 7) / 8
                                              : static_cast<std::size_t>(width) * s.colours;
    const std::size_t step = s.colours;  // bytes a pixel, one for a bit a pixel
    std::vector<std::uint8_t> raw(row_bytes);
    std::uint8_t* out = rows.take(static_cast<std::size_t>(height) * (row_bytes + 1));
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rowOf(y);
        if (s.bits == 1) {
            std::fill(raw.begin(), raw.end(), std::uint8_t{0});
            for (std::int32_t x = 0; x < width; ++x)
                if (pixel(row, x).r != 0) raw[x / 8] |= static_cast<std::uint8_t>(0x80 >> x % 8);
        } else if (s.colours == 1) {
            for (std::int32_t x = 0; x < width; ++x) raw[x] = pixel(row, x).r;
        } else if (bpp == 24) {
            for (std::int32_t x = 0; x < width; ++x) {
                raw[3 * x] = row[3 * x + 2];
                raw[3 * x + 1] = row[3 * x + 1];
                raw[3 * x + 2] = row[3 * x];
            }
        } else {
            for (std::int32_t x = 0; x < width; ++x) {
                const Rgb p = pixel(row, x);
                raw[3 * x] = p.r;
                raw[3 * x + 1] = p.g;
                raw[3 * x + 2] = p.b;
            }
        }
        *out++ = kSubFilter;
        for (std::size_t i = 0; i < row_bytes; ++i)
            *out++ = static_cast<std::uint8_t>(raw[i] - (i >= step ? raw[i - step] : 0));
    }
    return s;
}

// `rows` deflated, through `scratch`.
std::optional<std::string> deflated(std::string_view rows, Scratch& scratch) {
    const uLong bound = compressBound(static_cast<uLong>(rows.size()));
    std::uint8_t* out = scratch.take(bound);
    uLongf size = bound;
    if (compress2(out, &size, reinterpret_cast<const Bytef*>(rows.data()),
                  static_cast<uLong>(rows.size()), kDeflateLevel) != Z_OK)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out), size);
}

void deleteText(void* text) { delete static_cast<std::string*>(text); }

}  // namespace

PictureStore::PictureStore() : m_prefix(newUuidString()) {}

PictureStore::~PictureStore() {
    for (Kept& k : m_kept) cairo_surface_destroy(k.surface);
    for (cairo_surface_t* s : m_page) cairo_surface_destroy(s);
}

// Placeholders show blank pixels that nothing draws or reads, one buffer for all of them, so
// that no picture's own placeholder is cleared and paged in.
//
// cairo copies the data of a JPEG picture into its image object as it is, naming the picture's
// size, colour space and bits per sample from the frame header: a frame header and the marker
// are all the placeholder holds.
cairo_surface_t* PictureStore::placeholder(std::uint64_t number, std::int32_t width,
                                           std::int32_t height, std::uint8_t colours,
                                           std::uint8_t bits) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    if (bytes > m_blank_bytes) {
        // Grown by at least half, so that few buffers are ever made; the old ones stay with the
        // placeholders made on them.
        const std::size_t size = std::max(bytes, m_blank_bytes + m_blank_bytes / 2);
        m_blanks.emplace_back(static_cast<std::uint8_t*>(std::calloc(size, 1)));
        if (!m_blanks.back()) return nullptr;
        m_blank_bytes = size;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        m_blanks.back().get(), CAIRO_FORMAT_RGB24, width, height, stride);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    auto* data = new std::string{'\xFF',
                                 '\xD8',
                                 '\xFF',
                                 '\xC0',
                                 0,
                                 static_cast<char>(8 + 3 * colours),
                                 static_cast<char>(bits)};
    for (const std::int32_t side : {height, width}) {
        data->push_back(static_cast<char>(side >> 8));
        data->push_back(static_cast<char>(side & 0xFF));
    }
    data->push_back(static_cast<char>(colours));
    for (std::uint8_t c = 1; c <= colours; ++c) data->append({static_cast<char>(c), '\x11', 0});
    data->append(m_prefix);
    for (int shift = 4 * (static_cast<int>(kNumberDigits) - 1); shift >= 0; shift -= 4)
        data->push_back("0123456789abcdef"[(number >> shift) & 0xF]);
    if (cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG,
                                    reinterpret_cast<const unsigned char*>(data->data()),
                                    data->size(), deleteText, data) != CAIRO_STATUS_SUCCESS) {
        delete data;
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

cairo_surface_t* PictureStore::placeholderFor(const BITMAPINFO& info, const void* bits, Use use) {
    // Scratch of very large pictures is given back at once rather than kept for the next.
    struct Trim {
        Scratch& rows;
        Scratch& deflated;
        ~Trim() {
            rows.trim(kScratchKept);
            deflated.trim(kScratchKept);
        }
    } trim{m_rows, m_deflated};
    const std::optional<Samples> samples = samplesOf(info, bits, m_rows);
    if (!samples) return nullptr;
    const std::string_view rows(reinterpret_cast<const char*>(m_rows.bytes().data()),
                                m_rows.bytes().size());
    const std::size_t hash = std::hash<std::string_view>{}(rows);
    ++m_clock;
    cairo_surface_t* surface = nullptr;
    for (Kept& k : m_kept) {
        // A white pixel and a grey one may have the same rows: the form tells them apart.
        if (k.hash != hash || k.width != samples->width || k.height != samples->height ||
            k.colours != samples->colours || k.bits != samples->bits || k.rows != rows)
            continue;
        k.last_use = m_clock;
        surface = k.surface;
        if (use == Use::kPaint &&
            std::find(m_painted.begin(), m_painted.end(), surface) != m_painted.end()) {
            cairo_surface_t* again = placeholder(k.number, samples->width, samples->height,
                                                 samples->colours, samples->bits);
            if (!again) return nullptr;
            m_page.push_back(again);
            return cairo_surface_reference(again);
        }
        break;
    }
    if (use == Use::kPaint && surface) m_painted.push_back(surface);
    if (!surface) {
        std::optional<std::string> stream = deflated(rows, m_deflated);
        if (!stream) return nullptr;
        const std::uint64_t number = m_next++;
        surface =
            placeholder(number, samples->width, samples->height, samples->colours, samples->bits);
        if (!surface) return nullptr;
        StoredPicture& stored = m_stored[number];
        stored = StoredPicture{samples->width, samples->colours, samples->bits, std::move(*stream),
                               false};
        const std::size_t bytes = rows.size() + stored.stream.size();
        if (bytes <= kKeptBytes) {
            while (m_kept_bytes + bytes > kKeptBytes) forgetOldest();
            stored.kept = true;
            m_kept.push_back(Kept{hash, std::string(rows), samples->width, samples->height,
                                  samples->colours, samples->bits, number,
                                  cairo_surface_reference(surface), bytes, m_clock});
            m_kept_bytes += bytes;
        }
        m_page.push_back(surface);
        if (use == Use::kPaint) m_painted.push_back(surface);
        return cairo_surface_reference(surface);
    }
    m_page.push_back(cairo_surface_reference(surface));
    return cairo_surface_reference(surface);
}

std::uint8_t* Scratch::take(std::size_t size) {
    if (size > m_capacity) {
        m_data.reset();
        m_data = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        m_capacity = size;
    }
    m_size = size;
    return m_data.get();
}

void Scratch::trim(std::size_t most) {
    if (m_capacity <= most) return;
    m_data.reset();
    m_size = m_capacity = 0;
}

void PictureStore::forgetOldest() {
    auto oldest = m_kept.begin();
    for (auto k = m_kept.begin(); k != m_kept.end(); ++k)
        if (k->last_use < oldest->last_use) oldest = k;
    m_kept_bytes -= oldest->bytes;
    // The stream goes once the page that may still use the placeholder is written.
    if (const auto stored = m_stored.find(oldest->number); stored != m_stored.end())
        stored->second.kept = false;
    cairo_surface_destroy(oldest->surface);
    m_kept.erase(oldest);
}

const StoredPicture* PictureStore::find(std::string_view number) const {
    if (number.size() != kNumberDigits) return nullptr;
    std::uint64_t n = 0;
    for (const char c : number) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return nullptr;
        n = n << 4 | static_cast<std::uint64_t>(digit);
    }
    const auto stored = m_stored.find(n);
    return stored == m_stored.end() ? nullptr : &stored->second;
}

void PictureStore::pageWritten() {
    for (cairo_surface_t* s : m_page) cairo_surface_destroy(s);
    m_page.clear();
    m_painted.clear();
    std::erase_if(m_stored, [](const auto& entry) { return !entry.second.kept; });
}

}  // namespace platform::pdfwriter
