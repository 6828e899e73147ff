// Antialiased text: coverage bytes blended over the surface in the text colour.
#include "smooth_text.h"

#include <algorithm>

#include "paint.h"

namespace platform::gdi {

namespace {

std::uint8_t over(std::uint32_t ink, std::uint32_t under, std::uint32_t alpha) {
    return static_cast<std::uint8_t>(mul255(ink, alpha) + mul255(under, 255 - alpha));
}

}  // namespace

bool smoothText(const Dc& dc) {
    const Surface* surface = dc.surface();
    if (!surface || surface->bitsPerPixel() < 16 || dc.profile.technology != DT_RASDISPLAY ||
        dc.postscript || !dc.state.font)
        return false;
    const BYTE quality = dc.state.font->logfont.lfQuality;
    return quality != NONANTIALIASED_QUALITY && quality != DRAFT_QUALITY;
}

void SmoothInk::addSolid(const Coverage& solid) {
    m_solid.insert(m_solid.end(), solid.spans().begin(), solid.spans().end());
}

void SmoothInk::paint(Dc& dc, COLORREF colour) const {
    Surface* surface = dc.surface();
    if (!surface) return;
    const std::uint32_t solid = dc.physical(colour);
    const COLORREF ink = dc.physicalToColour(solid);
    const std::uint32_t r = GetRValue(ink), g = GetGValue(ink), b = GetBValue(ink);
    const bool direct = surface->bitsPerPixel() == 24;
    // One pixel at `alpha` coverage; glyphs that overlap are laid one over the other.
    const auto put = [&](std::uint8_t* row, int x, int y, std::uint32_t alpha) {
        if (direct) {
            std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            if (alpha == 255) {
                p[0] = static_cast<std::uint8_t>(b);
                p[1] = static_cast<std::uint8_t>(g);
                p[2] = static_cast<std::uint8_t>(r);
            } else {
                p[0] = over(b, p[0], alpha);
                p[1] = over(g, p[1], alpha);
                p[2] = over(r, p[2], alpha);
            }
        } else if (alpha == 255) {
            surface->set(x, y, solid);
        } else {
            const COLORREF under = dc.physicalToColour(surface->get(x, y));
            surface->set(
                x, y,
                dc.physical(RGB(over(r, GetRValue(under), alpha), over(g, GetGValue(under), alpha),
                                over(b, GetBValue(under), alpha))));
        }
    };
    const ClipView clip(dc);
    for (const Placed& placed : m_glyphs) {
        const GlyphImage& image = *placed.image;
        const int x0 = placed.x + image.left, y0 = placed.y + image.top;
        const int from_x = std::max(x0, m_limits.left);
        const int to_x = std::min(x0 + image.width, m_limits.right);
        const int to_y = std::min(y0 + image.height, m_limits.bottom);
        for (int y = std::max(y0, m_limits.top); y < to_y; ++y) {
            const std::uint8_t* coverage =
                image.coverage.data() + static_cast<std::size_t>(y - y0) * image.width - x0;
            std::uint8_t* row = surface->row(y);
            clip.each(y, from_x, to_x, [&](int a, int z) {
                for (int x = a; x < z; ++x)
                    if (const std::uint32_t alpha = coverage[x]; alpha != 0) put(row, x, y, alpha);
            });
        }
    }
    for (const Span& span : m_solid) {
        std::uint8_t* row = surface->row(span.y);
        clip.each(span.y, span.x0, span.x1, [&](int a, int z) {
            for (int x = a; x < z; ++x) put(row, x, span.y, 255);
        });
    }
}

}  // namespace platform::gdi
