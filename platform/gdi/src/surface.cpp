/*
 * Allocates rasters of 1 to 32 bits a pixel and moves pixel values and colours in and out of them.
 * Surface::create checks size and depth before the private constructor runs; the pixel methods do
 * no range checks on x and y. They reach the storage through row(), which hides the bottom-up or
 * top-down order and, in its writing form, marks the surface touched. Raw values go through get,
 * set and setSpan, while colourOf and nearest translate between them and RGB, at indexed depths
 * through a colour table that other surfaces may share.
 */
#include "surface.h"

#include <cstring>

#include "platform/gdi/dib_header.h"

namespace platform::gdi {

namespace {
constexpr int kMaxSide = 1 << 15;
// The side limit alone is not enough: 32768 × 32768 pixels at 32 bits would take 4 GiB, so create
// also checks the byte count.
constexpr std::size_t kMaxBytes = std::size_t{1} << 30;
}  // namespace

std::int32_t Surface::strideFor(int width, int bits_per_pixel) {
    const std::int64_t bits = static_cast<std::int64_t>(width) * bits_per_pixel;
    // Rounds the row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
    // = 8 words, 32 bytes.
    return static_cast<std::int32_t>(((bits + 31) / 32) * 4);
}

// m_bits is sized from m_stride, so m_stride must stay declared before it in the class: members
// are initialised in the order of declaration.
Surface::Surface(int width, int height, int bpp, std::uint8_t initial)
    : m_width(width),
      m_height(height),
      m_bpp(bpp),
      m_stride(strideFor(width, bpp)),
      m_bits(static_cast<std::size_t>(m_stride) * height, initial) {
    auto& table = m_table->colours;
    if (bpp == 1) {
        table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    } else if (bpp <= 8) {
        const int n = 1 << bpp;
        table.resize(n);
        for (int i = 0; i < n; ++i) {
            // Dividing by n - 1 puts pure white on the last index: with 4 bits the step is 17, so
            // index 1 is 17 and index 15 is 255.
            const auto v = static_cast<BYTE>(i * 255 / (n - 1));
            table[i] = RGBQUAD{v, v, v, 0};
        }
    }
}

std::shared_ptr<Surface> Surface::create(int width, int height, int bits_per_pixel,
                                         std::uint8_t initial) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    if (!isDibBitCount(bits_per_pixel)) return nullptr;
    if (static_cast<std::size_t>(strideFor(width, bits_per_pixel)) * height > kMaxBytes)
        return nullptr;
    return std::shared_ptr<Surface>(new Surface(width, height, bits_per_pixel, initial));
}

std::uint32_t Surface::get(int x, int y) const {
    const std::uint8_t* r = row(y);
    switch (m_bpp) {
        case 1:
            return (r[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4:
            return (x & 1) ? (r[x >> 1] & 0x0Fu) : (r[x >> 1] >> 4);
        case 8:
            return r[x];
        case 16:
            return static_cast<std::uint32_t>(r[2 * x] | (r[2 * x + 1] << 8));
        case 24: {
            const std::uint8_t* p = r + 3 * x;
            return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        }
        default: {
            // The fourth byte is left out of the value here and written as 0 by set, so it plays
            // no part when pixel values are compared.
            const std::uint8_t* p = r + 4 * x;
            return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        }
    }
}

void Surface::set(int x, int y, std::uint32_t v) {
    std::uint8_t* r = row(y);
    switch (m_bpp) {
        case 1: {
            const auto bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
            r[x >> 3] =
                static_cast<std::uint8_t>((v & 1u) ? (r[x >> 3] | bit) : (r[x >> 3] & ~bit));
            break;
        }
        case 4: {
            std::uint8_t& b = r[x >> 1];
            b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0u) | (v & 0x0Fu))
                        : static_cast<std::uint8_t>((b & 0x0Fu) | ((v & 0x0Fu) << 4));
            break;
        }
        case 8:
            r[x] = static_cast<std::uint8_t>(v);
            break;
        case 16:
            r[2 * x] = static_cast<std::uint8_t>(v);
            r[2 * x + 1] = static_cast<std::uint8_t>((v >> 8) & 0x7F);
            break;
        case 24: {
            std::uint8_t* p = r + 3 * x;
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            p[2] = static_cast<std::uint8_t>(v >> 16);
            break;
        }
        default: {
            std::uint8_t* p = r + 4 * x;
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            p[2] = static_cast<std::uint8_t>(v >> 16);
            p[3] = 0;
            break;
        }
    }
}

void Surface::setSpan(int y, int x0, int x1, std::uint32_t v) {
    // An empty span returns before row() is called, so it does not mark the surface touched.
    if (x0 >= x1) return;
    if (m_bpp == 1) {
        // Whole bytes at once: the PostScript printer's 1200-dpi page is whitened per page.
        std::uint8_t* r = row(y);
        const std::uint8_t fill = (v & 1u) ? 0xFF : 0x00;
        const auto put = [&](std::size_t at, std::uint8_t mask) {
            r[at] = static_cast<std::uint8_t>((r[at] & ~mask) | (fill & mask));
        };
        const auto first = static_cast<std::size_t>(x0 >> 3);
        const auto last = static_cast<std::size_t>((x1 - 1) >> 3);
        // head covers the pixels from x0 to the end of its byte, tail those up to x1 - 1 in the
        // last one. For x0 = 3 and x1 = 18 they are 0x1F in byte 0 and 0xC0 in byte 2, with byte 1
        // filled between them.
        const auto head = static_cast<std::uint8_t>(0xFFu >> (x0 & 7));
        const auto tail = static_cast<std::uint8_t>(0xFFu << (7 - ((x1 - 1) & 7)));
        if (first == last) {
            // Both ends lie in one byte: for x0 = 2 and x1 = 5, 0x3F & 0xF8 = 0x38 selects just
            // pixels 2 to 4.
            put(first, static_cast<std::uint8_t>(head & tail));
            return;
        }
        put(first, head);
        std::memset(r + first + 1, fill, last - first - 1);
        put(last, tail);
        return;
    }
    if (m_bpp == 8) {
        std::memset(row(y) + x0, static_cast<std::uint8_t>(v), static_cast<std::size_t>(x1 - x0));
        return;
    }
    if (m_bpp != 24) {
        for (int x = x0; x < x1; ++x) set(x, y, v);
        return;
    }
    // Pages of the raster printers are 24-bit: their fills go a row at a time.
    std::uint8_t* p = row(y) + 3 * static_cast<std::size_t>(x0);
    const auto b0 = static_cast<std::uint8_t>(v);
    const auto b1 = static_cast<std::uint8_t>(v >> 8);
    const auto b2 = static_cast<std::uint8_t>(v >> 16);
    const std::size_t count = static_cast<std::size_t>(x1 - x0);
    if (b0 == b1 && b1 == b2) {
        std::memset(p, b0, 3 * count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i, p += 3) {
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
    }
}

COLORREF Surface::colourOf(std::uint32_t v) const {
    if (indexed()) {
        // Callers can resize the table through colourTable(), so it may be shorter than the depth
        // allows; a value past its end reads as black.
        if (v >= m_table->colours.size()) return 0;
        const RGBQUAD q = m_table->colours[v];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    if (m_bpp == 16) {
        // Repeating the top bits below the five spreads 0..31 over the full 0..255: 31 gives 255
        // and 16 gives 128 | 4 = 132.
        const auto expand = [](std::uint32_t c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
        return RGB(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
    }
    return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

void Surface::rowColours(int y, COLORREF* out) const {
    const std::uint8_t* r = row(y);
    if (m_bpp == 24) {
        for (int x = 0; x < m_width; ++x, r += 3) out[x] = RGB(r[2], r[1], r[0]);
        return;
    }
    if (!indexed()) {
        for (int x = 0; x < m_width; ++x) out[x] = colourOf(get(x, y));
        return;
    }
    // The colours of every index once, rather than a table look-up per pixel.
    COLORREF colours[256];
    const std::uint32_t count = 1u << m_bpp;
    for (std::uint32_t i = 0; i < count; ++i) colours[i] = colourOf(i);
    const int per_byte = 8 / m_bpp;
    const std::uint32_t mask = pixelMask();
    for (int x = 0; x < m_width; ++x) {
        // The leftmost pixel is in the highest bits, as in get: at 4 bits the shifts are 4 and 0,
        // and at 1 bit x = 10 gives 8 - 3 = 5.
        const int shift = 8 - m_bpp * (x % per_byte + 1);
        out[x] = colours[(r[x / per_byte] >> shift) & mask];
    }
}

std::uint32_t Surface::nearest(COLORREF rgb) const {
    if (indexed()) return nearestIndex(m_table->colours, rgb);
    const std::uint32_t r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    // Dropping the low three bits undoes colourOf's expansion, so a 16-bit colour survives the
    // round trip.
    if (m_bpp == 16) return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    return (r << 16) | (g << 8) | b;
}

void Surface::fill(std::uint32_t value) {
    for (int y = 0; y < m_height; ++y) setSpan(y, 0, m_width, value);
}

std::uint32_t nearestIndex(const std::vector<RGBQUAD>& table, COLORREF rgb) {
    const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    std::uint32_t best = 0;
    // Larger than the greatest possible distance, 3 × 255² = 195075, so the first entry is taken
    // at once; an empty table gives index 0.
    int best_d = 1 << 30;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const int dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = static_cast<std::uint32_t>(i);
            if (d == 0) break;
        }
    }
    return best;
}

}  // namespace platform::gdi
