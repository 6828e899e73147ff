// TIFF through libtiff: the first page, any layout libtiff reads, as RGBA laid over white.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "decoders.h"

namespace platform::pictures {
namespace {

// The position may lie past the end of the bytes, because seekTo sets it without a bound; readFrom
// therefore checks it before subtracting.
struct Source {
    std::span<const std::uint8_t> bytes;
    toff_t at = 0;
};

// Gives what is left when less than count remains: with 100 bytes and the position at 90, a
// request for 20 returns 10. At or past the end it returns 0.
tmsize_t readFrom(thandle_t handle, void* out, tmsize_t count) {
    auto* source = static_cast<Source*>(handle);
    if (count <= 0 || source->at >= source->bytes.size()) return 0;
    const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count),
                                           source->bytes.size() - source->at);
    std::memcpy(out, source->bytes.data() + source->at, static_cast<std::size_t>(n));
    source->at += n;
    return static_cast<tmsize_t>(n);
}
// TIFFClientOpen takes a write callback even for a file opened for reading.
tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekTo(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<Source*>(handle);
    const std::uint64_t size = source->bytes.size();
    // The base stays 0 for SEEK_SET. toff_t is unsigned, so a negative offset works by wrapping: 8
    // back from the end of 100 bytes lands on 92.
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = source->at;
    if (whence == SEEK_END) base = size;
    // Offsets past the end are allowed, as on a file; reads there give nothing.
    source->at = base + offset;
    return source->at;
}
// The bytes belong to the caller of decodeTiff, so closing has nothing to release.
int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return static_cast<Source*>(handle)->bytes.size(); }
// Returning 0 tells libtiff that no mapping is available, which leaves it to fetch data through
// readFrom.
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

struct CloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// libtiff prints its warnings and errors on standard error unless told otherwise; a picture
// that cannot be read is reported to the caller instead.
void quietLibrary() {
    // The handlers are global to libtiff, so they are set a single time, even when several threads
    // decode their first TIFF together.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

std::uint8_t overWhite(std::uint32_t value, std::uint32_t alpha) {
    return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace

Expected<Dib24, PictureError> decodeTiff(std::span<const std::uint8_t> bytes,
                                         const PictureLimits& limits) {
    quietLibrary();
    // Declared before the handle so that it outlives it: libtiff keeps the pointer and may call
    // back until TIFFClose returns.
    Source source{bytes};
    const std::unique_ptr<TIFF, CloseTiff> tiff(TIFFClientOpen("picture", "rm", &source, readFrom,
                                                               writeNothing, seekTo, closeNothing,
                                                               sizeOf, mapNothing, unmapNothing));
    if (!tiff) return Unexpected{PictureError::Malformed};
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return Unexpected{PictureError::Malformed};
    // The limits are applied before the raster is allocated and before libtiff decodes any pixels.
    auto dib = blankDib(width, height, limits);
    if (!dib) return dib;
    char message[1024] = {};
    // libtiff writes its reason into the 1024-byte buffer; the caller gets just the error code.
    if (!TIFFRGBAImageOK(tiff.get(), message)) return Unexpected{PictureError::Unsupported};
    // Needs 4 bytes per pixel on top of the bitmap, so the default limit of 16 Mi pixels caps it
    // at 64 MiB.
    std::vector<std::uint32_t> raster(std::size_t{width} * height);
    // Bottom row first, as the bitmap wants it.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_BOTLEFT,
                                   0))
        return Unexpected{PictureError::Malformed};
    for (std::uint32_t y = 0; y < height; ++y) {
        // Both buffers start with the bottom row, so row y goes to row y, but the raster has no
        // padding: its rows are width pixels apart, the bitmap's stride bytes.
        std::uint8_t* row = dib->bits.data() + std::size_t{y} * dib->stride;
        const std::uint32_t* in = raster.data() + std::size_t{y} * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t p = in[x];
            const std::uint32_t a = TIFFGetA(p);
            row[3 * x] = overWhite(TIFFGetB(p), a);
            row[3 * x + 1] = overWhite(TIFFGetG(p), a);
            row[3 * x + 2] = overWhite(TIFFGetR(p), a);
        }
    }
    return dib;
}

}  // namespace platform::pictures
