/*
 * Turns the DC's pen and brush into inks and lays them on the surface through coverage spans.
 * paintCoverage() passes the job to the PostScript output if there is one, then cuts each span by
 * a ClipView and writes the pixels. Inks hold device pixel values next to the original colours, so
 * raster operations work on pixels while PostScript can use colours.
 */
#include "paint.h"

#include <algorithm>

#include "hatch.h"
#include "postscript.h"

namespace platform::gdi {

// Only the colour comes from the pen here; width and dashes have to be in the coverage already.
std::optional<Ink> penInk(const Dc& dc) {
    const Pen* pen = dc.state.pen.get();
    if (!pen || (pen->style & PS_STYLE_MASK) == PS_NULL) return std::nullopt;
    Ink ink;
    ink.value = dc.physical(pen->colour);
    ink.colour = pen->colour;
    return ink;
}

std::optional<Ink> brushInk(const Dc& dc, const Brush* brush) {
    if (!brush || brush->style == BS_NULL) return std::nullopt;
    Ink ink;
    const POINT org = dc.state.brush_org;
    if (brush->style == BS_SOLID) {
        ink.value = dc.physical(brush->colour);
        ink.colour = brush->colour;
        return ink;
    }
    ink.width = brush->pattern_width;
    ink.height = brush->pattern_height;
    ink.origin_x = org.x;
    ink.origin_y = org.y;
    const std::size_t n = static_cast<std::size_t>(ink.width) * ink.height;
    ink.pattern.resize(n);
    ink.colours.resize(n);
    if (brush->style == BS_HATCHED) {
        const bool transparent = dc.state.bk_mode != OPAQUE;
        if (transparent) ink.clear.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Index i runs along the rows: with a width of 8, i = 19 is x = 3, y = 2.
            const bool on = hatchLineAt(brush->hatch, static_cast<int>(i) % ink.width,
                                        static_cast<int>(i) / ink.width);
            ink.colours[i] = on ? brush->colour : dc.state.background;
            if (transparent) ink.clear[i] = on ? 0 : 1;
        }
    } else if (!brush->mono.empty()) {
        for (std::size_t i = 0; i < n; ++i)
            ink.colours[i] = brush->mono[i] ? dc.state.background : dc.state.text;
    } else {
        for (std::size_t i = 0; i < n; ++i) ink.colours[i] = brush->colours[i];
    }
    for (std::size_t i = 0; i < n; ++i) ink.pattern[i] = dc.physical(ink.colours[i]);
    // An empty pattern must not get out: a width of 0 would pass for a solid ink, and a height of
    // 0 would divide by zero in indexAt().
    if (n == 0) return std::nullopt;
    return ink;
}

std::uint32_t applyRop2(int rop2, std::uint32_t p, std::uint32_t d) {
    // R2_COPYPEN is 13, so the table is 12, binary 1100: the two terms with p set remain and the
    // result is p.
    const unsigned table = static_cast<unsigned>(rop2 - 1) & 0x0Fu;
    std::uint32_t result = 0;
    if (table & 1u) result |= ~p & ~d;
    if (table & 2u) result |= ~p & d;
    if (table & 4u) result |= p & ~d;
    if (table & 8u) result |= p & d;
    return result;
}

std::uint32_t applyRop3(std::uint8_t truth, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
    std::uint32_t result = 0;
    // Each set bit adds one combination of inputs. 0xCC has bits 2, 3, 6 and 7, just those where S
    // is 1, so it gives the source.
    for (unsigned i = 0; i < 8; ++i) {
        if (!((truth >> i) & 1u)) continue;
        result |= ((i & 4u) ? p : ~p) & ((i & 2u) ? s : ~s) & ((i & 1u) ? d : ~d);
    }
    return result;
}

ClipView::ClipView(const Dc& dc) {
    const Surface* surface = dc.surface();
    if (!surface) return;
    // Without a surface the view stays empty and nothing is drawn.
    RegionData area(0, 0, surface->width(), surface->height());
    if (dc.state.clip) area.combine(area, *dc.state.clip, RGN_AND);
    m_boxes = area.boxes();
}

std::vector<pixman_box32_t>::const_iterator ClipView::firstBoxBelow(int y) const {
    // Region boxes are sorted in bands from top to bottom, which allows the binary search and lets
    // each() stop at the first box below the row.
    return std::upper_bound(m_boxes.begin(), m_boxes.end(), y,
                            [](int v, const pixman_box32_t& b) { return v < b.y2; });
}

pixman_image_t* pixmanImage(Surface& surface, pixman_format_code_t format) {
    // Rows stored bottom up give a negative stride.
    const std::ptrdiff_t stride =
        surface.height() > 1 ? surface.row(1) - surface.row(0) : surface.stride();
    // The image borrows the surface's memory, so the surface must outlive it.
    return pixman_image_create_bits(format, surface.width(), surface.height(),
                                    reinterpret_cast<std::uint32_t*>(surface.row(0)),
                                    static_cast<int>(stride));
}

void paintCoverage(Dc& dc, const Coverage& coverage, const Ink& ink, int rop2) {
    Surface* surface = dc.surface();
    if (!surface) return;
    if (dc.postscript) dc.postscript->paint(dc, coverage, ink, rop2);
    const ClipView clip(dc);
    const std::uint32_t mask = surface->pixelMask();
    if (rop2 == R2_COPYPEN && ink.width == 0) {
        // A solid ink copied: whole runs at once.
        const std::uint32_t v = ink.value & mask;
        for (const Span& s : coverage.spans())
            clip.each(s.y, s.x0, s.x1, [&](int a, int b) { surface->setSpan(s.y, a, b, v); });
        return;
    }
    // Spans must not overlap: under an operation such as XOR, a pixel met twice would return to
    // its old value.
    for (const Span& s : coverage.spans()) {
        clip.each(s.y, s.x0, s.x1, [&](int a, int b) {
            for (int x = a; x < b; ++x) {
                if (ink.clearAt(x, s.y)) continue;
                const std::uint32_t p = ink.at(x, s.y);
                const std::uint32_t v =
                    rop2 == R2_COPYPEN ? p : applyRop2(rop2, p, surface->get(x, s.y));
                surface->set(x, s.y, v & mask);
            }
        });
    }
}

}  // namespace platform::gdi
