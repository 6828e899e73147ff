// Antialiased text: coverage bytes blended over the surface in the text colour.
#include "smooth_text.h"

#include <algorithm>

namespace platform::gdi {

namespace {

// Mixes one colour channel with weights that add up to 255: an alpha of 51 weighs the ink by 51
// and what lies under it by 204.
std::uint8_t over(std::uint32_t ink, std::uint32_t under, std::uint32_t alpha) {
    return static_cast<std::uint8_t>(mul255(ink, alpha) + mul255(under, 255 - alpha));
}

}  // namespace

// The surface and font are tested for null before anything reads them. On a device DC, asking for
// the surface may trigger the making of its page.
bool smoothText(const Dc& dc) {
    const Surface* surface = dc.surface();
    if (!surface || surface->bitsPerPixel() < 16 || dc.profile.technology != DT_RASDISPLAY ||
        dc.postscript || !dc.state.font)
        return false;
    const BYTE quality = dc.state.font->logfont.lfQuality;
    return quality != NONANTIALIASED_QUALITY && quality != DRAFT_QUALITY;
}

SmoothInk::SmoothInk(Dc& dc, Limits limits, COLORREF colour)
    : m_dc(dc),
      m_surface(dc.surface()),
      m_limits(limits),
      m_clip(dc),
      m_value(dc.physical(colour)),
      m_direct(m_surface && m_surface->bitsPerPixel() == 24) {
    // Takes the ink back from the surface's own value, so blended edges use the same colour that
    // fully covered pixels show.
    const COLORREF ink = dc.physicalToColour(m_value);
    m_red = GetRValue(ink), m_green = GetGValue(ink), m_blue = GetBValue(ink);
}

// Only 24-bit surfaces use `row`, with bytes in the order blue, green, red; other depths go
// through the surface's get and set. Nothing is checked here, so x and y must already lie on the
// surface.
void SmoothInk::put(std::uint8_t* row, int x, int y, std::uint32_t alpha) {
    if (m_direct) {
        std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
        if (alpha == 255) {
            p[0] = static_cast<std::uint8_t>(m_blue);
            p[1] = static_cast<std::uint8_t>(m_green);
            p[2] = static_cast<std::uint8_t>(m_red);
        } else {
            p[0] = over(m_blue, p[0], alpha);
            p[1] = over(m_green, p[1], alpha);
            p[2] = over(m_red, p[2], alpha);
        }
    } else if (alpha == 255) {
        m_surface->set(x, y, m_value);
    } else {
        // The stored value must become a colour before it can be mixed, and the mix is then
        // matched to a value the surface can hold.
        const COLORREF under = m_dc.physicalToColour(m_surface->get(x, y));
        m_surface->set(x, y,
                       m_dc.physical(RGB(over(m_red, GetRValue(under), alpha),
                                         over(m_green, GetGValue(under), alpha),
                                         over(m_blue, GetBValue(under), alpha))));
    }
}

void SmoothInk::add(const GlyphImage& image, int x, int y) {
    if (!m_surface) return;
    const int x0 = x + image.left, y0 = y + image.top;
    const int from_x = std::max(x0, m_limits.left);
    const int to_x = std::min(x0 + image.width, m_limits.right);
    const int to_y = std::min(y0 + image.height, m_limits.bottom);
    for (int row_y = std::max(y0, m_limits.top); row_y < to_y; ++row_y) {
        // Shifted back by x0 so that it can be indexed by device column: with x0 = 100 and a width
        // of 8, coverage[103] in image row 2 is byte 19.
        const std::uint8_t* coverage =
            image.coverage.data() + static_cast<std::size_t>(row_y - y0) * image.width - x0;
        std::uint8_t* row = m_surface->row(row_y);
        m_clip.each(row_y, from_x, to_x, [&](int a, int z) {
            for (int at = a; at < z; ++at)
                if (const std::uint32_t alpha = coverage[at]; alpha != 0)
                    put(row, at, row_y, alpha);
        });
    }
}

// Only stores the spans. They keep the limits of the Coverage they came from and are not cut to
// m_limits later.
void SmoothInk::addSolid(const Coverage& solid) {
    m_solid.insert(m_solid.end(), solid.spans().begin(), solid.spans().end());
}

// Must follow the last add, since a glyph added later would lie over the solid pixels. The list is
// emptied, so a second call paints nothing more.
void SmoothInk::finish() {
    if (!m_surface) return;
    for (const Span& span : m_solid) {
        std::uint8_t* row = m_surface->row(span.y);
        m_clip.each(span.y, span.x0, span.x1, [&](int a, int z) {
            for (int at = a; at < z; ++at) put(row, at, span.y, 255);
        });
    }
    m_solid.clear();
}

}  // namespace platform::gdi
