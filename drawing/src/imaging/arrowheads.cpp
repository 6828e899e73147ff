/*
 * Computes the geometry of line ends in integer units and either fills it or hands it back.
 * arrowSize turns a scale and the room on the line into a depth and a length, headPolygon builds
 * an outline from them, and placeHead turns, shifts and closes it. arrowhead runs the last two
 * steps, then fills the polygon or, in capture mode, copies it into ps->captured, which
 * pathRecordSetUp must have allocated beforehand with an area for that end. trimPolyline and
 * moveAlong work on the line's own points and need no context.
 */
#include "imaging/arrowheads.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drawkit/matrix.h"
#include "drawkit/memory.h"
#include "imaging/result.h"
#include "raster/aspect.h"
#include "raster/wide_lines.h"

namespace drawkit::imaging {
namespace {

// Room for one closed head. The longest outline is type 24: 21 points for each of its two circles
// plus the closing point from placeHead, 43 in all.
constexpr int kHeadCapacity = 44;

int trunc0(double v) { return static_cast<int>(v); }        // toward zero
// Adding and then truncating rounds correctly from zero upwards only: halfUp(-2.3) is -1 where
// nearest(-2.3) is -2. So the shapes negate outside halfUp, and use nearest where a difference may
// drop below zero.
int halfUp(double v) { return static_cast<int>(v + 0.5); }  // trunc(v + 0.5)
int nearest(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }
// Half-up rounding plus one, which pushes the curved outlines outward: 4.8 gives 6.
int c15(double v) { return static_cast<int>(v + 1.5); }

// Sines of 15 and 18 degree steps to five decimals, as the shapes were drawn with them.
double sin15(int k) {
    // k must lie in 0 to 12. Steps past 90 degrees mirror the table, so k = 8 (120 degrees) reads
    // entry 4.
    static constexpr double kSin[7] = {0, 0.25882, 0.5, 0.70711, 0.86603, 0.96593, 1};
    return k <= 6 ? kSin[k] : kSin[12 - k];
}
// A cosine is the sine a quarter turn away: k = 8 gives -sin15(2) = -0.5.
double cos15(int k) { return k <= 6 ? sin15(6 - k) : -sin15(k - 6); }
double sin18(int k) {
    static constexpr double kSin[6] = {0, 0.30902, 0.58779, 0.80902, 0.95106, 1};
    return k <= 5 ? kSin[k] : kSin[10 - k];
}
double cos18(int k) { return k <= 5 ? sin18(5 - k) : -sin18(k - 5); }

tagWTFMPOINT pt(std::int64_t x, std::int64_t y) {
    return {static_cast<DKLONG>(x), static_cast<DKLONG>(y)};
}

// The head unit as the shapes can use it: a scale set to nothing (or nonsense) gives no head, and
// a huge one is held where every size still fits the integer geometry.
constexpr float kMaxUnit = 4096;
// From 0.25 upwards the half width T in headPolygon is at least 1, since 2 * 0.25 rounds up, so
// its divisions by T never meet a zero.
bool usableUnit(float s) { return std::isfinite(s) && s >= 0.25f; }
}  // namespace

ArrowSize arrowSize(float s, std::int64_t available, int type) {
    if (!usableUnit(s)) return {0, 0};
    s = std::min(s, kMaxUnit);
    double a = 0, b = 0;
    switch (type) {
        case 10:
            a = 3.5 * s, b = a + s;
            break;
        case 11:
            a = 5.5 * s, b = a + s;
            break;
        case 12:
        case 17:
            a = 2.3 * s, b = 4 * s;
            break;
        case 13:
            a = 4 * s, b = 4 * s;
            break;
        case 14:
            a = 5.5 * s, b = 5.5 * s;
            break;
        case 15:
            a = 2.5 * s, b = 4.5 * s;
            break;
        case 16:
            a = 2 * s, b = 4.5 * s;
            break;
        case 18:
        case 20:
        case 21:
            a = 1.5 * s, b = 5 * s;
            break;
        case 19:
            a = 4.5 * s, b = 5 * s;
            break;
        case 22:
            a = 1.6 * s, b = 3.2 * s;
            break;
        case 23:
            a = 2.6 * s, b = 5.2 * s;
            break;
        case 24:
            a = 3 * s + 3, b = 3 * s + 3;
            break;
        // A zero size makes headPolygon return an empty outline, so an unknown type ends up as no
        // head.
        default:
            return {0, 0};
    }
    // Both sizes shrink by the same factor, which keeps the proportions. Type 10 at s = 4 is 14
    // deep and 18 long; with 9 available it becomes 7 and 9. A negative value skips the test.
    if (available >= 0 && available < halfUp(b)) {
        const std::int64_t n = std::max<std::int64_t>(available, 5);
        return {halfUp(n / b * a), static_cast<int>(n)};
    }
    return {halfUp(a), halfUp(b)};
}

// Each head is a single point list, even one with a hole: the outer contour returns to its start,
// the list steps along the axis to the inner contour and walks that in the opposite direction, so
// the two windings cancel inside the hole. The body lies at negative x.
std::vector<tagWTFMPOINT> headPolygon(int type, ArrowSize size, float s) {
    std::vector<tagWTFMPOINT> p;
    if (type < 10 || type > 24 || !usableUnit(s) || size.a <= 0 || size.b <= 0) return p;
    s = std::min(s, kMaxUnit);
    int A = size.a;
    const int B = size.b;
    const double k = (type == 11 || type == 14) ? 2.5 : (type == 16 ? 3 : 2);
    // T is half the head's width across the line; h, half the scale, is the stroke thickness by
    // which hollow heads are inset.
    const int T = halfUp(k * s);
    const double h = s / 2.0;
    const tagWTFMPOINT tip{0, 0};
    // Four points of the concave flank between tip and back corner. With B = 16 and T = 8 they are
    // (-6, 2), (-10, 4), (-13, 6) and (-15, 7).
    auto curve = [&](std::vector<tagWTFMPOINT>& k) {
        k = {pt(-c15(0.3 * B), c15(0.18 * T)), pt(-c15(0.55 * B), c15(0.38 * T)),
             pt(-c15(0.75 * B), c15(0.58 * T)), pt(-c15(0.9 * B), c15(0.78 * T))};
    };
    switch (type) {
        case 10:
        case 11:
            p = {tip, pt(-B, T), pt(-A, 0), pt(-B, -T)};
            break;
        case 12: {
            std::vector<tagWTFMPOINT> kc;
            curve(kc);
            p = {tip, pt(-1, 1)};
            p.insert(p.end(), kc.begin(), kc.end());
            p.push_back(pt(-B - 1, T + 1));
            p.push_back(pt(-B - 1, -T - 1));
            for (int i = 3; i >= 0; --i) p.push_back(pt(kc[i].x, -kc[i].y));
            p.push_back(pt(-1, -1));
            break;
        }
        case 17: {
            std::vector<tagWTFMPOINT> kc;
            curve(kc);
            const double hh = 0.55 * s;
            p = {tip, pt(-1, 1)};
            p.insert(p.end(), kc.begin(), kc.end());
            p.push_back(pt(-B - 1, T + 1));
            // The inner edge follows the flank hh lower and stops at kc[1], so the part nearest
            // the tip stays solid. The mirrored half then runs back in reverse order to keep the
            // outline continuous.
            const std::vector<tagWTFMPOINT> inner = {
                pt(-B - 1, nearest(T - hh)), pt(kc[3].x, nearest(kc[3].y - hh)),
                pt(kc[2].x, nearest(kc[2].y - hh)), pt(kc[1].x, nearest(kc[1].y - hh))};
            p.insert(p.end(), inner.begin(), inner.end());
            for (int i = 3; i >= 0; --i) p.push_back(pt(inner[i].x, -inner[i].y));
            p.push_back(pt(-B - 1, -T - 1));
            for (int i = 3; i >= 0; --i) p.push_back(pt(kc[i].x, -kc[i].y));
            p.push_back(pt(-1, -1));
            break;
        }
        case 13:
        case 14: {
            // L is the slanted side. The inner triangle lies h inside each edge: A = 16, T = 8, h
            // = 2 give d = 4, e = 14 and f = 5.
            const double L = std::sqrt(double(A) * A + double(T) * T);
            const int d = halfUp(L * h / T);
            const int e = nearest(A - h);
            const int f = nearest(T - (T + L) * h / A);
            p = {tip, pt(-A, T), pt(-A, -T), pt(0, 0), pt(-d, 0), pt(-e, -f), pt(-e, f), pt(-d, 0)};
            break;
        }
        case 15:
        case 16: {
            // cc is the stroke thickness measured across the line, and tq the flank's half width
            // at depth A. With A = 10, B = 18, T = 8 and h = 2, the inner edge runs from (-18, 6)
            // to (-10, 2).
            const double L = std::sqrt(double(B) * B + double(T) * T);
            const double cc = 0.8 * h * L / B;
            const int tq = T * A / B;
            const int q = halfUp(tq - cc);
            p = {tip,       pt(-B, T),  pt(-B, nearest(T - cc)),
                 pt(-A, q), pt(-A, -q), pt(-B, -nearest(T - cc)),
                 pt(-B, -T)};
            break;
        }
        case 18: {
            const int a1 = A - 1;
            p = {pt(-B, 0), pt(a1 - B, -T), pt(0, -T), pt(-a1, 0), pt(0, T), pt(a1 - B, T)};
            break;
        }
        case 19:
        case 20: {
            // Type 19 has three times the depth of type 20 in arrowSize (4.5 against 1.5 per
            // unit); a third of it gives the same notch here.
            if (type == 19) A /= 3;
            const int a1 = A - 1;
            // The inner contour is the outer one moved in by h. A = 6, B = 20, T = 8 and h = 2
            // give inner corners at 18, 14, 4 and 7 behind the origin, with t = 6.
            const double L = std::sqrt(double(T) * T + double(a1) * a1);
            const double cc = L * h / T;
            const int g = nearest((B - a1) - (L - a1) * h / T);
            const int t = nearest(T - h);
            const int side = halfUp((a1 + L) * h / T);
            p = {pt(-B, 0),
                 pt(a1 - B, -T),
                 pt(0, -T),
                 pt(-a1, 0),
                 pt(0, T),
                 pt(a1 - B, T),
                 pt(-B, 0),
                 pt(-nearest(B - cc), 0),
                 pt(-g, t),
                 pt(-side, t),
                 pt(-halfUp(a1 + cc), 0),
                 pt(-side, -t),
                 pt(-g, -t),
                 pt(-nearest(B - cc), 0)};
            break;
        }
        case 21: {
            const int a1 = A - 1;
            const int b1 = B - a1;
            double w = 1.2 * h;
            // Four bars of width w and three gaps g fill b1. When the gaps would be under half a
            // bar, both become a seventh of b1 in whole units: b1 = 8 gives 1 each.
            double g = (b1 - 4 * w) * 0.333;
            if (2 * g - w < -1e-6) w = g = b1 / 7;
            auto P = [&](int k) { return k * (g + w); };
            p = {pt(-a1, 0)};
            for (int k = 0; k < 4; ++k) {
                p.push_back(pt(-halfUp(P(k)), T));
                p.push_back(pt(-halfUp(P(k) + w), T));
                p.push_back(pt(-halfUp(a1 + P(k) + w), 0));
                if (k < 3) p.push_back(pt(-halfUp(a1 + P(k + 1)), 0));
            }
            // Index 14 is the fourth feather's outer point; back to index 1 with y negated.
            for (int i = 14; i >= 1; --i) p.push_back(pt(p[i].x, -p[i].y));
            break;
        }
        case 22:
        case 23: {
            const int D = A;
            p = {tip};
            // Half a circle of radius D around (-D, 0) in 15 degree steps, with the top point set
            // exactly; the second loop mirrors it.
            for (int k = 1; k <= 11; ++k) {
                p.push_back(k == 6 ? pt(-D, D)
                                   : pt(-halfUp((1 - cos15(k)) * D), halfUp(sin15(k) * D)));
            }
            p.push_back(pt(-2 * D, 0));
            for (int k = 11; k >= 1; --k) p.push_back(pt(p[k].x, -p[k].y));
            break;
        }
        case 24: {
            const double ring = 0.75 * s;
            // r is the outer radius and ri the inner one. At s = 4, A = 15 and ring = 3, so r = 8
            // and ri = 5.
            const int r = trunc0((A - 1 + ring) / 2);
            const double ri = r - ring;
            p = {tip};
            for (int k = 1; k <= 9; ++k) {
                p.push_back(k == 5 ? pt(-r, r)
                                   : pt(-halfUp((1 - cos18(k)) * r), halfUp(sin18(k) * r)));
            }
            p.push_back(pt(-2 * r, 0));
            for (int k = 9; k >= 1; --k) p.push_back(pt(p[k].x, -p[k].y));
            p.push_back(pt(0, 0));
            // The inner circle, the other way round.
            const std::size_t start = p.size();
            p.push_back(pt(-halfUp(ring), 0));
            for (int k = 1; k <= 9; ++k) {
                const double deg = 18.0 * k;
                // Both formulas place x around the same centre at -r; y starts negative here
                // because the outer circle started positive.
                std::int64_t x;
                if (k == 5)
                    x = -r;
                else if (deg < 90)
                    x = -halfUp((1 - cos18(k)) * ri + ring);
                else
                    x = -halfUp(r + sin18(k - 5) * ri);
                const std::int64_t y = k == 5 ? -halfUp(ri) : -halfUp(std::fabs(sin18(k)) * ri);
                p.push_back(pt(x, y));
            }
            p.push_back(pt(-halfUp(r + ri), 0));
            for (int k = 9; k >= 1; --k) p.push_back(pt(p[start + k].x, -p[start + k].y));
            p.push_back(pt(-halfUp(ring), 0));
            break;
        }
        default:
            break;
    }
    return p;
}

std::vector<tagWTFMPOINT> placeHead(std::vector<tagWTFMPOINT> points, float degrees, DKLONG x,
                                    DKLONG y) {
    if (points.empty()) return points;
    // The turn must precede the shift: the tip is still at the origin then, so it lands on (x, y).
    tfmPointsRotate(degrees, points.data(), static_cast<DKULONG>(points.size()));
    for (tagWTFMPOINT& p : points) {
        p.x = static_cast<DKLONG>(std::int64_t{p.x} + x);
        p.y = static_cast<DKLONG>(std::int64_t{p.y} + y);
    }
    points.push_back(points.front());
    return points;
}

int pathRecordSetUp(DKPS* ps, DKULONG line_points, bool init_head, bool term_head) {
    // The old record goes first and the pointer is cleared, so a failure below leaves no record
    // and a later captured head is refused.
    dkWinMemFree(ps->captured);
    ps->captured = nullptr;
    // Counted in 64 bits because the allocator takes a 32-bit size, which a large line_points
    // could overflow.
    const std::uint64_t heads = (init_head ? kHeadCapacity : 0) + (term_head ? kHeadCapacity : 0);
    const std::uint64_t bytes =
        sizeof(tagWDKPOLYLINEINFO) + (heads + line_points) * sizeof(tagWTFMPOINT);
    if (bytes > 0xFFFFFFFFu) return DKERR_NOMEMORY;
    auto* record = static_cast<tagWDKPOLYLINEINFO*>(dkWinMemAlloc(static_cast<DKULONG>(bytes)));
    if (!record) return DKERR_NOMEMORY;
    // Head areas and line points follow the record in the same block, so freeing the record
    // releases them too. With both heads, the line points start at slot 88.
    auto* area = reinterpret_cast<tagWTFMPOINT*>(record + 1);
    if (init_head) record->init_head_points = area, area += kHeadCapacity;
    if (term_head) record->term_head_points = area, area += kHeadCapacity;
    record->line_points = area;
    record->line_point_count = line_points;
    ps->captured = record;
    return kOk;
}

int arrowhead(DKPS* ps, int type, float degrees, DKLONG x, DKLONG y, ArrowSize size, float s,
              int end) {
    std::vector<tagWTFMPOINT> head = placeHead(headPolygon(type, size, s), degrees, x, y);
    if (head.empty()) return kOk;
    if (ps->flags & DKF_CAPTURE) {
        tagWDKPOLYLINEINFO* record = ps->captured;
        if (!record) return DKERR_NOMEMORY;
        tagWTFMPOINT* area = end == kInitEnd ? record->init_head_points : record->term_head_points;
        // A missing area means that pathRecordSetUp was not asked for this end.
        if (!area || head.size() > kHeadCapacity) return DKERR_BADARG;
        const AspectCorrection aspect(ps);
        for (tagWTFMPOINT& p : head) p = aspect.out(p);
        // The stored count includes the repeated first point.
        std::memcpy(area, head.data(), head.size() * sizeof(tagWTFMPOINT));
        (end == kInitEnd ? record->init_head_count : record->term_head_count) =
            static_cast<std::uint16_t>(head.size());
        return kOk;
    }
    // The head is filled with the line's colour, like the outline of a wide pen.
    return fillLinePolygon(ps, head);
}

void moveAlong(double length, float degrees, tagWTFMPOINT& point) {
    // Otherwise each component is rounded on its own: 10 along 30 degrees moves the point by (9,
    // 5).
    if (length <= 0) return;
    const double radians = degrees * 3.14159265358979323846 / 180.0;
    point.x = static_cast<DKLONG>(point.x + nearest(std::cos(radians) * length));
    point.y = static_cast<DKLONG>(point.y + nearest(std::sin(radians) * length));
}

namespace {
std::int64_t approxLength(const tagWTFMPOINT& a, const tagWTFMPOINT& b) {
    // Estimates the distance without a square root, usually a little high: 30 by 40 gives 55
    // instead of 50. The differences are taken in 64 bits so that distant points cannot overflow.
    const std::int64_t dx = std::llabs(std::int64_t{a.x} - b.x),
                       dy = std::llabs(std::int64_t{a.y} - b.y);
    return std::max(dx, dy) + std::min(dx, dy) / 2;
}
}  // namespace

// The first and last points keep their positions; only points between them are removed.
void trimPolyline(std::int64_t init_length, std::int64_t term_length, bool init_head,
                  bool term_head, std::vector<tagWTFMPOINT>& points) {
    if (points.size() < 2) return;
    if (init_head) {
        std::size_t found = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            // The first point far enough away ends the search, even if the line later bends back.
            // For x = 0, 3, 6, 20 and a length of 5 this leaves 0, 6, 20.
            if (approxLength(points[0], points[i]) >= init_length) {
                found = i;
                break;
            }
        }
        if (found == 0) {
            points = {points.front(), points.back()};
        } else {
            // The points before `found` are dropped; point 0 moves into the slot before it.
            const tagWTFMPOINT first = points[0];
            points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(found - 1));
            points[0] = first;
        }
    }
    if (term_head && points.size() >= 2) {
        const tagWTFMPOINT last = points.back();
        std::size_t found = points.size();
        // Starts at the last point but one and includes point 0. In 0, 6, 20 with a length of 15,
        // the 6 is too near and 0 is found, so 0, 20 remain.
        for (std::size_t i = points.size() - 1; i-- > 0;) {
            if (approxLength(last, points[i]) >= term_length) {
                found = i;
                break;
            }
        }
        if (found == points.size()) {
            points = {points.front(), last};
        } else {
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(found + 1), points.end() - 1);
        }
        // With heads at both ends, a lone middle point also goes when the first segment is shorter
        // than term_length, leaving one straight segment.
        if (points.size() == 3 && init_head && approxLength(points[0], points[1]) < term_length) {
            points.erase(points.begin() + 1);
        }
    }
}

}  // namespace drawkit::imaging
