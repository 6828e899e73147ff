// Enhanced metafiles in job files (codes 89 to 91) through the assembled server: pictures written
// from the public record layouts (testing/emf_writer.h) are printed on the PNG page, the raster
// printer's own PDF, PDF output and the PostScript printer, at 300 and 1200 dpi, and read back by
// outside programs (figure_prints.h: the PNG page itself, pdftoppm, ghostscript) where the
// pictures lie. Each picture must show its figures in their colours and nothing where it draws
// nothing; the same drawing as a Windows metafile, where the two formats share the records, must
// print the same; an outside reader of the same bytes (emf2svg) must find the same figures; and a
// record the server does not play must be named in its log.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "figure_prints.h"
#include "platform/gdi/dib_header.h"
#include "testing/emf_svg.h"
#include "testing/emf_writer.h"
#include "testing/wmf_writer.h"

namespace {

namespace fx = spoolhost_fixture;
using namespace figure_prints;
using fx::Box;
using fx::Frame;
using spoolhost_test::near;
using spoolhost_test::pixel;
using testing_support::ByteBuilder;
using testing_support::EmfWriter;
using testing_support::RgbImage;
using testing_support::WmfWriter;
using Bytes = std::vector<std::uint8_t>;
using Points = std::vector<EmfWriter::Point>;

constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255),
                   kBlack = RGB(0, 0, 0);
constexpr unsigned kFour = kPng | kPrinterPdf | kPdfOutput | kPostScriptPrinter;
constexpr int kReadDpi = paper_outputs::kCheckDpi;

// Every picture is 100 by 100 pixels of its own, printed an inch square: at the 100 dpi pages
// are read at, one of its pixels is one pixel read. Six places, three across and two down.
constexpr std::int32_t kSide = 1200, kPitch = 1440, kFirst = 1200;
Box placeOf(int index) {
    const std::int32_t left = kFirst + (index % 3) * kPitch, top = kFirst + (index / 3) * kPitch;
    return {left, top, left + kSide, top + kSide};
}
// The part of the page that is read: the six places.
const Box kRead{kFirst, kFirst, kFirst + 2 * kPitch + kSide, kFirst + kPitch + kSide};

// Record types and functions, from the public layouts.
enum : std::uint32_t {
    kSetPolyFillMode = 19,
    kMoveTo = 27,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreateBrush = 39,
    kRectangle = 43,
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kGradientFill = 118,
};
enum : std::uint16_t {
    kWmfPolygon = 0x0324,
    kWmfPolyline = 0x0325,
    kWmfPolyPolygon = 0x0538,
    kWmfCreateBrush = 0x02FC,
    kWmfCreatePen = 0x02FA,
    kWmfSelect = 0x012D,
    kWmfRectangle = 0x041B,
    kWmfMoveTo = 0x0214,
    kWmfLineTo = 0x0213,
    kWmfStretchDib = 0x0F43,
};
constexpr std::uint32_t kNullPen = 0x80000008, kGeometric = 0x10000, kFlatCap = 0x200,
                        kMiterJoin = 0x2000, kUserStyle = 7;

Points square(int l, int t, int r, int b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

// A box of a picture's pixels and what it must show there.
struct Expect {
    // kTrace: a line finer than a pixel read runs across the box: most of its columns hold a
    // pixel that is not quite white.
    enum Kind { kColour, kWhite, kTrace } kind;
    Box box;  // picture pixels
    COLORREF colour = 0;
};
Expect colourIn(int l, int t, int r, int b, COLORREF c) {
    return {Expect::kColour, {l, t, r, b}, c};
}
Expect whiteIn(int l, int t, int r, int b) { return {Expect::kWhite, {l, t, r, b}}; }
Expect traceIn(int l, int t, int r, int b) { return {Expect::kTrace, {l, t, r, b}}; }

struct Picture {
    const char* name;
    Bytes emf;
    Bytes wmf;  // the same drawing as a Windows metafile, where the records have a twin
    std::vector<Expect> expect;
    std::vector<std::string> svg;  // what the outside reader's SVG must hold
};

// --- The pictures --------------------------------------------------------------------------

EmfWriter redFill() {
    EmfWriter w(100, 100);
    w.values(kCreateBrush, {1, 0, kRed, 0}).values(kSelectObject, {1});
    w.values(kSelectObject, {kNullPen});
    return w;
}
WmfWriter redFillWmf() {
    WmfWriter w(100, 100, 100, 2);
    w.words(kWmfCreateBrush, {0, 0x00FF, 0, 0}).words(kWmfSelect, {0});
    w.words(kWmfCreatePen, {5, 0, 0, 0, 0}).words(kWmfSelect, {1});
    return w;
}
ByteBuilder wmfPoints(const Points& points, bool counted = true) {
    ByteBuilder b;
    if (counted) b.u16(static_cast<std::uint16_t>(points.size()));
    for (const auto& [x, y] : points)
        b.i16(static_cast<std::int16_t>(x)).i16(static_cast<std::int16_t>(y));
    return b;
}

// A square, two squares apart and a square with a hole, of 16-bit points.
Picture polygons() {
    const std::vector<Points> apart = {square(55, 5, 70, 45), square(80, 5, 95, 45)};
    const std::vector<Points> holed = {square(5, 55, 95, 95), square(35, 65, 65, 85)};
    EmfWriter e = redFill();
    e.poly(kPolygon16, square(5, 5, 45, 45), true);
    e.polyPoly(kPolyPolygon16, apart, true).polyPoly(kPolyPolygon16, holed, true);
    WmfWriter w = redFillWmf();
    w.record(kWmfPolygon, wmfPoints(square(5, 5, 45, 45)));
    for (const auto& figures : {apart, holed}) {
        ByteBuilder b;
        b.u16(2).u16(4).u16(4);
        for (const auto& f : figures) b.bytes(wmfPoints(f, false).data());
        w.record(kWmfPolyPolygon, b);
    }
    return {"EMR_POLYGON16 and EMR_POLYPOLYGON16",
            e.bytes(),
            w.bytes(),
            {colourIn(9, 9, 41, 41, kRed), colourIn(58, 9, 67, 41, kRed),
             colourIn(83, 9, 92, 41, kRed), colourIn(9, 58, 30, 92, kRed), whiteIn(72, 8, 78, 42),
             whiteIn(39, 68, 61, 82), whiteIn(8, 47, 92, 53)},
            {"#FF0000"}};
}

// Lines of 16-bit points: a wide geometric pen and a cosmetic one, both made by EMR_EXTCREATEPEN.
Picture lines() {
    EmfWriter e(100, 100);
    e.extCreatePen(1, kGeometric, 8, 0, kBlue).values(kSelectObject, {1});
    e.poly(kPolyline16, {{10, 20}, {90, 20}}, true);
    e.poly(kPolyBezier16, {{10, 45}, {35, 45}, {65, 45}, {90, 45}}, true);
    e.polyPoly(kPolyPolyline16, {{{10, 70}, {40, 70}}, {{60, 70}, {90, 70}}}, true);
    e.extCreatePen(2, 0, 1, 0, kBlue).values(kSelectObject, {2});
    e.values(kMoveTo, {10, 90}).poly(kPolylineTo16, {{90, 90}}, true);
    WmfWriter w(100, 100, 100, 2);
    w.words(kWmfCreatePen, {0, 8, 0, 0, 0xFF}).words(kWmfSelect, {0});
    for (const Points& p : std::vector<Points>{{{10, 20}, {90, 20}},
                                               {{10, 45}, {90, 45}},
                                               {{10, 70}, {40, 70}},
                                               {{60, 70}, {90, 70}}})
        w.record(kWmfPolyline, wmfPoints(p));
    w.words(kWmfCreatePen, {0, 0, 0, 0, 0xFF}).words(kWmfSelect, {1});
    w.words(kWmfMoveTo, {90, 10}).words(kWmfLineTo, {90, 90});
    return {
        "EMR_EXTCREATEPEN, EMR_POLYLINE16, EMR_POLYBEZIER16, EMR_POLYPOLYLINE16 and "
        "EMR_POLYLINETO16",
        e.bytes(),
        w.bytes(),
        {colourIn(15, 18, 85, 22, kBlue), colourIn(15, 43, 85, 47, kBlue),
         colourIn(15, 68, 35, 72, kBlue), colourIn(65, 68, 85, 72, kBlue), traceIn(15, 87, 85, 93),
         whiteIn(15, 28, 85, 37), whiteIn(45, 64, 55, 76), whiteIn(15, 77, 85, 86)},
        {"#0000FF"}};
}

// An extended geometric pen's flat ends and mitre join, and a user dash style: a corner 20 wide
// from (20, 60) east to (60, 60) and north to (60, 20), its outside tip filled to the square;
// below, a line 8 wide of dashes 20 long and gaps 10, each dash ended flat.
Picture capsAndJoins() {
    EmfWriter e(100, 100);
    e.extCreatePen(1, kGeometric | kFlatCap | kMiterJoin, 20, 0, kBlue).values(kSelectObject, {1});
    e.poly(kPolyline16, {{20, 60}, {60, 60}, {60, 20}}, true);
    e.extCreatePen(2, kGeometric | kFlatCap | kUserStyle, 8, 0, kBlue, {20, 10});
    e.values(kSelectObject, {2}).poly(kPolyline16, {{10, 88}, {90, 88}}, true);
    return {
        "EMR_EXTCREATEPEN with flat ends, a mitre join and a user style",
        e.bytes(),
        {},
        {colourIn(25, 53, 50, 67, kBlue), colourIn(63, 63, 70, 70, kBlue), whiteIn(8, 52, 18, 68),
         whiteIn(52, 8, 68, 18), colourIn(12, 85, 28, 92, kBlue), whiteIn(31, 82, 39, 95),
         colourIn(42, 85, 58, 92, kBlue), whiteIn(61, 82, 69, 95), colourIn(72, 85, 88, 92, kBlue)},
        {"#0000FF"}};
}

// The header of a 2 by 2 DIB and its table or masks.
Bytes dibHeader(int bits, std::uint32_t compression, const std::vector<std::uint32_t>& extra,
                std::uint32_t image_bytes = 0) {
    ByteBuilder b;
    b.u32(40).i32(2).i32(2).u16(1).u16(static_cast<std::uint16_t>(bits)).u32(compression);
    b.u32(image_bytes).i32(0).i32(0).u32(bits <= 8 ? static_cast<std::uint32_t>(extra.size()) : 0);
    b.u32(0);
    for (const std::uint32_t v : extra) b.u32(v);
    return b.data();
}

// Four bitmaps of red and green over blue and black: 24 bits beside bit fields of 16 bits (5-6-5)
// and of 32 bits with masks of their own order, and run-length 8-bit rows.
Picture bitmaps() {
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
    const Bytes rle8 = {1, 2, 1, 3, 0, 0, 1, 0, 1, 1, 0, 1};
    struct Dib {
        Bytes head, rows;
        std::int32_t x, y;
    };
    const Dib dibs[] = {
        {dibHeader(24, 0, {}), {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}, 5, 5},
        {dibHeader(16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}), u16s({0x001F, 0, 0xF800, 0x07E0}),
         55, 5},
        {dibHeader(32, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000}),
         u32s({0xFF0000, 0, 0x0000FF, 0x00FF00}), 5, 55},
        {dibHeader(8, BI_RLE8, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, 12), rle8, 55, 55},
    };
    EmfWriter e(100, 100);
    WmfWriter w(100, 100, 100, 1);
    std::vector<Expect> expect;
    for (const Dib& d : dibs) {
        e.stretchDib(d.x, d.y, 40, 40, 2, 2, d.head, d.rows);
        ByteBuilder b;
        b.u32(0x00CC0020).u16(0).i16(2).i16(2).i16(0).i16(0);
        b.i16(40).i16(40).i16(static_cast<std::int16_t>(d.y)).i16(static_cast<std::int16_t>(d.x));
        b.bytes(d.head).bytes(d.rows);
        w.record(kWmfStretchDib, b);
        const auto quarter = [&](int qx, int qy, COLORREF c) {
            expect.push_back(colourIn(d.x + qx * 20 + 4, d.y + qy * 20 + 4, d.x + qx * 20 + 16,
                                      d.y + qy * 20 + 16, c));
        };
        quarter(0, 0, kRed);
        quarter(1, 0, kGreen);
        quarter(0, 1, kBlue);
        quarter(1, 1, kBlack);
    }
    expect.push_back(whiteIn(47, 5, 53, 95));
    return {"EMR_STRETCHDIBITS of 24 bits, BI_BITFIELDS of 16 and 32 bits, and BI_RLE8",
            e.bytes(),
            w.bytes(),
            expect,
            {}};
}

// Figures through world transforms: a square turned an eighth of a turn, one scaled, one turned
// a quarter of a turn by a transform multiplied onto another.
Picture turned() {
    constexpr float k = 0.70710678f;
    EmfWriter e = redFill();
    e.xform(kSetWorldTransform, {k, k, -k, k, 27, 27});
    e.values(kRectangle, {-14, -14, 14, 14});
    e.xform(kModifyWorldTransform, {1, 0, 0, 1, 0, 0}, 1);  // identity
    e.xform(kSetWorldTransform, {2, 0, 0, 2, 0, 0});
    e.values(kRectangle, {30, 5, 45, 20});
    // A quarter turn, then the move that brings it back on the picture.
    e.xform(kSetWorldTransform, {1, 0, 0, 1, 100, 0});
    e.xform(kModifyWorldTransform, {0, 1, -1, 0, 0, 0}, 2);  // left multiply: turned first
    e.values(kRectangle, {60, 10, 90, 30});
    WmfWriter w = redFillWmf();
    w.record(kWmfPolygon, wmfPoints({{27, 7}, {47, 27}, {27, 47}, {7, 27}}));
    w.words(kWmfRectangle, {40, 90, 10, 60}).words(kWmfRectangle, {90, 90, 60, 70});
    return {
        "EMR_SETWORLDTRANSFORM and EMR_MODIFYWORLDTRANSFORM",
        e.bytes(),
        w.bytes(),
        {colourIn(22, 22, 32, 32, kRed), whiteIn(3, 3, 12, 12), whiteIn(42, 42, 50, 50),
         colourIn(64, 14, 86, 36, kRed), colourIn(74, 64, 86, 86, kRed), whiteIn(50, 62, 66, 95)},
        {}};
}

// A record the server does not play beside one it does: the square prints, the log names the
// other.
Picture notPlayed() {
    EmfWriter e = redFill();
    e.values(kGradientFill, {0, 0, 99, 99, 0, 0, 0});
    e.poly(kPolygon16, square(20, 20, 80, 80), true);
    return {"EMR_GRADIENTFILL",
            e.bytes(),
            {},
            {colourIn(25, 25, 75, 75, kRed), whiteIn(3, 3, 15, 15)},
            {}};
}

std::vector<Picture> pictures() {
    return {polygons(), lines(), bitmaps(), turned(), notPlayed(), capsAndJoins()};
}

// --- Checking ------------------------------------------------------------------------------

// The part of `region` (the image of kRead) where picture `index` lies, in its own pixels.
struct Part {
    const RgbImage& image;
    int left, top;
    COLORREF at(int x, int y) const { return pixel(image, left + x, top + y); }
};
Part partOf(const RgbImage& region, int index) {
    const Box b = placeOf(index);
    return {region, (b.left - kRead.left) * kReadDpi / 1200, (b.top - kRead.top) * kReadDpi / 1200};
}

// What the part shows in `e`'s box (a pixel in from its edges), as a sentence when it is not
// what is expected. `grey`: the output prints in black and white, a colour as ink.
std::string check(const Part& part, const Expect& e, bool grey) {
    int all = 0, ink = 0, near_colour = 0, columns = 0, traced = 0;
    for (int x = e.box.left + 1; x < e.box.right - 1; ++x) {
        bool trace = false;
        for (int y = e.box.top + 1; y < e.box.bottom - 1; ++y) {
            const COLORREF c = part.at(x, y);
            ++all;
            ink += paper_outputs::ink(c);
            near_colour += near(c, e.colour, 60);
            trace = trace || GetRValue(c) < 245 || GetGValue(c) < 245 || GetBValue(c) < 245;
        }
        ++columns;
        traced += trace;
    }
    const std::string where = "(" + std::to_string(e.box.left) + ", " + std::to_string(e.box.top) +
                              ")-(" + std::to_string(e.box.right) + ", " +
                              std::to_string(e.box.bottom) + "): ";
    switch (e.kind) {
        case Expect::kColour:
            if (grey ? ink * 10 < all * 9 : near_colour * 10 < all * 9)
                return where + std::to_string(grey ? ink : near_colour) + " of " +
                       std::to_string(all) + " pixels in the colour";
            break;
        case Expect::kWhite:
            if (ink != 0) return where + std::to_string(ink) + " inked pixels";
            break;
        case Expect::kTrace:
            if (traced * 10 < columns * 8)
                return where + "a trace in " + std::to_string(traced) + " of " +
                       std::to_string(columns) + " columns";
            break;
    }
    return "";
}

// The share of the picture's pixels inked in one part and not in the other.
double inkDifference(const Part& a, const Part& b) {
    int differ = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            differ += paper_outputs::ink(a.at(x, y)) != paper_outputs::ink(b.at(x, y));
    return differ / 10000.0;
}

JobWriter pageOf(const std::vector<Picture>& all, bool windows) {
    return fixturePage([&all, windows](Frame& f) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Picture& p = all[i];
            if (windows && p.wmf.empty()) continue;
            fx::metafile(f, windows ? 0 : 1, placeOf(static_cast<int>(i)), windows ? p.wmf : p.emf);
        }
    });
}

class EnhancedMetafile : public FigureServer {
protected:
    void printAt(int dpi) {
        ASSERT_NO_FATAL_FAILURE(startWithPrinters(paper_outputs::printersAt(dpi, "", true)));
        const std::vector<Picture> all = pictures();
        const Region region{kRead, fx::kLetter.length};
        const std::string at = " at " + std::to_string(dpi) + " dpi";
        const auto enhanced = printEverywhere("emf" + std::to_string(dpi),
                                              "codes 89 90 91 (enhanced metafiles" + at + ")",
                                              kFour, dpi, kReadDpi, pageOf(all, false), region);
        const auto windows = printEverywhere("wmf" + std::to_string(dpi),
                                             "codes 89 90 91 (Windows metafiles" + at + ")", kFour,
                                             dpi, kReadDpi, pageOf(all, true), region);
        for (const Output output : kOutputs) {
            if ((kFour & output) == 0) continue;
            const auto page = enhanced.find(output);
            if (page == enhanced.end()) continue;  // printEverywhere said why
            // The raster printer prints in black and white above 600 dpi.
            const bool grey = dpi > 600 && (output == kPng || output == kPrinterPdf);
            const auto twin = windows.find(output);
            for (std::size_t i = 0; i < all.size(); ++i) {
                const Picture& p = all[i];
                SCOPED_TRACE(std::string(p.name) + at + ", " + nameOf(output));
                const Part part = partOf(page->second, static_cast<int>(i));
                for (const Expect& e : p.expect) EXPECT_EQ(check(part, e, grey), "");
                if (!p.wmf.empty() && twin != windows.end())
                    EXPECT_LT(inkDifference(part, partOf(twin->second, static_cast<int>(i))), 0.04)
                        << "the Windows metafile of the same drawing prints otherwise";
            }
        }
        const std::string log = logText();
        EXPECT_NE(log.find("flarion: enhanced metafile: EMR_GRADIENTFILL records are not played "
                           "(gradient fills are not drawn); left out"),
                  std::string::npos)
            << log;
        EXPECT_TRUE(serverAlive()) << log;
    }
};

TEST_F(EnhancedMetafile, RecordsPrintOnEveryOutputAt300Dpi) { printAt(300); }
TEST_F(EnhancedMetafile, RecordsPrintOnEveryOutputAt1200Dpi) { printAt(1200); }

// The outside reader finds in the same bytes the figures' colours that the prints show.
TEST(EnhancedMetafileBytes, AnOutsideReaderFindsTheFigures) {
    for (const Picture& p : pictures()) {
        if (p.svg.empty()) continue;
        SCOPED_TRACE(p.name);
        const auto svg = testing_support::emfAsSvg(p.emf);
        ASSERT_TRUE(svg.has_value());
        for (const std::string& s : p.svg) EXPECT_NE(svg->find(s), std::string::npos) << *svg;
    }
}

}  // namespace
