// Writes the jobs of the PostScript size benchmark: one Letter page whose frame plays a Windows
// metafile of pictures drawn with StretchDIB. Picture: one 8,192 by 8,192 picture compressed with
// BI_RLE8 (a light background and sixteen coloured bars, a few kilobytes) on a square of six
// inches. Photographs: six 24-bit pictures of 1,200 by 900 pixels, each a smooth scene with
// grain made by a seeded generator, laid two across and three down. The metafile is written from
// its record layouts: a placeable header of 1/1200 inch over the page, then records of a size in
// words, a function and parameters.
// Usage: postscript_size_job FILE PRINTER OUTPUT KIND [PDF_TARGET], OUTPUT printer, ps or pdf,
// KIND picture or photographs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "jobclient/page_records.h"
#include "metafile_page_job.h"

namespace {

constexpr std::int32_t kPageWidth = bench::kLetterWidth;
constexpr std::int32_t kPageLength = bench::kLetterLength;
constexpr std::uint16_t kStretchDib = 0x0F43;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint32_t kRgb = 0, kRle8 = 1;

class Metafile {
public:
    void record(std::uint16_t function, const jobclient::PayloadBuilder& parameters) {
        const auto words = static_cast<std::uint32_t>(3 + parameters.data().size() / 2);
        m_records.u32(words).u16(function).bytes(parameters.data());
        m_largest = std::max(m_largest, words);
    }
    // Behind the 22-byte placeable header that gives the page's box in 1/1200 inch.
    std::vector<std::uint8_t> placeable() const {
        jobclient::PayloadBuilder head;
        head.u32(0x9AC6CDD7).u16(0);
        for (std::int32_t v : {0, 0, kPageWidth, kPageLength})
            head.u16(static_cast<std::uint16_t>(v));
        head.u16(1200).u32(0);
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < head.data().size(); i += 2)
            sum ^= static_cast<std::uint16_t>(head.data()[i] | head.data()[i + 1] << 8);
        head.u16(sum);
        const auto total = static_cast<std::uint32_t>(9 + m_records.data().size() / 2 + 3);
        head.u16(1).u16(9).u16(0x300).u32(total).u16(0).u32(m_largest).u16(0);
        head.bytes(m_records.data()).u32(3).u16(0);
        return head.data();
    }

private:
    std::uint32_t m_largest = 3;
    jobclient::PayloadBuilder m_records;
};

struct Box {
    std::int32_t left, top, right, bottom;
};

// StretchDIB of the whole picture onto `to`: the raster operation, the colour usage, the source
// and destination rectangles (height, width, y, x), then the packed DIB: a 40-byte header, the
// colour table and the bits.
jobclient::PayloadBuilder stretchDib(const Box& to, std::int32_t width, std::int32_t height,
                                     std::uint16_t bit_count, std::uint32_t compression,
                                     const std::vector<std::uint32_t>& colours,
                                     const std::vector<std::uint8_t>& bits) {
    jobclient::PayloadBuilder b;
    b.u32(kSrcCopy).u16(0);
    for (std::int32_t v :
         {height, width, 0, 0, to.bottom - to.top, to.right - to.left, to.top, to.left})
        b.u16(static_cast<std::uint16_t>(v));
    b.u32(40).u32(static_cast<std::uint32_t>(width)).u32(static_cast<std::uint32_t>(height));
    b.u16(1).u16(bit_count).u32(compression);
    b.u32(compression == kRgb ? 0 : static_cast<std::uint32_t>(bits.size()));
    b.u32(0).u32(0).u32(static_cast<std::uint32_t>(colours.size())).u32(0);
    for (std::uint32_t rgb : colours)  // blue, green, red, reserved
        b.u8(rgb & 0xFF).u8((rgb >> 8) & 0xFF).u8((rgb >> 16) & 0xFF).u8(0);
    b.bytes(bits);
    if (b.data().size() % 2 != 0) b.u8(0);
    return b;
}

// 8,192 pixels square: index 0 (a light blue) everywhere no run reaches, and sixteen bars of 32
// rows, each 4,096 pixels long from a column of its own, in colours 1 to 16. Each row of a bar is
// a move to its column, runs of at most 255 pixels and the row's end; between the bars, moves up.
std::vector<std::uint8_t> barsRle8(std::int32_t side) {
    std::vector<std::uint8_t> bits;
    const auto pair = [&bits](int a, int b) {
        bits.push_back(static_cast<std::uint8_t>(a));
        bits.push_back(static_cast<std::uint8_t>(b));
    };
    constexpr int kBars = 16, kBarRows = 32, kBarLength = 4096;
    const int gap = side / kBars - kBarRows;
    for (int bar = 0; bar < kBars; ++bar) {
        const int column = bar * (side - kBarLength) / (kBars - 1);
        for (int row = 0; row < kBarRows; ++row) {
            for (int x = 0; x < column; x += 255) pair(0, 2), pair(std::min(255, column - x), 0);
            for (int left = kBarLength; left > 0; left -= 255) pair(std::min(255, left), bar + 1);
            pair(0, 0);
        }
        for (int up = gap; up > 0; up -= 255) pair(0, 2), pair(0, std::min(255, up));
    }
    pair(0, 1);
    return bits;
}

std::vector<std::uint32_t> barColours() {
    std::vector<std::uint32_t> colours = {0xB0D8F0};
    for (int i = 0; i < 16; ++i)
        colours.push_back(static_cast<std::uint32_t>(((i * 97) % 256) << 16 |
                                                     ((i * 53 + 40) % 256) << 8 | (i * 151) % 256));
    return colours;
}

// A photograph-like scene of `width` by `height` pixels, rows bottom first, BGR with rows padded
// to four bytes: per channel a tilted gradient and a few soft waves of seeded directions, with
// grain of a few levels on every pixel.
std::vector<std::uint8_t> photograph(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto unit = [&random] { return static_cast<double>(random()) / 4294967296.0; };
    struct Wave {
        double fx, fy, phase, amplitude;
    };
    double base[3], tilt_x[3], tilt_y[3];
    std::vector<Wave> waves[3];
    for (int c = 0; c < 3; ++c) {
        base[c] = 60 + 120 * unit();
        tilt_x[c] = (unit() - 0.5) * 120;
        tilt_y[c] = (unit() - 0.5) * 120;
        for (int k = 0; k < 5; ++k)
            waves[c].push_back({(unit() - 0.5) * 12 / width, (unit() - 0.5) * 12 / height,
                                unit() * 6.2831853, 10 + 30 * unit()});
    }
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> bits(stride * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = base[c] + tilt_x[c] * x / width + tilt_y[c] * y / height;
                for (const Wave& w : waves[c])
                    v += w.amplitude * std::sin(6.2831853 * (w.fx * x + w.fy * y) + w.phase);
                v += static_cast<double>(random() % 9) - 4;  // grain
                bits[stride * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x) +
                     static_cast<std::size_t>(2 - c)] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
    return bits;
}

std::vector<std::uint8_t> pictureMetafile(bool photographs) {
    Metafile m;
    if (!photographs) {
        constexpr std::int32_t kSide = 8192;
        m.record(kStretchDib, stretchDib({1500, 2400, 8700, 9600}, kSide, kSide, 8, kRle8,
                                         barColours(), barsRle8(kSide)));
        return m.placeable();
    }
    constexpr std::int32_t kWidth = 1200, kHeight = 900;
    for (int i = 0; i < 6; ++i) {
        const std::int32_t left = 600 + (i % 2) * 4650, top = 900 + (i / 2) * 3900;
        m.record(kStretchDib, stretchDib({left, top, left + 4350, top + 3600}, kWidth, kHeight, 24,
                                         kRgb, {}, photograph(kWidth, kHeight, 1000u + i)));
    }
    return m.placeable();
}

}  // namespace

int main(int argc, char** argv) {
    return bench::writeMetafilePageJob(argc, argv, "postscript_size_job", u"postscript size",
                                       "picture", "photographs", pictureMetafile, 65536);
}
