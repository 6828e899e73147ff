// Lines, polygons, rectangles, ellipses and pixels.
#include "draw.h"

#include <algorithm>
#include <cmath>

#include "emf_records.h"
#include "metafile.h"
#include "page_drawing.h"
#include "pen_styles.h"
#include "platform/gdi/gdi.h"
#include "postscript.h"

namespace platform::gdi {

// The pen's width in device pixels, from 1 to 16384. A missing pen and widths of 0 or 1 give 1
// without asking the mapping, so a thin line stays one pixel wide at any scale.
int penWidth(const Dc& dc) {
    constexpr int kWidestPen = 1 << 14;
    const Pen* pen = dc.state.pen.get();
    if (!pen || pen->width <= 1) return 1;
    return std::clamp(dc.deviceWidth(pen->width), 1, kWidestPen);
}

// Only square and flat caps and bevel and mitre joins are set here; any other style bits, or no
// pen at all, leave the defaults of StrokeStyle in place.
StrokeStyle strokeStyle(const Dc& dc) {
    StrokeStyle style;
    const Pen* pen = dc.state.pen.get();
    if (!pen) return style;
    switch (pen->style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            style.cap = StrokeStyle::Cap::Square;
            break;
        case PS_ENDCAP_FLAT:
            style.cap = StrokeStyle::Cap::Flat;
            break;
        default:
            break;
    }
    switch (pen->style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            style.join = StrokeStyle::Join::Bevel;
            break;
        case PS_JOIN_MITER:
            style.join = StrokeStyle::Join::Miter;
            break;
        default:
            break;
    }
    return style;
}

// A DC without a surface gets all-zero limits instead of an error, so callers can build a Coverage
// without testing for the surface first.
Limits surfaceLimits(const Dc& dc) {
    const Surface* s = dc.surface();
    if (!s) return Limits{0, 0, 0, 0};
    return Limits{0, 0, s->width(), s->height()};
}

// The brush goes first and the pen second, so the outline ends up on top where the two overlap.
// Each part is skipped when its ink is missing or it has no pixels. The coverages are copied
// because normalise() changes them and the caller's must stay as they are.
void paintShape(Dc& dc, const Coverage& fill, const Coverage& outline) {
    if (auto ink = brushInk(dc, dc.state.brush.get()); ink && !fill.empty()) {
        Coverage c = fill;
        c.normalise();
        paintCoverage(dc, c, *ink, dc.state.rop2);
    }
    if (auto ink = penInk(dc); ink && !outline.empty()) {
        Coverage c = outline;
        c.normalise();
        paintCoverage(dc, c, *ink, dc.state.rop2);
    }
}

bool pathOpen(const Dc& dc) { return dc.path_status == Dc::PathStatus::Open; }

// Starts a new figure even if no line follows. Such a one-point figure stays in the path, and
// pathPolygons leaves it out.
void pathMoveTo(Dc& dc, PointF p) { dc.path.push_back(Figure{{p}, false}); }

void pathLineTo(Dc& dc, PointF p) {
    if (dc.path.empty() || dc.path.back().closed) {
        const POINT cp = dc.toDevice(dc.state.position.x, dc.state.position.y);
        dc.path.push_back(
            Figure{{PointF{static_cast<double>(cp.x), static_cast<double>(cp.y)}}, false});
    }
    dc.path.back().points.push_back(p);
}

// Being marked closed, the figure takes no more points: a later pathLineTo begins another one.
void pathAddClosed(Dc& dc, std::vector<PointF> points) {
    dc.path.push_back(Figure{std::move(points), true});
}

// Copies out the points only, without the closed flag, so open and closed figures look alike to
// the caller. Figures of fewer than two points are dropped.
std::vector<std::vector<PointF>> pathPolygons(const Dc& dc) {
    std::vector<std::vector<PointF>> out;
    for (const Figure& f : dc.path)
        if (f.points.size() >= 2) out.push_back(f.points);
    return out;
}

std::vector<PointF> toDevicePoints(const Dc& dc, const POINT* points, int count) {
    std::vector<PointF> out;
    // A negative count must not reach the cast, where -1 would become a huge size. With the clamp
    // it yields an empty list, since the loop does not run either.
    out.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const POINT p = dc.toDevice(points[i].x, points[i].y);
        out.push_back(PointF{static_cast<double>(p.x), static_cast<double>(p.y)});
    }
    return out;
}

// The bounds include the extreme points themselves: (3,5) and (1,9) give left 1, top 5, right 3,
// bottom 9. No points give right and bottom of -1, less than left and top, which tells an empty
// result from a single point at the origin.
RECTL boundsOf(const POINT* points, int count) {
    if (count <= 0) return RECTL{0, 0, -1, -1};
    RECTL r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i) {
        r.left = std::min(r.left, points[i].x);
        r.top = std::min(r.top, points[i].y);
        r.right = std::max(r.right, points[i].x);
        r.bottom = std::max(r.bottom, points[i].y);
    }
    return r;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

struct Box {
    int left, top, right, bottom;
};

// Maps two opposite corners and sorts them, because the caller may pass them in any order and a
// mapping may flip an axis. Code using the result can rely on left <= right and top <= bottom.
Box deviceBox(const Dc& dc, int left, int top, int right, int bottom) {
    const POINT a = dc.toDevice(left, top), b = dc.toDevice(right, bottom);
    return Box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Right and bottom are exclusive: a box from 10 to 20 covers columns 10 to 19. Rows are taken
// through the coverage's own limits, so a box far larger than the surface does not cost a step for
// each of its rows.
void rectCoverage(Coverage& out, int left, int top, int right, int bottom) {
    for (int y = out.firstRow(top); y < out.endRow(bottom); ++y) out.add(y, left, right);
}

enum class Shape { Rect, Round, Ellipse };

// The box a figure's pen runs around: a wide pen is centred on the outline, half its width
// outside the box; only PS_INSIDEFRAME keeps it within.
Box penEdge(const Dc& dc, const Box& b) {
    const Pen* pen = dc.state.pen.get();
    // The halving rounds down, so an odd pixel falls inside: a width of 5 reaches 2 pixels out and
    // 3 in, and a width of 1 leaves the box unchanged.
    const int out = pen && (pen->style & PS_STYLE_MASK) != PS_INSIDEFRAME ? penWidth(dc) / 2 : 0;
    return Box{b.left - out, b.top - out, b.right + out, b.bottom + out};
}

// The corner ellipse's width `ew` and height `eh` matter to Shape::Round alone; the other shapes
// ignore them.
void shapeCoverage(Coverage& out, Shape shape, const Box& b, int ew, int eh) {
    switch (shape) {
        case Shape::Rect:
            rectCoverage(out, b.left, b.top, b.right, b.bottom);
            break;
        case Shape::Round:
            fillRoundRect(out, b.left, b.top, b.right, b.bottom, ew, eh);
            break;
        case Shape::Ellipse:
            fillEllipse(out, b.left, b.top, b.right, b.bottom);
            break;
    }
}

// The vector form of a box figure, by the same rule as its pixels below.
void captureBox(PageCapture& capture, const Dc& dc, Shape shape, const Box& b) {
    // The figures built below are rectangles and ellipses only, so a rounded rectangle is turned
    // down before a brush or pen is asked for.
    if (shape == Shape::Round) {
        capture.cannot();
        return;
    }
    const auto brush = capture.brush(dc.state.brush.get());
    const auto pen = capture.pen();
    // Tested after the brush and pen have been asked for, so that nothing is added if the capture
    // has ended by then.
    if (!capture) return;
    const auto figure = [shape](double left, double top, double right, double bottom) {
        return shape == Shape::Rect ? rectFigure(left, top, right, bottom)
                                    : ellipseFigure(left, top, right, bottom);
    };
    if (!pen) {
        // Without a pen the right and bottom edges move in by one, matching the null-pen branch of
        // boxFigure.
        if (brush) capture.fill({figure(b.left, b.top, b.right - 1, b.bottom - 1)}, false, *brush);
        return;
    }
    const int w = penWidth(dc);
    const Box e = penEdge(dc, b);
    // A hole needs at least one pixel between the two sides of the pen. With an edge box 10 wide,
    // a pen of 4 leaves a hole of 2, while a pen of 5 leaves none and the figure is filled solid
    // with the pen's colour.
    const bool inner = e.right - e.left > 2 * w && e.bottom - e.top > 2 * w;
    std::vector<PageFigure> ring{figure(e.left, e.top, e.right, e.bottom)};
    if (inner) {
        PageFigure hole = figure(e.left + w, e.top + w, e.right - w, e.bottom - w);
        // The brush fills the hole alone, not the whole box, so it does not lie under the pen's
        // ring.
        if (brush) capture.fill({hole}, false, *brush);
        ring.push_back(std::move(hole));
    }
    // The outline is a filled ring, not a stroke. `true` picks the alternate rule, as polyFigure
    // does for ALTERNATE, so the area inside the second figure stays open and the brush's fill
    // remains visible.
    capture.fill(std::move(ring), true, *pen);
}

// Rectangle, RoundRect and Ellipse share GDI's rule: with a pen the figure fills its box less
// the right and bottom edge and the pen draws along it (a wide one centred on it); with the null
// pen the brush alone covers one pixel less on the right and at the bottom.
BOOL boxFigure(HDC hdc, const char* name, Shape shape, int left, int top, int right, int bottom,
               int ew, int eh) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    if (shape == Shape::Round)
        note(*dc, name, left, top, right, bottom, ew, eh);
    else
        note(*dc, name, left, top, right, bottom);
    if (dc->recorder) {
        const DWORD type = shape == Shape::Rect    ? EMR_RECTANGLE
                           : shape == Shape::Round ? EMR_ROUNDRECT
                                                   : EMR_ELLIPSE;
        if (shape == Shape::Round)
            dc->recorder->values(type, {left, top, right, bottom, ew, eh});
        else
            dc->recorder->values(type, {left, top, right, bottom});
        // A recording DC does not paint. It goes on past this point only to add the figure to an
        // open path as well.
        if (!pathOpen(*dc)) return TRUE;
    }
    Box b = deviceBox(*dc, left, top, right, bottom);
    // The corner height is a distance, so it is the difference of two mapped points: that cancels
    // the origin's offset, and abs() drops the sign of a flipped axis.
    const int dew = dc->deviceWidth(ew),
              deh = std::abs(dc->toDevice(0, eh).y - dc->toDevice(0, 0).y);
    if (pathOpen(*dc)) {
        const double l = b.left, t = b.top, r = b.right, bt = b.bottom;
        if (shape == Shape::Ellipse) {
            std::vector<PointF> pts;
            // The ellipse enters the path as 64 straight chords. It starts at the middle of the
            // right side, and subtracting the sine sends it upwards first: in a box from 0 to 100,
            // i = 0 gives (100, 50) and i = 16 gives (50, 0).
            const int n = 64;
            for (int i = 0; i < n; ++i) {
                const double a = 2 * M_PI * i / n;
                pts.push_back(PointF{(l + r) / 2 + (r - l) / 2 * std::cos(a),
                                     (t + bt) / 2 - (bt - t) / 2 * std::sin(a)});
            }
            pathAddClosed(*dc, std::move(pts));
        } else {
            pathAddClosed(*dc, {PointF{l, t}, PointF{r, t}, PointF{r, bt}, PointF{l, bt}});
        }
        return TRUE;
    }
    // An empty box succeeds without drawing. The test comes after the path branch, so an open path
    // still receives such a box.
    if (b.right - b.left < 1 || b.bottom - b.top < 1) return TRUE;
    PageCapture capture(*dc);
    if (capture) captureBox(capture, *dc, shape, b);
    const auto pen = penInk(*dc);
    Coverage fill(surfaceLimits(*dc)), outline(surfaceLimits(*dc));
    if (!pen) {
        // A box from 10 to 20 becomes 10 to 19 and so covers columns 10 to 18. A box one pixel
        // wide covers nothing.
        const Box inner{b.left, b.top, b.right - 1, b.bottom - 1};
        shapeCoverage(fill, shape, inner, dew - 1, deh - 1);
    } else {
        const int w = penWidth(*dc);
        const Box e = penEdge(*dc, b);
        // The corners' ellipses grow and shrink with the edge.
        const int grown = (e.right - e.left) - (b.right - b.left);
        Coverage outer(surfaceLimits(*dc));
        shapeCoverage(outer, shape, e, dew + grown, deh + grown);
        // With a pen of 5 the edge box is 4 wider than the figure's and the inner one 10 narrower
        // than that. The corners follow the same sum, `dew` + 4 - 10, which keeps the two curves a
        // pen's width apart.
        const Box inner{e.left + w, e.top + w, e.right - w, e.bottom - w};
        // If the pen takes up the whole box, `fill` stays empty and the subtraction below leaves
        // all of `outer` as outline.
        if (inner.right > inner.left && inner.bottom > inner.top)
            shapeCoverage(fill, shape, inner, dew + grown - 2 * w, deh + grown - 2 * w);
        outer.normalise();
        fill.normalise();
        // Outline and fill share no pixel, so a raster operation that depends on what is already
        // there, such as XOR, does not hit the border twice.
        outline = subtract(outer, fill);
    }
    paintShape(*dc, fill, outline);
    return TRUE;
}

}  // namespace

namespace platform::gdi {

namespace {

// A stroke's pixels lie right of and below its points: the line through their centres.
PageFigure strokeFigure(const std::vector<PointF>& points, bool closed) {
    PageFigure figure = pointsFigure(points, closed);
    for (PagePoint& p : figure.points) p.x += 0.5, p.y += 0.5;
    return figure;
}

}  // namespace

// Draws the polygons twice over: as vector figures if a page is being captured, then as pixels on
// the surface. In both the brush comes before the pen. The fill takes the points as they are,
// while the captured stroke is moved by half a pixel through strokeFigure.
BOOL polyFigure(Dc& dc, const std::vector<std::vector<PointF>>& polygons) {
    PageCapture capture(dc);
    if (capture) {
        const auto brush = capture.brush(dc.state.brush.get());
        const auto pen = capture.pen();
        if (brush) {
            std::vector<PageFigure> figures;
            for (const auto& p : polygons) figures.push_back(pointsFigure(p, true));
            capture.fill(std::move(figures), dc.state.fill_mode == ALTERNATE, *brush);
        }
        if (pen) {
            std::vector<PageFigure> figures;
            for (const auto& p : polygons) figures.push_back(strokeFigure(p, true));
            capture.stroke(std::move(figures), penWidth(dc), *pen);
        }
    }
    Coverage fill(surfaceLimits(dc));
    fillPolygons(fill, polygons, dc.state.fill_mode);
    // The outline is passed empty because the pen is not drawn as a coverage here; the PenStroke
    // below handles it.
    paintShape(dc, fill, Coverage(surfaceLimits(dc)));
    if (!penInk(dc)) return TRUE;
    // All polygons are gathered into one stroke and painted with a single call, instead of one
    // call for each polygon.
    PenStroke stroke = emptyPenStroke(dc);
    for (const auto& p : polygons) addPenStroke(dc, stroke, p, true);
    paintPenStroke(dc, stroke);
    return TRUE;
}

// Strokes one unclosed line through device points with the DC's pen; the brush plays no part.
// Without pen ink it returns before a capture is set up.
void strokeOpen(Dc& dc, const std::vector<PointF>& points) {
    if (!penInk(dc)) return;
    PageCapture capture(dc);
    if (const auto pen = capture ? capture.pen() : std::nullopt)
        capture.stroke({strokeFigure(points, false)}, penWidth(dc), *pen);
    PenStroke stroke = emptyPenStroke(dc);
    addPenStroke(dc, stroke, points, false);
    paintPenStroke(dc, stroke);
}

}  // namespace platform::gdi

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "MoveToEx", x, y);
    // The old position is handed out in logical units, as stored, and must be read before it is
    // overwritten below.
    if (old) *old = dc->state.position;
    if (dc->recorder) dc->recorder->values(EMR_MOVETOEX, {x, y});
    dc->state.position = POINT{x, y};
    if (pathOpen(*dc)) pathMoveTo(*dc, dc->toDeviceF(x, y));
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "LineTo", x, y);
    const POINT from = dc->state.position;
    // The position moves before the recorder can return early and whether or not the pen draws, so
    // the next call continues from here on a recording DC too.
    dc->state.position = POINT{x, y};
    if (dc->recorder) {
        dc->recorder->values(EMR_LINETO, {x, y});
        if (!pathOpen(*dc)) return TRUE;
    }
    if (pathOpen(*dc)) {
        // pathLineTo begins a new figure at state.position, so the old position is put back for
        // the call. Otherwise a line added to an empty path would start at its own end point.
        dc->state.position = from;
        pathLineTo(*dc, dc->toDeviceF(x, y));
        dc->state.position = POINT{x, y};
        return TRUE;
    }
    const POINT pts[2] = {from, POINT{x, y}};
    strokeOpen(*dc, toDevicePoints(*dc, pts, 2));
    return TRUE;
}

// Needs at least two points, and neither reads nor moves the current position. In a path it begins
// a figure of its own.
BOOL Polyline(HDC hdc, const POINT* points, int count) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !points || count < 2) return FALSE;
    note(*dc, "Polyline", PointList{points, static_cast<std::size_t>(count)});
    if (dc->recorder) {
        dc->recorder->points(EMR_POLYLINE, points, count);
        if (!pathOpen(*dc)) return TRUE;
    }
    auto pts = toDevicePoints(*dc, points, count);
    if (pathOpen(*dc)) {
        pathMoveTo(*dc, pts[0]);
        for (int i = 1; i < count; ++i) pathLineTo(*dc, pts[i]);
        return TRUE;
    }
    strokeOpen(*dc, pts);
    return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !points || count < 1) return FALSE;
    note(*dc, "PolylineTo", PointList{points, count});
    // The current position goes in front before it is replaced below, so the painted line starts
    // there and a single point is enough. The recorder gets only the caller's points.
    std::vector<POINT> all{dc->state.position};
    all.insert(all.end(), points, points + count);
    dc->state.position = points[count - 1];
    if (dc->recorder) {
        dc->recorder->points(EMR_POLYLINETO, points, static_cast<int>(count));
        if (!pathOpen(*dc)) return TRUE;
    }
    auto pts = toDevicePoints(*dc, all.data(), static_cast<int>(all.size()));
    if (pathOpen(*dc)) {
        for (std::size_t i = 1; i < pts.size(); ++i) pathLineTo(*dc, pts[i]);
        return TRUE;
    }
    strokeOpen(*dc, pts);
    return TRUE;
}

// Two points are accepted. The figure is closed back to its first point, and the current position
// is left alone.
BOOL Polygon(HDC hdc, const POINT* points, int count) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !points || count < 2) return FALSE;
    note(*dc, "Polygon", PointList{points, static_cast<std::size_t>(count)});
    if (dc->recorder) {
        dc->recorder->points(EMR_POLYGON, points, count);
        if (!pathOpen(*dc)) return TRUE;
    }
    auto pts = toDevicePoints(*dc, points, count);
    if (pathOpen(*dc)) {
        pathAddClosed(*dc, std::move(pts));
        return TRUE;
    }
    return polyFigure(*dc, {pts});
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !points || !counts || polygons < 1) return FALSE;
    // All counts are checked before anything is written, so a bad one leaves neither a journal
    // line nor a record.
    for (int i = 0; i < polygons; ++i)
        if (counts[i] < 2) return FALSE;
    if (dc->journal_on) {
        // PolyPolygon(count,count,...,[x,y],...)
        std::string line = "PolyPolygon(";
        // The counts come before the points, and the point list needs their sum: counts of 3 and 4
        // start the line with "PolyPolygon(3,4," followed by seven points.
        std::size_t total = 0;
        for (int i = 0; i < polygons; ++i) {
            line += std::to_string(counts[i]);
            line += ',';
            total += static_cast<std::size_t>(counts[i]);
        }
        line += journalArg(PointList{points, total});
        line += ')';
        dc->journal.push_back(std::move(line));
    }
    if (dc->recorder) {
        dc->recorder->polyPolygon(points, counts, polygons);
        if (!pathOpen(*dc)) return TRUE;
    }
    std::vector<std::vector<PointF>> all;
    const POINT* p = points;
    for (int i = 0; i < polygons; ++i) {
        all.push_back(toDevicePoints(*dc, p, counts[i]));
        // The polygons' points lie one after another in a single array, so each polygon starts
        // where the previous one ended.
        p += counts[i];
    }
    if (pathOpen(*dc)) {
        for (auto& poly : all) pathAddClosed(*dc, std::move(poly));
        return TRUE;
    }
    // The polygons are passed on together, not one at a time, so that the fill mode can decide
    // about holes and overlaps between them.
    return polyFigure(*dc, all);
}

namespace {

BOOL bezier(HDC hdc, const POINT* points, DWORD count, bool from_current) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !points) return FALSE;
    // Each curve takes three points beyond its start. PolyBezier brings the first start along, so
    // 1, 4 or 7 points pass; PolyBezierTo uses the current position, so 0, 3 or 6 pass. Either way
    // `all` holds at least one point, which the use of dev[0] below depends on.
    if (from_current ? count % 3 != 0 : (count < 1 || count % 3 != 1)) return FALSE;
    note(*dc, from_current ? "PolyBezierTo" : "PolyBezier", PointList{points, count});
    std::vector<POINT> all;
    if (from_current) all.push_back(dc->state.position);
    all.insert(all.end(), points, points + count);
    if (from_current && count > 0) dc->state.position = points[count - 1];
    if (dc->recorder) {
        dc->recorder->points(from_current ? EMR_POLYBEZIERTO : EMR_POLYBEZIER, points,
                             static_cast<int>(count));
        if (!pathOpen(*dc)) return TRUE;
    }
    const auto dev = toDevicePoints(*dc, all.data(), static_cast<int>(all.size()));
    std::vector<PointF> flat{dev[0]};
    // The end of one curve is the start of the next, hence steps of three: seven points give
    // curves from 0 to 3 and from 3 to 6.
    for (std::size_t i = 0; i + 3 < dev.size(); i += 3)
        flattenBezier(flat, dev[i], dev[i + 1], dev[i + 2], dev[i + 3]);
    if (pathOpen(*dc)) {
        if (!from_current) pathMoveTo(*dc, flat[0]);
        for (std::size_t i = 1; i < flat.size(); ++i) pathLineTo(*dc, flat[i]);
        return TRUE;
    }
    strokeOpen(*dc, flat);
    return TRUE;
}

}  // namespace

BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count) {
    return bezier(hdc, points, count, false);
}
BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count) {
    return bezier(hdc, points, count, true);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    return boxFigure(hdc, "Rectangle", Shape::Rect, left, top, right, bottom, 0, 0);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    return boxFigure(hdc, "RoundRect", Shape::Round, left, top, right, bottom, width, height);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    return boxFigure(hdc, "Ellipse", Shape::Ellipse, left, top, right, bottom, 0, 0);
}

namespace {

// Sets one pixel directly, without the pen or the DC's raster operation. False means nothing was
// set: no surface, a point outside it, or one that is clipped away. The bounds are tested before
// the surface is touched.
bool setPixelAt(Dc& dc, int x, int y, COLORREF colour) {
    Surface* s = dc.surface();
    if (!s) return false;
    const POINT p = dc.toDevice(x, y);
    if (p.x < 0 || p.y < 0 || p.x >= s->width() || p.y >= s->height()) return false;
    if (dc.state.clip && !dc.state.clip->contains(p.x, p.y)) return false;
    s->set(p.x, p.y, dc.physical(colour));
    // PostScript output, when there is any, gets the same device pixel as an RGB colour, not as
    // the surface's pixel value.
    if (dc.postscript) dc.postscript->pixel(p.x, p.y, rgbOf(dc, colour));
    return true;
}

}  // namespace

// Returns the colour read back from the surface, which can differ from the one asked for when the
// surface cannot hold it, as on a monochrome bitmap. While recording there is no pixel to read, so
// the requested colour is returned.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return CLR_INVALID;
    note(*dc, "SetPixel", x, y, colour);
    if (dc->recorder) {
        dc->recorder->values(EMR_SETPIXELV, {x, y, static_cast<std::int32_t>(colour)});
        return colour;
    }
    if (!setPixelAt(*dc, x, y, colour)) return CLR_INVALID;
    const POINT p = dc->toDevice(x, y);
    // setPixelAt has already made sure of the surface and the bounds, so both can be used here
    // without another test.
    return dc->physicalToColour(dc->surface()->get(p.x, p.y));
}

// Skips the read-back of SetPixel and reports only whether the pixel was set. Both write the same
// record type.
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF colour) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, "SetPixelV", x, y, colour);
    if (dc->recorder) {
        dc->recorder->values(EMR_SETPIXELV, {x, y, static_cast<std::int32_t>(colour)});
        return TRUE;
    }
    return setPixelAt(*dc, x, y, colour) ? TRUE : FALSE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return CLR_INVALID;
    const Surface* s = dc->surface();
    const POINT p = dc->toDevice(x, y);
    if (!s || p.x < 0 || p.y < 0 || p.x >= s->width() || p.y >= s->height()) return CLR_INVALID;
    // A pixel outside the clip counts as unreadable even if it lies on the surface.
    if (dc->state.clip && !dc->state.clip->contains(p.x, p.y)) return CLR_INVALID;
    return dc->physicalToColour(s->get(p.x, p.y));
}

// Uses the brush passed in, leaving the DC's selected one as it is. An unknown DC or brush, or a
// null rectangle, gives 0.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    auto b = findAs<Brush>(brush, Kind::Brush);
    if (!dc || !rect || !b) return 0;
    note(*dc, "FillRect", rect->left, rect->top, rect->right, rect->bottom, brush);
    if (dc->recorder) {
        // Recorded as the brush selected for one PatBlt.
        dc->recorder->values(EMR_SELECTOBJECT,
                             {static_cast<std::int32_t>(dc->recorder->select(*b))});
        dc->recorder->patBlt(rect->left, rect->top, rect->right - rect->left,
                             rect->bottom - rect->top, PATCOPY);
        // Selects the DC's own brush again, so that records after this one do not play back with
        // the fill's brush.
        dc->recorder->values(EMR_SELECTOBJECT,
                             {static_cast<std::int32_t>(dc->recorder->select(*dc->state.brush))});
        return 1;
    }
    auto ink = brushInk(*dc, b.get());
    // A brush without ink, such as the null brush, is a success that paints nothing.
    if (!ink) return 1;
    // The corners are sorted here, so a rectangle given backwards is filled too. Unlike Rectangle
    // with a null pen, no extra pixel is taken off the right and bottom.
    const Box box = deviceBox(*dc, rect->left, rect->top, rect->right, rect->bottom);
    PageCapture capture(*dc);
    if (const auto colour = capture ? capture.brush(b.get()) : std::nullopt)
        capture.fill({rectFigure(box.left, box.top, box.right, box.bottom)}, false, *colour);
    Coverage c(surfaceLimits(*dc));
    rectCoverage(c, box.left, box.top, box.right, box.bottom);
    // R2_COPYPEN is fixed, so the DC's own rop2 has no effect on the fill.
    paintCoverage(*dc, c, *ink, R2_COPYPEN);
    return 1;
}
