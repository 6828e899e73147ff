#pragma once
// The header of a device-independent bitmap, checked once for every reader of one: GDI's own
// calls and metafile players, the PDF writer, the PostScript publisher and the metafile importer.
// Nothing reads a colour table or a row before this has checked the sizes that lead there.
// Header-only, so that readers which do not link the drawing layer use the same checks.
//
// A DIB starts with a header of its own stated size: 12 bytes for the old core header (16-bit
// sides, RGB triples in the colour table), else 40 bytes or more (32-bit sides, a negative height
// for rows stored top-down, RGBQUADs or 16-bit palette indices in the colour table). Bit-field
// layouts carry three colour masks at byte 40, behind a 40-byte header (four with an alpha mask)
// or inside a longer one. The colour table follows: for 1, 4 and 8 bits as many entries as
// colours-used says (all 2^bits when it is 0 or more than that), for deeper pixels colours-used
// entries the pixels do not index.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/base/byte_io.h"
#include "platform/gdi/types.h"

// Compressions a header may name besides BI_RGB.
inline constexpr DWORD BI_RLE8 = 1;
inline constexpr DWORD BI_RLE4 = 2;
inline constexpr DWORD BI_BITFIELDS = 3;
inline constexpr DWORD BI_ALPHABITFIELDS = 6;

namespace platform::gdi {

// Wider or taller bitmaps are refused by every reader: a row of 32-bit pixels then stays far
// inside 32 bits, and width × height inside 32 bits of pixels.
inline constexpr std::int32_t kDibLargestSide = 0xFFFF;
// Outputs that expand a picture's pixels (the PDF writer, the PostScript publisher) refuse more
// than this many: a side may reach kDibLargestSide, but not both at once.
inline constexpr std::uint64_t kDibMostPixels = 64ull << 20;
// A longer header is a lie about the bytes that follow.
inline constexpr std::uint32_t kDibLargestHeader = 1024;
inline constexpr std::uint32_t kDibCoreHeaderSize = 12;

// The pixel depths a DIB, and so a bitmap surface, may have.
constexpr bool isDibBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

struct DibHeader {
    std::uint32_t size = 0;   // the header's own bytes
    bool core = false;        // the 12-byte header
    std::int32_t width = 0;   // 1 to kDibLargestSide
    std::int32_t height = 0;  // rows, 1 to kDibLargestSide
    bool top_down = false;    // stored with a negative height
    std::uint16_t planes = 0;
    std::uint16_t bit_count = 0;  // 1, 4, 8, 16, 24 or 32
    std::uint32_t compression = 0;
    std::int32_t x_pels_per_meter = 0;
    std::int32_t y_pels_per_meter = 0;
    std::uint32_t colours_used = 0;        // as stored
    std::array<std::uint32_t, 3> masks{};  // red, green, blue of bit-field layouts
    std::uint32_t table_offset = 0;        // after the header and any masks behind it
    std::uint32_t entry_bytes = 4;         // 4 RGBQUAD, 3 core triple, 2 palette index
    std::span<const std::uint8_t> table;   // every entry, inside the bytes read

    std::uint64_t pixels() const {
        return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }
    std::size_t tableEntries() const { return table.size() / entry_bytes; }
    // Bytes of a stored row: whole 32-bit words.
    std::size_t stride() const {
        return (static_cast<std::size_t>(width) * bit_count + 31) / 32 * 4;
    }
    std::size_t imageBytes() const { return stride() * static_cast<std::size_t>(height); }
    // Where the rows of a packed DIB begin.
    std::size_t bitsOffset() const { return table_offset + table.size(); }
    // Entry i of a table of palette indices; 0 past its end.
    WORD paletteIndex(std::size_t i) const {
        return i < tableEntries() ? u16At(table, 2 * i) : WORD{0};
    }
    // The colour of entry i (a PALETTEINDEX for a table of palette indices); black past the end
    // of the table, where pixels may still point.
    COLORREF colour(std::size_t i) const {
        if (i >= tableEntries()) return 0;
        if (entry_bytes == 2) return PALETTEINDEX(paletteIndex(i));
        const std::size_t at = i * entry_bytes;
        return RGB(table[at + 2], table[at + 1], table[at]);
    }
};

namespace detail {

// The header's fields and where its colour table lies; the table's length in `entries`, not yet
// checked against the bytes.
inline std::optional<DibHeader> readDibFields(std::span<const std::uint8_t> bytes, UINT usage,
                                              std::uint64_t& entries) {
    DibHeader h;
    std::int32_t height = 0;
    if (bytes.size() < 4) return std::nullopt;
    h.size = u32At(bytes, 0);
    if (h.size == kDibCoreHeaderSize) {
        if (bytes.size() < kDibCoreHeaderSize) return std::nullopt;
        h.core = true;
        h.width = u16At(bytes, 4);
        height = static_cast<std::int16_t>(u16At(bytes, 6));
        h.planes = u16At(bytes, 8);
        h.bit_count = u16At(bytes, 10);
    } else {
        if (h.size < sizeof(BITMAPINFOHEADER) || h.size > kDibLargestHeader ||
            bytes.size() < h.size)
            return std::nullopt;
        h.width = i32At(bytes, 4);
        height = i32At(bytes, 8);
        h.planes = u16At(bytes, 12);
        h.bit_count = u16At(bytes, 14);
        h.compression = u32At(bytes, 16);
        h.x_pels_per_meter = i32At(bytes, 24);
        h.y_pels_per_meter = i32At(bytes, 28);
        h.colours_used = u32At(bytes, 32);
    }
    // Compared before negating: the lowest 32-bit height has no positive twin.
    if (h.width < 1 || h.width > kDibLargestSide || height == 0 || height > kDibLargestSide ||
        height < -kDibLargestSide)
        return std::nullopt;
    h.top_down = height < 0;
    h.height = h.top_down ? -height : height;
    if (!isDibBitCount(h.bit_count)) return std::nullopt;
    h.table_offset = h.size;
    if (!h.core && (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS)) {
        if (h.size == sizeof(BITMAPINFOHEADER))
            h.table_offset += h.compression == BI_ALPHABITFIELDS ? 16 : 12;
        if (bytes.size() < h.table_offset) return std::nullopt;
        h.masks = {u32At(bytes, 40), u32At(bytes, 44), u32At(bytes, 48)};
    }
    h.entry_bytes = h.core ? 3 : (usage == DIB_PAL_COLORS ? 2 : 4);
    entries = h.core ? 0 : h.colours_used;
    if (h.bit_count <= 8) {
        const std::uint32_t full = 1u << h.bit_count;
        entries = h.colours_used != 0 && h.colours_used < full ? h.colours_used : full;
    }
    return h;
}

}  // namespace detail

// The header at the start of `bytes`, its colour table (entries of DIB_RGB_COLORS or
// DIB_PAL_COLORS `usage`) all inside `bytes`; nothing for a header no reader takes.
inline std::optional<DibHeader> readDibHeader(std::span<const std::uint8_t> bytes, UINT usage) {
    std::uint64_t entries = 0;
    auto h = detail::readDibFields(bytes, usage, entries);
    if (!h || entries > (bytes.size() - h->table_offset) / h->entry_bytes) return std::nullopt;
    h->table = bytes.subspan(h->table_offset, static_cast<std::size_t>(entries) * h->entry_bytes);
    return h;
}

// A BITMAPINFO handed in within this process: as the system's own calls require, the colour
// table its header declares follows the header, and so the declared bytes are taken as there.
// Only headers of 40 bytes or more are taken here.
inline std::optional<DibHeader> readDibHeader(const BITMAPINFO* info, UINT usage) {
    if (info == nullptr) return std::nullopt;
    const auto* start = reinterpret_cast<const std::uint8_t*>(info);
    const std::uint32_t size = u32At({start, 4}, 0);
    if (size < sizeof(BITMAPINFOHEADER) || size > kDibLargestHeader) return std::nullopt;
    // Room for the masks a plain header may declare behind it: they are read only when declared.
    std::uint64_t entries = 0;
    auto h = detail::readDibFields({start, size + 16}, usage, entries);
    if (!h) return std::nullopt;
    h->table = {start + h->table_offset, static_cast<std::size_t>(entries) * h->entry_bytes};
    return h;
}

}  // namespace platform::gdi
