/*
 * Fingerprints, compares and summarises pictures whose pixels may be compressed. picturePixels is
 * the common entry: it yields a view of plain pixels, backed either by the picture's own data or
 * by a block that the caller must keep alive while using the view. pictureCrc gives a quick key
 * that leaves out height and format, so a match has to be confirmed with samePicture.
 * dominantColour sorts pixels into hue and grey classes, picks the heaviest class and turns its
 * averages back into a colour.
 */
#include "imaging/texture_analysis.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "drawkit/records.h"
#include "imaging/decompress.h"
#include "imaging/formats.h"
#include "imaging/result.h"
#include "imaging/rows.h"

namespace drawkit::imaging {
namespace {

constexpr std::array<std::uint16_t, 256> buildCrcTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i << 8;
        // Only bit 15 is tested, so bits shifted beyond it pile up harmlessly until the cast drops
        // them. Entry 1 shifts up to 0x8000 in seven steps and the eighth gives 0x1021.
        for (int k = 0; k < 8; ++k) v = (v & 0x8000) ? (v << 1) ^ 0x1021 : v << 1;
        t[i] = static_cast<std::uint16_t>(v);
    }
    return t;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = buildCrcTable();

// Each byte enters at the low end and the table is indexed by the old high byte alone, not by that
// byte mixed with the new one as in the common table form. From 0x0102, byte 0x03 gives 0x0203 ^
// 0x1021 = 0x1222. Changing the form would change every CRC.
std::uint16_t crcOver(std::uint16_t crc, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes)
        crc = static_cast<std::uint16_t>(((crc << 8) | b) ^ kCrcTable[crc >> 8]);
    return crc;
}

// Hue in degrees from 0 to 359, saturation and value in percent.
struct Hsv {
    int h, s, v;
};

Hsv toHsv(int r, int g, int b) {
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    Hsv out{0, max == 0 ? 0 : (max - min) * 100 / max, max * 100 / 255};
    // A saturation that rounds to 0 counts as grey with hue 0; leaving here also guarantees that
    // the divisor c below is not 0.
    if (out.s == 0) return out;
    const int c = max - min;
    const int rc = (max - r) * 360 / c, gc = (max - g) * 360 / c, bc = (max - b) * 360 / c;
    // Works in sixths of a degree until the division by 6. For (200, 100, 50) gc is 240 and bc is
    // 360, so the hue is 120 / 6 = 20, with saturation 75 and value 78. Red with more blue than
    // green comes out negative and is wrapped.
    int h = max == r ? bc - gc : (max == g ? 720 + rc - bc : 1440 + gc - rc);
    h /= 6;
    if (h < 0) h += 360;
    out.h = h;
    return out;
}

std::uint32_t fromHsv(int h, int s, int v) {
    const int vv = v * 255 / 100;
    if (s == 0) return static_cast<std::uint32_t>(vv | vv << 8 | vv << 16);
    if (h >= 360) h = 0;
    // The position within the 60-degree sector as a 16-bit fraction. Hue 20 gives 21845, about a
    // third; with saturation 75 and value 78 the result is (198, 99, 49), so integer rounding
    // loses a little on the way back from (200, 100, 50).
    const std::int64_t f = ((std::int64_t{h} << 16) / 60) % 65536;
    const int p = (100 - s) * vv / 100;
    const int q = static_cast<int>((100 - ((s * f) >> 16)) * vv / 100);
    const int t = static_cast<int>((100 - ((s * (65536 - f)) >> 16)) * vv / 100);
    int r = 0, g = 0, b = 0;
    switch (h / 60) {
        case 0:
            r = vv, g = t, b = p;
            break;
        case 1:
            r = q, g = vv, b = p;
            break;
        case 2:
            r = p, g = vv, b = t;
            break;
        case 3:
            r = p, g = q, b = vv;
            break;
        case 4:
            r = t, g = p, b = vv;
            break;
        default:
            r = vv, g = p, b = q;
            break;
    }
    return static_cast<std::uint32_t>(r | g << 8 | b << 16);
}

// Weighted totals of one class, split at saturation 50 and value 67 so that the vivid and bright
// parts can count more in the final average. The value totals carry an extra 100 per pixel.
struct ClassSums {
    std::int64_t count = 0;
    std::int64_t s_high = 0, s_high_count = 0, s_low = 0;
    std::int64_t v_low = 0, v_low_count = 0, v_high = 0, v_high_count = 0;
};

}  // namespace

std::optional<std::span<const std::uint8_t>> picturePixels(const Picture& p, Block& owned) {
    if (p.compression != DKBMC_NONE) {
        std::size_t size = 0;
        if (decompressBitmapAlloc(p.width, p.height, p.format, p.compression, p.data, owned,
                                  size) != kOk) {
            return std::nullopt;
        }
        return std::span<const std::uint8_t>(owned.get(), size);
    }
    const auto bytes = bitmapBytes(p.width, p.height, p.format);
    if (!bytes || p.data.size() < *bytes) return std::nullopt;
    return p.data.first(*bytes);
}

std::optional<std::uint16_t> pictureCrc(const Picture& p) {
    Block owned;
    const auto pixels = picturePixels(p, owned);
    if (!pixels) return std::nullopt;
    // Only the low 16 bits of the width seed the CRC: widths 1 and 65537 start alike.
    auto crc = static_cast<std::uint16_t>(p.width);
    if (p.format < 5 && p.palette)
        crc = crcOver(crc, {p.palette, std::size_t{4} * p.palette_count});
    crc = crcOver(crc, *pixels);
    return crc == 0 ? 1 : crc;
}

bool samePicture(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.format != b.format ||
        a.palette_count != b.palette_count) {
        return false;
    }
    if (a.palette_count != 0 &&
        (!a.palette || !b.palette ||
         std::memcmp(a.palette, b.palette, std::size_t{4} * a.palette_count) != 0)) {
        return false;
    }
    // Compression is not compared, so a packed picture equals its unpacked twin. A picture that
    // cannot be decoded equals nothing, not even itself.
    Block owned_a, owned_b;
    const auto pa = picturePixels(a, owned_a), pb = picturePixels(b, owned_b);
    return pa && pb && pa->size() == pb->size() && std::equal(pa->begin(), pa->end(), pb->begin());
}

std::uint32_t dominantColour(const Picture& p) {
    Block owned;
    const auto pixels = picturePixels(p, owned);
    if (!pixels) return 0;
    std::array<ClassSums, 23> sums{};
    auto add = [&](int r, int g, int b, bool reserved, std::int64_t weight) {
        Hsv c = reserved ? Hsv{0, 0, 0} : toHsv(r, g, b);
        int cls = 22;
        // Classes 0 to 17 are 20 degrees wide and centred on multiples of 20, so hues 350 to 9
        // share class 0. Below saturation 9 the value picks one of the grey classes 18 to 21, the
        // min catching value 100. Class 22 collects reserved entries and cannot win.
        if (!reserved) cls = c.s < 9 ? std::min(18 + c.v / 25, 21) : ((c.h + 10) % 360) / 20;
        ClassSums& k = sums[cls];
        k.count += weight;
        if (c.s >= 50)
            k.s_high += c.s * weight, k.s_high_count += weight;
        else
            k.s_low += c.s * weight;
        if (c.v < 67)
            k.v_low += (c.v + 100) * weight, k.v_low_count += weight;
        else
            k.v_high += (c.v + 100) * weight, k.v_high_count += weight;
    };
    const std::size_t total = std::size_t{p.width} * p.height;
    if (p.format == DKBMF_RGB24) {
        // Large pictures are sampled at no more than 16384 pixels: 1,000,000 pixels give a step of
        // 62 and 16130 samples.
        const std::size_t step = total <= 16384 ? 1 : (total + 16383) >> 14;
        for (std::size_t i = 0; i < total; i += step)
            add((*pixels)[3 * i], (*pixels)[3 * i + 1], (*pixels)[3 * i + 2], false, 1);
    } else {
        // Indexed and grey pictures count their values, then classify each value once.
        if (p.format != DKBMF_GRAY8 && !p.palette) return 0;
        std::array<std::int64_t, 256> counts{};
        const std::size_t row = static_cast<std::size_t>(rowBytes(p.width, p.format));
        if (p.format == DKBMF_PAL1 || p.format == DKBMF_PAL4) {
            for (std::uint32_t y = 0; y < p.height; ++y)
                for (std::uint32_t x = 0; x < p.width; ++x)
                    ++counts[pixelAt(pixels->data() + y * row, x, p.format)];
        } else {
            const std::size_t step = total <= 16384 ? 1 : (total + 16383) >> 14;
            for (std::size_t i = 0; i < total; i += step) ++counts[(*pixels)[i]];
        }
        for (unsigned v = 0; v < 256; ++v) {
            if (counts[v] == 0) continue;
            if (p.format == DKBMF_GRAY8) {
                add(v, v, v, false, counts[v]);
            } else if (v < p.palette_count) {
                const std::uint8_t* e = p.palette + 4 * v;
                add(e[0], e[1], e[2], e[3] >= 128, counts[v]);
            }
        }
    }
    int winner = -1;
    std::int64_t best = 0;
    for (int k = 0; k < 22; ++k) {
        // The extra 100 lets pixel count matter even for black: 10 pixels of value 78 weigh 1780
        // and beat 15 of value 10, which weigh 1650.
        const std::int64_t v = sums[k].v_low + sums[k].v_high;
        if (v > best) best = v, winner = k;
    }
    if (winner < 0) return 0xFFFFFF;
    const ClassSums& k = sums[winner];
    // Vivid pixels count four times: one pixel of saturation 60 and one of 20 average to (20 +
    // 240) / 5 = 52.
    const std::int64_t s_den = (k.count - k.s_high_count) + 4 * k.s_high_count;
    const int s = s_den ? static_cast<int>((k.s_low + 4 * k.s_high) / s_den) : 0;
    const std::int64_t v_den = k.v_low_count + 4 * k.v_high_count;
    const std::int64_t v_sum =
        (k.v_low - 100 * k.v_low_count) + 4 * (k.v_high - 100 * k.v_high_count);
    const int v = v_den ? static_cast<int>(v_sum / v_den) : 0;
    // A grey winner gives a hue of 360 or more, which fromHsv takes as 0.
    return fromHsv(20 * winner, s, v);
}

}  // namespace drawkit::imaging
