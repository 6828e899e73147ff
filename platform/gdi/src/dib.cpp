#include "dib.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "paint.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/dib_header.h"
#include "platform/gdi/dib_rle.h"
#include "postscript.h"

namespace platform::gdi {

std::optional<DibInfo> readDibInfo(const BITMAPINFO* info, UINT usage) {
    const auto h = readDibHeader(info, usage);
    if (!h || h->compression != BI_RGB) return std::nullopt;
    // GDI's surfaces go to 32768 pixels a side, and its tables no further than the pixels reach.
    constexpr std::int32_t kLargestSide = 1 << 15;
    if (h->width > kLargestSide || h->height > kLargestSide) return std::nullopt;
    if (h->bit_count <= 8 && h->colours_used > (1u << h->bit_count)) return std::nullopt;
    DibInfo d;
    d.width = h->width;
    d.height = h->height;
    d.top_down = h->top_down;
    d.bpp = h->bit_count;
    d.stride = Surface::strideFor(d.width, d.bpp);
    // Deeper pixels index no table, but a table colours-used declares still lies before the rows.
    d.header_bytes = h->bitsOffset();
    if (d.bpp <= 8)
        for (std::size_t i = 0; i < h->tableEntries(); ++i) d.colours.push_back(h->colour(i));
    return d;
}

namespace {

// Why a bitmap cannot be drawn, in words for the log.
platform::Unexpected<std::string> cannotDraw(std::string why) { return {std::move(why)}; }

// Behind a copied header: room for the largest colour table and the masks a header may declare.
constexpr std::size_t kTableRoom = 256 * 4 + 16;

std::string compressionName(DWORD compression) {
    switch (compression) {
        case BI_RLE8:
            return "BI_RLE8";
        case BI_RLE4:
            return "BI_RLE4";
        case BI_BITFIELDS:
            return "BI_BITFIELDS";
        case 4:
            return "BI_JPEG";
        case 5:
            return "BI_PNG";
        case BI_ALPHABITFIELDS:
            return "BI_ALPHABITFIELDS";
        default:
            return "compression " + std::to_string(compression);
    }
}

// The rows a run-length stream gives a bitmap of `h`'s size and bit count, bottom row first as
// stored, with the strides of an uncompressed one; or why it cannot be expanded.
platform::Expected<std::vector<std::uint8_t>, std::string> expandedRows(
    const DibHeader& h, std::span<const std::uint8_t> stream) {
    const std::string form = compressionName(h.compression);
    const int bits = h.compression == BI_RLE8 ? 8 : 4;
    if (h.bit_count != bits)
        return cannotDraw(form + " with " + std::to_string(h.bit_count) + " bits a pixel, not " +
                          std::to_string(bits));
    if (h.top_down) return cannotDraw(form + " with its rows stored top-down");
    // A few bytes of runs can stand for any number of pixels: no more are made than a picture
    // on a page may have.
    if (h.pixels() > kDibMostPixels)
        return cannotDraw(form + " of " + std::to_string(h.width) + " by " +
                          std::to_string(h.height) + " pixels, more than are expanded");
    const std::size_t stride = h.stride();
    std::vector<std::uint8_t> rows(h.imageBytes(), 0);
    const bool whole = expandDibRle(
        stream, bits, static_cast<std::uint32_t>(h.width), static_cast<std::uint32_t>(h.height),
        [&](std::uint32_t x, std::uint32_t y, std::uint8_t index) {
            std::uint8_t* row = rows.data() + y * stride;
            if (bits == 8)
                row[x] = index;
            else
                row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
        });
    if (!whole) return cannotDraw(form + " data that breaks off inside a run");
    return rows;
}

// A plain 40-byte header for `h`'s pixels at `bit_count` bits, with no colour table, and room
// behind it as every copied header has.
std::vector<std::uint8_t> plainHeader(const DibHeader& h, int bit_count) {
    std::vector<std::uint8_t> head(sizeof(BITMAPINFOHEADER) + kTableRoom, 0);
    platform::putU32(head, 0, sizeof(BITMAPINFOHEADER));
    platform::putU32(head, 4, static_cast<std::uint32_t>(h.width));
    platform::putU32(head, 8, static_cast<std::uint32_t>(h.top_down ? -h.height : h.height));
    head[12] = 1;
    head[14] = static_cast<std::uint8_t>(bit_count);
    return head;
}

// One colour channel of a bit-field pixel, from its mask's bits to 0..255.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint64_t top = mask >> shift;
    const std::uint64_t value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

// The rows of a bit-field bitmap (16 or 32 bits a pixel, each colour under its own mask) as
// 32-bit blue, green, red rows in the same order; or why they cannot be read.
platform::Expected<std::vector<std::uint8_t>, std::string> unpackedFields(
    const DibHeader& h, std::span<const std::uint8_t> rows) {
    const std::string form = compressionName(h.compression);
    if (h.bit_count != 16 && h.bit_count != 32)
        return cannotDraw(form + " with " + std::to_string(h.bit_count) +
                          " bits a pixel, not 16 or 32");
    if (h.pixels() > kDibMostPixels)
        return cannotDraw(form + " of " + std::to_string(h.width) + " by " +
                          std::to_string(h.height) + " pixels, more than are unpacked");
    if (h.imageBytes() > rows.size())
        return cannotDraw("rows of " + std::to_string(h.imageBytes()) + " bytes where " +
                          std::to_string(rows.size()) + " follow the header");
    const std::size_t in_stride = h.stride(), out_stride = static_cast<std::size_t>(h.width) * 4;
    std::vector<std::uint8_t> out(out_stride * static_cast<std::size_t>(h.height), 0);
    for (std::size_t y = 0; y < static_cast<std::size_t>(h.height); ++y) {
        const auto row = rows.subspan(y * in_stride, in_stride);
        std::uint8_t* to = out.data() + y * out_stride;
        for (std::size_t x = 0; x < static_cast<std::size_t>(h.width); ++x) {
            const std::uint32_t pixel =
                h.bit_count == 16 ? platform::u16At(row, 2 * x) : platform::u32At(row, 4 * x);
            to[4 * x] = channel(pixel, h.masks[2]);
            to[4 * x + 1] = channel(pixel, h.masks[1]);
            to[4 * x + 2] = channel(pixel, h.masks[0]);
        }
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> PackedDib::packed() const {
    std::vector<std::uint8_t> out(m_head.begin(),
                                  m_head.begin() + static_cast<std::ptrdiff_t>(m_dib.header_bytes));
    out.insert(out.end(), bits(), bits() + m_dib.image_bytes());
    return out;
}

platform::Expected<PackedDib, std::string> readPackedDib(std::span<const std::uint8_t> bytes,
                                                         UINT usage) {
    const auto h = readDibHeader(bytes, usage);
    if (!h) return cannotDraw("a header or colour table that is not a bitmap's");
    return readDib(bytes.first(h->bitsOffset()), bytes.subspan(h->bitsOffset()), usage);
}

platform::Expected<PackedDib, std::string> readDib(std::span<const std::uint8_t> head_bytes,
                                                   std::span<const std::uint8_t> rows, UINT usage) {
    const auto h = readDibHeader(head_bytes, usage);
    if (!h) return cannotDraw("a header or colour table that is not a bitmap's");
    if (h->core) return cannotDraw("the old 12-byte header");
    PackedDib out;
    const std::size_t head = h->bitsOffset();
    out.m_head.assign(head_bytes.begin(), head_bytes.begin() + static_cast<std::ptrdiff_t>(head));
    out.m_head.resize(head + kTableRoom, 0);
    const bool rle = h->compression == BI_RLE8 || h->compression == BI_RLE4;
    const bool fields = h->compression == BI_BITFIELDS || h->compression == BI_ALPHABITFIELDS;
    if (rle) {
        // The stream's size, when the header gives it, must lie inside the bytes.
        const std::uint32_t size = platform::u32At(head_bytes, 20);
        if (size > rows.size())
            return cannotDraw(compressionName(h->compression) + " data of " + std::to_string(size) +
                              " bytes where " + std::to_string(rows.size()) + " follow the header");
        auto expanded = expandedRows(*h, size != 0 ? rows.first(size) : rows);
        if (!expanded) return cannotDraw(expanded.error());
        out.m_expanded = std::move(*expanded);
        // From here on it is the uncompressed bitmap of those rows.
        platform::putU32(out.m_head, 16, BI_RGB);
        platform::putU32(out.m_head, 20, 0);
    } else if (fields) {
        auto unpacked = unpackedFields(*h, rows);
        if (!unpacked) return cannotDraw(unpacked.error());
        out.m_expanded = std::move(*unpacked);
        out.m_head = plainHeader(*h, 32);
    } else if (h->compression != BI_RGB) {
        return cannotDraw(compressionName(h->compression) + ", which is not drawn");
    }
    auto dib = readDibInfo(out.info(), usage);
    if (!dib)
        return cannotDraw("a header of " + std::to_string(h->width) + " by " +
                          std::to_string(h->height) + " pixels of " + std::to_string(h->bit_count) +
                          " bits that is not drawn");
    if (!rle && !fields && dib->image_bytes() > rows.size())
        return cannotDraw("rows of " + std::to_string(dib->image_bytes()) + " bytes where " +
                          std::to_string(rows.size()) + " follow the header");
    out.m_bits = rows.data();
    out.m_dib = std::move(*dib);
    return out;
}

std::shared_ptr<Surface> surfaceFromDib(const DibInfo& dib, const void* bits) {
    auto s = Surface::create(dib.width, dib.height, dib.bpp);
    if (!s || !bits) return s;
    const auto* src = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < dib.height; ++y) {
        const int stored = dib.top_down ? y : dib.height - 1 - y;
        std::memcpy(s->row(y), src + static_cast<std::size_t>(stored) * dib.stride,
                    static_cast<std::size_t>(dib.stride));
    }
    return s;
}

SourceReader::SourceReader(const Surface& source, const Dc& dest, bool ddb_mono,
                           std::optional<COLORREF> source_background,
                           const std::vector<COLORREF>& colours)
    : m_source(source),
      m_dest(dest),
      m_colours(colours),
      m_ddb_mono(ddb_mono && source.bitsPerPixel() == 1) {
    const Surface* target = dest.surface();
    const int sbpp = source.bitsPerPixel();
    const int dbpp = target ? target->bitsPerPixel() : 24;
    if (sbpp == 1 && dbpp == 1 && (ddb_mono || colours.empty())) {
        m_identity = true;
        return;
    }
    if (sbpp == 1 && ddb_mono) {
        m_lut = {dest.physical(dest.state.text), dest.physical(dest.state.background)};
        return;
    }
    if (sbpp > 1 && dbpp == 1 && source_background) {
        m_to_mono_by_background = true;
        m_background_value = source.nearest(*source_background);
        return;
    }
    if (source.indexed()) {
        const std::size_t n = std::size_t{1} << sbpp;
        m_lut.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            COLORREF c = 0;
            if (!colours.empty())
                c = i < colours.size() ? colours[i] : 0;
            else
                c = source.colourOf(static_cast<std::uint32_t>(i));
            m_lut[i] = dest.physical(c);
        }
        return;
    }
    if (target && target->bitsPerPixel() == sbpp) m_identity = true;
}

std::uint32_t SourceReader::convert(std::uint32_t v) const {
    if (m_identity) return v;
    if (m_to_mono_by_background) return v == m_background_value ? 1u : 0u;
    if (!m_lut.empty()) return v < m_lut.size() ? m_lut[v] : 0;
    return m_dest.physical(m_source.colourOf(v));
}

std::uint32_t SourceReader::at(int x, int y) const { return convert(m_source.get(x, y)); }

const Surface* SourceReader::sameBytesAs(const Surface& target) const {
    return m_identity && m_source.bitsPerPixel() == 24 && target.bitsPerPixel() == 24 ? &m_source
                                                                                      : nullptr;
}

COLORREF SourceReader::colourAt(int x, int y) const {
    const std::uint32_t v = m_source.get(x, y);
    if (m_ddb_mono) return v ? m_dest.state.background : m_dest.state.text;
    if (!m_colours.empty()) return v < m_colours.size() ? m_colours[v] : 0;
    return m_source.colourOf(v);
}

std::int64_t sourceStep(std::int64_t i, std::int64_t extent, std::int64_t source_extent,
                        bool mirror, std::int64_t origin) {
    std::int64_t at = ((2 * i + 1) * source_extent) / (2 * extent);
    if (mirror) at = source_extent - 1 - at;
    return at + origin;
}

std::optional<bool> SourceReader::bitAt(int x, int y) const {
    if (m_source.bitsPerPixel() != 1) return std::nullopt;
    return m_source.get(x, y) != 0;
}

bool ropUsesSource(DWORD rop) {
    const unsigned t = (rop >> 16) & 0xFFu;
    return ((t >> 2) & 0x33u) != (t & 0x33u);
}

bool ropUsesPattern(DWORD rop) {
    const unsigned t = (rop >> 16) & 0xFFu;
    return ((t >> 4) & 0x0Fu) != (t & 0x0Fu);
}

namespace {

using I64 = std::int64_t;

// The source column of each destination column in [from, to), -1 where it lies outside the
// source: the pixels of a row are then copied without working out each one's place again.
std::vector<int> sourceColumns(int from, int to, I64 dx0, I64 dw, I64 aw, bool mirror, I64 sx0,
                               int src_width) {
    std::vector<int> columns(static_cast<std::size_t>(std::max(0, to - from)));
    for (int tx = from; tx < to; ++tx) {
        const I64 at = sourceStep(tx - dx0, dw, aw, mirror, sx0);
        columns[static_cast<std::size_t>(tx - from)] =
            at < 0 || at >= src_width ? -1 : static_cast<int>(at);
    }
    return columns;
}

}  // namespace

bool stretchRop(Dc& dest, int x, int y, int w, int h, const SourceReader* source, int src_width,
                int src_height, int sx, int sy, int sw, int sh, DWORD rop) {
    Surface* target = dest.surface();
    if (!target) return false;
    if (w == 0 || h == 0) return true;
    if (source && (sw == 0 || sh == 0)) return false;
    const std::uint8_t truth = static_cast<std::uint8_t>((rop >> 16) & 0xFFu);
    std::optional<Ink> pattern;
    if (ropUsesPattern(rop)) {
        pattern = brushInk(dest, dest.state.brush.get());
        if (!pattern) pattern = Ink{};  // the null brush paints as black pattern bits
    }
    // A negative extent mirrors: the rectangle then runs from x + w + 1 up to x itself. Source
    // values come from callers and metafiles unchecked, so the geometry is worked out in 64 bits.
    const I64 dx0 = w > 0 ? x : I64{x} + w + 1, dy0 = h > 0 ? y : I64{y} + h + 1;
    const I64 dw = w > 0 ? w : -I64{w}, dh = h > 0 ? h : -I64{h};
    const I64 sx0 = sw > 0 ? sx : I64{sx} + sw + 1, sy0 = sh > 0 ? sy : I64{sy} + sh + 1;
    const I64 aw = sw > 0 ? sw : -I64{sw}, ah = sh > 0 ? sh : -I64{sh};
    const bool mirror_x = (w < 0) != (sw < 0), mirror_y = (h < 0) != (sh < 0);
    const std::uint32_t mask = target->pixelMask();
    const ClipView clip(dest);
    const int first = static_cast<int>(std::clamp<I64>(dy0, 0, target->height()));
    const int end = static_cast<int>(std::clamp<I64>(dy0 + dh, 0, target->height()));
    const int left = static_cast<int>(std::clamp<I64>(dx0, INT_MIN, INT_MAX));
    const int right = static_cast<int>(std::clamp<I64>(dx0 + dw, INT_MIN, INT_MAX));
    // A plain copy between 24-bit surfaces moves each pixel's three bytes as they are, which is
    // what reading, combining and writing it would give: pictures on a page take this road.
    const Surface* copied = source && truth == 0xCC ? source->sameBytesAs(*target) : nullptr;
    const int column_from = std::clamp(left, 0, target->width());
    const std::vector<int> columns =
        copied ? sourceColumns(column_from, std::clamp(right, 0, target->width()), dx0, dw, aw,
                               mirror_x, sx0, src_width)
               : std::vector<int>{};
    const auto column = [&](int tx) { return columns[static_cast<std::size_t>(tx - column_from)]; };
    // Rows of another surface at their own size are copied a run at a time.
    const bool one_to_one = copied != target && aw == dw && !mirror_x;
    for (int ty = first; ty < end; ++ty) {
        int srow = 0;
        if (source) {
            const I64 at = sourceStep(ty - dy0, dh, ah, mirror_y, sy0);
            if (at < 0 || at >= src_height) continue;
            srow = static_cast<int>(at);
        }
        if (copied) {
            const std::uint8_t* in = copied->row(srow);
            std::uint8_t* out = target->row(ty);
            clip.each(ty, left, right, [&](int a, int b) {
                if (one_to_one) {
                    // The columns inside the source are one run of consecutive ones.
                    while (a < b && column(a) < 0) ++a;
                    while (b > a && column(b - 1) < 0) --b;
                    if (a < b)
                        std::memcpy(out + 3 * a, in + 3 * column(a),
                                    3 * static_cast<std::size_t>(b - a));
                    return;
                }
                for (int tx = a; tx < b; ++tx)
                    if (column(tx) >= 0) std::memcpy(out + 3 * tx, in + 3 * column(tx), 3);
            });
            continue;
        }
        clip.each(ty, left, right, [&](int a, int b) {
            for (int tx = a; tx < b; ++tx) {
                std::uint32_t s = 0;
                if (source) {
                    const I64 at = sourceStep(tx - dx0, dw, aw, mirror_x, sx0);
                    if (at < 0 || at >= src_width) continue;
                    s = source->at(static_cast<int>(at), srow);
                }
                const std::uint32_t p = pattern ? pattern->at(tx, ty) : 0;
                const std::uint32_t d = target->get(tx, ty);
                target->set(tx, ty, applyRop3(truth, p, s, d) & mask);
            }
        });
    }
    if (dest.postscript) {
        const PostScriptBlit blit{.x = dx0,
                                  .y = dy0,
                                  .width = dw,
                                  .height = dh,
                                  .mirror_x = mirror_x,
                                  .mirror_y = mirror_y,
                                  .source = source,
                                  .source_x = sx0,
                                  .source_y = sy0,
                                  .source_width = aw,
                                  .source_height = ah,
                                  .source_surface_width = src_width,
                                  .source_surface_height = src_height,
                                  .pattern = pattern ? &*pattern : nullptr,
                                  .truth = truth};
        dest.postscript->blit(dest, blit);
    }
    return true;
}

}  // namespace platform::gdi
