// The sized bitmap entry points on arbitrary bitmaps: decompression, tone operations,
// resampling, quantisation, conversion and cropping, each given exactly the bytes the input has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "drawkit/records.h"
#include "imaging/convert.h"
#include "imaging/decompress.h"
#include "imaging/formats.h"
#include "imaging/quantize.h"
#include "imaging/resample.h"
#include "imaging/result.h"
#include "imaging/rows.h"
#include "imaging/tone.h"

using namespace drawkit::imaging;

// Splits the input into an eight-byte header and raw bitmap bytes, then hands both to one imaging
// routine chosen by the fifth byte. Header values are reduced to small ranges first, while the
// bitmap bytes stay as they came, so a routine gets plausible settings with data that may not
// match them. Most results are thrown away, since a crash or sanitizer report is the signal; only
// decompression has its output size checked. Nothing is kept for the next input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    static constexpr std::uint8_t kFormats[5] = {DKBMF_PAL1, DKBMF_PAL4, DKBMF_PAL8, DKBMF_RGB24,
                                                 DKBMF_GRAY8};
    // Header: width, height (1..64 each), format, compression, operation, two parameters.
    const std::uint32_t width = data[0] % 64 + 1;
    const std::uint32_t height = data[1] % 64 + 1;
    const std::uint8_t format = kFormats[data[2] % 5];
    const std::uint8_t compression = data[3] % 3;
    const unsigned op = data[4] % 8;
    const std::uint8_t p1 = data[5], p2 = data[6];
    // Not checked against width, height and format: an eight-byte input gives an empty span even
    // for a 64 by 64 bitmap.
    const std::span<const std::uint8_t> bits(data + 8, size - 8);
    std::uint8_t palette[1024];
    // The sum wraps at 256, so the 256 four-byte entries repeat after every 64.
    for (unsigned i = 0; i < 1024; ++i) palette[i] = static_cast<std::uint8_t>(i * 37 + data[7]);

    switch (op) {
        case 0: {
            Block out;
            std::size_t produced = 0;
            if (decompressBitmapAlloc(width, height, format, compression, bits, out, produced) ==
                    kOk &&
                produced != *bitmapBytes(width, height, format)) {
                std::abort();
            }
            break;
        }
        case 1:
        case 2:
        case 3: {
            // An odd p2 passes the palette with 256 entries, an even one null with 0; pointer and
            // count have to change together.
            const ToneInput in{width,
                               height,
                               format,
                               compression,
                               bits,
                               p2 % 2 ? palette : nullptr,
                               static_cast<std::uint16_t>(p2 % 2 ? 256 : 0)};
            ToneOutput out;
            if (op == 1)
                (void)toneThreshold(p1, in, out);
            else if (op == 2)
                (void)toneBrightness(in, p1 - 128, out);
            else
                (void)toneGray(in, out);
            break;
        }
        case 4: {
            const ResampleSource src{
                width, height, static_cast<std::uint32_t>(rowBytes(width, format)), format, palette,
                256,   bits};
            // Target sides run from 1 to 80 against at most 64 in the source, so both shrinking
            // and enlarging occur. Rows are unpadded: p1 = 79 gives 80 pixels and 240 bytes.
            const ResampleTarget target{p1 % 80 + 1u, p2 % 80 + 1u, (p1 % 80 + 1u) * 3,
                                        DKBMF_RGB24};
            Block out;
            (void)resampleBitmap(src, target,
                                 p2 % 2 ? ResampleKind::kPattern : ResampleKind::kPlain, out);
            break;
        }
        case 5: {
            QuantizeOptions options;
            options.count = p1;
            // The transparent colour borrows the first three bitmap bytes, hence the length test.
            options.transparent = bits.size() >= 3 ? bits.data() : nullptr;
            options.trans_index = p2;
            options.first_index = static_cast<std::uint8_t>(p2 / 3);
            QuantizePalette chosen;
            std::uint8_t out[64 * 64];
            (void)quantizeMap({width, height, width * 3, bits, false}, options, p2 % 2 != 0, false,
                              nullptr, chosen, static_cast<std::int32_t>(width), out);
            break;
        }
        case 6: {
            ConvertSettings s;
            s.target_format = kFormats[p1 % 5];
            s.depth_class = p2 % 5;
            // One byte yields two independent choices: p1 = 13 takes format entry 3 and mode 2.
            s.mode = static_cast<std::uint8_t>(p1 / 5 % 5);
            s.palette = palette;
            DiffusionState diffusion(width);
            ConvertedBitmap out;
            (void)convertBitmap(s,
                                {format, width, height,
                                 static_cast<std::uint32_t>(rowBytes(width, format)), p1, p2, bits},
                                &diffusion, out);
            break;
        }
        default: {
            std::uint8_t out[64 * 64 * 3];
            // The offsets stay inside the bitmap, so the remaining width and height are at least
            // 1: width 10 and p1 = 23 give x = 3 and 7 columns.
            const std::uint32_t x = p1 % width, y = p2 % height;
            (void)cropBitmap(width, height, bits, format, x, y, width - x, height - y, out);
            break;
        }
    }
    return 0;
}
