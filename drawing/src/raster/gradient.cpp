/*
 * Paints a gradient fill as bands of constant colour, one scan-line span at a time. computeBands
 * first turns the colour segments into a table of band colours; a GradientScope around the fill
 * then lays the bands out as run lists by distance from the centre and adapts the drawing state.
 * Inside the scope, gradientBandSpan supplies the span procedure for the gradient's form, which
 * finds the bands on a row and either draws each with the plain span or gathers their indexes in a
 * row buffer for the device. The scope's end puts the state back.
 */
#include "raster/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/dispatch.h"
#include "core/object.h"
#include "core/result.h"
#include "core/transform.h"
#include "drawkit/base.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"
#include "imaging/create.h"
#include "raster/rounding.h"

namespace drawkit {

namespace {

// As the length of a list's last run this means open-ended: distances past the laid-out extent
// keep that run's band.
constexpr std::uint16_t kFarRun = 0x7FFF;

struct Channel3 {
    int r, g, b;
};

}  // namespace

// Gives whole degrees from 0 to 359. The fraction is dropped toward zero before the sign is
// corrected, so -45.7 becomes -45 and then 315. The remainder is taken in double because a huge
// angle would not fit an int.
int reduceAngle(float angle) {
    if (!std::isfinite(angle)) {
        return 0;
    }
    // C's truncating remainder, in one step for any size: -30 gives 330, -720 gives 0.
    const double whole = std::fmod(std::trunc(static_cast<double>(angle)), 360.0);
    int a = static_cast<int>(whole);
    if (a < 0) {
        a += 360;
    }
    return a;
}

// Shares d pixels out among n bands with an integer error term, as line drawing does, and writes
// them as runs of length and band. Mode 1 gives bands of equal width: n = 4 and d = 10 yield
// lengths 3, 2, 3 and a last open run. Mode 0 starts with the error about half way to the limit,
// which makes band 0 roughly half as wide (1, 3, 3 and the open run), because the list on the
// other side of the centre supplies its other half. The list stays empty when d or n is below 1.
void spreadBands(int n, std::int64_t d, int mode, DKGRADIENTRUNS& out) {
    out.count = 0;
    if (d < 1 || n < 1) {
        return;
    }
    const std::int64_t limit = mode == 0 ? 2 * d : d;
    const std::int64_t step = mode == 0 ? 2 * std::int64_t{n} - 1 : n;
    const std::int64_t reduce = mode == 0 ? 2 * d : d;
    std::int64_t error = mode == 0 ? (2 * std::int64_t{n} - 1 + 2 * d) / 2 : 0;
    const auto push = [&](std::uint16_t length, int band) {
        if (out.count < 260) {
            out.length[out.count] = length;
            out.band[out.count] = static_cast<std::uint16_t>(std::min(band, n - 1));
            ++out.count;
        }
    };
    if (step < limit) {
        // Run by run rather than pixel by pixel: a run ends at the pixel whose step takes the
        // error to the limit.
        push(0, 0);
        int runs = 1;
        std::int64_t remaining = d;
        const auto grow = [&](std::int64_t by) {
            const std::int64_t length = out.length[out.count - 1] + by;
            out.length[out.count - 1] =
                static_cast<std::uint16_t>(std::min<std::int64_t>(length, kFarRun));
        };
        while (remaining > 0) {
            // The last band takes all remaining pixels, so rounding cannot start a band n.
            if (runs >= n) {
                grow(remaining);
                break;
            }
            // Pixels until the error reaches the limit, rounded up: error 2, step 4 and limit 10
            // give 2.
            const std::int64_t m = error + step >= limit ? 1 : (limit - error + step - 1) / step;
            if (m > remaining) {
                grow(remaining);
                break;
            }
            grow(m);
            error += m * step - reduce;
            remaining -= m;
            push(0, out.band[out.count - 1] + 1);
            ++runs;
        }
    } else {
        // With at least as many bands as pixels, each pixel gets its own run and bands may be
        // skipped: n = 8 over d = 4 in mode 1 gives bands 0, 2, 4 and 6.
        int band = 0;
        for (std::int64_t i = 0; i < d && out.count < 260; ++i) {
            push(1, band);
            error += step;
            while (error >= limit) {
                ++band;
                error -= reduce;
            }
        }
    }
    out.length[out.count - 1] = kFarRun;
}

// Adds up run lengths until they pass the distance: with lengths 3, 2 and 3, distance 4 falls in
// the second run. An empty list gives band 0, as it does in drawAlong.
int bandAt(const DKGRADIENTRUNS& runs, std::int64_t distance) {
    std::int64_t start = 0;
    for (int k = 0; k < runs.count; ++k) {
        if (runs.length[k] == kFarRun && k == runs.count - 1) {
            return runs.band[k];
        }
        if (distance < start + runs.length[k]) {
            return runs.band[k];
        }
        start += runs.length[k];
    }
    return runs.count > 0 ? runs.band[runs.count - 1] : 0;
}

// Builds g.table, the band colours in order, and returns 0; 1 means that there is nothing to
// blend, with g left as it was, and DKERR_BADARG reports unusable counts. given[i] is the number
// of steps from colour i to colour i + 1, or a relative weight when weights is set. segments may
// be at most 127, the size of seg, and g must hold one colour more than that number. layout reads
// band_total, so this has to run before a GradientScope is opened.
int computeBands(DKGRADIENT& g, const std::uint16_t* given, int segments, bool weights,
                 int max_bands) {
    struct Segment {
        int count;
        Channel3 from;
        Channel3 to;
    };
    Segment seg[127];
    const auto colour = [&](int i) {
        return Channel3{g.colour_bytes[i][0], g.colour_bytes[i][1], g.colour_bytes[i][2]};
    };
    int used = 0;
    int total = 0;
    if (segments > 1) {
        bool changes = false;
        for (int i = 0; i < segments; ++i) {
            const Channel3 a = colour(i);
            const Channel3 b = colour(i + 1);
            seg[i] = Segment{given[i], a, b};
            if (given[i] != 0) {
                total += given[i];
                changes = changes || a.r != b.r || a.g != b.g || a.b != b.b;
            }
        }
        // Segments with a count of 0 are no change of colour. Leaving here also covers a total of
        // 0, which would be a divisor below.
        if (!changes) {
            return 1;
        }
        if (!weights) {
            if (total >= 128) {
                return DKERR_BADARG;
            }
            if (max_bands != 0 && total > max_bands - 1) {
                // A band limit compresses every segment, as weights do, so that every colour is
                // still reached.
                const float scale = static_cast<float>(max_bands - 1) / static_cast<float>(total);
                // Counts 60 and 40 under a limit of 51 scale by 0.5 to 30 and 20, which makes 51
                // bands with the start colour.
                total = 0;
                for (int i = 0; i < segments; ++i) {
                    if (seg[i].count != 0) {
                        seg[i].count =
                            std::max(1, static_cast<int>(static_cast<float>(seg[i].count) * scale));
                        total += seg[i].count;
                    }
                }
            }
        } else if (total != 127) {
            // Weights 1 and 3 scale by 32 to 32 and 96 steps. The cast rounds down, so a very
            // small weight can reach 0; the loop after this drops its segment.
            const float scale = 128.0f / static_cast<float>(total);
            total = 0;
            for (int i = 0; i < segments; ++i) {
                seg[i].count = static_cast<int>(static_cast<float>(seg[i].count) * scale);
                total += seg[i].count;
            }
        }
        for (int i = 0; i < segments; ++i) {
            if (seg[i].count != 0) {
                seg[used++] = seg[i];
            }
        }
        if (total == 0) {
            return DKERR_BADARG;
        }
    } else {
        const Channel3 a = colour(0);
        const Channel3 b = colour(1);
        int count = given[0];
        if (weights) {
            // With a single segment, weights makes given[0] irrelevant: the largest channel
            // difference is the number of steps, as more bands would repeat colours. Black to (10,
            // 40, 20) takes 40 steps, thus 41 bands.
            count = std::max({std::abs(b.r - a.r), std::abs(b.g - a.g), std::abs(b.b - a.b)});
            count = std::min(count, 127);
            if (max_bands != 0) {
                count = std::min(count, max_bands - 1);
            }
        } else {
            count = std::min(count, 127);
        }
        if (count <= 0) {
            return 1;
        }
        seg[0] = Segment{count, a, b};
        used = 1;
        total = count;
    }
    g.band_total = static_cast<std::uint16_t>(total + 1);
    g.segment_count = static_cast<std::uint16_t>(used + 1);
    const Channel3 first = seg[0].from;
    g.table[0][0] = static_cast<std::uint8_t>(first.r);
    g.table[0][1] = static_cast<std::uint8_t>(first.g);
    g.table[0][2] = static_cast<std::uint8_t>(first.b);
    g.table[0][3] = 0;
    int index = 1;
    for (int i = 0; i < used && index < 256; ++i) {
        const Segment& s = seg[i];
        g.band_counts[i] = static_cast<std::uint16_t>(s.count);
        for (int j = 1; j < s.count && index < 256; ++j, ++index) {
            // Adding 0.5 before the cast rounds to nearest. From 0 to 100 in 4 steps this gives
            // 25, 50 and 75; the end colour is then stored exactly as given.
            const float f = static_cast<float>(j) / static_cast<float>(s.count);
            g.table[index][0] = static_cast<std::uint8_t>(
                static_cast<float>(s.from.r) + 0.5f + f * static_cast<float>(s.to.r - s.from.r));
            g.table[index][1] = static_cast<std::uint8_t>(
                static_cast<float>(s.from.g) + 0.5f + f * static_cast<float>(s.to.g - s.from.g));
            g.table[index][2] = static_cast<std::uint8_t>(
                static_cast<float>(s.from.b) + 0.5f + f * static_cast<float>(s.to.b - s.from.b));
            g.table[index][3] = 0;
        }
        if (index < 256) {
            g.table[index][0] = static_cast<std::uint8_t>(s.to.r);
            g.table[index][1] = static_cast<std::uint8_t>(s.to.g);
            g.table[index][2] = static_cast<std::uint8_t>(s.to.b);
            g.table[index][3] = 0;
            ++index;
        }
    }
    return 0;
}

// ---- Lay-out ----------------------------------------------------------------------------------

namespace {

std::int32_t roundFixed(double v) { return roundToCoordinate(v); }

// Lays the gradient out and answers the reference rectangle in device pixels.
RasterRect layout(DKPS* ps, DKGRADIENT& g, const RasterRect& bounds) {
    RasterRect ref = bounds;
    if ((g.option & DKGRADOPT_REFERENCE) != 0) {
        tagWTFMPOINT corners[2] = {{g.reference.xmin, g.reference.ymin},
                                   {g.reference.xmax, g.reference.ymax}};
        pointsToDevice(ps, corners, 2, 1);
        ref =
            RasterRect{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                       std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    }
    // The centre's position is a share in 65536ths, with 0xFFFF taken as the far edge exactly:
    // across 0 to 200, 0x8000 gives 100 and 0xFFFF gives 200 rather than 199.
    const auto centre = [](std::int64_t lo, std::int64_t hi, std::uint16_t p) {
        if (p == 0) {
            return lo;
        }
        if (p == 0xFFFF) {
            return hi;
        }
        return lo + (hi - lo) * p / 65536;
    };
    const std::int64_t cx = centre(ref.left, ref.right, g.effective_x);
    const std::int64_t cy = centre(ref.top, ref.bottom, g.effective_y);
    g.cx = static_cast<std::int32_t>(cx);
    g.cy = static_cast<std::int32_t>(cy);
    const std::int64_t L = cx - ref.left;
    const std::int64_t R = ref.right - cx;
    const std::int64_t U = cy - ref.top;
    const std::int64_t B = ref.bottom - cy;
    const int n = g.band_total;
    const bool symmetric = (g.option & DKGRADOPT_SYMMETRIC) != 0;
    for (DKGRADIENTRUNS& list : g.lists) {
        list.count = 0;
    }
    const auto far_single = [](DKGRADIENTRUNS& list) {
        list.count = 1;
        list.length[0] = kFarRun;
        list.band[0] = 0;
    };
    const int angle = g.int_angle;
    if (g.form == DKGRADFORM_LINEAR) {
        std::int64_t d1 = 0;
        std::int64_t d2 = 0;
        // Level bands are measured in rows. At other angles distances run along the scan line,
        // because linearBands counts pixels from where the centre line crosses the row; the
        // longest such distance, found at a corner, sets the extent. At 45 degrees that is L + U +
        // 1 to the left, at 90 degrees L + 1. The 1 counts the centre pixel.
        if (angle % 180 == 0) {
            d1 = U + 1;
            d2 = B + 1;
        } else {
            const int q = angle / 90;
            const double a = (angle % 90) * kDegreesToRadians;
            // Neither divisor can be 0: an even q excludes a = 0 here, because multiples of 180
            // took the other branch, and a stays below 90 degrees.
            const double s = std::sin(a);
            const double c = std::cos(a);
            if (q % 2 == 0) {
                d1 = static_cast<std::int64_t>((U * c + L * s) / s) + 1;
                d2 = static_cast<std::int64_t>((R * s + B * c) / s) + 1;
            } else {
                d1 = static_cast<std::int64_t>((L * c + B * s) / c) + 1;
                d2 = static_cast<std::int64_t>((U * s + R * c) / c) + 1;
            }
        }
        if (symmetric) {
            d1 = d2 = std::max(d1, d2);
        }
        // When the centre lies on one edge, the bands all belong to the other side at full width
        // (mode 1), and the edge's own list keeps only band 0. With room on both sides, mode 0
        // splits band 0 between the two lists.
        if (d1 < 2) {
            spreadBands(n, d2, 1, g.lists[1]);
            far_single(g.lists[0]);
        } else if (d2 > 1) {
            spreadBands(n, d1, 0, g.lists[0]);
            spreadBands(n, d2, 0, g.lists[1]);
        } else {
            spreadBands(n, d1, 1, g.lists[0]);
            far_single(g.lists[1]);
        }
        const double full = angle * kDegreesToRadians;
        // Both are kept in 65536ths; the sine is negated because y grows downward.
        g.cosine = roundFixed(65536.0 * std::cos(full));
        g.sine = roundFixed(-65536.0 * std::sin(full));
    } else if (g.form == DKGRADFORM_RADIAL) {
        // Distance from the centre has no sign, so a radial gradient uses lists[1] alone, laid out
        // to the farthest corner of the reference rectangle.
        std::int64_t d = 0;
        for (const auto& [x, y] :
             {std::pair{ref.left, ref.top}, std::pair{ref.right, ref.top},
              std::pair{ref.right, ref.bottom}, std::pair{ref.left, ref.bottom}}) {
            d = std::max<std::int64_t>(d, dkLineLength(g.cx, g.cy, x, y));
        }
        spreadBands(n, d > 2047 ? d + 2 : d + 1, 1, g.lists[1]);
    } else {
        std::int64_t l = L + 1, r = R + 1, u = U + 1, b = B + 1;
        if (symmetric) {
            l = r = u = b = std::max({l, r, u, b});
        }
        // Corners run clockwise from the top left. The 1 takes the centre pixel out of each count
        // again, so unrotated corners fall on the reference rectangle's own, unless the symmetric
        // option has moved them out.
        tagWTFMPOINT* k = g.corners;
        k[0] = {saturate32(cx - l + 1), saturate32(cy - u + 1)};
        k[1] = {saturate32(cx + r - 1), saturate32(cy - u + 1)};
        k[2] = {saturate32(cx + r - 1), saturate32(cy + b - 1)};
        k[3] = {saturate32(cx - l + 1), saturate32(cy + b - 1)};
        const int a_deg = angle % 90;
        double s = 0;
        double c = 1;
        if (a_deg != 0) {
            const double a = a_deg * kDegreesToRadians;
            s = std::sin(a);
            c = std::cos(a);
            // The rotated rectangle encloses the upright one: each new corner is the right-angled
            // tip of a triangle standing on one side. At 45 degrees with w = 100, k[1] moves 50
            // left and 50 up, to a point above the middle of the top side.
            const double w = static_cast<double>(l + r - 1);
            const double h = static_cast<double>(u + b - 1);
            k[1].x = saturate32(k[1].x - std::int64_t{roundFixed(w * s * s)});
            k[1].y = saturate32(k[1].y - std::int64_t{roundFixed(w * c * s)});
            k[3].x = saturate32(k[3].x + std::int64_t{roundFixed(w * s * s)});
            k[3].y = saturate32(k[3].y + std::int64_t{roundFixed(w * c * s)});
            k[0].x = saturate32(k[0].x - std::int64_t{roundFixed(h * c * s)});
            k[0].y = saturate32(k[0].y + std::int64_t{roundFixed(h * s * s)});
            k[2].x = saturate32(k[2].x + std::int64_t{roundFixed(h * c * s)});
            k[2].y = saturate32(k[2].y - std::int64_t{roundFixed(h * s * s)});
            // From here on l, r, u and b are distances along the scan line, even for the upper and
            // lower sides, because rectangularBands looks up slanted bands that way. All four
            // formulas need the old values, so these are replaced only afterwards.
            const std::int64_t r2 = static_cast<std::int64_t>((u * s + r * c) / c);
            const std::int64_t l2 = static_cast<std::int64_t>((l * c + b * s) / c);
            const std::int64_t b2 = static_cast<std::int64_t>((r * s + b * c) / s);
            const std::int64_t u2 = static_cast<std::int64_t>((u * c + l * s) / s);
            l = l2;
            r = r2;
            u = u2;
            b = b2;
        }
        spreadBands(n, l, 1, g.lists[0]);
        spreadBands(n, r, 1, g.lists[1]);
        spreadBands(n, u, 1, g.lists[2]);
        spreadBands(n, b, 1, g.lists[3]);
        g.cosine = roundFixed(65536.0 * c);
        g.sine = roundFixed(-65536.0 * s);
    }
    return ref;
}

DKGRADIENT* currentGradient(DKPS* ps) {
    return ps->fill_slot != nullptr ? ps->fill_slot->fore.gradient : nullptr;
}

// ---- Band drawing -----------------------------------------------------------------------------

int drawBand(DKPS* ps, DKGRADIENT& g, std::int64_t x1, std::int64_t x2, DKLONG y, int band) {
    if (x1 > x2) {
        return 0;
    }
    // In row mode only the index is stored, and flushRow hands the row over later. The offset
    // relies on bandSpan having set span_x1 and reserved the whole width.
    if (g.row_in_use != 0) {
        std::memset(g.row_buffer + (x1 - g.span_x1), std::clamp(band, 0, 255),
                    static_cast<std::size_t>(x2 - x1 + 1));
        return 0;
    }
    DKCOLOUR* fore = &ps->fill_slot->fore;
    // The colour is selected again only when the band changes; the -1 set by the scope forces it
    // the first time.
    if (band != g.last_band) {
        const std::uint8_t* c = g.table[std::clamp(band, 0, 255)];
        if (ps->colour_to_device != nullptr) {
            ps->colour_to_device(ps, fore, c[0], c[1], c[2]);
        }
        fore->red = c[0];
        fore->green = c[1];
        fore->blue = c[2];
        ps->active_fore = fore;
        if (ps->dev.select != nullptr) {
            ps->dev.select(ps, DKGROUP_FILL, 1);
        }
        g.last_band = band;
    }
    return g.plain_span != nullptr ? g.plain_span(ps, saturate32(x1), saturate32(x2), y)
                                   : DKERR_DEVICE;
}

// Pixels xa..xb measured from an origin along a run list: distance = (x − origin) · direction.
int drawAlong(DKPS* ps, DKGRADIENT& g, const DKGRADIENTRUNS& runs, std::int64_t origin,
              int direction, std::int64_t xa, std::int64_t xb, DKLONG y) {
    if (xa > xb) {
        return 0;
    }
    if (runs.count == 0) {
        return drawBand(ps, g, xa, xb, y, 0);
    }
    // For a leftward walk the ends swap: with origin 100, pixels 90 to 95 cover distances 5 to 10.
    const std::int64_t dmin = direction > 0 ? xa - origin : origin - xb;
    const std::int64_t dmax = direction > 0 ? xb - origin : origin - xa;
    int result = 0;
    std::int64_t start = 0;
    for (int k = 0; k < runs.count && start <= dmax; ++k) {
        const bool last = k == runs.count - 1;
        // The last run reaches as far as the span asks, whatever its stored length.
        const std::int64_t end = last ? dmax : start + runs.length[k] - 1;
        const std::int64_t lo = std::max(start, dmin);
        const std::int64_t hi = std::min(end, dmax);
        if (lo <= hi) {
            const std::int64_t p = origin + direction * lo;
            const std::int64_t q = origin + direction * hi;
            result = combineResults(
                result, drawBand(ps, g, std::min(p, q), std::max(p, q), y, runs.band[k]));
        }
        start += runs.length[k];
    }
    return result;
}

// Linear lookup of a piece: left of the origin walks list a leftwards, right of it list b.
int drawLinearPiece(DKPS* ps, DKGRADIENT& g, const DKGRADIENTRUNS& a, const DKGRADIENTRUNS& b,
                    std::int64_t x0, std::int64_t xa, std::int64_t xb, DKLONG y) {
    int result = drawAlong(ps, g, a, x0, -1, xa, std::min(xb, x0), y);
    result = combineResults(result, drawAlong(ps, g, b, x0, 1, std::max(xa, x0 + 1), xb, y));
    return result;
}

int rowBand(const DKGRADIENT& g, const DKGRADIENTRUNS& above, const DKGRADIENTRUNS& below,
            DKLONG y) {
    const std::int64_t dd = std::int64_t{y} - g.cy;
    if (dd == 0) {
        return 0;
    }
    return dd < 0 ? bandAt(above, -dd) : bandAt(below, dd);
}

bool aborted(DKPS* ps, DKLONG y) {
    return y % 8 == 0 && ps->abort_proc != nullptr && ps->abort_proc(ps->owner) != 0;
}

int linearBands(DKPS* ps, DKGRADIENT& g, DKLONG x1, DKLONG x2, DKLONG y) {
    // In a level gradient the whole row has one band. Testing the sine also guards the division
    // below.
    if (g.int_angle % 180 == 0 || g.sine == 0) {
        return drawBand(ps, g, x1, x2, y, rowBand(g, g.lists[0], g.lists[1], y));
    }
    // The bands are parallel to the slanted line through the centre, and x0 is where that line
    // crosses row y: at 45 degrees, ten rows below the centre, it is cx - 10.
    const std::int64_t x0 =
        g.cx + std::int64_t{roundToCoordinate(static_cast<double>(std::int64_t{y} - g.cy) *
                                              g.cosine / g.sine)};
    return drawLinearPiece(ps, g, g.lists[0], g.lists[1], x0, x1, x2, y);
}

// Smallest d >= 0 with d * d >= t.
std::int64_t ceilSqrt(__int128 t) {
    if (t <= 0) {
        return 0;
    }
    // The floating-point root is only a first guess, which the two integer loops correct in either
    // direction. 128 bits are needed because distances between 32-bit coordinates can pass 32
    // bits, and their squares then pass 64.
    auto d = static_cast<std::int64_t>(std::sqrt(static_cast<long double>(t)));
    while (static_cast<__int128>(d) * d < t) {
        ++d;
    }
    while (d > 0 && static_cast<__int128>(d - 1) * (d - 1) >= t) {
        --d;
    }
    return d;
}

// The walk outward from the centre column keeps an integer radius r that starts at dy and grows
// by one when dx² + dy² reaches r² + r + 1; a band ends at the first pixel whose radius passes the
// band's end distance. Both are solved for directly, band by band, so a centre far from the span
// costs nothing.
int radialBands(DKPS* ps, DKGRADIENT& g, DKLONG x1, DKLONG x2, DKLONG y) {
    const DKGRADIENTRUNS& runs = g.lists[1];
    const std::int64_t cx = g.cx;
    const std::int64_t dy = std::llabs(std::int64_t{y} - g.cy);
    const std::int64_t reach = std::max(std::int64_t{x2} - cx, cx - x1);
    // dx + dy is never less than the true distance, so cap lies at or beyond the farthest pixel of
    // the span; as the limit of the last run it makes the loop end.
    const std::int64_t cap = reach + dy;
    int k = 0;
    std::int64_t end = runs.count > 0 ? runs.length[0] : kFarRun;
    // Bands that end nearer than the row's own distance from the centre do not touch it.
    while (k + 1 < runs.count && dy > end) {
        ++k;
        end += runs.length[k];
    }
    const auto limit_of = [&](int index, std::int64_t e) {
        return runs.count == 0 || index == runs.count - 1 ? cap : std::min(e, cap);
    };
    std::int64_t first = 0;
    int result = 0;
    for (;;) {
        const std::int64_t e = limit_of(k, end);
        std::int64_t last = first;
        if (e >= dy) {
            // On the centre row an end distance of 3 gives 9 + 3 + 1 = 13 and so dx = 4: the band
            // covers dx 0 to 4 on both sides, and the next one starts at 5.
            last = std::max(first, ceilSqrt(static_cast<__int128>(e) * e + e + 1 -
                                            static_cast<__int128>(dy) * dy));
        }
        const bool reaches = last >= reach;
        if (reaches) {
            last = std::max(first, reach);
        }
        const int band = runs.count > 0 ? runs.band[k] : 0;
        // On the first pass the left part takes the centre column and the right part starts one
        // further on, so that it is not drawn twice.
        const std::int64_t left_hi = first == 0 ? cx : cx - first;
        const std::int64_t right_lo = first == 0 ? cx + 1 : cx + first;
        result = combineResults(result, drawBand(ps, g, std::max<std::int64_t>(cx - last, x1),
                                                 std::min<std::int64_t>(left_hi, x2), y, band));
        result = combineResults(result, drawBand(ps, g, std::max<std::int64_t>(right_lo, x1),
                                                 std::min<std::int64_t>(cx + last, x2), y, band));
        if (reaches) {
            break;
        }
        first = last + 1;
        if (k + 1 < runs.count) {
            ++k;
            end += runs.length[k];
        }
    }
    return result;
}

// Finds the column in which the line from the centre through a corner meets row y. For a corner
// level with the centre the division would be by 0, so the centre's own column is used.
std::int64_t crossing(const DKGRADIENT& g, const tagWTFMPOINT& corner, DKLONG y) {
    if (corner.y == g.cy) {
        return g.cx;
    }
    return g.cx +
           std::int64_t{roundToCoordinate(static_cast<double>(std::int64_t{corner.x} - g.cx) *
                                          static_cast<double>(std::int64_t{y} - g.cy) /
                                          static_cast<double>(std::int64_t{corner.y} - g.cy))};
}

// Rays from the centre through the four corners cut the plane into one sector for each side. The
// left and right sectors use lists 0 and 1, the upper and lower ones lists 2 and 3. A row is cut
// where it crosses the rays, from left to right, and each piece is looked up in the lists of its
// own sector.
int rectangularBands(DKPS* ps, DKGRADIENT& g, DKLONG x1, DKLONG x2, DKLONG y) {
    const tagWTFMPOINT* k = g.corners;
    const auto horizontal = [&](std::int64_t a, std::int64_t b) {
        const std::int64_t x0 =
            g.cx + (g.cosine == 0
                        ? 0
                        : std::int64_t{roundToCoordinate(
                              static_cast<double>(std::int64_t{g.cy} - y) * g.sine / g.cosine)});
        return drawLinearPiece(ps, g, g.lists[0], g.lists[1], x0, a, b, y);
    };
    const auto vertical = [&](std::int64_t a, std::int64_t b) {
        // Unrotated, the upper and lower sides are level and layout measured u and b in rows, so
        // the row's distance decides the band.
        if (g.sine == 0) {
            return drawBand(ps, g, a, b, y, rowBand(g, g.lists[2], g.lists[3], y));
        }
        const std::int64_t x0 =
            g.cx + std::int64_t{roundToCoordinate(static_cast<double>(std::int64_t{y} - g.cy) *
                                                  g.cosine / g.sine)};
        return drawLinearPiece(ps, g, g.lists[2], g.lists[3], x0, a, b, y);
    };
    struct Piece {
        bool is_horizontal;
        std::int64_t until;  // crossing, or INT64_MAX for the rest
    };
    Piece pieces[4];
    int count = 0;
    const std::int64_t rest = INT64_MAX;
    // Below the centre the ray to k[3] always makes a cut, while k[0] and k[2] add one only when
    // they lie at or below the row. Unrotated, a row inside the rectangle thus passes through the
    // left, lower and right sectors.
    if (y > g.cy) {
        if (k[0].y >= y) {
            pieces[count++] = {false, crossing(g, k[0], y)};
        }
        pieces[count++] = {true, crossing(g, k[3], y)};
        if (k[2].y >= y) {
            pieces[count++] = {false, crossing(g, k[2], y)};
            pieces[count++] = {true, rest};
        } else {
            pieces[count++] = {false, rest};
        }
    } else {
        if (k[0].y <= y) {
            pieces[count++] = {true, crossing(g, k[0], y)};
        }
        pieces[count++] = {false, crossing(g, k[1], y)};
        if (k[2].y <= y) {
            pieces[count++] = {true, crossing(g, k[2], y)};
            pieces[count++] = {false, rest};
        } else {
            pieces[count++] = {true, rest};
        }
    }
    int result = 0;
    std::int64_t from = x1;
    for (int i = 0; i < count && from <= x2; ++i) {
        std::int64_t to = pieces[i].until == rest ? x2 : pieces[i].until;
        const bool last = to >= x2;
        if (last) {
            to = x2;
        }
        // A crossing left of the current position leaves its piece empty; from then stays put and
        // the next piece takes over, so the pieces cover the span without gap or overlap.
        if (to >= from) {
            result = combineResults(
                result, pieces[i].is_horizontal ? horizontal(from, to) : vertical(from, to));
            from = to + 1;
        }
        if (last) {
            break;
        }
    }
    return result;
}

// Makes room in the row buffer for a span of the given width and its mask row.
bool reserveRow(DKGRADIENT& g, std::uint64_t width) {
    // One index byte for each pixel, then one mask bit for each: a width of 100 needs 100 + 13
    // bytes.
    const std::uint64_t need = width + (width + 7) / 8;
    if (need <= g.row_capacity) {
        return true;
    }
    if (need > 0x7FFFFFFF) {
        return false;
    }
    // The old content is not copied, as each span fills the row afresh. The old buffer is released
    // only once the new one exists, so a failed allocation leaves buffer and capacity in
    // agreement.
    void* grown = dkWinMemAlloc(static_cast<DKULONG>(need));
    if (grown == nullptr) {
        return false;
    }
    dkWinMemFree(g.row_buffer);
    g.row_buffer = static_cast<std::uint8_t*>(grown);
    g.row_capacity = static_cast<DKULONG>(need);
    return true;
}

// A row of band indexes the device could not take as a bitmap: its runs of equal band are drawn
// with the plain span, as bands without a row buffer are, leaving the pixels outside the mask.
// The band colours went through the device-dependent maps when the table was made.
int spanRow(DKPS* ps, DKGRADIENT& g, DKLONG x1, std::uint64_t width, DKLONG y,
            const std::uint8_t* mask) {
    const auto shows = [mask](std::uint64_t i) {
        return mask == nullptr || ((mask[i >> 3] >> (7 - (i & 7))) & 1) != 0;
    };
    std::uint8_t* const saved_ddx = ps->ddx_maps;
    ps->ddx_maps = nullptr;
    // drawBand must draw now instead of writing to the buffer being read; the flag is set back
    // below for the next row.
    g.row_in_use = 0;
    int result = 0;
    for (std::uint64_t i = 0; i < width;) {
        if (!shows(i)) {
            ++i;
            continue;
        }
        const std::uint8_t band = g.row_buffer[i];
        std::uint64_t end = i + 1;
        while (end < width && g.row_buffer[end] == band && shows(end)) {
            ++end;
        }
        result = combineResults(result, drawBand(ps, g, x1 + static_cast<std::int64_t>(i),
                                                 x1 + static_cast<std::int64_t>(end) - 1, y, band));
        i = end;
    }
    g.row_in_use = 1;
    ps->ddx_maps = saved_ddx;
    return result;
}

// Hands the row of band indexes x1..x2 to the device, with the fill's mask row shifted so that
// its first bit belongs to x1. A row outside the mask, or masked out whole, draws nothing.
int flushRow(DKPS* ps, DKGRADIENT& g, DKLONG x1, DKLONG x2, DKLONG y) {
    const auto width = static_cast<std::uint64_t>(std::int64_t{x2} - x1 + 1);
    const std::uint8_t* mask_row = nullptr;
    if (g.mask != nullptr) {
        const std::int64_t row = std::int64_t{y} - g.mask_y;
        if (row < 0 || row >= std::int64_t{g.mask_rows}) {
            return 0;
        }
        const std::uint8_t* source = g.mask + static_cast<std::size_t>(row) * g.mask_bytes;
        std::uint8_t* shifted = g.row_buffer + width;
        std::memset(shifted, 0, static_cast<std::size_t>((width + 7) / 8));
        bool any = false;
        const std::int64_t bits = std::int64_t{g.mask_bytes} * 8;
        for (std::uint64_t i = 0; i < width; ++i) {
            // With x1 = 10 and mask_x = 8, the row's first bit is bit 2 of the mask row, counted
            // from the high end. Pixels outside the mask's width stay clear and are not drawn.
            const std::int64_t at = std::int64_t{x1} + static_cast<std::int64_t>(i) - g.mask_x;
            if (at >= 0 && at < bits && ((source[at >> 3] >> (7 - (at & 7))) & 1) != 0) {
                shifted[i >> 3] = static_cast<std::uint8_t>(shifted[i >> 3] | (0x80 >> (i & 7)));
                any = true;
            }
        }
        if (!any) {
            return 0;
        }
        mask_row = shifted;
    }
    const int placed =
        imaging::placeIndexedRow(ps, g.row_buffer, static_cast<DKULONG>(width), x1, y, mask_row);
    return placed == DKERR_DEPTH ? spanRow(ps, g, x1, width, y, mask_row) : placed;
}

// The band span of a form: the abort poll, then the span cut into runs of equal band, drawn as
// runs of the plain span or collected in the row buffer and handed over as one row.
template <int (*Bands)(DKPS*, DKGRADIENT&, DKLONG, DKLONG, DKLONG)>
int bandSpan(DKPS* ps, DKLONG x1, DKLONG x2, DKLONG y) {
    if (aborted(ps, y)) {
        return DKERR_ABORTED;
    }
    DKGRADIENT& g = *currentGradient(ps);
    if (g.row_in_use == 0) {
        return Bands(ps, g, x1, x2, y);
    }
    if (x1 > x2) {
        return 0;
    }
    if (!reserveRow(g, static_cast<std::uint64_t>(std::int64_t{x2} - x1 + 1))) {
        return DKERR_NOMEMORY;
    }
    // Has to precede Bands, because drawBand takes its offset in the buffer from span_x1.
    g.span_x1 = x1;
    const int result = Bands(ps, g, x1, x2, y);
    return combineResults(result, flushRow(ps, g, x1, x2, y));
}

// The row buffer by gradient method: 0 never; 1 always but for a level linear gradient over
// more than 200000 pixels; 2 always but for a level linear gradient; 3 always.
bool usesRowBuffer(const DKPS* ps, const DKGRADIENT& g, const RasterRect& ref) {
    const bool level = g.form == DKGRADFORM_LINEAR && g.int_angle % 180 == 0;
    const auto pixels = static_cast<std::uint64_t>(std::int64_t{ref.right} - ref.left + 1) *
                        static_cast<std::uint64_t>(std::int64_t{ref.bottom} - ref.top + 1);
    switch (ps->gradient_method) {
        case 1:
            return !(level && pixels > 200000);
        case 2:
            return !level;
        case 3:
            return true;
        default:
            return false;
    }
}

}  // namespace

DKSPANPROC gradientBandSpan(DKPS* ps) {
    DKGRADIENT* g = currentGradient(ps);
    // Outside a GradientScope no bands are laid out, and the caller gets null.
    if (g == nullptr || g->in_use == 0) {
        return nullptr;
    }
    switch (g->form) {
        case DKGRADFORM_RADIAL:
            return &bandSpan<radialBands>;
        case DKGRADFORM_RECTANGULAR:
            return &bandSpan<rectangularBands>;
        default:
            return &bandSpan<linearBands>;
    }
}

GradientScope::GradientScope(DKPS* ps, const RasterRect& bounds) : m_ps(ps) {
    if ((ps->state & DKS_FILLGRADIENT) == 0) {
        return;
    }
    DKGRADIENT* g = currentGradient(ps);
    // A gradient already in use belongs to an enclosing scope, which stays in charge of layout and
    // restoring.
    if (g == nullptr || g->in_use != 0) {
        return;
    }
    m_gradient = g;
    // Error diffusion cannot run across separate rows of bands: ordered dither stands in.
    m_saved_enhance = ps->bm_enhance;
    if (ps->bm_enhance == DKENH_DIFFUSE) {
        ps->bm_enhance = DKENH_ORDERED;
    }
    // Saved before the first band, because drawBand overwrites the red, green and blue of this
    // very slot.
    m_saved_fore = ps->fill_slot->fore;
    const RasterRect ref = layout(ps, *g, bounds);
    const bool row_buffer = usesRowBuffer(ps, *g, ref);
    if (ps->attrs != nullptr) {
        m_saved_colour16 = ps->attrs->colour16;
        m_saved_dix = ps->attrs->dix_maps;
        m_saved_combined = ps->attrs->combined_maps;
        m_saved_palette = ps->attrs->effective_palette;
        ps->attrs->colour16 = 0;
        ps->attrs->dix_maps = nullptr;
        ps->attrs->combined_maps = nullptr;
        // Bands are drawn as indexes into the band table.
        ps->attrs->effective_palette = &g->table[0][0];
    }
    // With a method other than 0 the band colours went through the device-dependent maps when
    // the table was made: the plain spans must not map them again.
    m_saved_ddx = ps->ddx_maps;
    if (!row_buffer && ps->gradient_method != 0) {
        ps->ddx_maps = nullptr;
    }
    // The span is looked up with the gradient bit cleared and before in_use is set, while
    // gradientBandSpan still returns null. drawBand calls the result for the bands it draws, so it
    // has to be a plain fill and not this gradient again.
    const DKULONG saved_state = ps->state;
    ps->state &= ~DKS_FILLGRADIENT;
    g->plain_span = dispatchSpan(ps, true);
    ps->state = saved_state;
    g->last_band = -1;
    g->row_in_use = row_buffer ? 1 : 0;
    g->mask = nullptr;
    g->in_use = 1;
}

// A scope inside another one (a polygon's fill reaching the region fill) sees the gradient the
// outer scope laid out.
bool GradientScope::rowBuffered() const {
    const DKGRADIENT* g = (m_ps->state & DKS_FILLGRADIENT) != 0 ? currentGradient(m_ps) : nullptr;
    return g != nullptr && g->in_use != 0 && g->row_in_use != 0;
}

void GradientScope::setMask(const std::uint8_t* mask, DKULONG byte_width, DKULONG rows, DKLONG x,
                            DKLONG y) {
    // Without a row buffer nothing reads the mask. Only the pointer is kept, so the mask has to
    // stay valid until the scope ends or another one is set.
    if (!rowBuffered()) {
        return;
    }
    DKGRADIENT* g = currentGradient(m_ps);
    g->mask = mask;
    g->mask_bytes = byte_width;
    g->mask_rows = rows;
    g->mask_x = x;
    g->mask_y = y;
}

GradientScope::~GradientScope() {
    if (m_gradient == nullptr) {
        return;
    }
    DKPS* ps = m_ps;
    ps->bm_enhance = m_saved_enhance;
    if (ps->attrs != nullptr) {
        ps->attrs->colour16 = m_saved_colour16;
        ps->attrs->dix_maps = m_saved_dix;
        ps->attrs->combined_maps = m_saved_combined;
        ps->attrs->effective_palette = m_saved_palette;
    }
    ps->ddx_maps = m_saved_ddx;
    // The device may still hold the last band's colour; restoring the slot and selecting it again
    // brings the original back.
    ps->fill_slot->fore = m_saved_fore;
    ps->active_fore = &ps->fill_slot->fore;
    if (ps->dev.select != nullptr) {
        ps->dev.select(ps, DKGROUP_FILL, 1);
    }
    // The capacity goes to 0 together with the buffer, or the next reserveRow would accept a null
    // buffer as large enough.
    dkWinMemFree(m_gradient->row_buffer);
    m_gradient->row_buffer = nullptr;
    m_gradient->row_capacity = 0;
    m_gradient->row_in_use = 0;
    m_gradient->mask = nullptr;
    m_gradient->in_use = 0;
}

}  // namespace drawkit
