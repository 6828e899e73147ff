// Arcs, chords and pies: parts of the ellipse inscribed in a box, from the radial through the
// start point counter-clockwise (as seen with y growing downwards) to the radial through the end
// point. A start and end on the same radial give the whole ellipse.
#include <algorithm>
#include <cmath>
#include <vector>

#include "draw.h"
#include "emf_records.h"
#include "metafile.h"
#include "platform/gdi/gdi.h"

using namespace platform::gdi;

namespace {

enum class ArcKind { Arc, Chord, Pie };

constexpr double kTwoPi = 2.0 * M_PI;
constexpr int kMaxArcSteps = 4096;
// The largest distance between the curve and its chords, in device pixels.
constexpr double kFlatness = 0.25;

struct Ellipse {
    double cx, cy, rx, ry;
};

// The parameter angle of the point where the radial through (x, y) meets the ellipse, with the
// angle growing counter-clockwise on a y-down page.
double radialAngle(const Ellipse& e, double x, double y) {
    const double ux = e.rx > 0 ? (x - e.cx) / e.rx : 0.0;
    const double uy = e.ry > 0 ? (e.cy - y) / e.ry : 0.0;
    return (ux == 0.0 && uy == 0.0) ? 0.0 : std::atan2(uy, ux);
}

// The arc's points in device pixels, from the start radial to the end radial.
std::vector<PointF> arcPoints(const Dc& dc, int left, int top, int right, int bottom, int xs,
                              int ys, int xe, int ye) {
    const Ellipse e{(double(left) + right) / 2.0, (double(top) + bottom) / 2.0,
                    std::fabs(double(right) - left) / 2.0, std::fabs(double(bottom) - top) / 2.0};
    const double start = radialAngle(e, xs, ys);
    double sweep = radialAngle(e, xe, ye) - start;
    while (sweep <= 0) sweep += kTwoPi;
    // The number of chords follows the ellipse's size on the device.
    const PointF c = dc.toDeviceF(e.cx, e.cy);
    const PointF edge = dc.toDeviceF(e.cx + e.rx, e.cy + e.ry);
    const double radius = std::max({std::fabs(edge.x - c.x), std::fabs(edge.y - c.y), 1.0});
    const double step = 2.0 * std::acos(std::max(0.0, 1.0 - kFlatness / radius));
    const int steps =
        std::clamp(static_cast<int>(std::ceil(sweep / std::max(step, 1e-3))), 4, kMaxArcSteps);
    std::vector<PointF> out;
    out.reserve(static_cast<std::size_t>(steps) + 2);
    for (int i = 0; i <= steps; ++i) {
        const double a = start + sweep * i / steps;
        out.push_back(dc.toDeviceF(e.cx + e.rx * std::cos(a), e.cy - e.ry * std::sin(a)));
    }
    if (out.size() >= 2 && sweep >= kTwoPi) out.pop_back();  // the whole ellipse closes itself
    return out;
}

BOOL arcFigure(HDC hdc, ArcKind kind, int left, int top, int right, int bottom, int xs, int ys,
               int xe, int ye) {
    static constexpr const char* kNames[] = {"Arc", "Chord", "Pie"};
    static constexpr DWORD kRecords[] = {EMR_ARC, EMR_CHORD, EMR_PIE};
    const auto index = static_cast<std::size_t>(kind);
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return FALSE;
    note(*dc, kNames[index], left, top, right, bottom, xs, ys, xe, ye);
    const bool in_path = pathOpen(*dc);
    if (dc->recorder) {
        dc->recorder->values(kRecords[index], {left, top, right, bottom, xs, ys, xe, ye});
        if (!in_path) return TRUE;
    }
    std::vector<PointF> points = arcPoints(*dc, left, top, right, bottom, xs, ys, xe, ye);
    if (kind == ArcKind::Pie) {
        points.push_back(dc->toDeviceF((double(left) + right) / 2.0, (double(top) + bottom) / 2.0));
    }
    if (in_path) {
        if (kind == ArcKind::Arc) {
            pathMoveTo(*dc, points.front());
            for (std::size_t i = 1; i < points.size(); ++i) pathLineTo(*dc, points[i]);
        } else {
            pathAddClosed(*dc, std::move(points));
        }
        return TRUE;
    }
    if (kind == ArcKind::Arc) {
        strokeOpen(*dc, points);
        return TRUE;
    }
    return polyFigure(*dc, {points});
}

}  // namespace

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    return arcFigure(hdc, ArcKind::Arc, left, top, right, bottom, xs, ys, xe, ye);
}

BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    return arcFigure(hdc, ArcKind::Chord, left, top, right, bottom, xs, ys, xe, ye);
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
    return arcFigure(hdc, ArcKind::Pie, left, top, right, bottom, xs, ys, xe, ye);
}
