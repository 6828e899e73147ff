// Device bitmaps matched to an indexed device's own colours: a 24-bit DIB is quantised and
// dithered onto the device's colour set, an indexed DIB is converted through its colour table,
// and the result becomes a GDI bitmap of the device's depth.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/colour_sets.h"
#include "imaging/convert.h"
#include "windows/windev.h"

namespace drawkit::win {
namespace {

// The colours a device bitmap is matched to: 256 entries of (red, green, blue, 0), of which
// `count` from `first` are the device's.
struct TargetColours {
    // Entries that targetColours does not fill stay zero, which reads as black.
    std::array<std::uint8_t, 1024> rgb{};
    std::uint8_t first = 0;
    std::uint16_t count = 2;
    // Chooses the colour table form in ditheredBitmap: 16-bit palette indexes when set, RGB
    // entries otherwise.
    bool palette_indexes = false;  // handed to GDI as indexes into the selected logical palette
};

// Any depth class other than the fixed 256 and the standard 16 falls through to two colours: entry
// 0 stays black from the zeroed table and entry 1 becomes white, matching the default count of 2.
TargetColours targetColours(std::uint8_t depth_class) {
    TargetColours t;
    auto put = [&t](std::size_t i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        t.rgb[i * 4] = r;
        t.rgb[i * 4 + 1] = g;
        t.rgb[i * 4 + 2] = b;
    };
    if (depth_class == imaging::kDepthFixed256) {
        for (std::size_t i = 0; i < 256; ++i) {
            const imaging::PaletteEntry& e = imaging::kFixedPalette256[i];
            put(i, e.r, e.g, e.b);
        }
        // Matching is held to entries 10 to 245 (10 + 236 = 246 is the first one past the end),
        // which leaves out the ten entries at each end, where Windows keeps its static system
        // colours.
        t.first = 10;
        t.count = 236;
        t.palette_indexes = true;
    } else if (depth_class == imaging::kDepthStd16) {
        for (std::size_t i = 0; i < 16; ++i) {
            const imaging::PaletteEntry& e = imaging::kStdPalette16[i];
            put(i, e.r, e.g, e.b);
        }
        t.count = 16;
    } else {
        put(1, 255, 255, 255);
    }
    return t;
}

// Any format that is not 1-bit or 4-bit is treated as 8 bits per pixel.
int targetBits(std::uint8_t format) {
    return format == DKBMF_PAL1 ? 1 : format == DKBMF_PAL4 ? 4 : 8;
}

// DIB rows are rounded up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
// = 4 words, so 16 bytes. The product is taken in 64 bits so that a large width cannot wrap.
std::size_t dibRowBytes(std::uint32_t width, int bits) {
    return static_cast<std::size_t>((std::uint64_t{width} * static_cast<std::uint32_t>(bits) + 31) /
                                    32 * 4);
}

// A DIB's colour table as (red, green, blue, 0) entries.
std::array<std::uint8_t, 1024> sourceColours(const BITMAPINFO* info) {
    std::array<std::uint8_t, 1024> table{};
    const int depth = info->bmiHeader.biBitCount;
    const std::uint32_t full = 1u << depth;
    const std::uint32_t used = info->bmiHeader.biClrUsed;
    // A biClrUsed of 0 means a full table by the DIB convention. A count above the depth's maximum
    // is cut to it, so a 4-bit bitmap that claims 300 colours has 16 read.
    const std::uint32_t n = used == 0 || used > full ? full : used;
    for (std::uint32_t i = 0; i < n; ++i) {
        const RGBQUAD& q = info->bmiColors[i];
        // GDI stores a table entry as blue, green, red; the converter's palette is built as red,
        // green, blue, hence the reordering.
        table[i * 4] = q.rgbRed;
        table[i * 4 + 1] = q.rgbGreen;
        table[i * 4 + 2] = q.rgbBlue;
    }
    return table;
}

// 24-bit rows quantised onto the target colours, packed into DIB rows of the target depth.
bool quantiseRows(const unsigned char* bits, const TargetColours& target, int target_bits,
                  std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& rows) {
    // The quantiser writes one index byte per pixel into rows padded to 4 bytes: a width of 5
    // gives a stride of 8. The packing loop below must step by this same stride.
    const std::size_t index_stride = (std::size_t{width} + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> indexes(index_stride * height);
    unsigned char* out = indexes.data();
    // The quantiser takes the palette and its count through pointers to non-const data, so it is
    // handed local copies and the caller's target stays as it was.
    std::array<std::uint8_t, 1024> given = target.rgb;
    unsigned char* palette = given.data();
    unsigned short count = target.count;
    if (dkBitmapQuantize(1, 0, width, height, static_cast<DKULONG>(dibRowBytes(width, 24)),
                         const_cast<unsigned char*>(bits), nullptr, 0, target.first, 0, 0, 1,
                         static_cast<DKLONG>(index_stride), &out, &palette, &count) != 0) {
        return false;
    }
    const std::size_t row_bytes = dibRowBytes(width, target_bits);
    // The rows must start at zero because the loop below ORs each pixel into its byte.
    rows.assign(row_bytes * height, 0);
    const int per_byte = 8 / target_bits;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* src = indexes.data() + std::size_t{y} * index_stride;
        std::uint8_t* dst = rows.data() + std::size_t{y} * row_bytes;
        for (std::uint32_t x = 0; x < width; ++x) {
            // The leftmost pixel goes into the highest bits, as DIB rows require. At 4 bits, x = 0
            // shifts by 4 and x = 1 by 0; at 1 bit, x = 0 shifts by 7 and x = 7 by 0; at 8 bits
            // the shift is 0 throughout.
            const int shift = 8 - target_bits * (1 + static_cast<int>(x % per_byte));
            dst[x / per_byte] |= static_cast<std::uint8_t>(src[x] << shift);
        }
    }
    return true;
}

// Indexed rows converted through their own colour table onto the device's colours.
bool convertRows(DKPS* ps, const BITMAPINFO* info, const unsigned char* bits,
                 std::uint8_t target_format, std::uint32_t width, std::uint32_t height,
                 std::vector<std::uint8_t>& rows) {
    const int depth = info->bmiHeader.biBitCount;
    const std::array<std::uint8_t, 1024> colours = sourceColours(info);
    imaging::ConvertSettings settings;
    settings.target_format = target_format;
    settings.depth_class = ps->depth_class;
    // An enhancement setting of 0 means none was chosen, and nearest-colour matching is used.
    settings.mode = ps->bm_enhance != 0 ? ps->bm_enhance : DKENH_NEAREST;
    settings.palette = colours.data();
    settings.dither_bytes[0] = ps->bm_dither[0];
    settings.dither_bytes[1] = ps->bm_dither[1];
    settings.pad_rows = true;
    const std::uint8_t source_format = depth == 1   ? DKBMF_PAL1
                                       : depth == 4 ? DKBMF_PAL4
                                                    : DKBMF_PAL8;
    const std::size_t stride = dibRowBytes(width, depth);
    const imaging::ConvertSource source{
        source_format,          width, height, static_cast<std::uint32_t>(stride), 0, 0,
        {bits, stride * height}};
    imaging::ConvertedBitmap converted;
    if (imaging::convertBitmap(settings, source, nullptr, converted) != 0) return false;
    const std::size_t row_bytes = dibRowBytes(width, targetBits(target_format));
    // The converter reports its own stride, which need not equal the DIB row size. Copying the
    // smaller of the two keeps both buffers within bounds, and bytes not covered stay zero from
    // the assign below.
    const std::size_t copy = std::min<std::size_t>(row_bytes, converted.stride);
    rows.assign(row_bytes * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(rows.data() + std::size_t{y} * row_bytes,
                    converted.bits.get() + std::size_t{y} * converted.stride, copy);
    }
    return true;
}

}  // namespace

// Returns a bitmap that the caller owns, or null when the header is unsupported, the conversion
// fails or GDI refuses. Rows that are 24 bits deep go through quantiseRows, other depths through
// convertRows, and both leave DIB rows of the target depth.
HBITMAP ditheredBitmap(DKPS* ps, HDC hdc, const BITMAPINFO* info, const unsigned char* bits) {
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biCompression != BI_RGB)
        return nullptr;
    const auto width = static_cast<std::uint32_t>(header.biWidth);
    // The sign is dropped for counting rows only. The header copied below keeps it, so a top-down
    // source is still described as top-down.
    const auto height = static_cast<std::uint32_t>(std::abs(header.biHeight));
    const std::uint8_t target_format = ps->pixel_format;
    const int target_bits = targetBits(target_format);
    const TargetColours target = targetColours(ps->depth_class);
    std::vector<std::uint8_t> rows;
    const bool made = header.biBitCount == 24
                          ? quantiseRows(bits, target, target_bits, width, height, rows)
                          : convertRows(ps, info, bits, target_format, width, height, rows);
    if (!made) return nullptr;

    // Header and colour table: palette indexes 0..255, or the target colours.
    const int entries = target.palette_indexes ? 256 : 1 << target_bits;
    // Room for 256 four-byte entries whichever form is used; palette indexes need only two bytes
    // each and fill the first 512 of those 1024 bytes.
    std::vector<std::uint8_t> block(sizeof(BITMAPINFOHEADER) + std::size_t{4} * 256);
    auto* out = reinterpret_cast<BITMAPINFO*>(block.data());
    out->bmiHeader = header;
    out->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    out->bmiHeader.biBitCount = static_cast<WORD>(target_bits);
    out->bmiHeader.biCompression = BI_RGB;
    out->bmiHeader.biSizeImage = static_cast<DWORD>(rows.size());
    out->bmiHeader.biClrUsed = static_cast<DWORD>(entries);
    out->bmiHeader.biClrImportant = 0;
    std::uint8_t* table = block.data() + sizeof(BITMAPINFOHEADER);
    for (int i = 0; i < entries; ++i) {
        if (target.palette_indexes) {
            // With DIB_PAL_COLORS the table holds 16-bit indexes, low byte first, so entry i
            // simply names palette slot i.
            table[i * 2] = static_cast<std::uint8_t>(i);
            table[i * 2 + 1] = 0;
        } else {
            // Back from red, green, blue to the blue, green, red order of an RGBQUAD.
            table[i * 4] = target.rgb[i * 4 + 2];
            table[i * 4 + 1] = target.rgb[i * 4 + 1];
            table[i * 4 + 2] = target.rgb[i * 4];
            table[i * 4 + 3] = 0;
        }
    }
    const UINT usage = target.palette_indexes ? DIB_PAL_COLORS : DIB_RGB_COLORS;
    // Targets of 2 or 16 colours become a device-dependent bitmap filled by SetDIBits; the
    // 256-colour target becomes a DIB section that keeps its own bits. If SetDIBits fails, the
    // owner deletes the bitmap on return, and if creation failed, release hands back null.
    if (target.count <= 16) {
        platform::gdi::UniqueObject<HBITMAP> bitmap(
            CreateCompatibleBitmap(hdc, static_cast<int>(width), static_cast<int>(height)));
        if (bitmap && SetDIBits(hdc, bitmap.get(), 0, height, rows.data(), out, usage) == 0)
            return nullptr;
        return bitmap.release();
    }
    void* section_bits = nullptr;
    HBITMAP section = CreateDIBSection(hdc, out, usage, &section_bits, nullptr, 0);
    // The section has the same width, height, depth and row padding as rows, so one copy fills it.
    // A section that could not be created is returned as null.
    if (section && section_bits) std::memcpy(section_bits, rows.data(), rows.size());
    return section;
}

}  // namespace drawkit::win
