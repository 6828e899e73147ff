/*
 * Adds the fills, strokes and glyph runs of a drawing call to the DC's page drawing, in the order
 * they are painted. A PageCapture is made before the pixels change, turns pen and brush into
 * colours or gives up, and clears the surface's touched mark when it ends. The next capture
 * therefore finds the mark set only by writes that no capture covered. The figure builders supply
 * outlines in the form fill() and stroke() take.
 */
#include "page_drawing.h"

#include <utility>

namespace platform::gdi {

PageCapture::PageCapture(Dc& dc) : m_dc(dc) {
    if (!dc.page_drawing || !dc.page_drawing->complete) return;
    m_drawing = &*dc.page_drawing;
    const Surface* surface = dc.surface();
    // Items carry neither a raster operation nor a clip, so either ends the vector form, as do
    // pixels already touched.
    if (!surface || surface->touched() || dc.state.rop2 != R2_COPYPEN || dc.state.clip) cannot();
}

// Must run after the call has painted, so that its own writes are forgiven. After cannot() the
// mark is left alone.
PageCapture::~PageCapture() {
    if (!m_drawing) return;
    if (Surface* surface = m_dc.surface()) surface->clearTouched();
}

// The drawing stays incomplete, so later captures on it do nothing either.
void PageCapture::cannot() {
    if (m_drawing) m_drawing->complete = false;
    m_drawing = nullptr;
}

COLORREF PageCapture::colour(COLORREF c) const { return m_dc.physicalToColour(m_dc.physical(c)); }

// An empty result means either nothing to paint or a capture that gave up; only the capture's bool
// tells them apart.
std::optional<COLORREF> PageCapture::brush(const Brush* brush) {
    if (!brush || brush->style == BS_NULL) return std::nullopt;
    if (brush->style != BS_SOLID) {
        cannot();
        return std::nullopt;
    }
    return colour(brush->colour);
}

std::optional<COLORREF> PageCapture::pen() {
    const Pen* pen = m_dc.state.pen.get();
    if (!pen || (pen->style & PS_STYLE_MASK) == PS_NULL) return std::nullopt;
    const UINT style = pen->style & PS_STYLE_MASK;
    if ((style != PS_SOLID && style != PS_INSIDEFRAME) || (pen->style & ~PS_STYLE_MASK) != 0) {
        cannot();
        return std::nullopt;
    }
    return colour(pen->colour);
}

void PageCapture::fill(std::vector<PageFigure> figures, bool even_odd, COLORREF colour) {
    if (m_drawing) m_drawing->items.emplace_back(PageFill{std::move(figures), even_odd, colour});
}

void PageCapture::stroke(std::vector<PageFigure> figures, double width, COLORREF colour) {
    if (m_drawing) m_drawing->items.emplace_back(PageStroke{std::move(figures), width, colour});
}

void PageCapture::glyphs(PageGlyphs run) {
    if (m_drawing) m_drawing->items.emplace_back(std::move(run));
}

PageFigure rectFigure(double left, double top, double right, double bottom) {
    return PageFigure{{{left, top}, {right, top}, {right, bottom}, {left, bottom}}, false, true};
}

PageFigure ellipseFigure(double left, double top, double right, double bottom) {
    // The control points' distance along the tangent for a quarter circle.
    constexpr double k = 0.5522847498307936;
    // In a box from 0 to 100 the radius is 50 and the control points lie 27.6 from the centre
    // line.
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = (right - left) / 2, ry = (bottom - top) / 2;
    // Thirteen points: a start, then two control points and an end for each quarter, the last
    // closing on the first.
    return PageFigure{{{right, cy},
                       {right, cy + k * ry},
                       {cx + k * rx, bottom},
                       {cx, bottom},
                       {cx - k * rx, bottom},
                       {left, cy + k * ry},
                       {left, cy},
                       {left, cy - k * ry},
                       {cx - k * rx, top},
                       {cx, top},
                       {cx + k * rx, top},
                       {right, cy - k * ry},
                       {right, cy}},
                      true,
                      true};
}

PageFigure pointsFigure(const std::vector<PointF>& points, bool closed) {
    PageFigure figure;
    figure.closed = closed;
    figure.points.reserve(points.size());
    for (const PointF& p : points) figure.points.push_back(PagePoint{p.x, p.y});
    return figure;
}

}  // namespace platform::gdi
