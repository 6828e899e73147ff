/*
 * Checks how drawing calls on a device turn into calls on its publisher, and the geometry behind
 * them. The first three tests feed tables of numbers to static CPublisher functions for
 * arrowheads, polyline trimming and picture copies. The hook tests draw on a HookedDevice and
 * compare the strings its publisher recorded, in order, so one extra, missing or moved call fails
 * a case. Small builders assemble the expected strings for region clips and viewports, whose saved
 * states must nest and come off innermost first. The last test uses a CPDFPublisher with no writer
 * and looks for ink on the device's DC instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "pdf/pdf_publisher.h"
#include "recording_publisher.h"

namespace {

using spoolhost::CPublisher;
using spoolhost_test::HookedDevice;
using Calls = std::vector<std::string>;

// With a pen 10 wide the full arrow is 45 long with its notch 35 from the tip. A limit of 20
// shortens the length to 20 and scales the notch with it: 20 * 35 / 45 = 15.6, rounded to 16. A
// limit of 2 stops at length 5, whose notch is 5 * 35 / 45 = 3.9, so 4. A limit of -1 means none.
TEST(ArrowSize, FullSizeOrShortenedToTheLimit) {
    struct Case {
        const char* name;
        float width;
        DKLONG limit;
        DKLONG length;
        DKLONG notch;
    };
    const Case cases[] = {
        {"no limit", 10.0f, -1, 45, 35},
        {"limit not below the full length", 10.0f, 45, 45, 35},
        {"limit shortens, notch in proportion", 10.0f, 20, 20, 16},
        {"never shorter than 5", 10.0f, 2, 5, 4},
        {"thin pen rounds half up", 1.0f, -1, 5, 4},
        {"zero width", 0.0f, -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start at -1, a value no case expects, so an output that ArrowSize leaves unwritten
        // fails the comparison.
        DKLONG notch = -1, length = -1;
        CPublisher::ArrowSize(c.width, c.limit, &notch, &length);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(notch, c.notch);
    }
}

// Points close to an arrowed end would lie under its arrowhead. The first and last points stay in
// every case, even when all the points are near: 0, 2, 4, 6 becomes 0, 6. An end without an arrow
// keeps its neighbours, as the point at 1 does in the end-only case.
TEST(TrimPolyline, DropsPointsNearAnArrowedEnd) {
    struct Case {
        const char* name;
        bool start;
        bool end;
        std::vector<tagWTFMPOINT> in;
        std::vector<tagWTFMPOINT> want;
    };
    const Case cases[] = {
        {"start only", true, false, {{0, 0}, {3, 0}, {20, 0}, {21, 0}}, {{0, 0}, {20, 0}, {21, 0}}},
        {"end only", false, true, {{0, 0}, {1, 0}, {17, 0}, {20, 0}}, {{0, 0}, {1, 0}, {20, 0}}},
        {"both",
         true,
         true,
         {{0, 0}, {4, 0}, {50, 0}, {96, 0}, {100, 0}},
         {{0, 0}, {50, 0}, {100, 0}}},
        {"all near", true, true, {{0, 0}, {2, 0}, {4, 0}, {6, 0}}, {{0, 0}, {6, 0}}},
        {"no arrows", false, false, {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // TrimPolyline works in place on the array and the count it is given, so each case hands
        // it a copy of its constant input.
        auto points = c.in;
        auto count = static_cast<DKULONG>(points.size());
        CPublisher::TrimPolyline(10, 10, c.start, c.end, points.data(), &count);
        // This stops the test on a wrong count, since the loop below indexes the expected points
        // with the count that came back.
        ASSERT_EQ(count, c.want.size());
        for (DKULONG i = 0; i < count; ++i) {
            EXPECT_EQ(points[i].x, c.want[i].x) << i;
            EXPECT_EQ(points[i].y, c.want[i].y) << i;
        }
    }
}

// A pen 10 units wide with the given line ends on the current line slot.
void arrowPen(CDKBASE& device, unsigned char start, unsigned char end) {
    // Width 10 gives the arrow numbers used in the hook cases: length 45, notch 35, and back
    // corners 15 to either side of the line. An end value of 0 draws no arrowhead, and 10 draws
    // one.
    device.PenSetSize(10, 10, DKSLOT_LINE);
    device.LineSetEnds(start, end, DKSLOT_LINE);
}

// Where a picture fill puts copies of a 2 x 4 picture in a box 300 wide and 200 high at (100,
// 50): the first copy, how many there are, and the last.
TEST(PictureCopies, FitThePictureToTheBoxAsTheDrawingLibraryDoes) {
    // The factor matters to the cases of kinds 9 and 10. At 0 the picture keeps its own size along
    // the axis, above 1 it says how many copies share the box, and below 1 it is the share of the
    // picture stretched over the box: 0.25 of the picture on 200 units makes the whole of it 200 /
    // 0.25 = 800 high.
    struct Case {
        const char* name;
        unsigned char kind, anchor;
        float factor;
        CPublisher::PictureRect first;
        std::size_t count;
        CPublisher::PictureRect last;
    };
    // The right edge is at 400 and the bottom edge at 250, from which the anchored cases count
    // back. The 600-high picture on the bottom edge starts at 250 - 600 = -350, and the centred
    // one at 50 + (200 - 600) / 2 = -150.
    const CPublisher::PictureRect box{100, 50, 300, 200};
    const Case cases[] = {
        {"stretched", 7, 0, 0, box, 1, box},
        // 600 high from the bottom edge up: one copy, its lower part in the box.
        {"fit width from the bottom", 5, 8, 0, {100, -350, 300, 600}, 1, {100, -350, 300, 600}},
        // 100 wide from the left, three across.
        {"fit height", 6, 1, 0, {100, 50, 100, 200}, 3, {300, 50, 100, 200}},
        {"cover centred", 11, 5, 0, {100, -150, 300, 600}, 1, {100, -150, 300, 600}},
        {"contained at the bottom right", 3, 9, 0, {300, 50, 100, 200}, 1, {300, 50, 100, 200}},
        // The picture's own 4 units high, from the top: 50 copies down the box.
        {"own height down", 9, 2, 0, {100, 50, 300, 4}, 50, {100, 246, 300, 4}},
        // Height 200 / 3 from the bottom: the top copy reaches above the box.
        {"three times up",
         9,
         8,
         3,
         {100, 50, 300, 200.0 / 3},
         3,
         {100, 50 + 400.0 / 3, 300, 200.0 / 3}},
        // The bottom row of the four (a quarter) stretched over the box: the picture 800 high,
        // its bottom row on the box's.
        {"bottom quarter", 9, 8, 0.25f, {100, -550, 300, 800}, 1, {100, -550, 300, 800}},
        {"right half across", 10, 3, 0.5f, {-200, 50, 600, 200}, 1, {-200, 50, 600, 200}},
    };
    // Sizes such as 200 / 3 have no exact binary value, so rectangles are compared within a small
    // tolerance.
    const auto same = [](const CPublisher::PictureRect& a, const CPublisher::PictureRect& b) {
        return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6 &&
               std::abs(a.width - b.width) < 1e-6 && std::abs(a.height - b.height) < 1e-6;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto copies = CPublisher::PictureCopies(c.kind, c.anchor, c.factor, 2, 4, box);
        // This must hold before front() and back() are used, which are undefined on an empty
        // vector.
        ASSERT_EQ(copies.size(), c.count);
        EXPECT_TRUE(same(copies.front(), c.first))
            << copies.front().x << " " << copies.front().y << " " << copies.front().width << " "
            << copies.front().height;
        // The last copy shows that the list runs left to right or top to bottom whatever the
        // anchor is: three copies anchored at the bottom still end with the lowest. It also
        // catches spacing errors that add up, as the fiftieth copy 4 units high must start at 50 +
        // 49 * 4 = 246.
        EXPECT_TRUE(same(copies.back(), c.last))
            << copies.back().x << " " << copies.back().y << " " << copies.back().width << " "
            << copies.back().height;
    }
    // No copies of a picture or into a box without area, nor more than a page can show.
    EXPECT_TRUE(CPublisher::PictureCopies(7, 0, 0, 0, 4, box).empty());
    EXPECT_TRUE(CPublisher::PictureCopies(7, 0, 0, 2, 4, {0, 0, 0, 10}).empty());
    // A million copies, each one unit high, would fill this box. The result is an empty list, not
    // one cut off at some maximum.
    EXPECT_TRUE(CPublisher::PictureCopies(9, 1, 1e6f, 2, 4, {0, 0, 10, 1e6}).empty());
}

// A region of one rectangle made the clip.
void clipTo(CDKBASE& d, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    // The region has to be open before the rectangle is drawn, so that the rectangle becomes part
    // of it, and RgnSetClip then closes it and makes it the clip.
    d.RgnOpen();
    d.RectSqr(0x2000, x1, y1, x2, y2);
    d.RgnSetClip();
}

// Strings the expected fragments together in the order given, so a case can list clips going on
// and coming off as units, with the single restores between them.
Calls joined(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// What clipTo's region sends while it is recorded.
Calls regionDrawn(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    // The NewPath comes from opening the region. The other three come from the rectangle, and
    // repeat for each further rectangle in the same region.
    return {"NewPath", "Transform",
            "Rectangle " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                std::to_string(x2) + " " + std::to_string(y2),
            "Paint 2000"};
}

// A rectangle region clip put on: in a state of its own saved with no path, drawn again from its
// record, and the current point back at the drawing calls' (0, 0).
Calls clipOn(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    // The region was recorded as one Rectangle call, but comes back from the record as four
    // corners, so the expected calls are built from points.
    const auto at = [](const char* call, DKLONG x, DKLONG y) {
        return std::string(call) + " " + std::to_string(x) + " " + std::to_string(y);
    };
    // The SaveState here is owed one RestoreState, which takes this clip off again. Cases that use
    // this fragment must account for it apart from the state saved by ClipPush.
    return {"NewPath",
            "SaveState",
            "NewPath",
            at("MoveTo", x1, y1),
            at("LineTo", x2, y1),
            at("LineTo", x2, y2),
            at("LineTo", x1, y2),
            "ClosePath",
            "Clip even-odd",
            "NewPath",
            "Transform",
            "MoveTo 0 0"};
}

// The viewport (10, 20)-(30, 40) put on.
Calls viewportOn() {
    // Like a region clip, a viewport holds one saved state of its own that a later RestoreState
    // ends. Unlike clipOn, it neither starts with a NewPath nor moves the current point
    // afterwards.
    return {"SaveState",    "Transform",    "NewPath",   "MoveTo 10 20",  "LineTo 30 20",
            "LineTo 30 40", "LineTo 10 40", "ClosePath", "Clip even-odd", "NewPath"};
}

// Each case sets the line ends, runs one short drawing and compares the whole list of publisher
// calls. The hexadecimal number after Paint or Polyline is the flags value that went with the
// call, which mostly repeats the one the drawing passed in.
TEST(OutputHooks, PublishTheFiguresOfEachDrawingCall) {
    struct Case {
        const char* name;
        unsigned char start_end;
        unsigned char end_end;
        // A plain function pointer, so the lambdas can capture nothing, and each declares the
        // points and rectangles it draws with.
        void (*draw)(CDKBASE&);
        Calls want;
    };
    const Case cases[] = {
        {"plain line",
         0,
         0,
         [](CDKBASE& d) {
             d.MoveTo(0, 0);
             d.LineTo(100, 0);
         },
         {"Transform", "MoveTo 0 0", "Transform", "LineTo 100 0", "Paint 8000"}},
        {"arrowed line: arrowhead at the end, line shortened by the notch",
         0,
         10,
         [](CDKBASE& d) {
             // The tip is at 100, the back corners at 100 - 45 = 55 and the notch at 100 - 35 =
             // 65. The line itself runs to 66, one unit past the notch, so that it overlaps the
             // arrowhead and leaves no gap.
             d.MoveTo(0, 0);
             d.LineTo(100, 0);
         },
         {"Transform", "MoveTo 0 0", "Polyline 8001 2", "NewPath", "MoveTo 100 0", "LineTo 55 15",
          "LineTo 65 0", "LineTo 55 -15", "ClosePath", "Fill", "NewPath", "MoveTo 0 0",
          "LineTo 66 0", "Paint 8001"}},
        {"arrows at both ends of a short line: each limited to half of it",
         10,
         10,
         [](CDKBASE& d) {
             // Half of the 40 units limits each arrow to 20, which brings its notch to 16. The two
             // arrowheads meet at 20, and the line between the notches at 16 and 24 is drawn from
             // 15 to 25, again one unit into each.
             d.MoveTo(0, 0);
             d.LineTo(0, 40);
         },
         {"Transform",    "MoveTo 0 0",  "Polyline 8001 2", "NewPath",     "MoveTo 0 0",
          "LineTo 15 20", "LineTo 0 16", "LineTo -15 20",   "ClosePath",   "Fill",
          "NewPath",      "MoveTo 0 40", "LineTo -15 20",   "LineTo 0 24", "LineTo 15 20",
          "ClosePath",    "Fill",        "NewPath",         "MoveTo 0 15", "LineTo 0 25",
          "Paint 8001"}},
        {"closed polyline gets no arrowheads",
         10,
         10,
         [](CDKBASE& d) {
             // The flags 0xC000 close the figure, as the ClosePath shows, so it has no ends to put
             // arrowheads on even though the pen asks for both.
             tagWTFMPOINT p[3] = {{0, 0}, {100, 0}, {100, 100}};
             d.Polyline(0xC000, p, 3);
         },
         {"Transform", "Polyline C000 3", "NewPath", "MoveTo 0 0", "LineTo 100 0", "LineTo 100 100",
          "ClosePath", "Paint C000"}},
        {"polyline ending where it began gets no arrowheads",
         10,
         10,
         [](CDKBASE& d) {
             // Here the flags leave the path open, and no ClosePath is sent. The equal first and
             // last points alone keep the arrowheads away.
             tagWTFMPOINT p[3] = {{0, 0}, {100, 0}, {0, 0}};
             d.Polyline(0x8000, p, 3);
         },
         {"Transform", "Polyline 8000 3", "NewPath", "MoveTo 0 0", "LineTo 100 0", "LineTo 0 0",
          "Paint 8000"}},
        {"three-point curve is a dot at the anchor",
         0,
         0,
         [](CDKBASE& d) {
             // The middle point is the anchor. The outer two are control points with no
             // neighbouring anchor to bend towards, so neither (1, 1) nor (5, 5) shows up in the
             // path.
             tagWTFMPOINT p[3] = {{1, 1}, {30, 40}, {5, 5}};
             d.Curve(0x8000, p, 3);
         },
         {"Polyline 8000 2", "NewPath", "MoveTo 30 40", "Paint 8000"}},
        {"points are zero-length strokes",
         0,
         0,
         [](CDKBASE& d) {
             // Each point is a path of its own with its own Stroke, and its LineTo goes back to
             // where its MoveTo was.
             tagWTFMPOINT p[2] = {{1, 2}, {3, 4}};
             d.Points(0x8000, p, 2);
         },
         {"Transform", "NewPath", "Transform", "MoveTo 1 2", "LineTo 1 2", "Stroke", "NewPath",
          "Transform", "MoveTo 3 4", "LineTo 3 4", "Stroke"}},
        {"rectangle",
         0,
         0,
         [](CDKBASE& d) { d.RectSqr(0xA000, 10, 20, 30, 40); },
         {"Transform", "NewPath", "Rectangle 10 20 30 40", "Paint A000"}},
        {"rules and rounded rectangles are drawn from the publisher's path calls",
         0,
         0,
         [](CDKBASE& d) {
             // The rule changes the stroke colour, so it is wrapped in a saved state that keeps
             // the change from the rounded rectangle after it. That one starts at (0, 50), halfway
             // up its left side.
             d.LineRect(0, 0, 100, 0, 0);
             d.RectRnd(0xA000, 0, 0, 100, 100, 10, 10);
         },
         {"SaveState", "Transform", "SetStrokeColor", "NewPath", "Rectangle 0 0 100 0",
          "RestoreState", "Transform", "NewPath", "MoveTo 0 50", "CurveTo x9", "ClosePath",
          "Paint A000"}},
        // The library's nodes close a pie or a chord themselves; a full ellipse has neither, so
        // no radius is drawn into it whatever the arc kind.
        {"full ellipse of arc kind 1: curve closed and painted, no line to the centre",
         0,
         0,
         [](CDKBASE& d) { d.Arc(0xA000, 500, 500, 100, 100, 0.0f, 0.0f, 0.0f, 1); },
         {"Transform", "NewPath", "MoveTo 600 500", "CurveTo x5", "Paint 4001", "ClosePath",
          "Paint A000"}},
        {"closed quarter of a pie: the nodes run through the centre",
         0,
         0,
         [](CDKBASE& d) { d.Arc(0x6000, 500, 500, 100, 100, 0.0f, 90.0f, 0.0f, 0); },
         {"Transform", "NewPath", "MoveTo 600 500", "CurveTo x4", "Paint 4001", "ClosePath",
          "Paint 6000"}},
        {"full ellipse of an arc is closed but no pie",
         0,
         0,
         [](CDKBASE& d) { d.Arc(0x8000, 500, 500, 100, 100, 90.0f, 90.0f, 0.0f, 0); },
         {"Transform", "NewPath", "MoveTo 600 500", "CurveTo x5", "Paint 4001", "ClosePath",
          "Paint 8000"}},
        {"a region made the clip: the publisher clips to it in a state of its own, which comes "
         "off with the pushed clip, and a pop without a push restores nothing",
         0, 0,
         [](CDKBASE& d) {
             // The first pop ends two states, the clip's and then the one ClipPush saved. The
             // second pop finds no push left and must send nothing, or the publisher's saves and
             // restores would no longer match.
             d.ClipPush();
             clipTo(d, 0, 0, 100, 100);
             d.ClipPop();
             d.ClipPop();
         },
         joined({{"SaveState"},
                 regionDrawn(0, 0, 100, 100),
                 clipOn(0, 0, 100, 100),
                 {"RestoreState", "RestoreState"}})},
        {"a clip set after a second push replaces the first, which the pop puts on again", 0, 0,
         [](CDKBASE& d) {
             // The clip's state sits on top of the push's state. The second push therefore takes
             // the clip off, saves, and puts it on again above the new state. Setting the new clip
             // then ends just the upper copy, and the pop ends the new clip and the push before
             // the first clip goes on again.
             d.ClipPush();
             clipTo(d, 0, 0, 100, 100);
             d.ClipPush();
             clipTo(d, 50, 50, 150, 150);
             d.ClipPop();
             d.ClipPop();
         },
         joined({{"SaveState"},
                 regionDrawn(0, 0, 100, 100),
                 clipOn(0, 0, 100, 100),
                 {"RestoreState", "SaveState"},
                 clipOn(0, 0, 100, 100),
                 regionDrawn(50, 50, 150, 150),
                 {"RestoreState"},
                 clipOn(50, 50, 150, 150),
                 {"RestoreState", "RestoreState"},
                 clipOn(0, 0, 100, 100),
                 {"RestoreState", "RestoreState"}})},
        {"a clip set again in its level replaces it, and a region of nothing leaves none", 0, 0,
         [](CDKBASE& d) {
             // The second region is recorded before the first clip comes off. The region opened
             // with nothing in it sends its NewPath and then ends the clip's state, so the pop has
             // a single state left to restore, the push's own.
             d.ClipPush();
             clipTo(d, 0, 0, 100, 100);
             clipTo(d, 50, 50, 150, 150);
             d.RgnOpen();
             d.RgnSetClip();
             d.ClipPop();
         },
         joined({{"SaveState"},
                 regionDrawn(0, 0, 100, 100),
                 clipOn(0, 0, 100, 100),
                 regionDrawn(50, 50, 150, 150),
                 {"RestoreState"},
                 clipOn(50, 50, 150, 150),
                 {"NewPath", "RestoreState", "RestoreState"}})},
        {"a viewport set over a region clip goes under it: the clip comes off and on again", 0, 0,
         [](CDKBASE& d) {
             // The states must nest as push, viewport, region clip. As the clip is already on when
             // the viewport arrives, its state is ended first and it is drawn again above the
             // viewport.
             const tagWDKRECT viewport{10, 20, 30, 40};
             d.ClipPush();
             clipTo(d, 0, 0, 100, 100);
             d.ViewPortSet(0, 1, &viewport);
             d.ClipPop();
         },
         // At the pop, the region clip, the viewports and the push's state come off, and the
         // viewports, which stay, go on again.
         joined({{"SaveState"},
                 regionDrawn(0, 0, 100, 100),
                 clipOn(0, 0, 100, 100),
                 {"RestoreState"},
                 viewportOn(),
                 clipOn(0, 0, 100, 100),
                 {"RestoreState", "RestoreState", "RestoreState"},
                 viewportOn()})},
        {"a viewport clips the publisher within a saved state; turned off, the state is restored",
         0,
         0,
         [](CDKBASE& d) {
             // Two calls turn the viewport off but one RestoreState is expected: the second finds
             // none set and sends nothing.
             const tagWDKRECT viewport{10, 20, 30, 40};
             d.ViewPortSet(0, 1, &viewport);
             d.ViewPortSet(0, 0, nullptr);
             d.ViewPortSet(0, 0, nullptr);
         },
         {"SaveState", "Transform", "NewPath", "MoveTo 10 20", "LineTo 30 20", "LineTo 30 40",
          "LineTo 10 40", "ClosePath", "Clip even-odd", "NewPath", "RestoreState"}},
        {"a viewport set under a pushed clip goes on again after its pop, and ends with the "
         "transform level it was set in",
         0,
         0,
         [](CDKBASE& d) {
             // TfmPush sends nothing itself. The first SaveState is the clip push and the second
             // the viewport's, and the clip pop ends both. The viewport belongs to the transform
             // level, not to the clip, so it goes on again and ends at TfmPop.
             const tagWDKRECT viewport{10, 20, 30, 40};
             d.TfmPush();
             d.ClipPush();
             d.ViewPortSet(0, 1, &viewport);
             d.ClipPop();
             d.TfmPop();
         },
         {"SaveState",    "SaveState",     "Transform",    "NewPath",      "MoveTo 10 20",
          "LineTo 30 20", "LineTo 30 40",  "LineTo 10 40", "ClosePath",    "Clip even-odd",
          "NewPath",      "RestoreState",  "RestoreState", "SaveState",    "Transform",
          "NewPath",      "MoveTo 10 20",  "LineTo 30 20", "LineTo 30 40", "LineTo 10 40",
          "ClosePath",    "Clip even-odd", "NewPath",      "RestoreState"}},
        {"a viewport turned off under a clip pushed after it comes off when that clip is popped",
         0,
         0,
         [](CDKBASE& d) {
             // When the viewport is turned off, its state lies beneath the one saved by ClipPush
             // and cannot be restored alone. Nothing is sent until the pop, which then ends both,
             // upper one first.
             const tagWDKRECT viewport{10, 20, 30, 40};
             d.ViewPortSet(0, 1, &viewport);
             d.ClipPush();
             d.ViewPortSet(0, 0, nullptr);
             d.ClipPop();
         },
         {"SaveState", "Transform", "NewPath", "MoveTo 10 20", "LineTo 30 20", "LineTo 30 40",
          "LineTo 10 40", "ClosePath", "Clip even-odd", "NewPath", "SaveState", "RestoreState",
          "RestoreState"}},
        {"path open and close",
         0,
         0,
         [](CDKBASE& d) {
             // Inside an open region the polyline adds to the region's path, so it sends no
             // NewPath of its own as it does elsewhere. The closing and the final Paint with 6000
             // come from RgnDraw.
             d.RgnOpen();
             tagWTFMPOINT p[3] = {{0, 0}, {100, 0}, {100, 100}};
             d.Polyline(0x8000, p, 3);
             d.RgnDraw(0x6000);
         },
         {"NewPath", "Transform", "Polyline 8000 3", "MoveTo 0 0", "LineTo 100 0", "LineTo 100 100",
          "Paint 8000", "ClosePath", "Paint 6000"}},
        {"a region of two rectangles is one path holding both",
         0,
         0,
         [](CDKBASE& d) {
             // The missing NewPath before the second rectangle is the point of this case, as one
             // there would discard the first. The third Paint belongs to RgnDraw.
             d.RgnOpen();
             d.RectSqr(0x2000, 0, 0, 10, 10);
             d.RectSqr(0x2000, 20, 20, 30, 30);
             d.RgnDraw(0x2000);
         },
         {"NewPath", "Transform", "Rectangle 0 0 10 10", "Paint 2000", "Transform",
          "Rectangle 20 20 30 30", "Paint 2000", "Paint 2000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device and publisher for each case, so that no clip, viewport or pen end carries
        // over into the next list of calls.
        HookedDevice hooked;
        ASSERT_TRUE(hooked.initialize());
        arrowPen(*hooked.device, c.start_end, c.end_end);
        c.draw(*hooked.device);
        // In the folded list a run of curve calls stands as one entry with its count, such as
        // CurveTo x9, so the cases fix the number of curves but not their coordinates.
        EXPECT_EQ(hooked.publisher.folded(), c.want);
        // Each region a case opens is ended by RgnSetClip or RgnDraw, and the open flag must be
        // gone from the context afterwards.
        EXPECT_EQ(hooked.device->context()->flags & DKF_RGNOPEN, 0u);
    }
}

// With an arrow at one end the limit is the whole segment, not half of it. The full length of 45
// is cut to 20, which puts the back corners at 20 - 20 = 0.
TEST(OutputHooks, AVeryShortArrowedSegmentGetsAnArrowAsLongAsItself) {
    HookedDevice hooked;
    ASSERT_TRUE(hooked.initialize());
    arrowPen(*hooked.device, 0, 10);
    hooked.device->MoveTo(0, 0);
    hooked.device->LineTo(20, 0);  // below 4.5 pen widths
    const Calls& calls = hooked.publisher.calls;
    // Entries 0 to 3 are the transform, the move to the start, the polyline and a new path. The
    // arrowhead begins at entry 4 with its tip.
    ASSERT_GE(calls.size(), 7u);
    EXPECT_EQ(calls[4], "MoveTo 20 0");
    EXPECT_EQ(calls[5], "LineTo 0 15");  // arrow length 20: its back corners reach the start
}

// Both calls must be refused before anything reaches the publisher, so not even a Transform is
// recorded. The curve has four points, where the accepted ones in these tests have three or six.
TEST(OutputHooks, AZeroRadiusArcIsABadArgument) {
    HookedDevice hooked;
    ASSERT_TRUE(hooked.initialize());
    EXPECT_EQ(hooked.device->Arc(0x8000, 0, 0, 0, 10, 0.0f, 90.0f, 0.0f, 0), DKERR_BADARG);
    tagWTFMPOINT p[4] = {};
    EXPECT_EQ(hooked.device->Curve(0x8000, p, 4), DKERR_BADARG);
    EXPECT_TRUE(hooked.publisher.calls.empty());
}

// The six points are two anchors, each between its control points: (0, 0) and (300, 0), with the
// bend pulled towards y = 300. An arrowhead needs a straight piece to sit on, so the curve goes
// out as line segments.
TEST(OutputHooks, AnArrowedOpenCurveIsFlattenedIntoOnePolyline) {
    HookedDevice hooked;
    ASSERT_TRUE(hooked.initialize());
    arrowPen(*hooked.device, 10, 0);
    tagWTFMPOINT p[6] = {{0, 0}, {0, 0}, {0, 300}, {300, 300}, {300, 0}, {300, 0}};
    EXPECT_EQ(hooked.device->Curve(0x8000, p, 6), 0);
    const Calls& calls = hooked.publisher.calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "Transform");
    // A search backwards from position 0 can match just at the start of the string, so this tests
    // the prefix and leaves the number of points open.
    EXPECT_EQ(calls[1].rfind("Polyline 8000 ", 0), 0u) << calls[1];
    // Two points would be a straight line between the anchors, with the bend lost.
    EXPECT_NE(calls[1], "Polyline 8000 2");
    EXPECT_EQ(calls.back(), "Paint 8000");
    // The arrowhead sits on the first anchor; the flattened line starts behind its notch.
    EXPECT_EQ(calls[2], "NewPath");
    EXPECT_EQ(calls[3], "MoveTo 0 0");
}

TEST(OutputHooks, FiguresThePublisherDoesNotDrawAreDrawnByTheLibrary) {
    // A PDF publisher without a writer has no page to put rules, rounded rectangles and placed
    // bitmaps on: it says so, and the drawing library draws them on the device's DC instead.
    struct Case {
        const char* name;
        int (*draw)(CDKBASE&);
    };
    const Case cases[] = {
        {"rule", [](CDKBASE& d) { return d.LineRect(0, 0, 600, 120, 0); }},
        {"rounded rectangle",
         [](CDKBASE& d) { return d.RectRnd(DKPRIM_FILL, 0, 0, 600, 600, 100, 100); }},
        {"placed bitmap",
         [](CDKBASE& d) {
             // Four pixels of three bytes each, all zero, which is black in RGB and so differs
             // from the white the test counts against.
             const BYTE black[12] = {};
             void* handle = nullptr;
             EXPECT_EQ(d.BitmapCreate(0, 0, 600, 600, 2, 2, DKBMF_RGB24, 0, black, &handle, nullptr,
                                      0, nullptr, nullptr),
                       0);
             // The result is kept aside so that the bitmap can be deleted before it is returned.
             const int result = d.BitmapPut(handle, nullptr);
             d.BitmapDelete(handle);
             return result;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spoolhost_test::EngineFixture fixture;
        spoolhost::CPDFPublisher publisher(fixture.engine);
        HDC dc = platform::gdi::createDeviceDC(platform::gdi::colourPrinter24());
        {
            // The publisher is declared outside this block because the device holds a pointer to
            // it and must go first. SetDevice makes the link in the other direction before
            // Initialize runs.
            spoolhost::CPDFGraphicsInterface device(fixture.engine, &publisher, 1);
            publisher.SetDevice(&device);
            ASSERT_EQ(device.Initialize(dc, 0, 0), 1);
            // The cases draw with the fill or the line colour, so both slots are set to a colour
            // that shows against the white page.
            for (BYTE slot : {DKSLOT_FILL, DKSLOT_LINE})
                device.ColorSetRgbt(0, 0, 0, 0, 1, slot, 0);
            EXPECT_EQ(c.draw(device), 0);
            EXPECT_EQ(publisher.Writer(), nullptr);
            // The flag that turns the hooks off must not stay set once the library has drawn the
            // figure itself, or later calls would pass the publisher by.
            EXPECT_EQ(device.context()->flags & DKF_NOHOOKS, 0u);
        }
        // The pixels are read after the device has gone out of scope and before the DC is deleted.
        const auto image = platform::gdi::surfaceImage(dc);
        int inked = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) inked += image.at(x, y) != RGB(255, 255, 255);
        // Any pixel that is not white counts. The test asks whether the figure was drawn at all,
        // not where or in what shape.
        EXPECT_GT(inked, 0);
        DeleteDC(dc);
    }
}

}  // namespace
