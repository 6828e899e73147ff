// Markers and arrow heads: their outlines come from the line end table, placed, sized and
// turned as the records ask. Pictures here have 32-bit coordinates, so the outlines are read
// back to a 65536th of a unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "cvthost/conversion.h"
#include "cvthost/srv2_reader.h"
#include "record_script.h"
#include "vecwriter/srv2_format.h"
#include "vecwriter/vecwriter.h"

using namespace vecwriter_test;
using cvthost::Srv2Record;

namespace {

// No bounding box, 32-bit coordinates.
constexpr std::uint32_t kPlain32 = 1;
constexpr std::uint32_t kOutline = wcvt_attr::kFlagOutline;

using Point = std::array<double, 2>;
using Outline = std::vector<Point>;

struct Drawn {
    std::vector<Outline> polygons;              // the polygon records, in the order written
    std::vector<std::vector<double>> ellipses;  // centre x, y, radius x, y
};

Drawn parse(const Script& s) {
    const auto r = cvthost::runExport(&WcvtDrvrInitTo, s.records, 0);
    EXPECT_EQ(r.code, kWcvtOk);
    for (const auto& problem : cvthost::checkSrv2(r.output)) ADD_FAILURE() << problem;
    const auto records = cvthost::parseSrv2(r.output);
    EXPECT_TRUE(records.has_value());
    Drawn out;
    if (!records) return out;
    const auto fix = [](std::span<const std::uint8_t> b, std::size_t at) {
        return platform::i32At(b, at) / 65536.0;
    };
    for (const Srv2Record& record : *records) {
        // Object flags without transform values: two bytes.
        if (record.type == kSrv2Polyline) {
            const std::uint16_t count = platform::u16At(record.body, 2);
            Outline outline;
            for (std::size_t i = 0; i < count; ++i)
                outline.push_back({fix(record.body, 4 + 8 * i), fix(record.body, 8 + 8 * i)});
            out.polygons.push_back(outline);
        } else if (record.type == kSrv2Ellipse) {
            out.ellipses.push_back({fix(record.body, 2), fix(record.body, 6), fix(record.body, 10),
                                    fix(record.body, 14)});
        }
    }
    return out;
}

struct Box {
    double left, top, right, bottom;
};

Box boxOf(const std::vector<Outline>& outlines) {
    Box b{1e9, 1e9, -1e9, -1e9};
    for (const Outline& o : outlines)
        for (const Point& p : o)
            b = {std::min(b.left, p[0]), std::min(b.top, p[1]), std::max(b.right, p[0]),
                 std::max(b.bottom, p[1])};
    return b;
}

void expectNear(const Point& got, const Point& want) {
    EXPECT_NEAR(got[0], want[0], 0.01) << "x";
    EXPECT_NEAR(got[1], want[1], 0.01) << "y";
}

// Markers of `kind` at (100, 200), their pen 1000 units high (a marker size of 10), in a
// picture of `resolution` units an inch (written at 1000 units an inch).
Drawn markers(std::uint8_t kind, double resolution = 1200) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(kPlain32, 1000, 1000, resolution), 0);
    Bytes marker = drawing(kOutline, wcvt_rec::kPointListSize);
    marker[wcvt_attr::kDashId] = kind;
    putFix(marker, wcvt_attr::kPenWidthY, 1000);
    put16(marker, wcvt_rec::kCount, 1);
    s.add(kWcvtMarkers, marker, 1).add(kWcvtPoints, points({{100, 200}}), 1);
    s.add(kWcvtEndPicture, {}, 2);
    return parse(s);
}

}  // namespace

TEST(LineEnds, MarkersTakeTheirOutlinesFromTheTable) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::vector<std::size_t> points;  // per outline, the closing point included
        double half_width, half_height;
    };
    const Case cases[] = {
        {"0: the default square", 0, {5}, 10, 10},
        {"1: a square of a quarter the size", 1, {5}, 2.5, 2.5},
        {"2: a bar", 2, {5}, 10, 1},
        {"3: two bars, a cross", 3, {5, 5}, 10, 10},
        {"5: the default square", 5, {5}, 10, 10},
        {"6: a diamond", 6, {5}, 10, 10},
        {"7: a wide arrow", 7, {4}, 10, 10},
        {"8: two slanted bars", 8, {5, 5}, 10, 10},
        {"9: a star", 9, {9}, 10, 10},
        {"10: the default square", 10, {5}, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = markers(c.kind);
        EXPECT_TRUE(drawn.ellipses.empty());
        ASSERT_EQ(drawn.polygons.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const Outline& o = drawn.polygons[i];
            ASSERT_EQ(o.size(), c.points[i]);
            EXPECT_EQ(o.front(), o.back()) << "closed";
        }
        const Box box = boxOf(drawn.polygons);
        EXPECT_NEAR(box.left, 100 - c.half_width, 0.01);
        EXPECT_NEAR(box.right, 100 + c.half_width, 0.01);
        EXPECT_NEAR(box.top, 200 - c.half_height, 0.01);
        EXPECT_NEAR(box.bottom, 200 + c.half_height, 0.01);
    }
    // The wide arrow points along x, its tip on the right.
    const Drawn wide = markers(7);
    ASSERT_EQ(wide.polygons.size(), 1u);
    expectNear(wide.polygons[0][0], {110, 200});
    expectNear(wide.polygons[0][1], {90, 210});
    // Kind 4 is a circle.
    const Drawn circle = markers(4);
    EXPECT_TRUE(circle.polygons.empty());
    ASSERT_EQ(circle.ellipses.size(), 1u);
    EXPECT_EQ(circle.ellipses[0], (std::vector<double>{100, 200, 10, 10}));
}

// The marker's size is mapped through the picture's scale once: a picture of 500 units an inch
// written at 1000 doubles its positions and its size, and the outline stays centred on the
// position.
TEST(LineEnds, MarkersInAScaledPictureAreMappedOnce) {
    const Drawn square = markers(0, 500);
    ASSERT_EQ(square.polygons.size(), 1u);
    const Box box = boxOf(square.polygons);
    EXPECT_NEAR(box.left, 200 - 20, 0.01);
    EXPECT_NEAR(box.right, 200 + 20, 0.01);
    EXPECT_NEAR(box.top, 400 - 20, 0.01);
    EXPECT_NEAR(box.bottom, 400 + 20, 0.01);
    const Drawn circle = markers(4, 500);
    ASSERT_EQ(circle.ellipses.size(), 1u);
    EXPECT_EQ(circle.ellipses[0], (std::vector<double>{200, 400, 20, 20}));
}

namespace {

// A line from `from` to `to` with the given line end kinds, pen 1, in a picture of 1200 units an
// inch: the arrow size is the base (1200 / 24) plus half the pen.
Drawn arrows(Point from, Point to, std::uint8_t start, std::uint8_t end) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(kPlain32, 1000, 1000, 1200), 0);
    Bytes line = drawing(kOutline, wcvt_rec::line::kSize);
    putFix(line, wcvt_rec::line::kFrom, from[0]);
    putFix(line, wcvt_rec::line::kFrom + 4, from[1]);
    putFix(line, wcvt_rec::line::kTo, to[0]);
    putFix(line, wcvt_rec::line::kTo + 4, to[1]);
    line[wcvt_attr::kLineEndStart] = start;
    line[wcvt_attr::kLineEndEnd] = end;
    s.add(kWcvtLine, line, 1).add(kWcvtEndPicture, {}, 2);
    Drawn drawn = parse(s);
    EXPECT_FALSE(drawn.polygons.empty());
    if (!drawn.polygons.empty()) drawn.polygons.erase(drawn.polygons.begin());  // the line
    return drawn;
}

constexpr double kArrowSize = 50.0061 + 0.5;
// The arrow's corners lie 75.0 behind the tip and 43.11 (2825403 / 65536) to either side on a
// shape whose half side, 50.0, is the arrow size.
constexpr double kBack = 1.5 * kArrowSize;
constexpr double kSide = 2825403 / 65536.0 / 50 * kArrowSize;

}  // namespace

TEST(LineEnds, ArrowHeadsPointAlongTheirLine) {
    struct Case {
        const char* name;
        Point from, to;
        Point tip, corner1, corner2;
    };
    const Case cases[] = {
        {"to the right",
         {100, 100},
         {300, 100},
         {300, 100},
         {300 - kBack, 100 + kSide},
         {300 - kBack, 100 - kSide}},
        {"upward in y",
         {100, 100},
         {100, 300},
         {100, 300},
         {100 - kSide, 300 - kBack},
         {100 + kSide, 300 - kBack}},
        {"to the left",
         {300, 100},
         {100, 100},
         {100, 100},
         {100 + kBack, 100 - kSide},
         {100 + kBack, 100 + kSide}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = arrows(c.from, c.to, 0, 3);
        ASSERT_EQ(drawn.polygons.size(), 1u);
        const Outline& head = drawn.polygons[0];
        ASSERT_EQ(head.size(), 4u);
        expectNear(head[0], c.tip);
        expectNear(head[1], c.corner1);
        expectNear(head[2], c.corner2);
        expectNear(head[3], c.tip);
    }
}

TEST(LineEnds, EachEndTakesTheShapeOfItsKind) {
    struct Case {
        const char* name;
        std::uint8_t start, end;
        std::vector<std::size_t> points;  // per polygon written after the line
    };
    const Case cases[] = {
        {"plain ends", 2, 1, {}},
        {"arrow at the end", 0, 3, {4}},
        {"dot at the start", 4, 0, {17}},
        {"barbed and diamond", 5, 6, {5, 5}},
        {"slanted cross at the end", 0, 8, {5, 5}},
        {"star and narrow arrow", 9, 10, {9, 4}},
        {"a kind beyond the table is an arrow", 0, 40, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = arrows({100, 100}, {300, 100}, c.start, c.end);
        std::vector<std::size_t> points;
        for (const Outline& o : drawn.polygons) points.push_back(o.size());
        EXPECT_EQ(points, c.points);
    }
    // The dot is a circle of the arrow size's radius whose rightmost point is the start, the
    // head of a line that leaves the start to the right pointing left.
    const Drawn dot = arrows({100, 100}, {300, 100}, 4, 0);
    ASSERT_EQ(dot.polygons.size(), 1u);
    const Box box = boxOf(dot.polygons);
    EXPECT_NEAR(box.left, 100, 0.01);
    EXPECT_NEAR(box.right, 100 + 2 * kArrowSize, 0.01);
    EXPECT_NEAR(box.top, 100 - kArrowSize, 0.01);
    EXPECT_NEAR(box.bottom, 100 + kArrowSize, 0.01);
}
