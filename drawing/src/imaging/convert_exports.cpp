// dkBitmapDitherRgb8ToIndex1: the black-and-white ordered dither of 24-bit rows, anchored at
// pixel (0, 0), without colour maps.
#include <algorithm>
#include <cstring>

#include "drawkit/bitmap.h"
#include "imaging/colour_sets.h"
#include "imaging/convert.h"
#include "imaging/formats.h"
#include "imaging/result.h"

// Wraps the caller's rows in a ConvertSource for convertBitmap; on any failure *out stays as it
// was.
int dkBitmapDitherRgb8ToIndex1(DKULONG width, DKULONG height, DKULONG stride,
                               const unsigned char* bits, unsigned char** out) {
    using namespace drawkit::imaging;
    // No rows is a success even with null pointers, and keeps height - 1 below from wrapping.
    if (height < 1) return kOk;
    if (!bits || !out) return DKERR_BADARG;
    // A stride below the packed row size, 0 included, means packed rows. The last row needs only
    // its pixels: width 10, height 4, stride 32 give 32 * 3 + 30 = 126 bytes.
    const std::uint64_t advance = std::max<std::uint64_t>(std::uint64_t{3} * width, stride);
    const std::uint64_t in_bytes = advance * (height - 1) + std::uint64_t{3} * width;
    const auto out_bytes = bitmapBytes(width, height, DKBMF_PAL1);
    // The stride field of ConvertSource has 32 bits, so a larger advance would be cut by the cast
    // below.
    if (!out_bytes || in_bytes > kMaxBlock || advance > 0xFFFFFFFFu) return DKERR_BADARG;
    ConvertSettings settings;
    settings.target_format = DKBMF_PAL1;
    settings.depth_class = kDepthMono;
    settings.mode = DKENH_ORDERED;
    const ConvertSource src{DKBMF_RGB24,
                            width,
                            height,
                            static_cast<std::uint32_t>(advance),
                            0,
                            0,
                            {bits, static_cast<std::size_t>(in_bytes)}};
    ConvertedBitmap converted;
    const int result = convertBitmap(settings, src, nullptr, converted);
    if (result != kOk) return result;
    // With *out null the caller takes over the converted block; otherwise its buffer must hold
    // *out_bytes.
    if (!*out) {
        *out = converted.bits.release();
    } else {
        std::memcpy(*out, converted.bits.get(), *out_bytes);
    }
    return kOk;
}
