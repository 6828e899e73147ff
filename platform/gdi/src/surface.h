#pragma once
// A raster in DIB layout: rows bottom-up, each padded to 4 bytes; 1, 4 and 8 bits per pixel are
// indexes into the colour table, 16 bits are x555 words, 24 bits blue-green-red, 32 bits
// blue-green-red-unused. Pixel values are what raster operations combine, as on real devices.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/types.h"

namespace platform::gdi {

class Surface {
public:
    // Allocates width × height pixels whose every byte is `initial` (zero unless given); the
    // colour table defaults to black and white for 1 bit and to a grey ramp for 4 and 8 bits.
    // Returns null for sizes out of range.
    static std::shared_ptr<Surface> create(int width, int height, int bits_per_pixel,
                                           std::uint8_t initial = 0);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitsPerPixel() const { return m_bpp; }
    std::int32_t stride() const { return m_stride; }
    std::uint8_t* bits() {
        m_touched = true;
        return m_bits.data();
    }
    const std::uint8_t* bits() const { return m_bits.data(); }
    std::size_t byteSize() const { return m_bits.size(); }
    bool indexed() const { return m_bpp <= 8; }
    std::uint32_t pixelMask() const { return m_bpp >= 32 ? 0xFFFFFFFFu : (1u << m_bpp) - 1u; }

    std::vector<RGBQUAD>& colourTable() { return m_table->colours; }
    const std::vector<RGBQUAD>& colourTable() const { return m_table->colours; }
    // Slots of the colour table taken by a realised logical palette (palette devices only).
    std::vector<bool>& claimedSlots() { return m_table->claimed; }
    // The window surfaces of a palette screen use the screen's table: one system palette.
    void shareColourTable(const Surface& other) { m_table = other.m_table; }

    // Row y counted from the top of the image. Top-down storage exists only for DIB sections
    // that callers asked for that way.
    std::uint8_t* row(int y) {
        m_touched = true;
        return m_bits.data() + rowOffset(y);
    }
    const std::uint8_t* row(int y) const { return m_bits.data() + rowOffset(y); }
    void setTopDown(bool top_down) { m_top_down = top_down; }
    bool topDown() const { return m_top_down; }

    std::uint32_t get(int x, int y) const;
    void set(int x, int y, std::uint32_t value);
    // set() of one value for every x in [x0, x1) of row y.
    void setSpan(int y, int x0, int x1, std::uint32_t value);

    // Colour of a pixel value, and the nearest pixel value of a plain RGB colour.
    COLORREF colourOf(std::uint32_t value) const;
    // colourOf(get(x, y)) for every x of row y, into out[0 .. width): a page's rows are read
    // whole when it is copied or written out.
    void rowColours(int y, COLORREF* out) const;
    std::uint32_t nearest(COLORREF rgb) const;

    void fill(std::uint32_t value);

    static std::int32_t strideFor(int width, int bits_per_pixel);

    // Whether the pixels may have changed since clearTouched: every way of writing them (and of
    // reaching them for writing) sets it. A printer DC's vector page relies on it to notice
    // drawing that the page's vector form did not take.
    bool touched() const { return m_touched; }
    void clearTouched() { m_touched = false; }

private:
    Surface(int width, int height, int bpp, std::uint8_t initial);
    std::size_t rowOffset(int y) const {
        return static_cast<std::size_t>(m_top_down ? y : m_height - 1 - y) *
               static_cast<std::size_t>(m_stride);
    }

    int m_width;
    int m_height;
    int m_bpp;
    std::int32_t m_stride;
    std::vector<std::uint8_t> m_bits;
    struct Table {
        std::vector<RGBQUAD> colours;
        std::vector<bool> claimed;
    };
    std::shared_ptr<Table> m_table = std::make_shared<Table>();
    bool m_top_down = false;
    bool m_touched = false;
};

// Index of the entry of `table` nearest to `rgb` (squared distance; the first of equals).
std::uint32_t nearestIndex(const std::vector<RGBQUAD>& table, COLORREF rgb);

}  // namespace platform::gdi
