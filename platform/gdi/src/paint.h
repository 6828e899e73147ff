#pragma once
// Painting coverage onto a DC's surface: inks (the pen's colour or the brush's pattern as pixel
// values), the binary and ternary raster operations, and the DC's clip.
#include <pixman.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "state.h"

namespace platform::gdi {

struct Ink {
    std::uint32_t value = 0;  // solid inks
    int width = 0;            // 0 for a solid ink, else the pattern's size
    int height = 0;
    int origin_x = 0;
    int origin_y = 0;
    std::vector<std::uint32_t> pattern;
    // The caller's colours behind the pixel values, where the ink's maker knows them, for
    // devices that write colours rather than pixels (the PostScript printer).
    std::optional<COLORREF> colour;
    std::vector<COLORREF> colours;  // one a pattern pixel, or none
    // Pattern pixels left as they are (the gaps of a hatch on a transparent background).
    std::vector<std::uint8_t> clear;

    std::uint32_t at(int x, int y) const { return width == 0 ? value : pattern[indexAt(x, y)]; }
    std::size_t indexAt(int x, int y) const {
        // The brush origin is any value a caller or a metafile set.
        std::int64_t px = (std::int64_t{x} - origin_x) % width;
        std::int64_t py = (std::int64_t{y} - origin_y) % height;
        if (px < 0) px += width;
        if (py < 0) py += height;
        return static_cast<std::size_t>(py * width + px);
    }
    bool clearAt(int x, int y) const { return !clear.empty() && clear[indexAt(x, y)] != 0; }
};

std::optional<Ink> penInk(const Dc& dc);
std::optional<Ink> brushInk(const Dc& dc, const Brush* brush);

// The binary raster operation: bit i of (code - 1) is the result for pen bit P and
// destination bit D with i = 2P + D, applied to every bit of the pixel value.
std::uint32_t applyRop2(int rop2, std::uint32_t pen, std::uint32_t dest);
// The ternary raster operation from its truth table: bit i of `truth` is the result for
// pattern P, source S and destination D with i = 4P + 2S + D.
std::uint32_t applyRop3(std::uint8_t truth, std::uint32_t pattern, std::uint32_t source,
                        std::uint32_t dest);

// The region that drawing may touch, in device pixels: the clip within the surface.
class ClipView {
public:
    explicit ClipView(const Dc& dc);
    // Calls f(x0, x1) for each part of [x0, x1) on row y inside the clip.
    template <typename F>
    void each(int y, int x0, int x1, F&& f) const {
        auto it = firstBoxBelow(y);
        for (; it != m_boxes.end() && it->y1 <= y; ++it) {
            const int a = std::max(x0, it->x1), b = std::min(x1, it->x2);
            if (a < b) f(a, b);
        }
    }
    bool empty() const { return m_boxes.empty(); }

private:
    std::vector<pixman_box32_t>::const_iterator firstBoxBelow(int y) const;
    std::vector<pixman_box32_t> m_boxes;
};

// a × b / 255, rounded, for bytes.
inline std::uint32_t mul255(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 0x80;
    return (t + (t >> 8)) >> 8;
}

// A pixman image over a surface's own pixels (24 or 32 bits), row y of the image being the
// surface's row y whichever way the rows are stored; null when pixman refuses it.
pixman_image_t* pixmanImage(Surface& surface, pixman_format_code_t format);

// Paints every covered pixel once with the ink under the DC's ROP2 (or `rop2` when given).
void paintCoverage(Dc& dc, const Coverage& coverage, const Ink& ink, int rop2);

}  // namespace platform::gdi
