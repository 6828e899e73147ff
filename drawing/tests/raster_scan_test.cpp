/*
 * Checks the conversion of polygons into bands of rows and the shortening of polylines, partly
 * against spans worked out by hand and partly by reaching the same picture in two ways. Points go
 * with their bounds into scanConvert, which hands each band to a sink; the sinks here store the
 * bands so that a test can compare them afterwards. Where the merging of equal rows does not
 * matter, the bands are first spread out to single rows. The random figures come from generators
 * with fixed seeds, and several checks print the points as code, so a failing figure can be made
 * into a test of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "raster/polyline_compress.h"
#include "raster/scan_convert.h"
#include "testing/as_code.h"

namespace drawkit {
namespace {

// Rows top to bottom, both included, that share one list of x values. The values are read in
// pairs, left and right end of a span, again both included: {0, 3, {0, 3}} is a block of four by
// four pixels.
struct Band {
    std::int32_t top;
    std::int32_t bottom;
    std::vector<std::int32_t> values;
    // Equality covers the row range too, so one band over rows 0 to 3 differs from four bands of
    // one row with the same values.
    friend bool operator==(const Band&, const Band&) = default;
};

class CollectSink final : public BandSink {
public:
    int band(std::int32_t top, std::int32_t bottom, const std::int32_t* values,
             std::uint32_t count) override {
        // The values are copied here, so the stored band does not depend on the caller's array
        // once the call has returned.
        bands.push_back(Band{top, bottom, std::vector<std::int32_t>(values, values + count)});
        return 0;
    }
    std::vector<Band> bands;
};

// Converts a single polygon, described by one start and one count, and returns its bands. The
// bounds come from all the points even when a window is given; the window goes to scanConvert
// separately, and null means that every row is wanted.
std::vector<Band> convertPolygon(std::vector<RasterPoint> pts, FillRule rule,
                                 const RasterRect* rows = nullptr) {
    const std::uint32_t start = 0;
    const auto count = static_cast<std::uint32_t>(pts.size());
    RasterRect bounds{};
    pointsBounds(pts.data(), pts.size(), bounds);
    CollectSink sink;
    // ASSERT_EQ would not compile here, as it returns without a value; a failed conversion is
    // therefore recorded and the bands gathered so far are still returned.
    EXPECT_EQ(scanConvert(PolygonSet{pts.data(), &start, &count, 1}, bounds, rule, sink, rows), 0);
    return sink.bands;
}

// Expands bands into one (row, values) entry per row, for comparisons that ignore merging.
std::vector<Band> perRow(const std::vector<Band>& bands) {
    std::vector<Band> rows;
    for (const Band& b : bands) {
        // The bottom row belongs to the band, so a band from 0 to 3 gives four entries.
        for (std::int32_t y = b.top; y <= b.bottom; ++y) {
            rows.push_back(Band{y, y, b.values});
        }
    }
    return rows;
}

TEST(RasterScan, WorkedExamples) {
    // Sides of length 3 cover four pixels, since the right column and the bottom row are painted
    // too. The four equal rows must arrive merged into one band.
    EXPECT_EQ(convertPolygon({{0, 0}, {3, 0}, {3, 3}, {0, 3}, {0, 0}}, FillRule::EvenOdd),
              (std::vector<Band>{{0, 3, {0, 3}}}));

    std::vector<Band> triangle;
    for (int y = 0; y <= 6; ++y) {
        // The slanted side runs along x + y = 6, so row y ends at 6 - y and row 6 is the single
        // pixel 0. No two neighbouring rows are equal, hence seven separate bands.
        triangle.push_back(Band{y, y, {0, 6 - y}});
    }
    EXPECT_EQ(convertPolygon({{0, 0}, {6, 0}, {0, 6}, {0, 0}}, FillRule::EvenOdd), triangle);

    // Shallow edges: a span takes in the pixels that the edge passes within the row, not just the
    // crossing at its middle. The upper edge moves 4 pixels a row and is at x = 4 on row 1, but at
    // 6 half a row later, so that row reaches 5.
    EXPECT_EQ(convertPolygon({{0, 0}, {8, 2}, {0, 4}, {0, 0}}, FillRule::EvenOdd),
              (std::vector<Band>{
                  {0, 0, {0, 1}}, {1, 1, {0, 5}}, {2, 2, {0, 8}}, {3, 3, {0, 6}}, {4, 4, {0, 2}}}));

    // All points on one row: that row between the extreme x.
    EXPECT_EQ(convertPolygon({{4, 2}, {9, 2}, {1, 2}, {4, 2}}, FillRule::EvenOdd),
              (std::vector<Band>{{2, 2, {1, 9}}}));
}

TEST(RasterScan, StarCentreDependsOnFillRule) {
    // Every side skips a corner, so the outline runs twice around the centre. Row 50 is crossed
    // near x = 23, 34, 66 and 77: by even-odd the part from 34 to 66 is outside, by winding it is
    // inside.
    const std::vector<RasterPoint> star{{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}, {50, 0}};
    const auto centre_covered = [](const std::vector<Band>& bands) {
        for (const Band& b : perRow(bands)) {
            if (b.top != 50) {
                continue;
            }
            // Writing the test as i + 1 < size keeps an empty list from wrapping the unsigned size
            // below zero.
            for (std::size_t i = 0; i + 1 < b.values.size(); i += 2) {
                if (b.values[i] <= 50 && 50 <= b.values[i + 1]) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(centre_covered(convertPolygon(star, FillRule::Winding)));
    EXPECT_FALSE(centre_covered(convertPolygon(star, FillRule::EvenOdd)));
}

TEST(RasterScan, VertexBetweenSameWayEdgesCountsOnce) {
    // A vertex at (10,5) between two downward edges must not open a second span on row 5.
    const auto bands = perRow(
        convertPolygon({{0, 0}, {10, 0}, {10, 5}, {12, 10}, {0, 10}, {0, 0}}, FillRule::EvenOdd));
    // Rows 0 to 10 make eleven entries, which is what lets bands[5] stand for row 5. The test must
    // stop here if the number differs, before the index is used.
    ASSERT_EQ(bands.size(), 11u);
    EXPECT_EQ(bands[5].values, (std::vector<std::int32_t>{0, 10}));
}

// Rows converted through a window equal the same rows of the full conversion, also for shallow
// edges long enough to be placed by division.
TEST(RasterScan, WindowMatchesFullConversion) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<int> coord(-3000, 3000);
        std::uniform_int_distribution<int> ycoord(-200, 200);
        std::vector<RasterPoint> pts;
        // From 3 to 14 corners; the first point is then repeated to close the outline.
        const int n = 3 + round % 12;
        for (int i = 0; i < n; ++i) {
            pts.push_back({coord(rng), ycoord(rng)});
        }
        pts.push_back(pts.front());
        const FillRule rule = round % 2 ? FillRule::Winding : FillRule::EvenOdd;
        // Only the rows are cut: the corners lie within -200 to 200 vertically, while the left and
        // right limits are wider than the figures' -3000 to 3000.
        const RasterRect window{-5000, -37, 5000, 81};
        const auto full = perRow(convertPolygon(pts, rule));
        const auto part = perRow(convertPolygon(pts, rule, &window));
        std::vector<Band> expected;
        for (const Band& b : full) {
            // Both end rows belong to the window. The comparison is made on single rows because a
            // window edge may fall inside a merged band of the full conversion.
            if (b.top >= window.top && b.top <= window.bottom) {
                expected.push_back(b);
            }
        }
        ASSERT_EQ(part, expected) << "points " << testing_support::asCode(pts) << " rule "
                                  << static_cast<int>(rule);
    }
}

// Under EachPolygon a set gives, row by row, the spans of each of its polygons converted alone by
// the winding rule (in a row's own order), however the polygons overlap, wind or cross: a
// polygon wound the other way does not cut a hole in another, as it would under Winding.
TEST(RasterScan, EachPolygonGivesEveryPolygonsOwnSpans) {
    // Turns bands into a sorted list of (row, (left, right)). Sorting removes the order of spans
    // within a row, but equal spans of two polygons both stay, so a lost or doubled span still
    // shows.
    const auto spansByRow = [](const std::vector<Band>& bands) {
        std::vector<std::pair<std::int32_t, std::pair<std::int32_t, std::int32_t>>> spans;
        for (const Band& b : perRow(bands)) {
            for (std::size_t i = 0; i + 1 < b.values.size(); i += 2) {
                spans.push_back({b.top, {b.values[i], b.values[i + 1]}});
            }
        }
        std::sort(spans.begin(), spans.end());
        return spans;
    };
    std::mt19937 rng(2712);
    std::uniform_int_distribution<int> coord(-40, 140);
    for (int round = 0; round < 300; ++round) {
        std::vector<RasterPoint> points;
        std::vector<std::uint32_t> starts;
        std::vector<std::uint32_t> counts;
        std::vector<Band> alone;
        const int polygons = 1 + round % 5;
        for (int p = 0; p < polygons; ++p) {
            std::vector<RasterPoint> pts;
            const int n = 3 + (round + p) % 9;
            for (int i = 0; i < n; ++i) {
                pts.push_back({coord(rng), coord(rng)});
            }
            pts.push_back(pts.front());
            // Corners range from -40 to 140, so rows 0 to 99 cut many figures above and below. The
            // joint conversion further down must use the same rows, or the two lists could not
            // match.
            const RasterRect window{-50, 0, 150, 99};
            const auto own = convertPolygon(pts, FillRule::Winding, &window);
            alone.insert(alone.end(), own.begin(), own.end());
            // The start is taken before the points are appended, so it is the index of this
            // polygon's first point: after a first polygon of 4 points the next one starts at 4.
            starts.push_back(static_cast<std::uint32_t>(points.size()));
            counts.push_back(static_cast<std::uint32_t>(pts.size()));
            points.insert(points.end(), pts.begin(), pts.end());
        }
        RasterRect bounds{};
        pointsBounds(points.data(), points.size(), bounds);
        const RasterRect rows{bounds.left, 0, bounds.right, 99};
        CollectSink sink;
        ASSERT_EQ(scanConvert(PolygonSet{points.data(), starts.data(), counts.data(),
                                         static_cast<std::uint32_t>(counts.size())},
                              bounds, FillRule::EachPolygon, sink, &rows),
                  0);
        ASSERT_EQ(spansByRow(sink.bands), spansByRow(alone))
            << "points " << testing_support::asCode(points) << " starts "
            << testing_support::asCode(starts) << " counts " << testing_support::asCode(counts);
    }
    // Two squares wound opposite ways over one another: Winding leaves the overlap empty.
    std::vector<RasterPoint> squares{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0},
                                     {2, 0}, {2, 4}, {6, 4}, {6, 0}, {2, 0}};
    const std::uint32_t starts[] = {0, 5};
    const std::uint32_t counts[] = {5, 5};
    const RasterRect bounds{0, 0, 6, 4};
    CollectSink each;
    ASSERT_EQ(scanConvert(PolygonSet{squares.data(), starts, counts, 2}, bounds,
                          FillRule::EachPolygon, each),
              0);
    // Each square keeps its own pair, 0 to 4 and 2 to 6. The pairs overlap, so under this rule the
    // values of a row need not ascend from one pair to the next.
    EXPECT_EQ(each.bands, (std::vector<Band>{{0, 4, {0, 4, 2, 6}}}));
    CollectSink winding;
    ASSERT_EQ(scanConvert(PolygonSet{squares.data(), starts, counts, 2}, bounds, FillRule::Winding,
                          winding),
              0);
    // Between the two outlines the opposite turns add up to zero. Columns 2 and 4 are still
    // painted, as the ends of the spans on either side.
    EXPECT_EQ(winding.bands, (std::vector<Band>{{0, 4, {0, 2, 4, 6}}}));
    // A flat polygon, which alone fills its row, gives nothing here.
    const std::vector<RasterPoint> flat{{1, 3}, {5, 3}, {1, 3}};
    // The starts of the two squares are used again below; with a polygon count of 1 only the first
    // entry, 0, applies.
    const std::uint32_t flat_count = 3;
    CollectSink none;
    ASSERT_EQ(scanConvert(PolygonSet{flat.data(), starts, &flat_count, 1}, RasterRect{1, 3, 5, 3},
                          FillRule::EachPolygon, none),
              0);
    EXPECT_TRUE(none.bands.empty());
    EXPECT_EQ(convertPolygon(flat, FillRule::Winding), (std::vector<Band>{{3, 3, {1, 5}}}));
}

// A conversion started from inside a sink (a device that fills through the scan converter
// itself) must neither disturb the conversion in progress nor be disturbed by it, and a figure
// converted again after a bigger one comes out the same.
class NestingSink final : public BandSink {
public:
    NestingSink(std::vector<RasterPoint> inner, FillRule rule)
        : m_inner(std::move(inner)), m_rule(rule) {}

    int band(std::int32_t top, std::int32_t bottom, const std::int32_t* values,
             std::uint32_t count) override {
        // The outer band is stored before the inner conversion runs. Damage done by an inner
        // conversion to the one in progress would thus show in the bands that follow.
        outer.push_back(Band{top, bottom, std::vector<std::int32_t>(values, values + count)});
        nested.push_back(convertPolygon(m_inner, m_rule));
        return 0;
    }
    std::vector<Band> outer;
    std::vector<std::vector<Band>> nested;

private:
    std::vector<RasterPoint> m_inner;
    FillRule m_rule;
};

TEST(RasterScan, ConversionsInsideASinkAndAfterOneAnotherAgree) {
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> coord(0, 300);
    // Draws n random corners and closes the outline. The generator is shared by reference, so the
    // order of the calls decides which figures come out.
    const auto polygon = [&](int n) {
        std::vector<RasterPoint> pts;
        for (int i = 0; i < n; ++i) {
            pts.push_back({coord(rng), coord(rng)});
        }
        pts.push_back(pts.front());
        return pts;
    };
    const std::vector<RasterPoint> outer = polygon(40);
    const std::vector<RasterPoint> inner = polygon(7);
    // Both references are made without nesting, and the small figure is converted after the large
    // one, as it is again at the end of the test.
    const auto outer_alone = convertPolygon(outer, FillRule::Winding);
    const auto inner_alone = convertPolygon(inner, FillRule::EvenOdd);

    NestingSink sink(inner, FillRule::EvenOdd);
    const std::uint32_t start = 0;
    const auto count = static_cast<std::uint32_t>(outer.size());
    RasterRect bounds{};
    pointsBounds(outer.data(), outer.size(), bounds);
    ASSERT_EQ(
        scanConvert(PolygonSet{outer.data(), &start, &count, 1}, bounds, FillRule::Winding, sink),
        0);
    EXPECT_EQ(sink.outer, outer_alone);
    // Without any nested result the loop below would pass without having compared anything.
    ASSERT_FALSE(sink.nested.empty());
    for (const auto& bands : sink.nested) {
        ASSERT_EQ(bands, inner_alone);
    }
    EXPECT_EQ(convertPolygon(inner, FillRule::EvenOdd), inner_alone);
}

TEST(RasterScan, HugeCoordinatesStayBounded) {
    // The lowest 32-bit value is written as a subtraction because 2147483648 itself does not fit
    // an int. The figure is 2^32 - 1 wide, more than a 32-bit difference can hold.
    const std::vector<RasterPoint> pts{{-2147483647 - 1, -2147483647 - 1},
                                       {2147483647, -2147483647 - 1},
                                       {2147483647, 2147483647},
                                       {-2147483647 - 1, 0},
                                       {-2147483647 - 1, -2147483647 - 1}};
    // Four rows, 100 to 103. The limits 0 and 100 in x do not shorten the spans: row 100 is
    // expected to run from about -2147483448 to 2147483647.
    const RasterRect window{0, 100, 100, 103};
    const auto bands = perRow(convertPolygon(pts, FillRule::EvenOdd, &window));
    ASSERT_EQ(bands.size(), 4u);
    // Row 100 crosses the edge from (-2^31, 0) to (2^31 - 1, 2^31 - 1), of slope 2.
    EXPECT_NEAR(static_cast<double>(bands[0].values.front()), -2147483648.0 + 200, 1.0);
    EXPECT_EQ(bands[0].values.back(), 2147483647);
}

// Figures whose coordinates all lie within +-2^26 step in 32 bits, others in 64: a far polygon that
// never reaches the window moves a figure to the 64-bit stepping, which must give the same rows.
TEST(RasterScan, NarrowAndWideSteppingAgree) {
    std::mt19937 rng(27);
    constexpr std::int32_t kLimit = 1 << 26;
    // Its rows begin at 2^30, while no window below goes further than 2^25 + 300, so it can add no
    // span of its own.
    const std::vector<RasterPoint> far{{0, 1 << 30}, {1 << 30, (1 << 30) + 1}, {5, (1 << 30) + 2}};
    for (int round = 0; round < 60; ++round) {
        // Small figures, and figures whose long edges reach the edge of the 32-bit stepping.
        const std::int32_t reach = round % 2 == 0 ? 64 : kLimit;
        std::uniform_int_distribution<std::int32_t> c(-reach, reach);
        std::vector<RasterPoint> pts;
        for (int i = 0; i < 12; ++i) {
            pts.push_back({c(rng), c(rng)});
        }
        pts.push_back(pts.front());
        const auto narrow_count = static_cast<std::uint32_t>(pts.size());
        std::vector<RasterPoint> both = pts;
        both.insert(both.end(), far.begin(), far.end());
        // Both conversions read the same arrays: a polygon count of 1 takes the figure alone, 2
        // adds the far polygon behind it.
        const std::uint32_t starts[2] = {0, narrow_count};
        const std::uint32_t counts[2] = {narrow_count, static_cast<std::uint32_t>(far.size())};
        // Small figures get rows -64 to 64, their whole possible height. Large ones get 301 rows
        // starting somewhere in the middle half of their range, since converting all their rows
        // would be far too many.
        const std::int32_t top = round % 2 == 0 ? -64 : c(rng) / 2;
        const RasterRect window{0, top, 0, top + (round % 2 == 0 ? 128 : 300)};
        for (FillRule rule : {FillRule::EvenOdd, FillRule::Winding}) {
            RasterRect bounds{};
            pointsBounds(pts.data(), pts.size(), bounds);
            CollectSink narrow;
            ASSERT_EQ(scanConvert(PolygonSet{pts.data(), starts, counts, 1}, bounds, rule, narrow,
                                  &window),
                      0);
            pointsBounds(both.data(), both.size(), bounds);
            CollectSink wide;
            ASSERT_EQ(scanConvert(PolygonSet{both.data(), starts, counts, 2}, bounds, rule, wide,
                                  &window),
                      0);
            SCOPED_TRACE(testing::Message()
                         << "points " << testing_support::asCode(pts) << " window {0, " << top
                         << ", 0, " << window.bottom << "} rule " << static_cast<int>(rule));
            // The bands are compared as they came, not row by row, so both ways of stepping must
            // also merge the same rows.
            EXPECT_EQ(narrow.bands, wide.bands);
            EXPECT_FALSE(narrow.bands.empty());
        }
    }
}

// Many edges starting on few rows are ordered by a count per row, others by a sort; both must give
// the order by top row that keeps edges of one row in polygon order. A far polygon, below every
// window, makes the same figures take the sort.
TEST(RasterScan, CountedAndSortedEdgeOrdersAgree) {
    std::mt19937 rng(2727);
    std::uniform_int_distribution<std::int32_t> x(-50, 50);
    std::uniform_int_distribution<std::int32_t> y(-12, 12);
    // Rows 100000 to 100002 lie far below the window, which ends at row 20, so the expected
    // picture does not change.
    const std::vector<RasterPoint> far{{0, 100000}, {9, 100001}, {3, 100002}, {0, 100000}};
    for (int round = 0; round < 40; ++round) {
        std::vector<RasterPoint> pts;
        std::vector<std::uint32_t> starts;
        std::vector<std::uint32_t> counts;
        for (int polygon = 0; polygon < 1 + round % 3; ++polygon) {
            starts.push_back(static_cast<std::uint32_t>(pts.size()));
            // From 12 to 41 corners on only 25 different rows; with three polygons of 41 corners
            // that is 123 edges, so many of them share a top row.
            const int n = 12 + round % 30;
            for (int i = 0; i < n; ++i) {
                pts.push_back({x(rng), y(rng)});
            }
            // Closes the outline with this polygon's own first point; pts.front() would be the
            // first point of the first polygon.
            pts.push_back(pts[starts.back()]);
            counts.push_back(static_cast<std::uint32_t>(pts.size()) - starts.back());
        }
        // Must be taken before the far polygon is added to starts, as it is the count that leaves
        // that polygon out of the first conversion.
        const auto near_count = static_cast<std::uint32_t>(starts.size());
        std::vector<RasterPoint> both = pts;
        starts.push_back(static_cast<std::uint32_t>(both.size()));
        counts.push_back(static_cast<std::uint32_t>(far.size()));
        both.insert(both.end(), far.begin(), far.end());
        // Larger than the figures on all sides, so no row is cut and every edge takes part.
        const RasterRect window{-60, -20, 60, 20};
        for (FillRule rule : {FillRule::EvenOdd, FillRule::Winding, FillRule::EachPolygon}) {
            RasterRect bounds{};
            pointsBounds(pts.data(), pts.size(), bounds);
            CollectSink counted;
            ASSERT_EQ(scanConvert(PolygonSet{pts.data(), starts.data(), counts.data(), near_count},
                                  bounds, rule, counted, &window),
                      0);
            pointsBounds(both.data(), both.size(), bounds);
            CollectSink sorted;
            ASSERT_EQ(
                scanConvert(PolygonSet{both.data(), starts.data(), counts.data(), near_count + 1},
                            bounds, rule, sorted, &window),
                0);
            SCOPED_TRACE(testing::Message()
                         << "points " << testing_support::asCode(pts) << " starts "
                         << testing_support::asCode(starts) << " counts "
                         << testing_support::asCode(counts) << " rule " << static_cast<int>(rule));
            // Nothing is sorted before comparing: the order of the values within a row must agree
            // too, which matters under EachPolygon, where spans may overlap.
            EXPECT_EQ(counted.bands, sorted.bands);
            EXPECT_FALSE(counted.bands.empty());
        }
    }
}

// compressPolyline works in place and lowers the count. Repeated points and points in the middle
// of a straight run go, at any slope; corners and both ends stay. A turn back on the same line is
// a corner: of x = 0, 5, 10, 7 only the 5 is dropped.
TEST(RasterCompress, Cases) {
    struct Case {
        std::vector<RasterPoint> in;
        std::vector<RasterPoint> want;
    };
    const Case cases[] = {
        {{{0, 0}, {5, 0}, {10, 0}, {7, 0}}, {{0, 0}, {10, 0}, {7, 0}}},
        {{{0, 0}, {0, 0}, {0, 0}, {3, 4}}, {{0, 0}, {3, 4}}},
        {{{0, 0}, {0, 5}, {0, 9}, {4, 9}, {8, 9}}, {{0, 0}, {0, 9}, {8, 9}}},
        {{{0, 0}, {2, 1}, {4, 2}, {6, 3}}, {{0, 0}, {6, 3}}},
        {{{0, 0}, {1, 5}, {2, 0}}, {{0, 0}, {1, 5}, {2, 0}}},
        {{{3, 3}}, {{3, 3}}},
    };
    for (const Case& c : cases) {
        std::vector<RasterPoint> pts = c.in;
        auto count = static_cast<std::uint32_t>(pts.size());
        compressPolyline(pts.data(), count);
        // Cuts off what is left behind the shortened line, so that the vectors compare by the kept
        // points alone.
        pts.resize(count);
        EXPECT_EQ(pts, c.want);
    }
}

}  // namespace
}  // namespace drawkit
