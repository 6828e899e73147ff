#pragma once
// A printer DC's page in vector form, kept beside its raster. The drawing calls that have a
// vector form add it through a PageCapture; any other change of the page's pixels (the surface
// notes every write) leaves the page without one, and the document then takes the raster.
#include <optional>
#include <vector>

#include "platform/gdi/device.h"
#include "raster.h"
#include "state.h"

namespace platform::gdi {

// Taken by a drawing call just before it paints. Pixels changed since the last capture that no
// capture accounted for end the page's vector form; the call's own pixels are accounted for
// when the capture ends, unless it gave up (cannot).
class PageCapture {
public:
    explicit PageCapture(Dc& dc);
    ~PageCapture();
    PageCapture(const PageCapture&) = delete;
    PageCapture& operator=(const PageCapture&) = delete;

    // Whether the call may still add its vector form.
    explicit operator bool() const { return m_drawing != nullptr; }
    // The call paints something the vector form cannot carry.
    void cannot();

    // The colour a COLORREF comes out as in the page's pixels.
    COLORREF colour(COLORREF c) const;
    // The brush's colour; nothing for the null brush. A pattern or hatch cannot be carried.
    std::optional<COLORREF> brush(const Brush* brush);
    // The selected pen's colour; nothing for the null pen. Dashed and dotted pens cannot be
    // carried.
    std::optional<COLORREF> pen();

    void fill(std::vector<PageFigure> figures, bool even_odd, COLORREF colour);
    void stroke(std::vector<PageFigure> figures, double width, COLORREF colour);
    void glyphs(PageGlyphs run);

private:
    Dc& m_dc;
    PageDrawing* m_drawing = nullptr;
};

PageFigure rectFigure(double left, double top, double right, double bottom);
// The ellipse inscribed in the box, as four Bézier quarters.
PageFigure ellipseFigure(double left, double top, double right, double bottom);
PageFigure pointsFigure(const std::vector<PointF>& points, bool closed);

}  // namespace platform::gdi
