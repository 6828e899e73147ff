// The picture pre-pass: PNG, JPEG, GIF and TIFF are decoded by the platform's picture loader,
// enhanced metafiles are played into a bitmap by the platform's drawing layer, BMP is taken as it
// stands, and each becomes a metafile of one StretchDIB.
#include "picture_import.h"

#include <algorithm>

#include "media.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/types.h"
#include "platform/gdi/wmf_records.h"

namespace wmfreader {

namespace wmf = platform::gdi::wmf;
namespace {

// The window of a metafile is 16-bit, and a picture's pixels are copied whole into one record.
constexpr platform::pictures::PictureLimits kLimits{32767, 16u << 20};
constexpr std::uint32_t kBlock = 4096;

enum class Kind { Metafile, Enhanced, Picture, Bmp, Other };

// The first match wins. The pre-pass calls this with at most 64 bytes and pictureToMetafile with
// the whole input, so a test must reach the same answer on both.
Kind sniff(std::span<const std::uint8_t> b) {
    const auto starts = [&](std::initializer_list<std::uint8_t> magic) {
        return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin());
    };
    // The placeable key, or a plain header of type 1 or 2 followed by its size of 9 words, all
    // little-endian.
    if (starts({0xD7, 0xCD, 0xC6, 0x9A}) || starts({0x01, 0x00, 0x09, 0x00}) ||
        starts({0x02, 0x00, 0x09, 0x00}))
        return Kind::Metafile;
    if (starts({'B', 'M'})) return Kind::Bmp;
    if (isEnhancedMetafile(b)) return Kind::Enhanced;
    // Without the media entries a PNG or JPEG counts as Other.
    return media() != nullptr && media()->recognise_picture(b) ? Kind::Picture : Kind::Other;
}

bool acceptedFormat(std::uint16_t id) {
    return id == 552 || id == 554 || id == 555 || id == 565 || id == 569 || id == 573 || id == 583;
}

// The product is taken in 64 bits so that it cannot wrap. 32767 × 512 is 16,776,704 and passes the
// limit of 16,777,216; 32767 × 513 does not.
bool sizeAllowed(std::uint32_t w, std::uint32_t h) {
    return w > 0 && h > 0 && w <= kLimits.max_side && h <= kLimits.max_side &&
           static_cast<std::uint64_t>(w) * h <= kLimits.max_pixels;
}

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) { platform::appendLittle(b, v, 2); }

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) { platform::appendLittle(b, v, 4); }

// A metafile that stretches `dib`, of dib_width × dib_height pixels, over a window of
// width × height.
std::vector<std::uint8_t> metafileOf(std::uint32_t width, std::uint32_t height,
                                     std::span<const std::uint8_t> dib, std::uint32_t dib_width,
                                     std::uint32_t dib_height) {
    std::vector<std::uint8_t> records;
    const auto record = [&](std::uint16_t function, std::initializer_list<std::uint16_t> words,
                            std::span<const std::uint8_t> tail = {}) {
        // Record sizes are in 16-bit words: two for the size itself, one for the function, then
        // the parameters, with an odd tail rounded up. SetMapMode with one parameter gives 4.
        put32(records, static_cast<std::uint32_t>(3 + words.size() + (tail.size() + 1) / 2));
        put16(records, function);
        for (std::uint16_t w : words) put16(records, w);
        records.insert(records.end(), tail.begin(), tail.end());
        // The pad byte makes good the rounding in the size, so the next record starts on a word.
        if (tail.size() % 2) records.push_back(0);
    };
    const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
    const auto dw = static_cast<std::uint16_t>(dib_width),
               dh = static_cast<std::uint16_t>(dib_height);
    // Mode 8 is anisotropic: the window extents then scale the two axes independently.
    record(wmf::META_SETMAPMODE, {8});
    record(wmf::META_SETWINDOWORG, {0, 0});
    // Metafile parameters are stored last argument first, hence height before width.
    record(wmf::META_SETWINDOWEXT, {h, w});
    const std::size_t stretch_at = records.size();
    // Raster operation (low word, high word), colour usage, source height, width, y and x, then
    // destination height, width, y and x. The source is the whole DIB and the destination the
    // whole window.
    record(wmf::META_STRETCHDIB,
           {static_cast<std::uint16_t>(SRCCOPY), static_cast<std::uint16_t>(SRCCOPY >> 16), 0, dh,
            dw, 0, 0, h, w, 0, 0},
           dib);
    // The header wants the largest record in words. This one has at least 14, and the others at
    // most 5.
    const std::uint32_t largest = static_cast<std::uint32_t>((records.size() - stretch_at) / 2);
    record(wmf::META_EOF, {});

    std::vector<std::uint8_t> out;
    // The 18-byte header: type, header words, version, total words, object count, largest record
    // and an unused word. The count is 0 because no record creates an object.
    put16(out, 1);
    put16(out, 9);
    put16(out, 0x0300);
    put32(out, static_cast<std::uint32_t>(9 + records.size() / 2));
    put16(out, 0);
    put32(out, largest);
    put16(out, 0);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

// The bitmap with its information header, as a StretchDIB record carries it.
std::vector<std::uint8_t> packedDib(const platform::pictures::Dib24& image) {
    std::vector<std::uint8_t> dib;
    dib.reserve(40 + image.bits.size());
    put32(dib, 40);
    put32(dib, image.width);
    // A positive height declares the rows bottom-up, the order in which the bitmap's bits are
    // held.
    put32(dib, image.height);
    put16(dib, 1);
    put16(dib, 24);
    put32(dib, 0);
    put32(dib, static_cast<std::uint32_t>(image.bits.size()));
    put32(dib, 3780);  // 96 dots an inch
    put32(dib, 3780);
    put32(dib, 0);
    put32(dib, 0);
    dib.insert(dib.end(), image.bits.begin(), image.bits.end());
    return dib;
}

// Drops the 14-byte file header and puts the rest into the record undecoded; the information
// header is read just for the size.
std::optional<std::vector<std::uint8_t>> bmpToMetafile(std::span<const std::uint8_t> bytes) {
    // File header plus the smallest information header, which covers the reads at 0, 4 and 6
    // below.
    if (bytes.size() < 14 + 12) return std::nullopt;
    const auto dib = bytes.subspan(14);
    const auto u32 = [&](std::size_t at) { return platform::u32At(dib, at); };
    const std::uint32_t header = u32(0);
    std::int64_t width = 0, height = 0;
    // The 12-byte core header holds its dimensions in 16 bits, the later headers in 32.
    if (header == 12) {
        width = platform::u16At(dib, 4);
        height = static_cast<std::int16_t>(platform::u16At(dib, 6));
    } else if (header >= 40 && dib.size() >= 16) {
        width = static_cast<std::int32_t>(u32(4));
        height = static_cast<std::int32_t>(u32(8));
    } else {
        return std::nullopt;
    }
    // A negative height marks top-down rows and only its magnitude is a size. In 64 bits even
    // -2147483648 can be negated.
    height = height < 0 ? -height : height;
    if (width <= 0 ||
        !sizeAllowed(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)))
        return std::nullopt;
    return metafileOf(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), dib,
                      static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

}  // namespace

// A Windows metafile gives nothing here, like an unknown format: the pre-pass lets it through
// before this call.
std::optional<std::vector<std::uint8_t>> pictureToMetafile(std::span<const std::uint8_t> bytes) {
    switch (sniff(bytes)) {
        case Kind::Picture: {
            // A picture was recognised, so the decoders are loaded.
            const auto image = media()->decode_picture(bytes, kLimits);
            if (!image) return std::nullopt;
            return metafileOf(image->width, image->height, packedDib(*image), image->width,
                              image->height);
        }
        case Kind::Bmp:
            return bmpToMetafile(bytes);
        case Kind::Enhanced: {
            // Played into one bitmap, which keeps the picture's size at 96 dots an inch.
            if (media() == nullptr) return std::nullopt;
            // The window takes the size at 96 dots an inch while the DIB keeps the resolution it
            // was drawn at. A frame 4 inches square recorded at 600 dpi gives a window of 384 ×
            // 384 and a DIB of about 2400 × 2400.
            const auto picture = media()->render_enhanced(bytes, kLimits);
            if (!picture) return std::nullopt;
            return metafileOf(picture->width, picture->height, packedDib(picture->bitmap),
                              picture->bitmap.width, picture->bitmap.height);
        }
        default:
            return std::nullopt;
    }
}

WcvtCode WmfGdiplusPrepass(WcvtDriver& driver, ImportState& s) {
    if (!acceptedFormat(driver.import_entry->input_format)) return kWcvtBadPicture;
    std::uint32_t size = 0;
    if (g_services.size(driver.input_stream, &size) != kWcvtOk ||
        g_services.seek(driver.input_stream, 0, 2) != kWcvtOk)
        return kWcvtBadPicture;
    // A short head settles the kind, so a Windows metafile passes without being read whole here.
    std::vector<std::uint8_t> head(std::min<std::uint32_t>(size, 64));
    std::uint32_t got = 0;
    if (!head.empty() &&
        g_services.read_block(driver.input_stream, head.data(),
                              static_cast<std::uint32_t>(head.size()), &got) != kWcvtOk)
        return kWcvtBadPicture;
    // Rewound before the kind is tested, so that a metafile is left at its start for the reader
    // that follows.
    g_services.seek(driver.input_stream, 0, 2);
    const Kind kind = sniff(std::span(head).first(got));
    if (kind == Kind::Metafile) return kWcvtOk;
    // The size is capped at 256 MiB before the buffer for it is allocated.
    if (kind == Kind::Other || size > (256u << 20)) return kWcvtBadPicture;

    std::vector<std::uint8_t> bytes(size);
    // A short read counts as failure, since the tail of the buffer would be zeros and not picture
    // data.
    if (g_services.read_block(driver.input_stream, bytes.data(), size, &got) != kWcvtOk ||
        got != size)
        return kWcvtBadPicture;
    g_services.seek(driver.input_stream, 0, 2);
    const auto metafile = pictureToMetafile(bytes);
    if (!metafile) return kWcvtBadPicture;

    WcvtStream stream = 0;
    // From here on the host's own error codes are passed back, not kWcvtBadPicture.
    if (const WcvtCode code = g_services.create_stream(&stream, 0, 0)) return code;
    // Recorded before the first write, so the state knows the new stream even when a later step
    // fails.
    s.replaced_input = stream;
    driver.input_stream = stream;
    // Written in blocks, the last one short: 10000 bytes go out as 4096, 4096 and 1808.
    for (std::size_t at = 0; at < metafile->size(); at += kBlock) {
        const auto n =
            static_cast<std::uint32_t>(std::min<std::size_t>(kBlock, metafile->size() - at));
        if (const WcvtCode code = g_services.write_block(stream, metafile->data() + at, n))
            return code;
    }
    // Flushed and then rewound, so the driver reads the new metafile from its first byte.
    if (const WcvtCode code = g_services.flush_stream(stream)) return code;
    return g_services.seek(stream, 0, 2);
}

}  // namespace wmfreader
