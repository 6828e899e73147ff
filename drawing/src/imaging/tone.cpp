/*
 * Produces grey, inverted, brighter or darker, higher or lower contrast and black-or-white
 * versions of a bitmap in newly allocated blocks, without writing to the input. Most operations
 * choose between two templates: paletteForm changes palette entries and copies the bits still
 * compressed, while pixelForm decompresses first and changes the pixels. Turning 24-bit pixels
 * grey and thresholding 8-bit or 24-bit ones build their own output, because the format changes.
 * Whole-bitmap results are assembled in a local ToneOutput and moved into `out` last, so a failure
 * leaves `out` untouched. thresholdRow stands apart and writes into a span given by its caller.
 */
#include "imaging/tone.h"

#include <algorithm>
#include <cstring>

#include "drawkit/bitmap.h"
#include "imaging/colour.h"
#include "imaging/decompress.h"
#include "imaging/formats.h"
#include "imaging/result.h"
#include "imaging/rows.h"

namespace drawkit::imaging {
namespace {

// The pixels of the input, decompressed into `owned` when compressed; kErrBadArg when the
// caller's bytes do not cover the rows.
int pixelsOf(const ToneInput& in, Block& owned, std::span<const std::uint8_t>& pixels) {
    // `pixels` is a view, either into `owned` or straight into the caller's bits, so `owned` has
    // to live as long as `pixels` is read.
    if (in.compression != DKBMC_NONE) {
        std::size_t size = 0;
        const int result = decompressBitmapAlloc(in.width, in.height, in.format, in.compression,
                                                 in.bits, owned, size);
        if (result != kOk) return result;
        pixels = {owned.get(), size};
        return kOk;
    }
    const auto bytes = bitmapBytes(in.width, in.height, in.format);
    if (!bytes || in.bits.size() < *bytes) return DKERR_BADARG;
    // Surplus bytes after the last row are cut off here, so they reach neither the operation nor
    // the output.
    pixels = in.bits.first(*bytes);
    return kOk;
}

int copyBlock(std::span<const std::uint8_t> from, Block& to) {
    // At least one byte is requested, so the null test below means out of memory even for an empty
    // input.
    to = allocateBlock(std::max<std::size_t>(from.size(), 1));
    if (!to) return DKERR_NOMEMORY;
    // An empty span may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!from.empty()) std::memcpy(to.get(), from.data(), from.size());
    return kOk;
}

// The palette form: entries below the reserved flag go through `op`, the bits are copied with
// their compression (without a palette only the bits are copied).
template <class Op>
int paletteForm(const ToneInput& in, ToneOutput& out, Op op) {
    ToneOutput result;
    result.format = in.format;
    result.compression = in.compression;
    if (in.palette) {
        result.palette =
            allocateBlock(std::size_t{4} * std::max<std::uint16_t>(in.palette_count, 1));
        if (!result.palette) return DKERR_NOMEMORY;
        std::memcpy(result.palette.get(), in.palette, std::size_t{4} * in.palette_count);
        for (unsigned i = 0; i < in.palette_count; ++i) {
            std::uint8_t* entry = result.palette.get() + 4 * i;
            if (entry[3] < kReservedFlag) op(entry);
        }
        result.palette_count = in.palette_count;
    }
    if (const int r = copyBlock(in.bits, result.bits); r != kOk) return r;
    result.size = in.bits.size();
    out = std::move(result);
    return kOk;
}

// The pixel form: each pixel of a new uncompressed buffer goes through `op`.
template <class Op>
int pixelForm(const ToneInput& in, ToneOutput& out, Op op) {
    Block owned;
    std::span<const std::uint8_t> pixels;
    if (const int r = pixelsOf(in, owned, pixels); r != kOk) return r;
    ToneOutput result;
    result.format = in.format;
    result.compression = DKBMC_NONE;
    // `pixels` may still be the caller's memory, so the operation gets a copy it can write on.
    if (const int r = copyBlock(pixels, result.bits); r != kOk) return r;
    result.size = pixels.size();
    op(result.bits.get(), pixels.size());
    out = std::move(result);
    return kOk;
}

// Applies a per-channel function to 24-bit pixels other than the marker colour.
template <class Channel>
void eachRgb(std::uint8_t* p, std::size_t bytes, Channel channel) {
    // Rows are taken as contiguous. One or two leftover bytes stay as they are: with 7 bytes the
    // pixels at 0 and 3 are visited and byte 6 is not.
    for (std::size_t i = 0; i + 2 < bytes; i += 3) {
        if (!isMarker(p[i], p[i + 1], p[i + 2])) channel(p + i);
    }
}

// HSL of the brightness operation: hue by the integer rule, s and l 0..100.
struct Hsl {
    int h;
    int s;
    int l;
};

// Rounds lightness and saturation to whole percents. For (200, 100, 50) L is 125, so l is 49, and
// S is 150 / 250, so s is 60. Greys keep h and s at 0, which fromHsl takes as its grey case.
Hsl toHsl(int r, int g, int b) {
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const double L = (max + min) / 2.0;
    Hsl hsl{0, 0, roundNearest(L * 100 / 255)};
    if (max > min) {
        // Neither divisor can be zero: max > min makes the sum at least 1, and in the second
        // branch it is at most 509.
        const double S =
            L < 128 ? double(max - min) / (max + min) : double(max - min) / (510 - max - min);
        hsl.s = roundNearest(100 * S);
        hsl.h = integerHue(r, g, b);
    }
    return hsl;
}

// Finds the lowest and highest channel values, then places each channel between them by its hue
// offset. With h 20, s 60, l 49 these are 50 and 200; red looks up 140 and gets 200, green looks
// up 20 and gets 50 + 150 * 20 / 60 = 100, blue looks up 260 and gets 50.
void fromHsl(const Hsl& hsl, std::uint8_t* rgb) {
    if (hsl.s == 0) {
        const auto grey =
            static_cast<std::uint8_t>(std::clamp(roundNearest(hsl.l * 255 / 100.0), 0, 255));
        rgb[0] = rgb[1] = rgb[2] = grey;
        return;
    }
    const double L = hsl.l / 100.0;
    const double S = hsl.s / 100.0;
    const double m2r = hsl.l < 50 ? L * (1 + S) : L + S - L * S;
    const double m1r = 2 * L - m2r;
    const int m1 = roundNearest(m1r * 255);
    const int m2 = roundNearest(m2r * 255);
    auto f = [&](int x) {
        // `%` keeps the sign of a negative value, so 360 is added before the second one: -100
        // becomes 260.
        x = ((x % 360) + 360) % 360;
        double v = 0;
        if (x < 60)
            v = m1 + (m2 - m1) * x / 60.0;
        else if (x < 180)
            v = m2;
        else if (x >= 240)
            v = m1;
        else
            v = m1 + (m2 - m1) * (240 - x) / 60.0;
        return static_cast<std::uint8_t>(std::clamp(roundNearest(v), 0, 255));
    };
    rgb[0] = f(hsl.h + 120);
    rgb[1] = f(hsl.h);
    rgb[2] = f(hsl.h - 120);
}

}  // namespace

void brightnessColour(int amount, std::uint8_t* rgb) {
    // Zero must return before the conversion, because whole percents lose detail: grey 100 becomes
    // l 39 and would come back as 99.
    if (amount == 0) return;
    if (amount < -99 || amount > 99) {
        rgb[0] = rgb[1] = rgb[2] = amount < 0 ? 0 : 255;
        return;
    }
    Hsl hsl = toHsl(rgb[0], rgb[1], rgb[2]);
    if (amount < 0) {
        // Darkening scales l towards 0 and brightening closes part of the gap to 100, so l stays
        // within 0..100. From l 40, -50 gives 20 and 50 gives 70.
        hsl.l = roundNearest(hsl.l * (amount + 100) / 100.0);
    } else {
        hsl.l = hsl.l + roundNearest(amount / 100.0 * (100 - hsl.l));
    }
    fromHsl(hsl, rgb);
}

// Works on the byte itself, not through HSL, so results can differ by a step from
// brightnessColour: grey 100 with amount 20 gives 131 here and 130 there. Amount 0 falls into the
// third case and returns v unchanged.
std::uint8_t brightnessGrey(int amount, std::uint8_t v) {
    if (amount >= 100) return 255;
    if (amount > 0) return static_cast<std::uint8_t>(v + roundNearest(amount / 100.0 * (255 - v)));
    if (amount >= -99) return static_cast<std::uint8_t>(roundNearest((amount + 100) / 100.0 * v));
    return 0;
}

// Negative amounts pull a channel towards 128 (28 at -50 becomes 78), and from -100 down it is
// exactly 128. Positive amounts push it away from the middle: at 50, 100 becomes 50 and 205
// becomes 230.
std::uint8_t contrastChannel(int amount, std::uint8_t c) {
    if (amount == 0) return c;
    if (amount < -99) return 128;
    if (amount < 0) {
        return static_cast<std::uint8_t>(
            std::clamp(roundNearest((c - 128) * (amount + 100) / 100.0) + 128, 0, 255));
    }
    // Capping the amount at 100 keeps the factor from going negative; at the cap each channel ends
    // at 0 or 255.
    const double f = (100 - std::min(amount, 100)) / 100.0;
    if (c < 128) return static_cast<std::uint8_t>(roundNearest(c * f));
    return static_cast<std::uint8_t>(255 - roundNearest((255 - c) * f));
}

int toneGray(const ToneInput& in, ToneOutput& out) {
    // Already grey, so the bits, their compression and a palette, if given, are copied unchanged.
    if (in.format == DKBMF_GRAY8) return paletteForm(in, out, [](std::uint8_t*) {});
    if (in.palette) {
        return paletteForm(in, out, [](std::uint8_t* e) {
            e[0] = e[1] = e[2] = static_cast<std::uint8_t>(luminance(e[0], e[1], e[2]));
        });
    }
    if (in.format != DKBMF_RGB24) return DKERR_BADARG;
    Block owned;
    std::span<const std::uint8_t> pixels;
    if (const int r = pixelsOf(in, owned, pixels); r != kOk) return r;
    const std::size_t count = pixels.size() / 3;
    ToneOutput result;
    result.bits = allocateBlock(std::max<std::size_t>(count, 1));
    if (!result.bits) return DKERR_NOMEMORY;
    bool marker = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels.data() + 3 * i;
        std::uint8_t v = static_cast<std::uint8_t>(luminance(p[0], p[1], p[2]));
        // Index 1 is kept for the marker colour, so a computed grey of 1 is lowered to 0. This
        // happens for all pixels, since a marker may still turn up later in the same pass.
        if (v == 1) v = 0;
        if (isMarker(p[0], p[1], p[2])) {
            v = 1;
            marker = true;
        }
        result.bits[i] = v;
    }
    result.size = count;
    result.compression = DKBMC_NONE;
    // Plain grey cannot express the marker, so one marker pixel switches the result to palette
    // form. The palette maps each index to the same grey, apart from entry 1.
    result.format = marker ? DKBMF_PAL8 : DKBMF_GRAY8;
    if (marker) {
        result.palette = allocateBlock(1024);
        if (!result.palette) return DKERR_NOMEMORY;
        for (unsigned i = 0; i < 256; ++i) {
            std::uint8_t* e = result.palette.get() + 4 * i;
            e[0] = e[1] = e[2] = static_cast<std::uint8_t>(i);
        }
        // Flag 255 makes the entry reserved, so later palette operations leave its colour alone.
        const std::uint8_t entry1[4] = {kMarkerRed, kMarkerGreen, kMarkerBlue, 255};
        std::memcpy(result.palette.get() + 4, entry1, 4);
        result.palette_count = 256;
    }
    out = std::move(result);
    return kOk;
}

int toneInvert(const ToneInput& in, ToneOutput& out) {
    if (!isKnownFormat(in.format)) return DKERR_BADARG;
    if (in.palette) {
        return paletteForm(in, out, [](std::uint8_t* e) {
            for (int k = 0; k < 3; ++k) e[k] = static_cast<std::uint8_t>(255 - e[k]);
        });
    }
    const bool rgb = in.format == DKBMF_RGB24;
    return pixelForm(in, out, [rgb](std::uint8_t* p, std::size_t bytes) {
        if (rgb) {
            eachRgb(p, bytes, [](std::uint8_t* c) {
                for (int k = 0; k < 3; ++k) c[k] = static_cast<std::uint8_t>(255 - c[k]);
            });
        } else {
            // Without a palette, formats other than 24-bit have whole bytes flipped, packed pixels
            // included.
            for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
        }
    });
}

int toneBrightness(const ToneInput& in, int amount, ToneOutput& out) {
    if (in.palette) {
        return paletteForm(in, out, [amount](std::uint8_t* e) { brightnessColour(amount, e); });
    }
    if (in.format == DKBMF_RGB24) {
        return pixelForm(in, out, [amount](std::uint8_t* p, std::size_t bytes) {
            eachRgb(p, bytes, [amount](std::uint8_t* c) { brightnessColour(amount, c); });
        });
    }
    if (in.format != DKBMF_GRAY8) return DKERR_BADARG;
    return pixelForm(in, out, [amount](std::uint8_t* p, std::size_t bytes) {
        if (amount == 0) return;
        for (std::size_t i = 0; i < bytes; ++i) p[i] = brightnessGrey(amount, p[i]);
    });
}

int toneContrast(const ToneInput& in, int amount, ToneOutput& out) {
    auto channels = [amount](std::uint8_t* c) {
        for (int k = 0; k < 3; ++k) c[k] = contrastChannel(amount, c[k]);
    };
    if (in.palette) return paletteForm(in, out, channels);
    if (in.format == DKBMF_RGB24) {
        return pixelForm(in, out,
                         [&](std::uint8_t* p, std::size_t bytes) { eachRgb(p, bytes, channels); });
    }
    if (in.format != DKBMF_GRAY8) return DKERR_BADARG;
    return pixelForm(in, out, [amount](std::uint8_t* p, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i) p[i] = contrastChannel(amount, p[i]);
    });
}

int toneThreshold(std::uint8_t level, const ToneInput& in, ToneOutput& out) {
    // A luminance equal to the level counts as light, so level 0 turns all unreserved colours
    // white.
    auto blackOrWhite = [level](std::uint8_t* e) {
        const std::uint8_t v = luminance(e[0], e[1], e[2]) < level ? 0 : 255;
        e[0] = e[1] = e[2] = v;
    };
    if (in.format == DKBMF_PAL1 || in.format == DKBMF_PAL4) {
        if (!in.palette) return DKERR_BADARG;
        return paletteForm(in, out, blackOrWhite);
    }
    if (in.format != DKBMF_PAL8 && in.format != DKBMF_RGB24 && in.format != DKBMF_GRAY8) {
        return DKERR_BADARG;
    }
    if (in.format == DKBMF_PAL8 && !in.palette) return DKERR_BADARG;
    Block owned;
    std::span<const std::uint8_t> pixels;
    if (const int r = pixelsOf(in, owned, pixels); r != kOk) {
        // If the compressed 8-bit data cannot be expanded, the threshold can still be applied to
        // the palette, with the bits passed on as they came. Running out of memory is reported
        // instead.
        if (in.format == DKBMF_PAL8 && in.compression != DKBMC_NONE && r != DKERR_NOMEMORY) {
            return paletteForm(in, out, blackOrWhite);
        }
        return r;
    }
    // One class a pixel: 0 dark, 1 light, 2 reserved.
    const std::size_t count = std::size_t{in.width} * in.height;
    Block classes = allocateBlock(std::max<std::size_t>(count, 1));
    if (!classes) return DKERR_NOMEMORY;
    bool reserved = false;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t c = 0;
        if (in.format == DKBMF_GRAY8) {
            c = pixels[i] >= level;
        } else if (in.format == DKBMF_RGB24) {
            const std::uint8_t* p = pixels.data() + 3 * i;
            c = isMarker(p[0], p[1], p[2]) ? 2 : luminance(p[0], p[1], p[2]) >= level;
        } else {
            const unsigned index = pixels[i];
            // An index beyond the palette has no entry and stays in class 0, dark.
            const std::uint8_t* e = index < in.palette_count ? in.palette + 4 * index : nullptr;
            if (e && e[3] >= kReservedFlag)
                c = 2;
            else if (e)
                c = luminance(e[0], e[1], e[2]) >= level;
        }
        reserved = reserved || c == 2;
        classes[i] = c;
    }
    ToneOutput result;
    // Class 2 does not fit into one bit, so a single reserved pixel makes the whole result 4-bit.
    const unsigned bits = reserved ? 4 : 1;
    result.format = reserved ? DKBMF_PAL4 : DKBMF_PAL1;
    result.compression = DKBMC_NONE;
    const std::size_t row = packedRowBytes(in.width, bits);
    result.size = row * in.height;
    result.bits = allocateBlock(std::max<std::size_t>(result.size, 1));
    result.palette_count = reserved ? 16 : 2;
    result.palette = allocateBlock(std::size_t{4} * result.palette_count);
    if (!result.bits || !result.palette) return DKERR_NOMEMORY;
    // The class bytes are packed over themselves, and just the packed size is then copied to the
    // result.
    packPixels(classes.get(), in.width, in.height, bits, classes.get());
    std::memcpy(result.bits.get(), classes.get(), result.size);
    // Palette positions follow the class numbers: 1 is white and 2 the marker colour.
    const std::uint8_t white[4] = {255, 255, 255, 0};
    std::memcpy(result.palette.get() + 4, white, 4);
    if (reserved) {
        const std::uint8_t marker[4] = {kMarkerRed, kMarkerGreen, kMarkerBlue, 255};
        std::memcpy(result.palette.get() + 8, marker, 4);
    }
    out = std::move(result);
    return kOk;
}

// Light here means strictly above the level, unlike toneThreshold, where equal is enough:
// luminance 100 at level 100 is dark here and light there. Marker pixels get no special treatment.
int thresholdRow(std::span<const std::uint8_t> src, std::uint8_t format, std::uint8_t level,
                 std::size_t packed_width, std::span<std::uint8_t> dst) {
    if (format != DKBMF_RGB24 && format != DKBMF_GRAY8) return DKERR_BADARG;
    const std::size_t pixel = format == DKBMF_RGB24 ? 3 : 1;
    const std::size_t count = src.size() / pixel;
    auto light = [&](std::size_t i) {
        const std::uint8_t* p = src.data() + i * pixel;
        return (pixel == 3 ? luminance(p[0], p[1], p[2]) : p[0]) > level;
    };
    if (packed_width == 0) {
        if (dst.size() < count * pixel) return DKERR_BADARG;
        for (std::size_t i = 0; i < count; ++i) {
            std::memset(dst.data() + i * pixel, light(i) ? 255 : 0, pixel);
        }
        return kOk;
    }
    // Both counts round up. 20 pixels at a packed width of 10 need 2 rows of 2 bytes; pixel 13 is
    // x 3 of row 1, so it sets 0x10 in byte 2.
    const std::size_t rows = (count + packed_width - 1) / packed_width;
    const std::size_t row_bytes = (packed_width + 7) / 8;
    if (dst.size() < rows * row_bytes) return DKERR_BADARG;
    // Light pixels are ORed in, so the bytes must start at zero; this also clears the unused bits
    // at row ends.
    std::memset(dst.data(), 0, rows * row_bytes);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t x = i % packed_width;
        if (light(i))
            dst[(i / packed_width) * row_bytes + x / 8] |=
                static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    return kOk;
}

}  // namespace drawkit::imaging
