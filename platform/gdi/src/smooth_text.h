#pragma once
// Antialiased text ink: glyph coverage laid over the surface in the text colour.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "font_object.h"
#include "raster.h"
#include "state.h"

namespace platform::gdi {

// Whether text in the DC's font is drawn with antialiased glyphs: on display surfaces of 16 bits
// and more, unless the font asks for aliased glyphs (draft or non-antialiased quality). Printers
// and palette surfaces get aliased glyphs, as they do from GDI.
bool smoothText(const Dc& dc);

class SmoothInk {
public:
    explicit SmoothInk(Limits limits) : m_limits(limits) {}
    // An antialiased glyph image with its origin at device pixel (x, y).
    void add(std::shared_ptr<const GlyphImage> image, int x, int y) {
        m_glyphs.push_back(Placed{std::move(image), x, y});
    }
    // Fully covered pixels (lines, glyphs too large for images).
    void addSolid(const Coverage& solid);
    // Lays the ink over the surface within the limits and the DC's clip, glyph by glyph.
    void paint(Dc& dc, COLORREF colour) const;

private:
    struct Placed {
        std::shared_ptr<const GlyphImage> image;
        int x;
        int y;
    };
    Limits m_limits;
    std::vector<Placed> m_glyphs;
    std::vector<Span> m_solid;
};

}  // namespace platform::gdi
