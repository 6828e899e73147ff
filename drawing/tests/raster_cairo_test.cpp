// drawkit's polygon fills against cairo's (antialiasing off) on random polygons: the two may only
// disagree on pixels next to an edge, never inside or far outside a figure.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "drawkit/devices.h"
#include "testing/as_code.h"

namespace {

// Both renderers use this size, and every mask is indexed as y * kSize + x, so the two stay
// comparable pixel by pixel.
constexpr int kSize = 96;

class Raster : public CDKMEMRGB {
public:
    Raster() : CDKMEMRGB(kSize, kSize, 96, 96, nullptr, nullptr, 0) {}
    const unsigned char* bits() const { return m_bits; }
};

// 1 where the figure covers the pixel.
using Mask = std::vector<std::uint8_t>;

// Fills in black on a fresh raster and takes a pixel as covered when its first byte is 0, which
// relies on a background that is not black.
Mask drawkitFill(const std::vector<tagWTFMPOINT>& polygon, bool winding) {
    Raster raster;
    raster.PageSetUnits(1);
    EXPECT_EQ(raster.Initialize(), 1);
    raster.FlagsSet(1, DKF_DEVICECOORDS);
    raster.ColorSetRgbt(0, 0, 0, 0, 1, 0, 0);
    raster.FillMethodSet(winding ? 1 : 0, 0);
    // Polyline gets its own copy of the points, so cairo is later given the same input whatever
    // the call does with its array.
    std::vector<tagWTFMPOINT> pts = polygon;
    EXPECT_EQ(raster.Polyline(DKPRIM_FILL, pts.data(), static_cast<DKULONG>(pts.size())), 0);
    Mask mask(std::size_t(kSize) * kSize);
    const unsigned char* bits = raster.bits();
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // The index 3 * i runs straight across row ends, so it needs rows of three-byte pixels
        // with no padding between them.
        mask[i] = bits[3 * i] == 0 ? 1 : 0;
    }
    return mask;
}

Mask cairoFill(const std::vector<tagWTFMPOINT>& polygon, bool winding) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // A new image surface starts zeroed, which reads as black; without the white paint every
    // untouched pixel would count as covered.
    cairo_paint(cr);
    // With antialiasing off a pixel is either fully black or fully white, so the test for black
    // below is exact.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_tolerance(cr, 0.5);
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // drawkit's integer coordinates are pixel centres.
    cairo_move_to(cr, polygon[0].x + 0.5, polygon[0].y + 0.5);
    for (std::size_t i = 1; i < polygon.size(); ++i) {
        cairo_line_to(cr, polygon[i].x + 0.5, polygon[i].y + 0.5);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surface);
    Mask mask(std::size_t(kSize) * kSize);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            std::uint32_t pixel = 0;
            // The stride is in bytes. Each pixel is a native 32-bit word whose top byte is unused
            // in this format, hence the mask before the comparison.
            std::memcpy(&pixel, data + y * stride + 4 * x, 4);
            mask[std::size_t(y) * kSize + x] = (pixel & 0xFFFFFF) == 0 ? 1 : 0;
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return mask;
}

// A pixel lies on the boundary when its 3 x 3 neighbourhood holds both covered and uncovered
// pixels.
bool onBoundary(const Mask& m, int x, int y) {
    bool in = false;
    bool out = false;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int u = x + dx, v = y + dy;
            // Positions outside the raster count as uncovered, so a covered pixel on the raster's
            // border is always a boundary pixel.
            if (u < 0 || v < 0 || u >= kSize || v >= kSize) {
                out = true;
                continue;
            }
            (m[std::size_t(v) * kSize + u] ? in : out) = true;
        }
    }
    return in && out;
}

TEST(RasterCairo, RandomPolygonFillsAgreeAwayFromEdges) {
    std::mt19937 rng(424242);
    // The range goes 8 pixels past the raster on each side, so many figures are cut by its border.
    std::uniform_int_distribution<int> coord(-8, kSize + 8);
    int compared = 0;
    for (int round = 0; round < 120; ++round) {
        // Vertex counts cycle from 3 to 20. As 18 is even, odd counts always meet the even-odd
        // rule and even counts the winding rule.
        std::vector<tagWTFMPOINT> polygon(3 + round % 18);
        for (auto& p : polygon) {
            p = tagWTFMPOINT{coord(rng), coord(rng)};
        }
        const bool winding = round % 2 == 1;
        const Mask ours = drawkitFill(polygon, winding);
        const Mask theirs = cairoFill(polygon, winding);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const std::size_t i = std::size_t(y) * kSize + x;
                compared += ours[i];
                if (ours[i] != theirs[i]) {
                    // Either mask may supply the boundary: a sliver that only one renderer paints
                    // has no edge at all in the other.
                    ASSERT_TRUE(onBoundary(ours, x, y) || onBoundary(theirs, x, y))
                        << "polygon " << testing_support::asCode(polygon)
                        << (winding ? " winding" : " even-odd") << " pixel " << x << "," << y;
                }
            }
        }
    }
    // Counts the pixels drawkit covered, so the test cannot pass on empty fills.
    EXPECT_GT(compared, 10000);
}

}  // namespace
