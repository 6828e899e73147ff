// Enhanced-metafile playback, record by record: one table of the drawing and state records a
// picture may hold, each written here from the public record layouts (testing/emf_writer.h),
// played into a white 100 by 100 DC, and held to what it must show there and what the log must
// say. A record the player leaves out must be named in the log once, with why.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "platform/gdi/dib_header.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "testing/emf_svg.h"
#include "testing/emf_writer.h"

using gdi_test::MemoryDc;
using testing_support::ByteBuilder;
using testing_support::EmfWriter;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Points = std::vector<EmfWriter::Point>;

// A COLORREF keeps red in its low byte, so kRed is 0x0000FF. Colour tables and masks for bitmaps
// below put red in the third byte instead, where red is 0x00FF0000.
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);

// Record types, from the public layout.
enum : std::uint32_t {
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExt = 9,
    kSetWindowOrg = 10,
    kSetViewportExt = 11,
    kSetViewportOrg = 12,
    kSetBrushOrg = 13,
    kSetPixel = 15,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetRop2 = 20,
    kSetStretchBltMode = 21,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kOffsetClipRgn = 26,
    kMoveTo = 27,
    kExcludeClipRect = 29,
    kIntersectClipRect = 30,
    kScaleViewportExt = 31,
    kScaleWindowExt = 32,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrush = 39,
    kAngleArc = 41,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kArc = 45,
    kChord = 46,
    kPie = 47,
    kCreatePalette = 49,
    kExtFloodFill = 53,
    kLineTo = 54,
    kArcTo = 55,
    kSetArcDirection = 57,
    kSetMiterLimit = 58,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kFlattenPath = 65,
    kWidenPath = 66,
    kSelectClipPath = 67,
    kAbortPath = 68,
    kGdiComment = 70,
    kFillRgn = 71,
    kFrameRgn = 72,
    kInvertRgn = 73,
    kPaintRgn = 74,
    kExtSelectClipRgn = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kMaskBlt = 78,
    kPlgBlt = 79,
    kSetDibitsToDevice = 80,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrush = 94,
    // From here to kPolyDraw16 the points are pairs of 16-bit numbers. The figures are those of
    // the 32-bit records near the top, so the line and polygon cases can run both from one body.
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kPolyDraw16 = 92,
    kPolyTextOutW = 97,
    kSmallTextOut = 108,
    kAlphaBlend = 114,
    kTransparentBlt = 116,
    kGradientFill = 118,
};
// The high bit of an object index marks a stock object, which needs no create record; 8 is the
// null pen. The other constants are bits of a pen style and are combined with |, for example
// kGeometric | kFlatCap.
constexpr std::uint32_t kNullPen = 0x80000008, kGeometric = 0x10000, kFlatCap = 0x200,
                        kSquareCap = 0x100, kBevelJoin = 0x1000, kMiterJoin = 0x2000,
                        kUserStyle = 7;

// What a case must show: the colour at a point, or of a box: ink somewhere, no ink at all, or
// both the colour and white (dashes, hatches).
struct Probe {
    // A kAt probe reads the point (left, top) and ignores right and bottom. The box kinds treat
    // right and bottom as exclusive. Colour matters to kAt and kMixed alone, so ink() and clear()
    // leave it at 0.
    enum Kind { kAt, kInk, kClear, kMixed } kind;
    int left, top, right = 0, bottom = 0;
    COLORREF colour = 0;
};
Probe at(int x, int y, COLORREF c) { return {Probe::kAt, x, y, 0, 0, c}; }
Probe ink(int l, int t, int r, int b) { return {Probe::kInk, l, t, r, b}; }
Probe clear(int l, int t, int r, int b) { return {Probe::kClear, l, t, r, b}; }
Probe mixed(int l, int t, int r, int b, COLORREF c) { return {Probe::kMixed, l, t, r, b, c}; }

// Returns an empty string when the probe holds and a description of the failure otherwise, so that
// playCases can join the results of several probes and compare once. The coordinates must lie
// inside the image.
std::string check(const platform::gdi::SurfaceImage& image, const Probe& p) {
    if (p.kind == Probe::kAt) {
        const COLORREF c = image.at(p.left, p.top);
        if (c == p.colour) return "";
        char text[80];
        // The colours print as raw COLORREF values, with blue first and red last: a red pixel
        // reads 0000FF.
        std::snprintf(text, sizeof text, "(%d, %d) is %06X, not %06X", p.left, p.top, c, p.colour);
        return text;
    }
    // One pass counts for the three box kinds together; which counter decides depends on the kind
    // tested below.
    int inked = 0, coloured = 0, white = 0;
    for (int y = p.top; y < p.bottom; ++y)
        for (int x = p.left; x < p.right; ++x) {
            const COLORREF c = image.at(x, y);
            inked += c != kWhite;
            white += c == kWhite;
            coloured += c == p.colour;
        }
    const std::string box = "(" + std::to_string(p.left) + ", " + std::to_string(p.top) + ")-(" +
                            std::to_string(p.right) + ", " + std::to_string(p.bottom) + ")";
    if (p.kind == Probe::kInk && inked == 0) return box + " has no ink";
    if (p.kind == Probe::kClear && inked != 0)
        return box + " has " + std::to_string(inked) + " inked pixels";
    // A solid fill fails for want of white and an empty page for want of the colour. Pixels of a
    // third colour do not make the probe fail.
    if (p.kind == Probe::kMixed && (coloured == 0 || white == 0))
        return box + " is not both the colour and white";
    return "";
}

// The corners run clockwise on the page from the top left. Two squares made here therefore wind
// the same way, which the case of the hole filled by winding depends on.
Points square(int l, int t, int r, int b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

// A solid brush of `colour` at index 1 and no pen: the figures' fill alone shows.
void redFill(EmfWriter& w, COLORREF colour = kRed) {
    // The create record holds the index, style 0 for solid, the colour and a hatch that is unused
    // here. It must come before the select record, which refers to the index.
    w.values(kCreateBrush, {1, 0, colour, 0}).values(kSelectObject, {1});
    // Without this the DC's own pen would outline the figure, and probes near an edge could meet
    // its colour.
    w.values(kSelectObject, {kNullPen});
}
// A solid blue pen of `width` at index 2.
void bluePen(EmfWriter& w, int width = 6) {
    // The width is stored as a point, hence the 0 after it for the unused y. Called after redFill,
    // this replaces the null pen and leaves the red brush selected, which the path cases use to
    // show outline and fill together.
    w.values(kCreatePen, {2, 0, width, 0, kBlue}).values(kSelectObject, {2});
}

// The header of a 2 by 2 DIB (`height` negative for one stored top-down) and its table or masks.
Bytes dibHeader(int bits, std::uint32_t compression, const std::vector<std::uint32_t>& extra,
                int height = 2, std::uint32_t image_bytes = 0) {
    // The width is fixed at 2. At 8 bits or fewer, extra is the colour table and its length goes
    // into the colours used; above that it holds the masks, and the count stays 0 so that they are
    // not taken for a table.
    ByteBuilder b;
    b.u32(40).i32(2).i32(height).u16(1).u16(static_cast<std::uint16_t>(bits)).u32(compression);
    // A table of the entries given: as many colours used.
    b.u32(image_bytes).i32(0).i32(0).u32(bits <= 8 ? static_cast<std::uint32_t>(extra.size()) : 0);
    b.u32(0);
    for (const std::uint32_t v : extra) b.u32(v);
    return b.data();
}
// A table of red, green, blue, black as RGBQUADs.
const std::vector<std::uint32_t> kTable = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};

// The 2 by 2 picture every bitmap case draws: red, green on the top row, blue, black below,
// stretched onto (20, 20)-(60, 60).
std::vector<Probe> quarters() {
    // Each source pixel grows to 20 by 20, so the probes hit the middle of each quarter: x = 30
    // lies in 20 to 40 and x = 50 in 40 to 60. The last one checks that nothing spills past the
    // target.
    return {at(30, 30, kRed), at(50, 30, kGreen), at(30, 50, kBlue), at(50, 50, kBlack),
            at(70, 70, kWhite)};
}
std::function<void(EmfWriter&)> bitmap(const Bytes& header, const Bytes& rows) {
    // Captured by value, because the closure runs in playCases after the vectors passed in here
    // are gone.
    return [=](EmfWriter& w) { w.stretchDib(20, 20, 40, 40, 2, 2, header, rows); };
}

// A region of one rectangle: its header (size, type, count, bytes, bounds) and the rectangle.
ByteBuilder regionOf(int l, int t, int r, int b) {
    // A 32-byte header and one 16-byte rectangle make 48 bytes, the size that the region records
    // below state before these bytes. Keep the two in step if a second rectangle is added.
    ByteBuilder d;
    d.u32(32).u32(1).u32(1).u32(16).i32(l).i32(t).i32(r).i32(b).i32(l).i32(t).i32(r).i32(b);
    return d;
}

// One row of the tables below. draw holds the records to play and is run later by playCases on a
// fresh writer, so a case cannot lean on state set by another.
struct Case {
    std::string name;
    std::function<void(EmfWriter&)> draw;
    std::vector<Probe> probes;
    std::string log = "";  // the log's words, or nothing said at all when empty
};

// A horizontal line across the middle, in the blue pen: drawn and only there.
const std::vector<Probe> kMiddleLine = {at(50, 50, kBlue), at(50, 40, kWhite), at(50, 60, kWhite)};
// The fill covers (20, 20) to (60, 60). Point (21, 21) shows that it reaches its corner, and (15,
// 40) that it does not start too far left. Many cases below pick coordinates that land on this
// square after a mapping, so they can share these probes.
const std::vector<Probe> kSquare = {at(40, 40, kRed), at(21, 21, kRed), at(70, 70, kWhite),
                                    at(15, 40, kWhite)};
const std::vector<Probe> kLeftHalf = {at(25, 50, kRed), at(75, 50, kWhite)};

// Builds the poly records twice, with 32-bit and with 16-bit points, so both forms must show the
// same picture. The last two cases have no short form and stand outside the loop.
std::vector<Case> lineAndPolygonCases() {
    std::vector<Case> cases;
    for (const bool sixteen : {false, true}) {
        const std::string n = sixteen ? "16" : "";
        // The record's name with the 16 of the short form, then what the case draws.
        const auto name = [&](const char* base) {
            // The 16 goes before the colon: "EMR_POLYPOLYGON: two squares apart" becomes
            // "EMR_POLYPOLYGON16: two squares apart".
            const std::string b = base;
            const std::size_t colon = b.find(':');
            return colon == std::string::npos ? b + n : b.substr(0, colon) + n + b.substr(colon);
        };
        cases.push_back({name("EMR_POLYGON"),
                         [=](EmfWriter& w) {
                             redFill(w);
                             w.poly(sixteen ? kPolygon16 : kPolygon, square(20, 20, 60, 60),
                                    sixteen);
                         },
                         kSquare});
        cases.push_back({name("EMR_POLYPOLYGON: two squares apart"),
                         [=](EmfWriter& w) {
                             redFill(w);
                             w.polyPoly(sixteen ? kPolyPolygon16 : kPolyPolygon,
                                        {square(10, 10, 30, 30), square(60, 60, 90, 90)}, sixteen);
                         },
                         {at(20, 20, kRed), at(75, 75, kRed), at(45, 45, kWhite)}});
        // Both squares wind the same way, so the centre has winding number 2 and is filled under
        // the winding rule. The alternate rule counts two crossings, an even number, and leaves
        // the hole. The probe at (50, 50) tells the two apart.
        for (const bool winding : {false, true})
            cases.push_back({name(winding ? "EMR_POLYPOLYGON: a square with a hole, winding"
                                          : "EMR_POLYPOLYGON: a square with a hole, alternate"),
                             [=](EmfWriter& w) {
                                 redFill(w);
                                 // Mode 2 is winding. The other pass sends no record and so also
                                 // checks that alternate is what playback starts with.
                                 if (winding) w.values(kSetPolyFillMode, {2});
                                 w.polyPoly(sixteen ? kPolyPolygon16 : kPolyPolygon,
                                            {square(10, 10, 90, 90), square(30, 30, 70, 70)},
                                            sixteen);
                             },
                             {at(20, 20, kRed), at(50, 50, winding ? kRed : kWhite)}});
        cases.push_back(
            {name("EMR_POLYLINE"),
             [=](EmfWriter& w) {
                 bluePen(w);
                 w.poly(sixteen ? kPolyline16 : kPolyline, {{10, 50}, {90, 50}}, sixteen);
             },
             kMiddleLine});
        cases.push_back({name("EMR_POLYLINETO"),
                         [=](EmfWriter& w) {
                             bluePen(w);
                             // The "to" form takes its start from the current position, so the
                             // record below carries just the end point.
                             w.values(kMoveTo, {10, 50});
                             w.poly(sixteen ? kPolylineTo16 : kPolylineTo, {{90, 50}}, sixteen);
                         },
                         kMiddleLine});
        // The control points lie on one line, so the curve is straight and the probes of the
        // middle line apply unchanged.
        cases.push_back({name("EMR_POLYBEZIER"),
                         [=](EmfWriter& w) {
                             bluePen(w);
                             w.poly(sixteen ? kPolyBezier16 : kPolyBezier,
                                    {{10, 50}, {30, 50}, {70, 50}, {90, 50}}, sixteen);
                         },
                         kMiddleLine});
        cases.push_back({name("EMR_POLYBEZIERTO"),
                         [=](EmfWriter& w) {
                             bluePen(w);
                             // The current position stands in for the first of the four bezier
                             // points; the record brings the other three.
                             w.values(kMoveTo, {10, 50});
                             w.poly(sixteen ? kPolyBezierTo16 : kPolyBezierTo,
                                    {{30, 50}, {70, 50}, {90, 50}}, sixteen);
                         },
                         kMiddleLine});
        // If the two lines were joined, the link from (90, 30) to (10, 70) would cross (50, 50),
        // so the white probe there proves them separate.
        cases.push_back({name("EMR_POLYPOLYLINE"),
                         [=](EmfWriter& w) {
                             bluePen(w);
                             w.polyPoly(sixteen ? kPolyPolyline16 : kPolyPolyline,
                                        {{{10, 30}, {90, 30}}, {{10, 70}, {90, 70}}}, sixteen);
                         },
                         {at(50, 30, kBlue), at(50, 70, kBlue), at(50, 50, kWhite)}});
    }
    cases.push_back({"EMR_MOVETOEX and EMR_LINETO",
                     [](EmfWriter& w) {
                         bluePen(w);
                         w.values(kMoveTo, {10, 50}).values(kLineTo, {90, 50});
                     },
                     kMiddleLine});
    cases.push_back({"EMR_SETPIXELV",
                     [](EmfWriter& w) {
                         // The record carries its own colour, so neither pen nor brush is set up.
                         w.values(kSetPixel, {50, 50, kBlue});
                     },
                     {at(50, 50, kBlue), at(51, 50, kWhite)}});
    return cases;
}

std::vector<Case> shapeAndPathCases() {
    // For shapes whose record is a plain list of numbers: a red fill without an outline, then the
    // record itself.
    const auto filled = [](std::uint32_t type, std::vector<std::int64_t> values) {
        return [=](EmfWriter& w) {
            redFill(w);
            w.values(type, values);
        };
    };
    // Records one square between begin and end, then sends the record that uses the path. Nothing
    // shows until that last record, whose four values are its bounds. With pen set, the blue pen
    // takes the place of the null pen that redFill selected.
    const auto path = [](std::uint32_t ending, bool pen) {
        return [=](EmfWriter& w) {
            redFill(w);
            if (pen) bluePen(w);
            w.values(kBeginPath, {});
            w.poly(kPolygon16, square(20, 20, 60, 60), true);
            w.values(kEndPath, {});
            w.values(ending, {0, 0, 99, 99});
        };
    };
    // The round shapes fill the box (20, 20) to (80, 80), centre (50, 50). The pie and chord have
    // radials through (80, 50) and (50, 20) and run counter-clockwise, which leaves the top right
    // quarter. The chord keeps just the part beyond the straight line between those points, x - y
    // = 30: (70, 30) gives 40 and is red, (55, 45) gives 10 and stays white.
    return {
        {"EMR_RECTANGLE", filled(kRectangle, {20, 20, 60, 60}), kSquare},
        {"EMR_ELLIPSE",
         filled(kEllipse, {20, 20, 80, 80}),
         {at(50, 50, kRed), at(50, 22, kRed), at(22, 22, kWhite)}},
        {"EMR_ROUNDRECT",
         filled(kRoundRect, {20, 20, 80, 80, 30, 30}),
         {at(50, 50, kRed), at(50, 21, kRed), at(21, 21, kWhite)}},
        {"EMR_PIE",
         filled(kPie, {20, 20, 80, 80, 80, 50, 50, 20}),
         {at(60, 40, kRed), at(40, 60, kWhite), at(40, 40, kWhite)}},
        {"EMR_CHORD",
         filled(kChord, {20, 20, 80, 80, 80, 50, 50, 20}),
         {at(70, 30, kRed), at(55, 45, kWhite), at(40, 60, kWhite)}},
        {"EMR_ARC",
         [](EmfWriter& w) {
             // Halfway round the quarter the arc passes 50 + 30 * 0.707 = 71 across and 50 - 21 =
             // 29 down, the point probed. The white centre shows that an arc draws no radials.
             bluePen(w);
             w.values(kArc, {20, 20, 80, 80, 80, 50, 50, 20});
         },
         {at(71, 29, kBlue), at(29, 71, kWhite), at(50, 50, kWhite)}},
        {"EMR_SETARCDIRECTION: clockwise",
         [](EmfWriter& w) {
             // Direction 2 is clockwise. The same two radials now enclose the other three
             // quarters, so the quarter that was red in the plain pie turns white. The direction
             // has to be set before the pie is drawn.
             redFill(w);
             w.values(kSetArcDirection, {2}).values(kPie, {20, 20, 80, 80, 80, 50, 50, 20});
         },
         {at(40, 60, kRed), at(40, 40, kRed), at(60, 40, kWhite)}},
        {"EMR_ARCTO",
         [](EmfWriter& w) {
             // The arc is first joined to the current position: a line from (80, 90) to the arc's
             // start at (80, 50) passes (80, 70).
             bluePen(w);
             w.values(kMoveTo, {80, 90}).values(kArcTo, {20, 20, 80, 80, 80, 50, 50, 20});
             // Shows that the arc left the current position at its end, (50, 20): the line from
             // there to the centre passes (50, 35).
             w.values(kLineTo, {50, 50});
         },
         {at(80, 70, kBlue), at(71, 29, kBlue), at(50, 35, kBlue), at(29, 71, kWhite)}},
        {"EMR_ANGLEARC",
         [](EmfWriter& w) {
             // The line from the centre to the arc's start at (80, 50) passes (65, 50), which
             // shows that this record too draws from the current position.
             bluePen(w);
             w.values(kMoveTo, {50, 50});
             // Centre, radius 30, start angle and sweep. The angles are floats stored as raw bits:
             // 90 needs the cast, while 0 has the same bits either way. The sweep runs
             // counter-clockwise, from the right to the top.
             w.values(kAngleArc, {50, 50, 30, 0, std::bit_cast<std::uint32_t>(90.0f)});
         },
         {at(65, 50, kBlue), at(71, 29, kBlue), at(29, 71, kWhite), at(50, 65, kWhite)}},
        {"EMR_POLYDRAW16",
         [](EmfWriter& w) {
             bluePen(w, 2);
             ByteBuilder b;
             // The bounds come first, then the number of points, which must match the six pairs
             // and six type bytes that follow.
             b.i32(0).i32(0).i32(99).i32(99).u32(6);
             // The third point closes its figure, so a line runs from (80, 80) back to (20, 20)
             // and crosses the probe at (50, 50). The last three points are one bezier. Two zero
             // bytes after the six types bring the record to a multiple of four.
             for (const int v : {20, 20, 80, 20, 80, 80, 20, 40, 20, 60, 20, 80})
                 b.i16(static_cast<std::int16_t>(v));
             // A move, a line, a line closing the figure, then a straight bezier down the left.
             b.u8(6).u8(2).u8(3).u8(4).u8(4).u8(4).u8(0).u8(0);
             w.record(kPolyDraw16, b);
         },
         {at(50, 20, kBlue), at(80, 50, kBlue), at(50, 50, kBlue), at(20, 70, kBlue),
          at(40, 70, kWhite)}},
        {"EMR_BEGINPATH, EMR_ENDPATH and EMR_FILLPATH", path(kFillPath, false), kSquare},
        {"EMR_STROKEPATH", path(kStrokePath, true), {at(20, 40, kBlue), at(40, 40, kWhite)}},
        {"EMR_STROKEANDFILLPATH",
         path(kStrokeAndFillPath, true),
         {at(20, 40, kBlue), at(40, 40, kRed), at(70, 70, kWhite)}},
        {"EMR_CLOSEFIGURE",
         [](EmfWriter& w) {
             // The left side, from (20, 80) back to (20, 20), is not in the point list. It appears
             // just because the figure is closed, and (20, 50) probes it.
             bluePen(w);
             w.values(kBeginPath, {}).values(kMoveTo, {20, 20});
             w.poly(kPolylineTo16, {{80, 20}, {80, 80}, {20, 80}}, true);
             w.values(kCloseFigure, {}).values(kEndPath, {}).values(kStrokePath, {0, 0, 99, 99});
         },
         {at(20, 50, kBlue), at(50, 50, kWhite)}},
        {"EMR_ABORTPATH",
         [](EmfWriter& w) {
             // The same path as the fill case, dropped before it is used, so the later fill record
             // finds nothing to paint. The log must stay silent here too.
             redFill(w);
             w.values(kBeginPath, {});
             w.poly(kPolygon16, square(20, 20, 60, 60), true);
             w.values(kAbortPath, {}).values(kFillPath, {0, 0, 99, 99});
         },
         {clear(0, 0, 100, 100)}},
        {"EMR_SELECTCLIPPATH",
         [](EmfWriter& w) {
             // The path covers the left half and, once selected as the clip, cuts a rectangle
             // drawn over the whole page. The path has to be ended before it can be selected.
             redFill(w);
             w.values(kBeginPath, {});
             w.poly(kPolygon16, square(0, 0, 50, 100), true);
             w.values(kEndPath, {}).values(kSelectClipPath, {RGN_COPY});
             w.values(kRectangle, {0, 0, 100, 100});
         },
         kLeftHalf},
        {"EMR_FILLRGN",
         [](EmfWriter& w) {
             // The brush is created but not selected: this record names it by index, the 1 written
             // after the region's size.
             w.values(kCreateBrush, {1, 0, kRed, 0});
             ByteBuilder b;
             b.i32(20).i32(20).i32(60).i32(60).u32(48).u32(1).bytes(
                 regionOf(20, 20, 60, 60).data());
             w.record(kFillRgn, b);
         },
         kSquare},
        {"EMR_PAINTRGN",
         [](EmfWriter& w) {
             // Unlike the fill record, this one carries no brush index and paints with the
             // selected brush, so redFill has to select it first.
             redFill(w);
             ByteBuilder b;
             b.i32(20).i32(20).i32(60).i32(60).u32(48).bytes(regionOf(20, 20, 60, 60).data());
             w.record(kPaintRgn, b);
         },
         kSquare},
    };
}

std::vector<Case> clipAndStateCases() {
    // Sets a clip and then paints the whole page red, so whatever stays white is what the clip
    // kept out.
    const auto clipped = [](std::function<void(EmfWriter&)> clip) {
        return [=](EmfWriter& w) {
            redFill(w);
            clip(w);
            w.values(kRectangle, {0, 0, 100, 100});
        };
    };
    // The rectangle is given in logical units and goes through the mapping under test. Coordinates
    // are chosen so that the result on the page is the square from 20 to 60.
    const auto mapped = [](std::function<void(EmfWriter&)> mapping, std::int32_t l, std::int32_t t,
                           std::int32_t r, std::int32_t b) {
        return [=](EmfWriter& w) {
            redFill(w);
            mapping(w);
            w.values(kRectangle, {l, t, r, b});
        };
    };
    // Starts from a scale of one to one that later records may change. The mode comes first
    // because the extents have no effect in the default mode.
    const auto anisotropic = [](EmfWriter& w) {
        w.values(kSetMapMode, {MM_ANISOTROPIC}).values(kSetWindowExt, {100, 100});
        w.values(kSetViewportExt, {100, 100});
    };
    return {
        {"EMR_INTERSECTCLIPRECT", clipped([](EmfWriter& w) {
             w.values(kIntersectClipRect, {0, 0, 50, 100});
         }),
         kLeftHalf},
        {"EMR_EXCLUDECLIPRECT", clipped([](EmfWriter& w) {
             w.values(kExcludeClipRect, {50, 0, 100, 100});
         }),
         kLeftHalf},
        {"EMR_EXTSELECTCLIPRGN", clipped([](EmfWriter& w) {
             // The record holds the region's size and the combining mode before the region itself.
             // RGN_COPY replaces the clip instead of narrowing it.
             ByteBuilder b;
             b.u32(48).u32(RGN_COPY).bytes(regionOf(0, 0, 50, 100).data());
             w.record(kExtSelectClipRgn, b);
         }),
         kLeftHalf},
        {"EMR_OFFSETCLIPRGN", clipped([](EmfWriter& w) {
             // The clip starts on the right half and moves 50 to the left, so a shift that was
             // ignored would leave the wrong half red.
             w.values(kIntersectClipRect, {50, 0, 100, 100}).values(kOffsetClipRgn, {-50, 0});
         }),
         kLeftHalf},
        {"EMR_SAVEDC and EMR_RESTOREDC",
         clipped([](EmfWriter& w) {
             // The small clip is set after the save and must vanish on restore; -1 names the
             // latest saved state. The brush and pen were selected before the save and so survive
             // it.
             w.values(kSaveDc, {}).values(kIntersectClipRect, {0, 0, 10, 10});
             w.values(kRestoreDc, {-1});
         }),
         {at(25, 50, kRed), at(75, 50, kRed)}},
        {"EMR_SETMAPMODE, EMR_SETWINDOWEXTEX and EMR_SETVIEWPORTEXTEX",
         mapped(
             [](EmfWriter& w) {
                 // Ten logical units span 100 pixels, so 2 lands on 20 and 6 on 60.
                 w.values(kSetMapMode, {MM_ANISOTROPIC}).values(kSetWindowExt, {10, 10});
                 w.values(kSetViewportExt, {100, 100});
             },
             2, 2, 6, 6),
         kSquare},
        {"EMR_SETWINDOWORGEX",
         mapped(
             [](EmfWriter& w) {
                 // The window origin is the logical point that maps to the page's corner, so 10
                 // lands on 10 - (-10) = 20.
                 w.values(kSetWindowOrg, {-10, -10});
             },
             10, 10, 50, 50),
         kSquare},
        {"EMR_SETVIEWPORTORGEX",
         mapped(
             [](EmfWriter& w) {
                 // The viewport origin is added on the device side: 10 lands on 10 + 10 = 20. It
                 // moves the figure the same way as a window origin of the opposite sign.
                 w.values(kSetViewportOrg, {10, 10});
             },
             10, 10, 50, 50),
         kSquare},
        {"EMR_SCALEVIEWPORTEXTEX",
         mapped(
             [&](EmfWriter& w) {
                 anisotropic(w);
                 // The numbers are multiplier and divisor for x, then for y. The viewport grows to
                 // 200 for 100 logical units, so 10 lands on 20 and 30 on 60.
                 w.values(kScaleViewportExt, {2, 1, 2, 1});
             },
             10, 10, 30, 30),
         kSquare},
        {"EMR_SCALEWINDOWEXTEX",
         mapped(
             [&](EmfWriter& w) {
                 anisotropic(w);
                 // Halving the window to 50 units over 100 pixels doubles the scale, the same
                 // result as doubling the viewport.
                 w.values(kScaleWindowExt, {1, 2, 1, 2});
             },
             10, 10, 30, 30),
         kSquare},
        {"EMR_SETROP2: the pen and brush invert the page",
         mapped([](EmfWriter& w) { w.values(kSetRop2, {6}); }, 20, 20, 60, 60),
         {at(40, 40, kBlack), at(70, 70, kWhite)}},
        {"EMR_SETBRUSHORGEX, EMR_SETSTRETCHBLTMODE and EMR_GDICOMMENT draw nothing",
         mapped(
             [](EmfWriter& w) {
                 // These records are accepted without a word in the log: the case has no log text,
                 // so playCases demands silence. The comment record holds its data length, 4, and
                 // then the data.
                 w.values(kSetBrushOrg, {3, 3}).values(kSetStretchBltMode, {3});
                 w.values(kGdiComment, {4, 0x12345678});
             },
             20, 20, 60, 60),
         kSquare},
    };
}

// The world transform: each figure's points through it; figures of a box turned as outlines.
std::vector<Case> worldCases() {
    // The six numbers map x to m[0] * x + m[2] * y + m[4] and y to m[1] * x + m[3] * y + m[5]. The
    // brush and null pen are set before the transform, which the figure then passes through.
    const auto world = [](std::array<float, 6> m, std::function<void(EmfWriter&)> draw) {
        return [=](EmfWriter& w) {
            redFill(w);
            w.xform(kSetWorldTransform, m);
            draw(w);
        };
    };
    const auto rect = [](int l, int t, int r, int b) {
        return [=](EmfWriter& w) { w.values(kRectangle, {l, t, r, b}); };
    };
    // Starts from a move of 40 to the right and combines it with a doubling. Mode 1 resets to
    // identity. Mode 2 scales first, so x = -10 lands on -20 + 40 = 20. Mode 3 moves first, so x =
    // -30 lands on (-30 + 40) * 2 = 20. Mode 4 keeps the doubling alone, so 10 lands on 20.
    const auto modified = [](std::int64_t mode, int l, int t, int r, int b) {
        return [=](EmfWriter& w) {
            redFill(w);
            w.xform(kSetWorldTransform, {1, 0, 0, 1, 40, 0});
            w.xform(kModifyWorldTransform, {2, 0, 0, 2, 0, 0}, mode);
            w.values(kRectangle, {l, t, r, b});
        };
    };
    // Sine and cosine are equal at this angle, so one constant fills the matrix. The turned square
    // reaches 20 * 1.414 = 28 from its centre along the axes: (50, 25) is inside, while (33, 33),
    // a corner region of the unturned square, is outside.
    constexpr float kCos45 = 0.70710678f;
    // A diamond: the square (-20, -20)-(20, 20) turned a quarter of a right angle about (50, 50).
    const std::vector<Probe> diamond = {at(50, 50, kRed), at(50, 25, kRed), at(25, 50, kRed),
                                        at(33, 33, kWhite), at(67, 67, kWhite)};
    // The matrix {0, 1, -1, 0, 100, 0} sends (x, y) to (100 - y, x). The rectangle (10, 20) to
    // (30, 80) becomes 20 to 80 across and 10 to 30 down, so (50, 20) is red and (25, 50), red
    // without the turn, is white. A matrix of zeros has no inverse; it is refused and the earlier
    // transform stays in force.
    return {
        {"EMR_SETWORLDTRANSFORM: moved", world({1, 0, 0, 1, 20, 20}, rect(0, 0, 40, 40)), kSquare},
        {"EMR_SETWORLDTRANSFORM: scaled", world({2, 0, 0, 2, 0, 0}, rect(10, 10, 30, 30)), kSquare},
        {"EMR_SETWORLDTRANSFORM: mirrored", world({-1, 0, 0, 1, 100, 0}, rect(40, 20, 80, 60)),
         kSquare},
        {"EMR_SETWORLDTRANSFORM: turned a right angle",
         world({0, 1, -1, 0, 100, 0}, rect(10, 20, 30, 80)),
         {at(50, 20, kRed), at(25, 50, kWhite)}},
        {"EMR_SETWORLDTRANSFORM: a turned rectangle",
         world({kCos45, kCos45, -kCos45, kCos45, 50, 50}, rect(-20, -20, 20, 20)), diamond},
        {"EMR_SETWORLDTRANSFORM: a turned polygon of 16-bit points",
         world({kCos45, kCos45, -kCos45, kCos45, 50, 50},
               [](EmfWriter& w) { w.poly(kPolygon16, square(-20, -20, 20, 20), true); }),
         diamond},
        {"EMR_SETWORLDTRANSFORM: a turned ellipse",
         world({0, 1, -1, 0, 50, 50},
               [](EmfWriter& w) {
                   // A flat ellipse 60 wide and 20 high stands upright after the turn, so the
                   // point above the centre is red and the one beside it white.
                   w.values(kEllipse, {-30, -10, 30, 10});
               }),
         {at(50, 25, kRed), at(25, 50, kWhite)}},
        {"EMR_SETWORLDTRANSFORM: a turned pie",
         world({0, 1, -1, 0, 100, 0},
               [](EmfWriter& w) {
                   // The middle of the drawn quarter, (60, 40), maps to (100 - 40, 60) = (60, 60).
                   w.values(kPie, {20, 20, 80, 80, 80, 50, 50, 20});
               }),
         // The top right quarter turned a right angle clockwise: the bottom right.
         {at(60, 60, kRed), at(40, 40, kWhite), at(60, 40, kWhite)}},
        {"EMR_SETWORLDTRANSFORM: a wide pen grows",
         [](EmfWriter& w) {
             // The pen's width is in logical units and doubles to 20 pixels, covering 40 to 60
             // around y = 50. Probes at 42 and 58 would be white had the pen kept its 10 pixels.
             bluePen(w, 10);
             w.xform(kSetWorldTransform, {2, 0, 0, 2, 0, 0});
             w.poly(kPolyline16, {{5, 25}, {45, 25}}, true);
         },
         {at(50, 42, kBlue), at(50, 58, kBlue), at(50, 35, kWhite)}},
        {"EMR_MODIFYWORLDTRANSFORM: identity", modified(1, 20, 20, 60, 60), kSquare},
        {"EMR_MODIFYWORLDTRANSFORM: left multiply (scale, then move)", modified(2, -10, 10, 10, 30),
         kSquare},
        {"EMR_MODIFYWORLDTRANSFORM: right multiply (move, then scale)",
         modified(3, -30, 10, -10, 30), kSquare},
        {"EMR_MODIFYWORLDTRANSFORM: set", modified(4, 10, 10, 30, 30), kSquare},
        {"EMR_RESTOREDC restores the world transform",
         [](EmfWriter& w) {
             redFill(w);
             // Saved before the transform is set. If the restore left the transform in place, the
             // square would start at (70, 70), just where a probe expects white.
             w.values(kSaveDc, {});
             w.xform(kSetWorldTransform, {1, 0, 0, 1, 50, 50});
             w.values(kRestoreDc, {-1}).values(kRectangle, {20, 20, 60, 60});
         },
         kSquare},
        {"EMR_SETWORLDTRANSFORM: a flat transform is refused",
         world({0, 0, 0, 0, 0, 0}, rect(20, 20, 60, 60)), kSquare},
        {"EMR_INTERSECTCLIPRECT under a turned transform",
         world({0, 1, -1, 0, 100, 0},
               [](EmfWriter& w) {
                   // The clip's y range 50 to 100 becomes x from 50 down to 0, the left half. The
                   // rectangle after it maps onto the whole page, so the clip alone shapes the
                   // result.
                   w.values(kIntersectClipRect, {0, 50, 100, 100});
                   w.values(kRectangle, {0, 0, 100, 100});
               }),
         kLeftHalf},
        {"EMR_STRETCHDIBITS under a turned transform",
         world({0, 1, -1, 0, 100, 0}, bitmap(dibHeader(24, 0, {}), Bytes(16, 0))),
         {clear(0, 0, 100, 100)},
         "flarion: enhanced metafile: EMR_STRETCHDIBITS records are not played (a bitmap under a "
         "turned world transform); left out\n"},
    };
}

std::vector<Case> penAndBrushCases() {
    // Creates an extended pen at index 2 and draws the middle line with it. The brush argument is
    // the style of the pen's own brush: 0 solid, 1 null, 2 hatched. dashes matters to the user
    // style, as lengths of dash and gap in turn.
    const auto extPen = [](std::uint32_t style, std::uint32_t width, std::uint32_t brush,
                           COLORREF colour, std::vector<std::uint32_t> dashes = {}) {
        return [=](EmfWriter& w) {
            w.extCreatePen(2, style, width, brush, colour, dashes).values(kSelectObject, {2});
            w.poly(kPolyline16, {{10, 50}, {90, 50}}, true);
        };
    };
    // A right-angled corner 10 wide, from (20, 70) east to (70, 70) and north to (70, 20): its
    // outside is to the bottom right.
    const auto cornerPen = [](std::uint32_t style) {
        // A polyline in one piece, since a join exists just between segments of the same figure;
        // two separate lines would show end caps at the corner instead.
        return [=](EmfWriter& w) {
            w.extCreatePen(2, style, 10, 0, kBlue, {}).values(kSelectObject, {2});
            w.poly(kPolyline16, {{20, 70}, {70, 70}, {70, 20}}, true);
        };
    };
    // A width of 8 covers 46 to 54, so 47 and 53 lie inside by a pixel. A thin line leaves 47
    // white, which tells the two sets of probes apart.
    const std::vector<Probe> wide = {at(50, 47, kBlue), at(50, 53, kBlue), at(50, 40, kWhite)};
    const std::vector<Probe> thin = {at(50, 50, kBlue), at(50, 47, kWhite)};
    // The closure passed in must create its brush at index 1, which is selected right after. The
    // null pen keeps the outline from hiding what the brush did near the edges.
    const auto filledWith = [](std::function<void(EmfWriter&)> brush) {
        return [=](EmfWriter& w) {
            brush(w);
            w.values(kSelectObject, {1}).values(kSelectObject, {kNullPen});
            w.values(kRectangle, {20, 20, 60, 60});
        };
    };
    // Dashes of 5 and 2 from x = 10 ink 10 to 14 and skip 15 and 16. Dashes of 20 and 10 ink 10 to
    // 30, 40 to 60 and 70 to 90. Square ends add half of 8, so the line spans 6 to 94. The mitre's
    // tip is (75, 75); a bevel cuts along x + y = 145, so (72, 72) stays inking and (73, 73) does
    // not.
    return {
        {"EMR_EXTCREATEPEN: geometric, wide", extPen(kGeometric, 8, 0, kBlue), wide},
        {"EMR_EXTCREATEPEN: cosmetic", extPen(0, 1, 0, kBlue), thin},
        {"EMR_EXTCREATEPEN: its brush's colour",
         extPen(kGeometric, 8, 0, kGreen),
         {at(50, 47, kGreen), at(50, 40, kWhite)}},
        {"EMR_EXTCREATEPEN: a dash style",
         extPen(PS_DASH, 1, 0, kBlue),
         {mixed(10, 50, 90, 51, kBlue)}},
        {"EMR_EXTCREATEPEN: a null brush draws nothing",
         extPen(kGeometric, 8, 1, kBlue),
         {clear(0, 0, 100, 100)}},
        {"EMR_EXTCREATEPEN: a cosmetic user style lays its dashes and gaps in pixels",
         extPen(kUserStyle, 1, 0, kBlue, {5, 2}),
         {at(10, 50, kBlue), at(14, 50, kBlue), at(15, 50, kWhite), at(16, 50, kWhite),
          at(17, 50, kBlue)}},
        {"EMR_EXTCREATEPEN: a geometric user style lays dashes in logical units, ends flat",
         extPen(kGeometric | kUserStyle | kFlatCap, 8, 0, kBlue, {20, 10}),
         {at(10, 50, kBlue), at(29, 53, kBlue), at(30, 50, kWhite), at(39, 47, kWhite),
          at(40, 50, kBlue), at(65, 50, kWhite), at(89, 50, kBlue)}},
        {"EMR_EXTCREATEPEN: flat ends stop at the end points",
         extPen(kGeometric | kFlatCap, 8, 0, kBlue),
         {at(50, 47, kBlue), at(10, 50, kBlue), at(89, 53, kBlue), at(8, 50, kWhite),
          at(9, 47, kWhite), at(91, 50, kWhite)}},
        {"EMR_EXTCREATEPEN: square ends pass the end points by half the width",
         extPen(kGeometric | kSquareCap, 8, 0, kBlue),
         {at(6, 50, kBlue), at(7, 47, kBlue), at(93, 53, kBlue), at(5, 50, kWhite),
          at(94, 50, kWhite)}},
        {"EMR_EXTCREATEPEN: a mitre join fills the corner's tip, flat ends",
         cornerPen(kGeometric | kFlatCap | kMiterJoin),
         {at(74, 74, kBlue), at(72, 72, kBlue), at(18, 70, kWhite), at(70, 18, kWhite)}},
        {"EMR_EXTCREATEPEN: a bevel join cuts the corner's tip",
         cornerPen(kGeometric | kFlatCap | kBevelJoin),
         {at(72, 72, kBlue), at(73, 73, kWhite), at(74, 74, kWhite)}},
        {"EMR_EXTCREATEPEN: a hatched brush", extPen(kGeometric, 8, 2, kBlue), wide,
         "flarion: enhanced metafile: EMR_EXTCREATEPEN records: a pen's hatch or pattern brush "
         "draws in its colour alone\n"},
        {"EMR_CREATEPEN: dashes",
         [](EmfWriter& w) {
             w.values(kCreatePen, {2, PS_DASH, 0, 0, kBlue}).values(kSelectObject, {2});
             w.poly(kPolyline16, {{10, 50}, {90, 50}}, true);
         },
         {mixed(10, 50, 90, 51, kBlue)}},
        {"EMR_CREATEPEN: the null style",
         [](EmfWriter& w) {
             // The width and colour are given on purpose: the null style has to win over both.
             w.values(kCreatePen, {2, PS_NULL, 6, 0, kBlue}).values(kSelectObject, {2});
             w.poly(kPolyline16, {{10, 50}, {90, 50}}, true);
         },
         {clear(0, 0, 100, 100)}},
        {"EMR_CREATEBRUSHINDIRECT: hatched",
         filledWith([](EmfWriter& w) {
             w.values(kCreateBrush, {1, BS_HATCHED, kGreen, HS_CROSS});
         }),
         {mixed(20, 20, 60, 60, kGreen), at(70, 70, kWhite)}},
        {"EMR_SETBKMODE and EMR_SETBKCOLOR: an opaque hatch",
         filledWith([](EmfWriter& w) {
             w.values(kSetBkMode, {OPAQUE}).values(kSetBkColor, {kRed});
             w.values(kCreateBrush, {1, BS_HATCHED, kGreen, HS_CROSS});
         }),
         {clear(70, 70, 100, 100), mixed(20, 20, 60, 60, kRed)}},
        {"EMR_CREATEBRUSHINDIRECT: null",
         filledWith([](EmfWriter& w) {
             // The colour is set although a null brush ignores it, so any green on the page would
             // show the style was not honoured.
             w.values(kCreateBrush, {1, BS_NULL, kGreen, 0});
         }),
         {clear(0, 0, 100, 100)}},
        {"EMR_CREATEDIBPATTERNBRUSHPT", filledWith([](EmfWriter& w) {
             const Bytes head = dibHeader(24, 0, {});
             Bytes rows;
             // Each row is two red pixels, stored blue, green, red, and two bytes of padding to
             // reach a multiple of four.
             for (int i = 0; i < 2; ++i) rows.insert(rows.end(), {0, 0, 255, 0, 0, 255, 0, 0});
             ByteBuilder b;
             // The brush index, the colour usage and four zero words for where the bitmap lies.
             // The 2 passed to withBitmap is the position of the first of those zero words,
             // counting from 0.
             b.u32(1).u32(DIB_RGB_COLORS).u32(0).u32(0).u32(0).u32(0);
             EmfWriter::withBitmap(b, 2, head, rows);
             w.record(kCreateDibPatternBrush, b);
         }),
         kSquare},
        {"EMR_CREATEMONOBRUSH and EMR_SETTEXTCOLOR",
         filledWith([](EmfWriter& w) {
             // The bits of a monochrome brush take the DC's text and background colours, not those
             // of the bitmap's table.
             w.values(kSetTextColor, {kBlue});
             Bytes head = dibHeader(1, 0, {0, 0xFFFFFF});
             ByteBuilder b;
             b.u32(1).u32(DIB_RGB_COLORS).u32(0).u32(0).u32(0).u32(0);
             // Every bit is 0 and so draws in the text colour. Index 0 of the table is black, so a
             // blue square proves that the table was passed over.
             EmfWriter::withBitmap(b, 2, head, Bytes(8, 0));
             w.record(kCreateMonoBrush, b);
         }),
         {at(40, 40, kBlue), at(70, 70, kWhite)}},
    };
}

std::vector<Case> bitmapCases() {
    // The rows of the 2 by 2 picture, bottom row first unless stored top-down.
    const Bytes indexed8 = {2, 3, 0, 0, 0, 1, 0, 0};
    // Two pixels share a byte, the left one in the high half: 0x23 is blue then black, the bottom
    // row, and 0x01 is red then green, the top row. Rows are padded to four bytes.
    const Bytes indexed4 = {0x23, 0, 0, 0, 0x01, 0, 0, 0};
    const Bytes indexed1 = {0x80, 0, 0, 0, 0x40, 0, 0, 0};  // blue, red; red, blue
    // Writes whole pixels with their low byte first, as DIB rows store them. Two 16-bit pixels
    // fill a row of four bytes, so no padding is needed.
    const auto u16s = [](std::initializer_list<std::uint16_t> v) {
        ByteBuilder b;
        for (const std::uint16_t x : v) b.u16(x);
        return b.data();
    };
    const auto u32s = [](std::initializer_list<std::uint32_t> v) {
        ByteBuilder b;
        for (const std::uint32_t x : v) b.u32(x);
        return b.data();
    };
    // Blue and black with two bytes of padding, then red and green with the same. Each pixel is
    // stored blue, green, red.
    const Bytes rows24 = {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    // Swaps the two 8-byte rows. Together with the header's negative height this must give the
    // same picture as the bottom-up form.
    Bytes top_down24(rows24.begin() + 8, rows24.end());
    top_down24.insert(top_down24.end(), rows24.begin(), rows24.begin() + 8);
    // One 2, one 3, row end, one 0, one 1, end mark: the same indices as the plain 8-bit rows,
    // written as runs of length one.
    const Bytes rle8 = {1, 2, 1, 3, 0, 0, 1, 0, 1, 1, 0, 1};
    // A single run of two pixels gives both colours of a row, because the halves of its byte are
    // used in turn.
    const Bytes rle4 = {2, 0x23, 0, 0, 2, 0x01, 0, 0, 0, 1};
    // The depths and encodings in the table share one picture, so nearly all are held to the same
    // probes. The 1-bit form has just two colours and its own. The 32-bit masks put red in the low
    // byte, so a reader that ignored them would swap red and blue. The two refused bitmaps must
    // leave the page white and give their reason in the log.
    return {
        {"EMR_STRETCHDIBITS: 1 bit",
         bitmap(dibHeader(1, 0, {0x00FF0000, 0x000000FF}), indexed1),
         {at(30, 30, kRed), at(50, 30, kBlue), at(30, 50, kBlue), at(50, 50, kRed)}},
        {"EMR_STRETCHDIBITS: 4 bits", bitmap(dibHeader(4, 0, kTable, 2), indexed4), quarters()},
        {"EMR_STRETCHDIBITS: 8 bits", bitmap(dibHeader(8, 0, kTable, 2), indexed8), quarters()},
        {"EMR_STRETCHDIBITS: BI_RLE8",
         bitmap(dibHeader(8, BI_RLE8, kTable, 2, static_cast<std::uint32_t>(rle8.size())), rle8),
         quarters()},
        {"EMR_STRETCHDIBITS: BI_RLE4",
         bitmap(dibHeader(4, BI_RLE4, kTable, 2, static_cast<std::uint32_t>(rle4.size())), rle4),
         quarters()},
        {"EMR_STRETCHDIBITS: 16 bits, 5-5-5",
         bitmap(dibHeader(16, 0, {}), u16s({0x001F, 0, 0x7C00, 0x03E0})), quarters()},
        {"EMR_STRETCHDIBITS: BI_BITFIELDS, 16 bits, 5-6-5",
         bitmap(dibHeader(16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}),
                u16s({0x001F, 0, 0xF800, 0x07E0})),
         quarters()},
        {"EMR_STRETCHDIBITS: BI_BITFIELDS, 16 bits, 5-5-5",
         bitmap(dibHeader(16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}),
                u16s({0x001F, 0, 0x7C00, 0x03E0})),
         quarters()},
        {"EMR_STRETCHDIBITS: 24 bits", bitmap(dibHeader(24, 0, {}), rows24), quarters()},
        {"EMR_STRETCHDIBITS: 24 bits stored top-down", bitmap(dibHeader(24, 0, {}, -2), top_down24),
         quarters()},
        {"EMR_STRETCHDIBITS: 32 bits",
         bitmap(dibHeader(32, 0, {}), u32s({0x0000FF, 0, 0xFF0000, 0x00FF00})), quarters()},
        {"EMR_STRETCHDIBITS: BI_BITFIELDS, 32 bits with masks of their own order",
         bitmap(dibHeader(32, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000}),
                u32s({0xFF0000, 0, 0x0000FF, 0x00FF00})),
         quarters()},
        {"EMR_STRETCHBLT",
         [=](EmfWriter& w) {
             ByteBuilder b;
             // The bounds, the target rectangle and the copy operation make nine words.
             b.i32(0).i32(0).i32(99).i32(99).i32(20).i32(20).i32(40).i32(40).u32(0x00CC0020);
             // The source origin and then a source transform as raw float bits; 0x3F800000 is 1.0,
             // which makes it the identity.
             b.i32(0).i32(0).u32(0x3F800000).u32(0).u32(0).u32(0x3F800000).u32(0).u32(0);
             // The background colour, the colour usage, four zero words for the bitmap's place,
             // and the source size, 2 by 2. The first of the zero words is word 19, the number
             // passed to withBitmap.
             b.u32(0).u32(DIB_RGB_COLORS).u32(0).u32(0).u32(0).u32(0).i32(2).i32(2);
             EmfWriter::withBitmap(b, 19, dibHeader(24, 0, {}), rows24);
             w.record(kStretchBlt, b);
         },
         quarters()},
        {"EMR_BITBLT: the brush alone",
         [](EmfWriter& w) {
             // PATCOPY uses no source, so the words for the bitmap stay zero and no bitmap is
             // attached. The red comes from the brush selected here.
             redFill(w);
             ByteBuilder b;
             b.i32(0).i32(0).i32(99).i32(99).i32(20).i32(20).i32(40).i32(40).u32(PATCOPY);
             b.i32(0).i32(0).u32(0x3F800000).u32(0).u32(0).u32(0x3F800000).u32(0).u32(0);
             b.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
             w.record(kBitBlt, b);
         },
         kSquare},
        {"EMR_STRETCHDIBITS: a JPEG",
         bitmap(dibHeader(24, 4, {}), Bytes(16, 0)),
         {clear(0, 0, 100, 100)},
         "flarion: enhanced metafile: EMR_STRETCHDIBITS records are not played (a bitmap of "
         "BI_JPEG, which is not drawn); left out\n"},
        {"EMR_STRETCHDIBITS: BI_BITFIELDS of 24 bits",
         bitmap(dibHeader(24, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF}), Bytes(16, 0)),
         {clear(0, 0, 100, 100)},
         "flarion: enhanced metafile: EMR_STRETCHDIBITS records are not played (a bitmap of "
         "BI_BITFIELDS with 24 bits a pixel, not 16 or 32); left out\n"},
    };
}

std::vector<Case> textCases() {
    // Selects a 20-pixel font, lets the case change the state, then writes four letters from (10,
    // 40). At 15 units a letter the line ends near x = 70, the right edge of the ink probe. wide
    // chooses between the W and A records, which are held to the same probes.
    const auto lettered = [](std::function<void(EmfWriter&)> before, bool wide) {
        return [=](EmfWriter& w) {
            w.font(3, -20, "Arial").values(kSelectObject, {3});
            before(w);
            w.text(10, 40, "HIXE", 15, wide);
        };
    };
    const auto nothing = [](EmfWriter&) {};
    // The probes ask for ink in a box and none beyond it rather than for exact pixels, so they do
    // not depend on the shapes of the letters.
    return {
        {"EMR_EXTCREATEFONTINDIRECTW and EMR_EXTTEXTOUTW",
         lettered(nothing, true),
         {ink(10, 40, 70, 60), clear(0, 0, 100, 38), clear(0, 65, 100, 100)}},
        {"EMR_EXTTEXTOUTA",
         lettered(nothing, false),
         {ink(10, 40, 70, 60), clear(0, 0, 100, 38), clear(0, 65, 100, 100)}},
        {"EMR_SETTEXTALIGN: the letters stand on the point",
         lettered([](EmfWriter& w) { w.values(kSetTextAlign, {TA_BOTTOM}); }, true),
         {ink(10, 20, 70, 40), clear(0, 42, 100, 100)}},
        {"EMR_EXTTEXTOUTW: an opaque rectangle",
         [](EmfWriter& w) {
             // The rectangle (0, 0) to (100, 30) is filled with the background colour although the
             // text lies below it, so the green at (90, 10) can come from the rectangle alone.
             w.values(kSetBkColor, {kGreen});
             w.font(3, -20, "Arial").values(kSelectObject, {3});
             w.text(10, 40, "HI", 15, true, ETO_OPAQUE, {0, 0, 100, 30});
         },
         {at(90, 10, kGreen), at(90, 50, kWhite), ink(10, 40, 40, 60)}},
        {"EMR_EXTTEXTOUTW: letters grow with the world transform",
         lettered(
             [](EmfWriter& w) {
                 // The point (10, 40) maps to (20 - 10, 80 - 40), which is itself, so any change
                 // in where the ink lies comes from the letters' size.
                 w.xform(kSetWorldTransform, {2, 0, 0, 2, -10, -40});
             },
             true),
         // The reference point stays; the letters reach twice as far down and across.
         {ink(10, 60, 100, 75), clear(0, 0, 100, 38)}},
        {"EMR_EXTTEXTOUTW: letters turn with the world transform",
         lettered(
             [](EmfWriter& w) {
                 // Sends (x, y) to (100 - y, x - 10).
                 w.xform(kSetWorldTransform, {0, 1, -1, 0, 100, -10});
             },
             true),
         // (10, 40) lands on (60, 0); the line runs down the page, the letters to its left.
         {ink(35, 5, 60, 65), clear(62, 0, 100, 100), clear(0, 70, 100, 100)}},
    };
}

// Records the player does not play: each named once in the log, the page left as it was.
std::vector<Case> leftOutCases() {
    std::vector<Case> cases;
    // A type without a known name appears in the log by its number, which the last entry checks.
    const std::pair<std::uint32_t, const char*> records[] = {
        {kSetMiterLimit, "EMR_SETMITERLIMIT"},
        {kFlattenPath, "EMR_FLATTENPATH"},
        {kWidenPath, "EMR_WIDENPATH"},
        {kExtFloodFill, "EMR_EXTFLOODFILL"},
        {kFrameRgn, "EMR_FRAMERGN"},
        {kInvertRgn, "EMR_INVERTRGN"},
        {kMaskBlt, "EMR_MASKBLT"},
        {kPlgBlt, "EMR_PLGBLT"},
        {kSetDibitsToDevice, "EMR_SETDIBITSTODEVICE"},
        {kAlphaBlend, "EMR_ALPHABLEND"},
        {kTransparentBlt, "EMR_TRANSPARENTBLT"},
        {kGradientFill, "EMR_GRADIENTFILL"},
        {kPolyTextOutW, "EMR_POLYTEXTOUTW"},
        {kSmallTextOut, "EMR_SMALLTEXTOUT"},
        {kCreatePalette, "EMR_CREATEPALETTE"},
        {200, "type 200"},
    };
    // The expected text stops at the opening bracket, because the reason that follows it differs
    // between records. The type is copied into the closure, which outlives this loop.
    for (const auto& [type, name] : records)
        cases.push_back(
            {name,
             [type = type](EmfWriter& w) {
                 // Twice: named once.
                 w.values(type, {0, 0, 99, 99, 0, 0, 0, 0});
                 // The values are eight filler numbers, not the layout of the record, since the
                 // player is expected to skip it.
                 w.values(type, {0, 0, 99, 99, 0, 0, 0, 0});
             },
             {clear(0, 0, 100, 100)},
             std::string("flarion: enhanced metafile: ") + name + " records are not played ("});
    return cases;
}

// Runs each case alone: records into a new metafile, playback into a new DC, then the page against
// the probes and the captured log against the case's text.
void playCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfWriter w(100, 100);
        c.draw(w);
        const Bytes bytes = w.bytes();
        HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        // A failure here returns from the function and skips the cases after it in the same table.
        ASSERT_NE(emf, nullptr);
        MemoryDc m(100, 100);
        // The frame has the size of the picture, so one unit of the metafile is one pixel and the
        // probes can use the records' own coordinates.
        const RECT frame{0, 0, 100, 100};
        // Opened right before playback and read right after it, so the log holds what playback
        // wrote and nothing from building the metafile.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(PlayEnhMetaFile(m.dc, emf, &frame));
        const std::string log = testing::internal::GetCapturedStderr();
        DeleteEnhMetaFile(emf);
        const auto image = platform::gdi::surfaceImage(m.dc);
        std::string wrong;
        // Gathers the failures of all probes, so one run shows everything that is wrong with a
        // picture, next to a dump of the page.
        for (const Probe& p : c.probes) wrong += check(image, p);
        EXPECT_EQ(wrong, "") << m.grid();
        // Silence is part of the result: a case that draws correctly but logs a complaint fails.
        if (c.log.empty()) {
            EXPECT_EQ(log, "");
        } else {
            // Position 0 means the log must begin with the expected text. The rest of the line may
            // differ, which the shortened texts of the left-out records rely on.
            EXPECT_EQ(log.find(c.log), 0u) << log;
            // Each kind once, on one line.
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        }
    }
}

}  // namespace

// Each table has a test of its own, so an assertion that ends one table early leaves the others to
// run.
TEST(EnhancedMetafilePlayer, LinesAndPolygonsOf32And16BitPoints) {
    playCases(lineAndPolygonCases());
}
TEST(EnhancedMetafilePlayer, ShapesArcsPathsAndRegions) { playCases(shapeAndPathCases()); }
TEST(EnhancedMetafilePlayer, ClipsMappingsAndState) { playCases(clipAndStateCases()); }
TEST(EnhancedMetafilePlayer, WorldTransforms) { playCases(worldCases()); }
TEST(EnhancedMetafilePlayer, PensAndBrushes) { playCases(penAndBrushCases()); }
TEST(EnhancedMetafilePlayer, BitmapsOfEveryDepthAndCompression) { playCases(bitmapCases()); }
TEST(EnhancedMetafilePlayer, Text) { playCases(textCases()); }
TEST(EnhancedMetafilePlayer, RecordsNotPlayedAreNamedInTheLog) { playCases(leftOutCases()); }
