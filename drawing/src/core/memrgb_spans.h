#pragma once
// The memory raster's solid span, its pixel painter and its whole-row form (see dispatchRowSpans).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "drawkit/context.h"

namespace drawkit {

[[nodiscard]] int memSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y);

// Paints runs of pixels with one colour and mix (0 replace, 1 xor, 2 invert). The colour's
// repeating byte pattern is built once, for all the runs of a figure or a rectangle.
class RowPainter {
public:
    RowPainter(const std::uint8_t colour[3], std::uint8_t mix)
        : m_colour{colour[0], colour[1], colour[2]},
          m_mix(mix),
          m_grey(colour[0] == colour[1] && colour[1] == colour[2]) {
        // The three words of the pattern, made from the pixel by shifts (little-endian words: the
        // first byte in memory is the lowest). Eight pixels are exactly three words.
        static_assert(std::endian::native == std::endian::little);
        const std::uint64_t pixel = std::uint64_t{colour[0]} | std::uint64_t{colour[1]} << 8 |
                                    std::uint64_t{colour[2]} << 16;
        m_words[0] = pixel | pixel << 24 | pixel << 48;
        m_words[1] = pixel >> 16 | pixel << 8 | pixel << 32 | pixel << 56;
        m_words[2] = pixel >> 8 | pixel << 16 | pixel << 40;
    }

    // Paints count pixels from p.
    void paint(std::uint8_t* p, std::size_t count) const {
        const std::size_t bytes = count * 3;
        if (m_mix == 1) {
            for (std::size_t i = 0; i < bytes; ++i) p[i] ^= m_colour[i % 3];
            return;
        }
        if (m_mix == 2) {
            for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(~p[i]);
            return;
        }
        if (m_grey) {
            std::memset(p, m_colour[0], bytes);
            return;
        }
        // The pattern repeats every pixel, so stores starting on any pixel may overlap: spans of
        // four to seven pixels are two four-pixel stores, the last eight pixels of a longer span
        // one store that may overlap the words before it.
        if (count < 4) {
            paintFew(p, count, m_colour);
            return;
        }
        // The words are read once: a store through a byte pointer could change the member for
        // all the compiler knows, so the loop would read them again after every store.
        const std::uint64_t w0 = m_words[0], w1 = m_words[1], w2 = m_words[2];
        const auto storeFour = [&](std::uint8_t* at) {
            std::memcpy(at, &w0, 8);
            std::memcpy(at + 8, &w1, 4);
        };
        const auto storeEight = [&](std::uint8_t* at) {
            std::memcpy(at, &w0, 8);
            std::memcpy(at + 8, &w1, 8);
            std::memcpy(at + 16, &w2, 8);
        };
        if (count < 8) {
            storeFour(p);
            storeFour(p + bytes - 12);
            return;
        }
        for (std::size_t done = 0; done + sizeof m_words <= bytes; done += sizeof m_words) {
            storeEight(p + done);
        }
        storeEight(p + bytes - sizeof m_words);
    }

    // Replaces a few pixels one by one: what a lone short span needs, without the pattern.
    static void paintFew(std::uint8_t* p, std::size_t count, const std::uint8_t colour[3]) {
        for (std::size_t i = 0; i < count; ++i, p += 3) {
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
    }

private:
    std::uint8_t m_colour[3];
    std::uint8_t m_mix;
    bool m_grey;
    std::uint64_t m_words[3];
};

// The rows of a figure on the memory raster: the drawable area, the buffer and the colour's
// pattern are found once, when the figure starts, for all its rows. Holds while the device's
// extent, buffer and active colour stay as they are, which they do within one figure.
class MemRows {
public:
    explicit MemRows(DKPS* ps);

    // Paints the count/2 inclusive (from, to) pairs of row y just as memSpan would one pair after
    // another.
    void paint(const std::int32_t* values, std::uint32_t count, DKLONG y) const;

private:
    tagWDKRECT m_area;
    std::uint8_t* m_bits;
    std::size_t m_stride;
    RowPainter m_painter;
};

}  // namespace drawkit
