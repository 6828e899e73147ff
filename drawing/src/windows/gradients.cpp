// Gradients on the Windows devices: span gradients (software bands painted with GDI
// rectangles) and banded gradients (a few large GDI shapes, clipped to the target).
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/dispatch.h"
#include "core/result.h"
#include "drawkit/geometry.h"
#include "raster/gradient.h"
#include "raster/primitives.h"
#include "raster/region.h"
#include "windows/windev.h"

namespace drawkit::win {
namespace {

constexpr DKULONG kSpanFallback =
    0x08;  // context flag: a gradient that cannot be clipped is drawn by spans

// Rectangle and span forms used while software bands are painted: each selects the current
// brush around its rectangle and leaves the null brush in force.
int brushRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    HDC hdc = hdcOf(ps);
    SelectObject(hdc, currentBrush(devOf(ps)));
    int result = gdiResult(Rectangle(hdc, x1, y1, x2 + 2, y2 + 2));
    SelectObject(hdc, GetStockObject(NULL_BRUSH));
    return result;
}

int brushSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) { return brushRect(ps, x1, y, x2, y); }

// Swaps the first span and rectangle entries for the brush forms, with the null pen and the
// null brush selected; the caller's pen and brush come back at the end. A band brush left
// selected would outlive the colour change that replaces it: GDI refuses to delete a selected
// object.
class SpanGradientScope {
public:
    explicit SpanGradientScope(DKPS* ps) : m_ps(ps) {
        DKDEVFUNCS& f = ps->dev;
        m_span = f.spans.entries[0].fn;
        m_rect = f.rects.entries[0].fn;
        f.spans.entries[0].fn = brushSpan;
        f.rects.entries[0].fn = brushRect;
        m_pen = SelectObject(hdcOf(ps), devOf(ps)->null_pen);
        m_brush = SelectObject(hdcOf(ps), GetStockObject(NULL_BRUSH));
    }
    SpanGradientScope(const SpanGradientScope&) = delete;
    SpanGradientScope& operator=(const SpanGradientScope&) = delete;
    ~SpanGradientScope() {
        DKDEVFUNCS& f = m_ps->dev;
        f.spans.entries[0].fn = m_span;
        f.rects.entries[0].fn = m_rect;
        if (m_brush) SelectObject(hdcOf(m_ps), m_brush);
        if (m_pen) SelectObject(hdcOf(m_ps), m_pen);
    }

private:
    DKPS* m_ps;
    DKSPANPROC m_span;
    DKRECTPROC m_rect;
    HGDIOBJ m_pen;
    HGDIOBJ m_brush;
};

struct Target {
    DKLONG x1, y1, x2, y2;
};

// Entries of a run list that cover a distance: counted from the first until their pixel
// counts reach it.
int bandsFor(const DKGRADIENTRUNS& runs, std::int64_t distance) {
    std::int64_t sum = 0;
    int m = 0;
    for (int i = 0; i < runs.count; ++i) {
        m = i + 1;
        sum += runs.length[i];
        if (sum >= distance) break;
    }
    return m;
}

COLORREF bandColour(DKPS* ps, const DKGRADIENT& g, int band) {
    const std::uint8_t* c = g.table[std::clamp(band, 0, 255)];
    DKCOLOUR colour = ps->fill_slot->fore;
    if (ps->colour_to_device) ps->colour_to_device(ps, &colour, c[0], c[1], c[2]);
    return colourRef(colour);
}

// Paints band shapes with band brushes: each shape first with the brush in force when
// twice is set (the XOR drawing), then with its own colour.
class BandPainter {
public:
    BandPainter(DKPS* ps, bool twice) : m_hdc(hdcOf(ps)), m_twice(twice) {
        m_pen = SelectObject(m_hdc, devOf(ps)->null_pen);
        SelectObject(m_hdc, GetStockObject(BLACK_BRUSH));
    }
    BandPainter(const BandPainter&) = delete;
    BandPainter& operator=(const BandPainter&) = delete;
    ~BandPainter() {
        // The band brush is deselected here and deleted with its owner after.
        SelectObject(m_hdc, GetStockObject(BLACK_BRUSH));
        if (m_pen) SelectObject(m_hdc, m_pen);
    }
    template <class Draw>
    void paint(COLORREF colour, Draw draw) {
        if (m_twice && !draw()) m_result = DKERR_DEVICE;
        HBRUSH brush = nearestStockBrush(colour, false);
        SelectObject(m_hdc, brush);
        m_brush.reset(brush);
        if (!draw()) m_result = DKERR_DEVICE;
    }
    int result() const { return m_result; }

private:
    HDC m_hdc;
    bool m_twice;
    HGDIOBJ m_pen = nullptr;
    platform::gdi::UniqueObject<HBRUSH> m_brush;
    int m_result = 0;
};

// Draws the bands of the laid-out gradient over the target.
int drawBands(DKPS* ps, const DKGRADIENT& g, const Target& t, bool twice) {
    HDC hdc = hdcOf(ps);
    const std::int64_t cx = g.cx, cy = g.cy;
    Target box = t;
    if (g.option & DKGRADOPT_REFERENCE) {
        tagWTFMPOINT corners[2] = {{g.reference.xmin, g.reference.ymin},
                                   {g.reference.xmax, g.reference.ymax}};
        ps->tfm->composite.TransformPoints(corners, 2, corners, 1);
        box = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
               std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    }
    std::int64_t length = 0;
    for (auto [x, y] : {std::pair{box.x1, box.y1}, std::pair{box.x2, box.y1},
                        std::pair{box.x2, box.y2}, std::pair{box.x1, box.y2}}) {
        length = std::max<std::int64_t>(
            length, dkLineLength(static_cast<DKLONG>(cx), static_cast<DKLONG>(cy), x, y));
    }
    const int angle = ((g.int_angle % 360) + 360) % 360;
    if (g.form == DKGRADFORM_LINEAR) {
        double s = std::sin((angle % 180) * M_PI / 180.0);
        if (std::fabs(s) > 0.000001) length = std::llround(double(length) / s);
    }
    const DKGRADIENTRUNS* runs = &g.lists[1];
    int m = bandsFor(*runs, length);
    if (g.form == DKGRADFORM_LINEAR || g.form == DKGRADFORM_RECTANGULAR) {
        for (int list :
             g.form == DKGRADFORM_LINEAR ? std::vector<int>{0} : std::vector<int>{0, 2, 3}) {
            int n = bandsFor(g.lists[list], length);
            if (n > m) {
                m = n;
                runs = &g.lists[list];
            }
        }
    }
    BandPainter painter(ps, twice);
    auto rectangle = [&] { return Rectangle(hdc, t.x1, t.y1, t.x2 + 2, t.y2 + 2) != 0; };
    if (g.form == DKGRADFORM_RADIAL) {
        std::int64_t sum = 0;
        int k = runs->count;
        for (int i = 0; i < runs->count; ++i) {
            if (sum + runs->length[i] >= length) {
                k = i;
                break;
            }
            sum += runs->length[i];
        }
        const int target_entry = std::min(k, runs->count - 1);
        if (target_entry < 0) return 0;
        painter.paint(bandColour(ps, g, runs->band[target_entry]), rectangle);
        std::int64_t r = sum;
        for (int i = k - 1; i >= 0; --i) {
            painter.paint(bandColour(ps, g, runs->band[i]), [&] {
                return Ellipse(hdc, int(cx - r), int(cy - r), int(cx + r), int(cy + r)) != 0;
            });
            r -= runs->length[i];
        }
        return painter.result();
    }
    if (m < 1) return 0;
    painter.paint(bandColour(ps, g, runs->band[m - 1]), rectangle);
    double px[4], py[4], sx[4], sy[4];
    if (g.form == DKGRADFORM_RECTANGULAR) {
        static constexpr int kOrder[4] = {1, 0, 3, 2};
        for (int i = 0; i < 4; ++i) {
            const tagWTFMPOINT& c = g.corners[kOrder[i]];
            px[i] = c.x;
            py[i] = c.y;
            sx[i] = double(cx - c.x) / m;
            sy[i] = double(cy - c.y) / m;
        }
    } else {
        double left = double(cx - t.x1 + 1), right = double(t.x2 - cx + 1);
        double up = double(cy - t.y1 + 1), down = double(t.y2 - cy + 1);
        if (g.option & DKGRADOPT_SYMMETRIC)
            left = right = up = down = std::max({left, right, up, down});
        const double xl = cx - left + 1, xr = cx + right - 1, yt = cy - up + 1, yb = cy + down - 1;
        const double w = left + right - 1, h = up + down - 1;
        const double theta = (angle % 90) * M_PI / 180.0, s = std::sin(theta), c = std::cos(theta);
        const bool full =
            g.lists[0].count > 0 && (g.lists[0].length[0] == 0x7FFF ||
                                     (g.lists[1].count > 0 && g.lists[1].length[0] == 0x7FFF));
        const double nb = full ? m : m - 0.5;
        const int a = angle % 180;
        auto set = [&](int i, double x, double y, double dx, double dy) {
            px[i] = x;
            py[i] = y;
            sx[i] = dx;
            sy[i] = dy;
        };
        if (a == 0) {
            set(0, xr, yt, 0, up / nb);
            set(1, xl, yt, 0, up / nb);
            set(2, xl, yb, 0, -down / nb);
            set(3, xr, yb, 0, -down / nb);
        } else if (a == 90) {
            set(0, xl, yt, left / nb, 0);
            set(1, xl, yb, left / nb, 0);
            set(2, xr, yb, -right / nb, 0);
            set(3, xr, yt, -right / nb, 0);
        } else {
            double p[4][2] = {{xr - w * s * s, yt - w * c * s},
                              {xl - h * c * s, yt + h * s * s},
                              {xl + w * s * s, yb + w * c * s},
                              {xr + h * c * s, yb - h * s * s}};
            if (a > 90) {
                const double l0 = left, d0 = down, r0 = right, u0 = up;
                up = l0;
                left = d0;
                down = r0;
                right = u0;
            }
            const double big_a = up * c + left * s, big_b = down * c + right * s;
            double steps[4][2] = {{big_a * s / nb, big_a * c / nb},
                                  {big_a * s / nb, big_a * c / nb},
                                  {-big_b * s / nb, -big_b * c / nb},
                                  {-big_b * s / nb, -big_b * c / nb}};
            for (int i = 0; i < 4; ++i) {
                int from = a > 90 ? (i + 1) % 4 : i;
                double dx = steps[i][0], dy = steps[i][1];
                if (a > 90) {
                    const double turned = dy;
                    dy = -dx;
                    dx = turned;
                }
                set(i, p[from][0], p[from][1], dx, dy);
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        px[i] += 0.5;
        py[i] += 0.5;
    }
    for (int i = m - 2; i >= 0; --i) {
        POINT quad[4];
        for (int j = 0; j < 4; ++j) {
            px[j] += sx[j];
            py[j] += sy[j];
            quad[j] = {static_cast<LONG>(std::trunc(px[j])), static_cast<LONG>(std::trunc(py[j]))};
        }
        painter.paint(bandColour(ps, g, runs->band[i]), [&] { return Polygon(hdc, quad, 4) != 0; });
    }
    return painter.result();
}

std::vector<POINT> pointsOf(const tagWDKREGION* region, std::vector<INT>& counts) {
    std::vector<POINT> out;
    for (DKULONG p = 0; p < region->polygon_count; ++p) {
        counts.push_back(static_cast<INT>(region->counts[p]));
        for (DKULONG i = 0; i < region->counts[p]; ++i) {
            const tagWTFMPOINT& q = region->points[region->starts[p] + i];
            out.push_back({q.x, q.y});
        }
    }
    return out;
}

// The XOR-black-XOR drawing: the bands XORed in, the shape painted black, the bands XORed
// again, so that outside the shape the passes cancel and inside the gradient remains.
int xorBands(DKPS* ps, const DKGRADIENT& g, const Target& t, const tagWDKREGION* region) {
    HDC hdc = hdcOf(ps);
    SetROP2(hdc, R2_XORPEN);
    int result = drawBands(ps, g, t, true);
    SetROP2(hdc, R2_COPYPEN);
    {
        HGDIOBJ pen = SelectObject(hdc, devOf(ps)->null_pen);
        HGDIOBJ brush = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
        BOOL ok = FALSE;
        if (region) {
            std::vector<INT> counts;
            std::vector<POINT> points = pointsOf(region, counts);
            ok = counts.size() == 1 ? Polygon(hdc, points.data(), counts[0])
                                    : PolyPolygon(hdc, points.data(), counts.data(),
                                                  static_cast<int>(counts.size()));
        } else {
            POINT shape[5] = {{t.x1, t.y1}, {t.x1, t.y2}, {t.x2, t.y2}, {t.x2, t.y1}, {t.x1, t.y1}};
            ok = Polygon(hdc, shape, 5);
        }
        if (!ok) result = combineResults(result, DKERR_DEVICE);
        if (brush) SelectObject(hdc, brush);
        if (pen) SelectObject(hdc, pen);
    }
    SetROP2(hdc, R2_XORPEN);
    result = combineResults(result, drawBands(ps, g, t, true));
    SetROP2(hdc, devOf(ps)->rop2);
    return result;
}

bool rasterDevice(const DKWINDEV* dev) { return dev->kind == kPrinter || dev->kind == kDisplay; }

// The region's bounding box, whether or not its bounds are valid.
Target boundsOf(const tagWDKREGION* region) {
    Target t{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
    for (DKULONG p = 0; p < region->polygon_count; ++p) {
        for (DKULONG i = 0; i < region->counts[p]; ++i) {
            const tagWTFMPOINT& q = region->points[region->starts[p] + i];
            t = {std::min(t.x1, q.x), std::min(t.y1, q.y), std::max(t.x2, q.x),
                 std::max(t.y2, q.y)};
        }
    }
    return t;
}

}  // namespace

int spanGradientRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    SpanGradientScope scope(ps);
    return softwareRectFill(ps, x1, y1, x2, y2, true);
}

int spanGradientPolygon(DKPS* ps, const tagWDKREGION* region) {
    SpanGradientScope scope(ps);
    DKULONG& mask = ps->dev.rects.union_mask;
    const DKULONG saved = mask;
    mask &= ~DKS_FILLGRADIENT;
    int result = softwareRegionFill(ps, region);
    mask = saved;
    return result;
}

int bandedGradientRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    DKWINDEV* dev = devOf(ps);
    DKGRADIENT* g = ps->fill_slot->fore.gradient;
    if (!g) return spanGradientRect(ps, x1, y1, x2, y2);
    const Target t{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    const bool raster = rasterDevice(dev);
    if (raster && g->form == DKGRADFORM_LINEAR && g->int_angle % 180 == 0) {
        return spanGradientRect(ps, x1, y1, x2, y2);
    }
    GradientScope scope(ps, RasterRect{t.x1, t.y1, t.x2, t.y2});
    // A box that lies within the target needs no clip (a linear gradient's box is the target
    // unless it has its own reference rectangle).
    const bool inside = g->form == DKGRADFORM_RECTANGULAR
                            ? g->corners[0].x >= t.x1 && g->corners[0].y >= t.y1 &&
                                  g->corners[2].x <= t.x2 && g->corners[2].y <= t.y2
                            : !(g->option & DKGRADOPT_REFERENCE);
    if ((g->form == DKGRADFORM_LINEAR || g->form == DKGRADFORM_RECTANGULAR) &&
        g->int_angle % 90 == 0 && inside) {
        return drawBands(ps, *g, t, false);
    }
    if (raster) {
        HDC hdc = hdcOf(ps);
        const auto saved = clipSave(ps);
        // Regions leave out their right and bottom edges: one more column and row reach x2, y2.
        // A region is in device units and the rectangle in the DC's logical units, which the
        // caller's mapping may scale unevenly.
        POINT corners[2] = {{t.x1, t.y1}, {t.x2 + 1, t.y2 + 1}};
        const platform::gdi::UniqueObject<HRGN> target(
            LPtoDP(hdc, corners, 2)
                ? CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y)
                : nullptr);
        if (target && ExtSelectClipRgn(hdc, target.get(), RGN_AND) != RGN_ERROR) {
            int result = drawBands(ps, *g, t, false);
            SelectClipRgn(hdc, saved.get());
            return result;
        }
        if (ps->flags & kSpanFallback) return spanGradientRect(ps, x1, y1, x2, y2);
    }
    return xorBands(ps, *g, t, nullptr);
}

int bandedGradientPolygon(DKPS* ps, const tagWDKREGION* region) {
    if (!region || region->polygon_count == 0) return 0;
    DKWINDEV* dev = devOf(ps);
    DKGRADIENT* g = ps->fill_slot->fore.gradient;
    if (!g) return spanGradientPolygon(ps, region);
    const bool raster = rasterDevice(dev);
    if (raster && g->form == DKGRADFORM_LINEAR && g->int_angle % 180 == 0) {
        return spanGradientPolygon(ps, region);
    }
    const Target t = boundsOf(region);
    if (raster) {
        const auto saved = clipSave(ps);
        // A clip that could not be narrowed is reported: painting the bands anyway would cover
        // the whole bounding box instead of the polygon.
        if (clipToPolygon(ps, region) == 0) {
            int result = 0;
            {
                GradientScope scope(ps, RasterRect{t.x1, t.y1, t.x2, t.y2});
                result = drawBands(ps, *g, t, false);
            }
            // The fill answers for its drawing; the restored clip is the caller's own again.
            (void)clipRestore(ps, saved.get());
            return result;
        }
        (void)clipRestore(ps, saved.get());
        if (ps->flags & kSpanFallback) return spanGradientPolygon(ps, region);
    }
    GradientScope scope(ps, RasterRect{t.x1, t.y1, t.x2, t.y2});
    return xorBands(ps, *g, t, region);
}

}  // namespace drawkit::win
