#pragma once
// Antialiased text ink: glyph coverage laid over the surface in the text colour.
#include <cstdint>
#include <vector>

#include "font_object.h"
#include "paint.h"
#include "raster.h"
#include "state.h"

namespace platform::gdi {

// Whether text in the DC's font is drawn with antialiased glyphs: on display surfaces of 16 bits
// and more, unless the font asks for aliased glyphs (draft or non-antialiased quality). Printers
// and palette surfaces get aliased glyphs, as they do from GDI.
bool smoothText(const Dc& dc);

// Ink of one colour laid over the DC's surface, within the limits and the DC's clip.
class SmoothInk {
public:
    SmoothInk(Dc& dc, Limits limits, COLORREF colour);
    // An antialiased glyph image with its origin at device pixel (x, y), laid at once over what
    // is there (glyphs that overlap one over the other): a run of large glyphs holds one image
    // at a time.
    void add(const GlyphImage& image, int x, int y);
    // Fully covered pixels (lines, glyphs too large for images), laid over the glyphs by finish.
    void addSolid(const Coverage& solid);
    void finish();

private:
    // One pixel of row `row` (the surface's row y) at `alpha` coverage.
    void put(std::uint8_t* row, int x, int y, std::uint32_t alpha);

    Dc& m_dc;
    Surface* m_surface;
    Limits m_limits;
    ClipView m_clip;
    std::uint32_t m_value;  // the colour as the surface holds it
    std::uint32_t m_red, m_green, m_blue;
    bool m_direct;  // 24-bit pixels, written in place
    std::vector<Span> m_solid;
};

}  // namespace platform::gdi
