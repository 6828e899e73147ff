#pragma once
// The memory raster's solid span, its pixel painter and its whole-row form (see dispatchRowSpans).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "drawkit/context.h"

namespace drawkit {

[[nodiscard]] int memSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y);
[[nodiscard]] int memRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);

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
        paintPattern(p, count, words());
    }

    // The pattern's three words, as values the pixel stores cannot change.
    struct Words {
        std::uint64_t w0;
        std::uint64_t w1;
        std::uint64_t w2;
    };
    Words words() const { return Words{m_words[0], m_words[1], m_words[2]}; }

    // Whether paint() replaces pixels with the pattern: neither a mix nor a grey.
    bool patterned() const { return m_mix == 0 && !m_grey; }

    // Replaces count pixels from p with the pattern. It repeats every pixel, so stores starting on
    // any pixel may overlap: spans of one to three pixels are a store of their first bytes and one
    // of what is left, spans of four to seven pixels two four-pixel stores, the last eight pixels
    // of a longer span one store that may overlap the words before it.
    static void paintPattern(std::uint8_t* p, std::size_t count, const Words& w) {
        const std::size_t bytes = count * 3;
        const auto storeFour = [&](std::uint8_t* at) {
            std::memcpy(at, &w.w0, 8);
            std::memcpy(at + 8, &w.w1, 4);
        };
        const auto storeEight = [&](std::uint8_t* at) {
            std::memcpy(at, &w.w0, 8);
            std::memcpy(at + 8, &w.w1, 8);
            std::memcpy(at + 16, &w.w2, 8);
        };
        if (count < 4) {
            const auto last = static_cast<std::uint8_t>(w.w0 >> 16);
            if (count == 1) {
                const auto first = static_cast<std::uint16_t>(w.w0);
                std::memcpy(p, &first, 2);
                p[2] = last;
            } else if (count == 2) {
                const auto first = static_cast<std::uint32_t>(w.w0);
                const auto rest = static_cast<std::uint16_t>(w.w0 >> 32);
                std::memcpy(p, &first, 4);
                std::memcpy(p + 4, &rest, 2);
            } else {
                std::memcpy(p, &w.w0, 8);
                p[8] = last;
            }
            return;
        }
        if (count < 8) {
            storeFour(p);
            storeFour(p + bytes - 12);
            return;
        }
        for (std::size_t done = 0; done + sizeof w <= bytes; done += sizeof w) {
            storeEight(p + done);
        }
        storeEight(p + bytes - sizeof w);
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
