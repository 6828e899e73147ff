#pragma once
// Shared steps of the drawing calls.
#include <optional>
#include <vector>

#include "paint.h"
#include "state.h"

namespace platform::gdi {

// Width in device pixels of the selected pen (1 for cosmetic pens).
int penWidth(const Dc& dc);
// The selected pen's end caps and joins. Every DC keeps the default mitre limit of 10.
StrokeStyle strokeStyle(const Dc& dc);

// Scan conversion limited to the DC's surface.
Limits surfaceLimits(const Dc& dc);

// Paints a filled shape and its outline: `fill` with the brush, then `outline` with the pen.
void paintShape(Dc& dc, const Coverage& fill, const Coverage& outline);

// Path building (device coordinates).
bool pathOpen(const Dc& dc);
void pathMoveTo(Dc& dc, PointF p);
void pathLineTo(Dc& dc, PointF p);
void pathAddClosed(Dc& dc, std::vector<PointF> points);
std::vector<std::vector<PointF>> pathPolygons(const Dc& dc);

// Device PointF list from logical points.
std::vector<PointF> toDevicePoints(const Dc& dc, const POINT* points, int count);

// Fills polygons with the brush and outlines them with the pen.
BOOL polyFigure(Dc& dc, const std::vector<std::vector<PointF>>& polygons);
// Strokes an open polyline with the pen.
void strokeOpen(Dc& dc, const std::vector<PointF>& points);

// Bounds of points, for records.
RECTL boundsOf(const POINT* points, int count);

}  // namespace platform::gdi
