/*
 * Turns the device-independent bitmaps inside metafile records into intermediate bitmap and
 * pattern brush records. decodeDib() checks the header and unpacks the pixels into rows stored
 * bottom first, as palette indexes up to 8 bits and as RGB bytes above that. translateBitmap() and
 * createPatternBrush() read their record's parameters up to the bitmap, decode it, emit a
 * describing record and pass its id to emitBitmapData() for the colours and rows. Both take ids
 * from the import state and look up indexed colours in its palette. A bitmap that can't be decoded
 * is left out and the import goes on.
 */
#include "dib.h"

#include <algorithm>
#include <bit>

#include "objects.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/dib_header.h"
#include "platform/gdi/dib_rle.h"
#include "platform/gdi/wmf_records.h"
#include "translate.h"

namespace wmfreader {

namespace wmf = platform::gdi::wmf;
namespace {

// 16,777,216 pixels; a bitmap of 4096 by 4096 is just accepted. This bounds the buffer that a
// header alone can ask for.
constexpr std::uint64_t kMaxPixels = 16u << 20;

struct Masks {
    std::uint32_t red = 0, green = 0, blue = 0;
};

// Moves the masked field down to bit 0 and scales it to 0..255. With mask 0x7C00 and pixel 0x4000
// the shift is 10, the maximum 31 and the field 16, giving 16 * 255 / 31 = 131.
std::uint8_t component(std::uint32_t pixel, std::uint32_t mask) {
    // A zero mask would shift by 32 and divide by zero below; the missing component becomes 0.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255u / max);
}

// Converts above 2500 only: 3780 pixels per metre give 96. Smaller values are passed on as dots
// per inch unchanged, so 300 stays 300, while zero becomes 72 and negatives become 1.
std::uint16_t dpiOf(std::int32_t pixels_per_metre) {
    if (pixels_per_metre == 0) return 72;
    if (pixels_per_metre > 2500)
        return static_cast<std::uint16_t>(
            std::min<std::int64_t>(pixels_per_metre * 100LL / 3937, 0xFFFF));
    return static_cast<std::uint16_t>(std::clamp(pixels_per_metre, 1, 0xFFFF));
}

}  // namespace

// With palette_indices the colour table holds 16-bit indexes into palette instead of colours.
// Returns nothing for an unknown header, an unsupported mix of depth and compression, too many
// pixels or too little data.
std::optional<DecodedDib> decodeDib(std::span<const std::uint8_t> dib, bool palette_indices,
                                    const std::optional<std::vector<Rgb>>& palette) {
    using namespace platform::gdi;
    const auto header = readDibHeader(dib, palette_indices ? DIB_PAL_COLORS : DIB_RGB_COLORS);
    if (!header) return std::nullopt;
    const DibHeader& d = *header;
    // The header forms this reader knows: core, information, and the three longer ones.
    if (!d.core && d.size != 40 && d.size != 52 && d.size != 56 && d.size != 108 && d.size != 124)
        return std::nullopt;
    const std::uint32_t bits = d.bit_count, compression = d.compression;
    const bool top_down = d.top_down;
    const std::uint32_t w = static_cast<std::uint32_t>(d.width),
                        h = static_cast<std::uint32_t>(d.height);
    // Multiplied in 64 bits, since the product of two 32-bit sizes could wrap and slip under the
    // limit.
    if (static_cast<std::uint64_t>(w) * h > kMaxPixels) return std::nullopt;
    // Each run-length form is tied to its own depth, and bit fields to 16 or 32 bits; any other
    // compression is refused.
    const bool rle = (compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4);
    const bool fields = (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) &&
                        (bits == 16 || bits == 32);
    if (!(compression == BI_RGB || rle || fields)) return std::nullopt;

    DecodedDib out;
    out.width = static_cast<std::uint16_t>(w);
    out.height = static_cast<std::uint16_t>(h);
    out.x_dpi = dpiOf(d.x_pels_per_meter);
    out.y_dpi = dpiOf(d.y_pels_per_meter);
    if (bits <= 8) {
        for (std::size_t i = 0; i < d.tableEntries(); ++i) {
            Rgb rgb{};
            if (palette_indices) {
                const std::uint16_t index = d.paletteIndex(i);
                // An index outside the palette, or a missing palette, leaves the colour black.
                if (palette && index < palette->size()) rgb = (*palette)[index];
            } else {
                const COLORREF c = d.colour(i);
                rgb = {GetRValue(c), GetGValue(c), GetBValue(c)};
            }
            out.colours.push_back(rgb);
        }
        // Gives every possible pixel value a colour: a 4-bit bitmap with 10 table entries gets 6
        // black ones. createPatternBrush() relies on this when it reads the first entry.
        out.colours.resize(std::size_t{1} << bits);
    }
    platform::ByteReader in(dib);
    in.seek(d.bitsOffset());
    Masks masks{d.masks[0], d.masks[1], d.masks[2]};

    // Source rows are padded to four bytes. At 5 pixels of 24 bits a row has 15 bytes and the
    // stride is 16, so three rows need 2 * 16 + 15 = 47 bytes. Run-length data has no such fixed
    // size and is exempt from the check.
    const std::uint32_t stride = ((w * bits + 31) / 32) * 4;
    const std::uint32_t source_row = (w * bits + 7) / 8;
    // The last row may lack its padding.
    if (!rle && in.remaining() < static_cast<std::uint64_t>(stride) * (h - 1) + source_row)
        return std::nullopt;
    out.bits = bits <= 8 ? bits : 24;
    out.row_bytes = bits <= 8 ? source_row : w * 3;
    // The zeros matter for run-length data: pixels that it skips keep index 0, and 4-bit pixels
    // are OR-ed into place.
    out.pixels.assign(static_cast<std::size_t>(out.row_bytes) * h, 0);
    const auto row = [&](std::uint32_t y) {
        // The row y counted from the bottom.
        return out.pixels.data() + static_cast<std::size_t>(out.row_bytes) * y;
    };

    if (rle) {
        const auto put = [&](std::uint32_t x, std::uint32_t y, std::uint8_t index) {
            // y follows the order of the file. In a top-down bitmap the first row is the top one,
            // so it goes to the last output row.
            std::uint8_t* dst = row(top_down ? h - 1 - y : y);
            if (bits == 8)
                dst[x] = index;
            else
                dst[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
        };
        if (!expandDibRle(dib.subspan(in.offset()), static_cast<int>(bits), w, h, put))
            return std::nullopt;
        return out;
    }
    const std::uint8_t* base = dib.data() + in.offset();
    // Without bit fields the layout is fixed: five bits a component at 16 bits, eight at 32. Masks
    // from the header count only for bit fields.
    if (bits == 16 && !fields) masks = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32 && !fields) masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* src = base + static_cast<std::size_t>(stride) * y;
        std::uint8_t* dst = row(top_down ? h - 1 - y : y);
        if (bits <= 8) {
            std::copy(src, src + source_row, dst);
        } else if (bits == 24) {
            for (std::uint32_t x = 0; x < w; ++x) {
                // The source stores blue first and the output red first.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            const std::uint32_t bytes = bits / 8;
            for (std::uint32_t x = 0; x < w; ++x) {
                // Puts the pixel together low byte first, so the result doesn't depend on the
                // machine's byte order.
                std::uint32_t pixel = 0;
                for (std::uint32_t i = 0; i < bytes; ++i)
                    pixel |= static_cast<std::uint32_t>(src[bytes * x + i]) << (8 * i);
                dst[3 * x] = component(pixel, masks.red);
                dst[3 * x + 1] = component(pixel, masks.green);
                dst[3 * x + 2] = component(pixel, masks.blue);
            }
        }
    }
    return out;
}

namespace {

// Sends the colour count, the colours and then one record per row, all under the id of the record
// that described the bitmap. Above 8 bits there is no table and the rows come at once. The first
// failing record ends the sequence.
WcvtCode emitBitmapData(Context& c, std::uint16_t id, const DecodedDib& dib) {
    if (dib.bits <= 8) {
        using namespace wcvt_rec::colours;
        Bytes table(kEntries, 0);
        put16(table, kCount, static_cast<std::uint16_t>(dib.colours.size()));
        if (const WcvtCode code = emitRecord(c, kWcvtColourTable, id, table)) return code;
        Bytes entries(kEntries + kEntrySize * dib.colours.size(), 0);
        put16(entries, kCount, static_cast<std::uint16_t>(dib.colours.size()));
        // Widens 8 bits to 16 by repeating the byte: 0xFF * 257 is 0xFFFF and 0x80 * 257 is
        // 0x8080, so full intensity stays full.
        for (std::size_t i = 0; i < dib.colours.size(); ++i)
            for (int k = 0; k < 3; ++k)
                put16(entries, kEntries + kEntrySize * i + 2 * k,
                      static_cast<std::uint16_t>(dib.colours[i][k] * 257));
        if (const WcvtCode code = emitRecord(c, kWcvtColourEntries, id, entries)) return code;
    }
    for (std::uint32_t y = 0; y < dib.height; ++y) {
        const auto row = std::span(dib.pixels)
                             .subspan(static_cast<std::size_t>(dib.row_bytes) * y, dib.row_bytes);
        if (const WcvtCode code = emitRecord(c, kWcvtBitmapData, id, row)) return code;
    }
    return kWcvtOk;
}

}  // namespace

WcvtCode translateBitmap(Context& c, std::uint16_t function, std::span<const std::uint8_t> params) {
    ImportState& s = c.state;
    platform::ByteReader in(params);
    in.u32();  // raster operation
    bool palette_indices = false;
    // Only this record has a usage word, and it sits between the raster operation and the source
    // rectangle; 1 means palette indexes.
    if (function == wmf::META_STRETCHDIB) palette_indices = in.u16() == 1;
    in.skip(function == wmf::META_DIBBITBLT
                ? 4
                : 8);  // the source rectangle: the whole bitmap is drawn
    // The record stores height, width, y and x in this order, so the declarations can't be
    // rearranged.
    const std::int16_t dest_h = in.i16(), dest_w = in.i16(), dest_y = in.i16(), dest_x = in.i16();
    // A blit without a bitmap only paints with the brush; nothing to convert.
    if (!in.ok() || in.remaining() < 12) return kWcvtOk;
    const auto dib = decodeDib(params.subspan(in.offset()), palette_indices, s.palette);
    if (!dib) return kWcvtOk;

    using namespace wcvt_rec;
    Bytes b = drawingRecord(s, bitmap::kSize);
    setAttributeFlags(b, 0);
    // Both corners are mapped as points, not as an origin and a size. A negative width or height
    // therefore swaps the corners and keeps the mirroring.
    const Fix x1 = WmfToOutputX(s, dest_x), y1 = WmfToOutputY(s, dest_y);
    const Fix x2 = WmfToOutputX(s, dest_x + dest_w), y2 = WmfToOutputY(s, dest_y + dest_h);
    putFix(b, kBox + kX1, x1);
    putFix(b, kBox + kY1, y1);
    putFix(b, kBox + kX2, x2);
    putFix(b, kBox + kY2, y2);
    // The rows come bottom first; the transform turns them the right way up within the box.
    constexpr std::size_t kValues = wcvt_attr::kTransform + 2;
    put16(b, wcvt_attr::kTransform, 0x0C);
    putFix64(b, kValues, fixmath::kFix64One);
    putFix64(b, kValues + 8, {});
    putFix64(b, kValues + 16, {});
    putFix64(b, kValues + 24, fixmath::Fix64Neg(fixmath::kFix64One));
    putFix64(b, kValues + 32, {});
    // Together with the -1 above this maps y to y1 + y2 - y: for a box from 10 to 30, 10 goes to
    // 30 and back. The sum is formed in the wider type.
    putFix64(b, kValues + 40, fixmath::Fix64Add(fixmath::FixToFix64(y1), fixmath::FixToFix64(y2)));
    put16(b, bitmap::kWidth, dib->width);
    put16(b, bitmap::kHeight, dib->height);
    put16(b, bitmap::kResolutionX, dib->x_dpi);
    put16(b, bitmap::kResolutionY, dib->y_dpi);
    b[bitmap::kBits] = static_cast<std::uint8_t>(dib->bits);
    b[bitmap::kFlag] = 1;
    const std::uint16_t id = s.record_id++;
    if (const WcvtCode code = emitRecord(c, kWcvtBitmap, id, b)) return code;
    return emitBitmapData(c, id, *dib);
}

WcvtCode createPatternBrush(Context& c, std::span<const std::uint8_t> params) {
    ImportState& s = c.state;
    platform::ByteReader in(params);
    // This word is not used, but it has to be read to reach the usage word behind it.
    in.u16();
    const bool palette_indices = in.u16() == 1;
    MetaObject object;
    object.kind = ObjectKind::Other;
    const auto dib =
        in.ok() ? decodeDib(params.subspan(in.offset()), palette_indices, s.palette) : std::nullopt;
    if (dib) {
        object.kind = ObjectKind::PatternBrush;
        // Pattern ids count downwards, and only a decoded bitmap uses one up.
        object.pattern_id = --s.pattern_counter;
        if (dib->bits <= 8) {
            object.colour = dib->colours[0];
            object.colour2 = dib->colours.size() > 1 ? dib->colours[1] : Rgb{0xFF, 0xFF, 0xFF};
        }
    }
    // Copied out first because the object is moved away on the next line.
    const std::uint16_t pattern_id = object.pattern_id;
    // The object is added even when the bitmap failed, so that it takes its place in the object
    // table and later objects keep their numbers.
    if (addObject(s, std::move(object)) == nullptr) return kBadData;
    if (!dib) return kWcvtOk;
    using namespace wcvt_rec::pattern_brush;
    Bytes b(kSize, 0);
    put16(b, kId, pattern_id);
    put16(b, kWidth, dib->width);
    put16(b, kHeight, dib->height);
    put16(b, kResolutionX, dib->x_dpi);
    put16(b, kResolutionY, dib->y_dpi);
    put16(b, kBits, dib->bits);
    b[kFlag] = 1;
    const std::uint16_t id = s.record_id++;
    if (const WcvtCode code = emitRecord(c, kWcvtPatternBrush, id, b)) return code;
    return emitBitmapData(c, id, *dib);
}

}  // namespace wmfreader
