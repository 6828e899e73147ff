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
    // The box the ink touches, within the limits.
    int left = m_limits.right, top = m_limits.bottom, right = m_limits.left, bottom = m_limits.top;
    const auto grow = [&](int x0, int y0, int x1, int y1) {
        left = std::min(left, x0);
        top = std::min(top, y0);
        right = std::max(right, x1);
        bottom = std::max(bottom, y1);
    };
    for (const Placed& g : m_glyphs)
        grow(g.x + g.image->left, g.y + g.image->top, g.x + g.image->left + g.image->width,
             g.y + g.image->top + g.image->height);
    for (const Span& s : m_solid) grow(s.x0, s.y, s.x1, s.y + 1);
    left = std::max(left, m_limits.left);
    top = std::max(top, m_limits.top);
    right = std::min(right, m_limits.right);
    bottom = std::min(bottom, m_limits.bottom);
    if (right <= left || bottom <= top) return;

    const int width = right - left;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * (bottom - top), 0);
    const auto cell = [&](int x, int y) -> std::uint8_t& {
        return mask[static_cast<std::size_t>(y - top) * width + (x - left)];
    };
    for (const Placed& g : m_glyphs) {
        const GlyphImage& image = *g.image;
        const int x0 = g.x + image.left, y0 = g.y + image.top;
        const int from_x = std::max(x0, left), to_x = std::min(x0 + image.width, right);
        for (int y = std::max(y0, top); y < std::min(y0 + image.height, bottom); ++y) {
            const std::uint8_t* row =
                image.coverage.data() + static_cast<std::size_t>(y - y0) * image.width;
            for (int x = from_x; x < to_x; ++x) {
                std::uint8_t& c = cell(x, y);
                c = static_cast<std::uint8_t>(std::min(255, c + row[x - x0]));
            }
        }
    }
    for (const Span& s : m_solid) {
        if (s.y < top || s.y >= bottom) continue;
        for (int x = std::max(s.x0, left); x < std::min(s.x1, right); ++x) cell(x, s.y) = 255;
    }

    const std::uint32_t solid = dc.physical(colour);
    const COLORREF ink = dc.physicalToColour(solid);
    const bool direct = surface->bitsPerPixel() == 24;
    const ClipView clip(dc);
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* coverage = &cell(left, y);
        std::uint8_t* row = surface->row(y);
        clip.each(y, left, right, [&](int a, int b) {
            for (int x = a; x < b; ++x) {
                const std::uint32_t alpha = coverage[x - left];
                if (alpha == 0) continue;
                if (direct) {
                    std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
                    p[0] = over(GetBValue(ink), p[0], alpha);
                    p[1] = over(GetGValue(ink), p[1], alpha);
                    p[2] = over(GetRValue(ink), p[2], alpha);
                } else if (alpha == 255) {
                    surface->set(x, y, solid);
                } else {
                    const COLORREF under = dc.physicalToColour(surface->get(x, y));
                    surface->set(x, y,
                                 dc.physical(RGB(over(GetRValue(ink), GetRValue(under), alpha),
                                                 over(GetGValue(ink), GetGValue(under), alpha),
                                                 over(GetBValue(ink), GetBValue(under), alpha))));
                }
            }
        });
    }
}

}  // namespace platform::gdi
