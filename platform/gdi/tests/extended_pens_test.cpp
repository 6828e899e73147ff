// Pens from ExtCreatePen on a raster surface: end caps, joins within and beyond the mitre
// limit, user dash styles and the alternate style, and the arguments the call refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "platform/gdi/gdi.h"

using gdi_test::MemoryDc;

namespace {

// Strokes shapes with extended pens on a small white surface and compares chosen pixels with the
// colours the geometry predicts. The first test is driven by a table: each case makes its pen,
// draws one polyline and is judged on a snapshot of the surface. The second shares one mitred pen
// between a closed polygon and an open path, so the two blocks depend on the pen outliving both.
// The last expects a null pen for each bad set of arguments, then draws with a hatched pen that is
// accepted. Pens are selected out of a DC before they are deleted.
constexpr COLORREF kBlue = RGB(0, 0, 255), kWhite = RGB(255, 255, 255);

struct Pixel {
    int x, y;
    COLORREF colour;
};

// One pen, the polyline it strokes and the pixels that decide the case.
struct PenCase {
    const char* name;
    DWORD style;
    DWORD width;
    // Lengths of dashes and gaps in turn, a dash first. Empty for the pens without a user style.
    std::vector<DWORD> user;
    std::vector<POINT> points;
    // Spot checks only: a pixel not listed here is not compared, so pick ones on both sides of the
    // edge in question.
    std::vector<Pixel> expected;
};

// A right-angled corner 10 wide, from (20, 70) east to (70, 70) and north to (70, 20): its
// outside is to the bottom right, the mitre's tip at (75.5, 75.5) in pixel centres.
const std::vector<POINT> kCorner{{20, 70}, {70, 70}, {70, 20}};
// A line 8 wide from (10, 50) to (90, 50).
const std::vector<POINT> kLine{{10, 50}, {90, 50}};

}  // namespace

TEST(ExtendedPens, CapsJoinsAndUserDashesOnARasterSurface) {
    constexpr DWORD kGeo = PS_GEOMETRIC;
    const std::vector<PenCase> cases = {
        {"a flat end stops at its end point",
         kGeo | PS_ENDCAP_FLAT,
         8,
         {},
         kLine,
         {{10, 50, kBlue}, {89, 53, kBlue}, {9, 47, kWhite}, {8, 50, kWhite}, {91, 50, kWhite}}},
        {"a square end passes its end point by half the width",
         kGeo | PS_ENDCAP_SQUARE,
         8,
         {},
         kLine,
         {{6, 50, kBlue}, {7, 46, kBlue}, {93, 53, kBlue}, {5, 50, kWhite}, {94, 50, kWhite}}},
        {"a round end is the pen's disc",
         kGeo | PS_ENDCAP_ROUND,
         8,
         {},
         kLine,
         {{6, 50, kBlue}, {7, 46, kWhite}, {93, 50, kBlue}, {93, 46, kWhite}}},
        {"a mitre join fills the corner's tip",
         kGeo | PS_ENDCAP_FLAT | PS_JOIN_MITER,
         10,
         {},
         kCorner,
         {{74, 74, kBlue}, {72, 72, kBlue}, {18, 70, kWhite}, {70, 18, kWhite}}},
        {"a bevel join cuts the tip along the line between the outer corners",
         kGeo | PS_ENDCAP_FLAT | PS_JOIN_BEVEL,
         10,
         {},
         kCorner,
         {{72, 72, kBlue}, {73, 73, kWhite}, {74, 74, kWhite}, {74, 70, kBlue}}},
        {"a round join rounds it",
         kGeo | PS_ENDCAP_FLAT | PS_JOIN_ROUND,
         10,
         {},
         kCorner,
         {{73, 73, kBlue}, {74, 74, kWhite}}},
        {"a sharp mitre within the limit of 10 reaches its tip",
         kGeo | PS_ENDCAP_FLAT | PS_JOIN_MITER,
         8,
         {},
         {{10, 40}, {80, 50}, {10, 60}},
         {{90, 50, kBlue}, {99, 50, kBlue}}},
        {"a mitre beyond the limit is bevelled",
         kGeo | PS_ENDCAP_FLAT | PS_JOIN_MITER,
         8,
         {},
         {{10, 45}, {80, 50}, {10, 55}},
         {{79, 50, kBlue}, {83, 50, kWhite}}},
        {"a geometric user style: dashes and gaps in logical units, each dash with flat ends",
         kGeo | PS_USERSTYLE | PS_ENDCAP_FLAT,
         8,
         {20, 10},
         kLine,
         {{10, 50, kBlue},
          {29, 53, kBlue},
          {30, 50, kWhite},
          {39, 47, kWhite},
          {40, 50, kBlue},
          {65, 50, kWhite},
          {89, 50, kBlue}}},
        {"a geometric user style runs on round a corner, joined there",
         kGeo | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER,
         10,
         {60, 20},
         kCorner,
         {{74, 74, kBlue}, {70, 62, kBlue}, {70, 50, kWhite}, {70, 35, kBlue}}},
        {"square ends on a user style's dashes narrow its gaps",
         kGeo | PS_USERSTYLE | PS_ENDCAP_SQUARE,
         8,
         {20, 10},
         kLine,
         {{32, 50, kBlue}, {34, 50, kWhite}, {35, 50, kWhite}, {37, 50, kBlue}}},
        {"a cosmetic user style: pixels on and off",
         PS_COSMETIC | PS_USERSTYLE,
         1,
         {5, 2},
         kLine,
         {{10, 50, kBlue}, {14, 50, kBlue}, {15, 50, kWhite}, {16, 50, kWhite}, {17, 50, kBlue}}},
        {"the alternate style sets every other pixel",
         PS_COSMETIC | PS_ALTERNATE,
         1,
         {},
         kLine,
         {{10, 50, kBlue}, {11, 50, kWhite}, {12, 50, kBlue}, {13, 50, kWhite}}},
    };
    for (const PenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new white surface for each case, so no pixel set by an earlier pen can satisfy a later
        // one.
        MemoryDc m(100, 100);
        SetBkMode(m.dc, TRANSPARENT);
        const LOGBRUSH brush{BS_SOLID, kBlue, 0};
        // The count and the array have to agree: a pen without a user style passes 0 and null, as
        // lengths given for another style are refused.
        HPEN pen = ExtCreatePen(c.style, c.width, &brush, static_cast<DWORD>(c.user.size()),
                                c.user.empty() ? nullptr : c.user.data());
        ASSERT_NE(pen, nullptr);
        HGDIOBJ old = SelectObject(m.dc, pen);
        ASSERT_TRUE(Polyline(m.dc, c.points.data(), static_cast<int>(c.points.size())));
        // The pen has to leave the DC before it is deleted, since a selected object must not be
        // destroyed.
        SelectObject(m.dc, old);
        DeleteObject(pen);
        const auto image = platform::gdi::surfaceImage(m.dc);
        // Gathers the coordinates of all mismatches, so one failure shows the whole pattern beside
        // the grid instead of one message a pixel.
        std::string wrong;
        for (const Pixel& p : c.expected)
            if (image.at(p.x, p.y) != p.colour)
                wrong += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
        EXPECT_EQ(wrong, "") << m.grid();
    }
}

TEST(ExtendedPens, AClosedFigureIsJoinedAllRoundAndAPathStrokesWithTheCapsAndJoins) {
    const LOGBRUSH brush{BS_SOLID, kBlue, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 10, &brush, 0, nullptr);
    ASSERT_NE(pen, nullptr);
    {
        // A square outline: every corner is mitred to a full square, none rounded.
        MemoryDc m(100, 100);
        HGDIOBJ old_pen = SelectObject(m.dc, pen);
        // With no brush the interior is left alone and only the pen's outline is drawn.
        SelectObject(m.dc, GetStockObject(NULL_BRUSH));
        // Polygon adds the side from the last point back to the first, so (20, 20) is a join too.
        // Two flat ends meeting there would leave (15, 15) white.
        const POINT square[] = {{20, 20}, {80, 20}, {80, 80}, {20, 80}};
        ASSERT_TRUE(Polygon(m.dc, square, 4));
        // The outermost pixel of each corner: half the width is 5, so the outline spans 15 up to
        // but not including 85, and 84 is the last pixel set.
        for (const POINT p : {POINT{15, 15}, POINT{84, 15}, POINT{84, 84}, POINT{15, 84}})
            EXPECT_EQ(platform::gdi::surfaceImage(m.dc).at(p.x, p.y), kBlue)
                << p.x << ", " << p.y << "\n"
                << m.grid();
        // Frees the pen for the next block before this DC is destroyed.
        SelectObject(m.dc, old_pen);
    }
    {
        // A path's open figure: flat ends, a mitred corner.
        MemoryDc m(100, 100);
        HGDIOBJ old_pen = SelectObject(m.dc, pen);
        // Up to EndPath the moves and lines are collected, not drawn. StrokePath then draws them
        // with the pen selected at that moment.
        ASSERT_TRUE(BeginPath(m.dc));
        MoveToEx(m.dc, 20, 70, nullptr);
        LineTo(m.dc, 70, 70);
        LineTo(m.dc, 70, 20);
        ASSERT_TRUE(EndPath(m.dc));
        ASSERT_TRUE(StrokePath(m.dc));
        // The path has the same points as kCorner and must agree with the polyline: the mitre's
        // tip is filled, and two pixels beyond either open end stay white.
        const auto image = platform::gdi::surfaceImage(m.dc);
        EXPECT_EQ(image.at(74, 74), kBlue) << m.grid();
        EXPECT_EQ(image.at(18, 70), kWhite) << m.grid();
        EXPECT_EQ(image.at(70, 18), kWhite) << m.grid();
        SelectObject(m.dc, old_pen);
    }
    // Both blocks have selected the pen out by now.
    DeleteObject(pen);
}

TEST(ExtendedPens, RefusesWhatItCannotMake) {
    const LOGBRUSH solid{BS_SOLID, kBlue, 0}, hatched{BS_HATCHED, kBlue, HS_CROSS};
    // The first pair is valid in itself and is refused only for its style; the second has a proper
    // count but a total length of 0.
    const DWORD two[] = {3, 3}, zeros[] = {0, 0};
    // One more than the 16 lengths a user style may have.
    const DWORD seventeen[17] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // The arguments of one ExtCreatePen call, passed on unchanged.
    struct Refused {
        const char* name;
        DWORD style, width;
        const LOGBRUSH* brush;
        DWORD count;
        const DWORD* styles;
    };
    // The cap 0x300 and the join 0x3000 each combine the bits of two valid values, which makes a
    // value that names neither.
    const Refused refused[] = {
        {"no brush", PS_GEOMETRIC, 4, nullptr, 0, nullptr},
        {"a cosmetic pen wider than a pixel", PS_COSMETIC, 4, &solid, 0, nullptr},
        {"a cosmetic pen with a hatched brush", PS_COSMETIC, 1, &hatched, 0, nullptr},
        {"the alternate style on a geometric pen", PS_GEOMETRIC | PS_ALTERNATE, 4, &solid, 0,
         nullptr},
        {"an unknown end cap", PS_GEOMETRIC | 0x300, 4, &solid, 0, nullptr},
        {"an unknown join", PS_GEOMETRIC | 0x3000, 4, &solid, 0, nullptr},
        {"an unknown type", 0x20000, 1, &solid, 0, nullptr},
        {"a user style without lengths", PS_GEOMETRIC | PS_USERSTYLE, 4, &solid, 0, nullptr},
        {"a user style of 17 lengths", PS_GEOMETRIC | PS_USERSTYLE, 4, &solid, 17, seventeen},
        {"a user style adding up to nothing", PS_GEOMETRIC | PS_USERSTYLE, 4, &solid, 2, zeros},
        {"lengths for a style that is not the user's", PS_GEOMETRIC | PS_DASH, 4, &solid, 2, two},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ExtCreatePen(r.style, r.width, r.brush, r.count, r.styles), nullptr);
    }
    // A geometric pen takes a hatched brush, drawn in the brush's colour.
    HPEN pen = ExtCreatePen(PS_GEOMETRIC, 8, &hatched, 0, nullptr);
    // Shows that the hatched brush above was refused for the cosmetic type and not for the hatch.
    ASSERT_NE(pen, nullptr);
    MemoryDc m(100, 100);
    HGDIOBJ old = SelectObject(m.dc, pen);
    ASSERT_TRUE(Polyline(m.dc, kLine.data(), 2));
    // Row 52 is inside the 46 to 53 that the line covers.
    EXPECT_EQ(platform::gdi::surfaceImage(m.dc).at(50, 52), kBlue) << m.grid();
    SelectObject(m.dc, old);
    DeleteObject(pen);
}
