// Every drawing code on every output of the assembled server. One job per row of the table below,
// its drawing frame written record by record from the job file's layouts, is submitted with
// jobtool to the real spoolhost and printed five ways (figure_prints.h): the raster printer's PNG
// page and its own PDF (one job), PDF output, PostScript output and the PostScript printer
// drawing the page itself. Each is read at 100 dpi by an outside program (the PNG page itself,
// pdftoppm, ghostscript) and the five pages are compared cell by cell: an output that lacks what
// the others draw, or draws what they do not, fails with the row's codes and the output's name.
// What a row must show on every output (a colour in a box, a box left white) is checked too, so
// that a figure that every output loses is found. Every PDF passes `qpdf --check` without a
// warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "figure_prints.h"
#include "testing/byte_builder.h"

namespace {

namespace fs = std::filesystem;
namespace fx = spoolhost_fixture;
using namespace figure_prints;
using fx::bitmapContinue;
using fx::bitmapCreate;
using fx::Box;
using fx::Frame;
using fx::kClosed;
using fx::kFill;
using fx::kFillSlot;
using fx::kLineSlot;
using fx::kOutline;
using fx::metafile;
using fx::pictureFill;
using fx::texture;
using paper_outputs::px;
using spoolhost_test::near;
using spoolhost_test::pixel;
using spoolhost_test::quoted;
using spoolhost_test::ToolRun;
using testing_support::ByteBuilder;
using testing_support::RgbImage;

// Pages are read at the resolution the printers print at.
constexpr int kDpi = paper_outputs::kCheckDpi;

// A black square beside every row's figures: the page printed, and was placed where it should be.
constexpr Box kMarker{6000, 1200, 6600, 1800};

// --- Pictures, written from their formats -------------------------------------------------------

// RGB24 rows (red, green, blue), top row first: the left half `left`, the right half `right`.
std::vector<std::uint8_t> halves(int width, int rows, const std::uint8_t (&left)[3],
                                 const std::uint8_t (&right)[3]) {
    std::vector<std::uint8_t> bits;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) bits.push_back(x < width / 2 ? left[c] : right[c]);
    return bits;
}

constexpr std::uint8_t kRed[3] = {255, 0, 0};
constexpr std::uint8_t kBlue[3] = {0, 0, 255};
constexpr std::uint8_t kYellow[3] = {255, 255, 0};
constexpr std::uint8_t kGreen[3] = {0, 160, 0};

std::uint64_t doubleBits(double d) {
    std::uint64_t u = 0;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// A red and yellow checker of 2 by 2 squares, 8 pixels square.
std::vector<std::uint8_t> checker() {
    std::vector<std::uint8_t> bits;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c) bits.push_back(((x / 4 + y / 4) % 2 ? kYellow : kRed)[c]);
    return bits;
}

// Code 29 on the fill slot: an 8 by 8 diagonal hatch, or, with width 0, the record that clears it.
void pattern(Frame& f, bool set) {
    const std::vector<std::uint8_t> hatch = {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81};
    jobclient::patternSet(f.job(), kFillSlot, set ? 8 : 0,
                          set ? hatch : std::vector<std::uint8_t>());
}

// Code 12 on the fill slot: a gradient of `kind` from red to blue (by way of yellow when `three`)
// in 16 bands a segment; kind 0 clears.
void gradient(Frame& f, std::uint8_t kind, bool three = false) {
    std::vector<std::array<std::uint8_t, 3>> colours;
    if (kind != 0) {
        for (const auto* c : three ? std::vector<const std::uint8_t*>{kRed, kYellow, kBlue}
                                   : std::vector<const std::uint8_t*>{kRed, kBlue})
            colours.push_back({c[0], c[1], c[2]});
    }
    jobclient::colorSetGradient(f.job(), kFillSlot, kind, 0.0f, colours, 16);
}

// Parameter words of a Windows-metafile record.
ByteBuilder words(std::initializer_list<int> values) {
    ByteBuilder b;
    for (int v : values) b.i16(static_cast<std::int16_t>(v));
    return b;
}

// A Windows metafile written from its record layouts: a header, records of a size in words, a
// function and parameters, and the end record.
class WmfWriter {
public:
    explicit WmfWriter(std::uint16_t objects) : m_objects(objects) {}
    WmfWriter& record(std::uint16_t function, const ByteBuilder& parameters) {
        const auto size = static_cast<std::uint32_t>(3 + parameters.size() / 2);
        m_records.u32(size).u16(function).bytes(parameters.data());
        m_largest = std::max(m_largest, size);
        return *this;
    }
    WmfWriter& record(std::uint16_t function, std::initializer_list<int> values) {
        return record(function, words(values));
    }
    // The metafile alone, as a plain Windows metafile.
    std::vector<std::uint8_t> plain() const {
        ByteBuilder out;
        const auto total = static_cast<std::uint32_t>(9 + m_records.size() / 2 + 3);
        out.u16(1).u16(9).u16(0x300).u32(total).u16(m_objects).u32(m_largest).u16(0);
        out.bytes(m_records.data()).u32(3).u16(0);
        return out.data();
    }
    // Behind the 22-byte placeable header that gives its box in units of `inch` to the inch.
    std::vector<std::uint8_t> placeable(const Box& box, std::uint16_t inch) const {
        ByteBuilder head;
        head.u32(0x9AC6CDD7).u16(0);
        for (std::int32_t v : {box.left, box.top, box.right, box.bottom})
            head.i16(static_cast<std::int16_t>(v));
        head.u16(inch).u32(0);
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < head.size(); i += 2)
            sum ^= static_cast<std::uint16_t>(head.data()[i] | head.data()[i + 1] << 8);
        head.u16(sum).bytes(plain());
        return head.data();
    }

private:
    std::uint16_t m_objects;
    std::uint32_t m_largest = 3;
    ByteBuilder m_records;
};

constexpr std::uint16_t kCreateBrush = 0x02FC, kCreatePen = 0x02FA, kCreateFont = 0x02FB,
                        kSelectObject = 0x012D, kRectangle = 0x041B, kEllipse = 0x0418,
                        kSetBkMode = 0x0102, kSetBkColor = 0x0201, kSetTextColor = 0x0209,
                        kSetTextAlign = 0x012E, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C,
                        kTextOut = 0x0521, kExtTextOut = 0x0A32;

// A Windows metafile: a black rectangle over the top left quarter of a 100 by 100 picture and a
// black ellipse over the bottom right quarter, with the metafile's own brush and pen. Placeable:
// its 22-byte header gives the picture's box.
std::vector<std::uint8_t> placeableMetafile() {
    WmfWriter w(2);
    w.record(kCreateBrush, {0, 0, 0, 0}).record(kSelectObject, {0});   // solid black
    w.record(kCreatePen, {5, 0, 0, 0, 0}).record(kSelectObject, {1});  // null pen
    w.record(kRectangle, {50, 50, 0, 0});                              // bottom, right, top, left
    w.record(kEllipse, {100, 100, 50, 50});
    return w.placeable({0, 0, 100, 100}, 100);
}

// The same picture as an enhanced metafile: logical units of 0.254 mm, a frame of 25.4 mm
// square (in 0.01 mm), stock black brush and null pen.
std::vector<std::uint8_t> enhancedMetafile() {
    ByteBuilder records;
    auto select = [&](std::uint32_t stock) { records.u32(37).u32(12).u32(stock); };
    select(0x80000004);                                         // BLACK_BRUSH
    select(0x80000008);                                         // NULL_PEN
    records.u32(43).u32(24).i32(0).i32(0).i32(50).i32(50);      // EMR_RECTANGLE
    records.u32(42).u32(24).i32(50).i32(50).i32(100).i32(100);  // EMR_ELLIPSE
    records.u32(14).u32(20).u32(0).u32(16).u32(20);             // EMR_EOF
    ByteBuilder file;
    const auto total = static_cast<std::uint32_t>(88 + records.size());
    file.u32(1).u32(88).i32(0).i32(0).i32(100).i32(100);  // bounds, device units
    file.i32(0).i32(0).i32(2540).i32(2540);               // frame, 0.01 mm
    file.u32(0x464D4520).u32(0x10000).u32(total).u32(6).u16(1).u16(0);
    file.u32(0).u32(0).u32(0);                   // description, palette
    file.i32(1000).i32(1000).i32(254).i32(254);  // device: pixels and millimetres
    file.bytes(records.data());
    return file.data();
}

// --- What every output must show ----------------------------------------------------------------

enum class Show {
    kColour,   // nearly every pixel inside the box near the colour
    kWhite,    // no ink inside the box
    kInk,      // most of the box inked, in whatever colours
    kBoth,     // both the colour and the second colour, each on a fifth of the box at least
    kTaller,   // the ink inside the box stands 0.6 inch high at least, twice as high as wide
    kSomeInk,  // a tenth of the box inked at least, as the strokes of letters ink it
    kTrace,    // a hundredth of the box inked at least: something of a size not known drawn there
};
struct Expect {
    Show show;
    Box box;
    COLORREF colour = 0;
    COLORREF second = 0;
    unsigned on = kEvery;  // the outputs it holds for
};

// How an output that differs on purpose is compared instead.
enum class Instead {
    kInkedCells,   // a cell inked or not as in the others, whatever its amount of ink or colour
    kNoLessInk,    // no cell with less ink than the others (it may draw more)
    kNoMoreInk,    // no cell with more ink than the others (it may draw less)
    kNotCompared,  // held to what the row expects of it alone, and left out of the others' median
};
struct Differs {
    unsigned outputs;
    Instead compare;
    const char* why;
};

struct Row {
    const char* name;
    const char* codes;
    std::function<void(Frame&)> draw;
    std::vector<Expect> expect;
    std::vector<Differs> differs{};
    std::int32_t escapement = -1;  // a word in a font turned this far (tenths of a degree)
    unsigned outputs = kEvery;     // those it prints on
};

COLORREF rgb(const std::uint8_t (&c)[3]) { return RGB(c[0], c[1], c[2]); }
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kTeal = RGB(0, 128, 128);

constexpr auto inked = paper_outputs::ink;

// What `page` shows in `e.box` (one pixel in from its edges, where edges may blur), as a
// sentence when it is not what the row expects.
std::string check(const RgbImage& page, const Expect& e) {
    const int left = px(e.box.left) + 1, top = px(e.box.top) + 1;
    const int right = px(e.box.right) - 1, bottom = px(e.box.bottom) - 1;
    int all = 0, ink = 0, near1 = 0, near2 = 0;
    int inkLeft = 1 << 30, inkRight = -1, inkTop = 1 << 30, inkBottom = -1;
    for (int y = std::max(top, 0); y < std::min(bottom, page.height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, page.width); ++x) {
            const COLORREF c = pixel(page, x, y);
            ++all;
            if (inked(c)) {
                ++ink;
                inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
            }
            near1 += near(c, e.colour, 60);
            near2 += near(c, e.second, 60);
        }
    if (all == 0) return "the box lies off the page";
    char says[200];
    std::snprintf(says, sizeof says,
                  " (%d of %d pixels inked, %d near the colour, %d near the second)", ink, all,
                  near1, near2);
    switch (e.show) {
        case Show::kColour:
            return near1 * 10 >= all * 9 ? "" : std::string("not the colour") + says;
        case Show::kWhite:
            return ink * 100 <= all ? "" : std::string("ink where none belongs") + says;
        case Show::kInk:
            return ink * 2 >= all ? "" : std::string("too little ink") + says;
        case Show::kBoth:
            return near1 * 5 >= all && near2 * 5 >= all ? ""
                                                        : std::string("not both colours") + says;
        case Show::kTaller:
            return ink > 0 && inkBottom - inkTop >= 60 &&
                           inkBottom - inkTop >= 2 * (inkRight - inkLeft)
                       ? ""
                       : std::string("no upright ink") + says;
        case Show::kSomeInk:
            return ink * 10 >= all ? "" : std::string("no letters") + says;
        case Show::kTrace:
            return ink * 100 >= all ? "" : std::string("no trace of ink") + says;
    }
    return "";
}

// --- The comparison -----------------------------------------------------------------------------

// Cells of 10 by 10 pixels (a tenth of an inch). A cell's ink is the share of its pixels that are
// inked, and its colour the mean of its inked pixels. An output differs from the others in a cell
// when its ink is more than 0.4 from the median of the five outputs' ink, or, where it and the
// median are both at least 0.8 inked, when a component of its colour is more than 80 from the
// median's. Edges of figures blur differently from one renderer to the next, so three differing
// cells are allowed an output; a fourth fails it.
constexpr int kCell = 10;
constexpr double kInkWithin = 0.4;
constexpr int kColourWithin = 80;
constexpr int kCellsAllowed = 3;
// Where an output differs on purpose in its amount of ink or its colours, a cell is inked when
// more than a pixel column of it is: a pattern's hatch covers a quarter of a cell at least.
constexpr double kSomeInk = 0.15;

struct Cell {
    double ink = 0;
    double rgb[3] = {0, 0, 0};
};
using Cells = std::vector<Cell>;

Cells cellsOf(const RgbImage& page, int across, int down) {
    Cells cells(static_cast<std::size_t>(across * down));
    for (int cy = 0; cy < down; ++cy)
        for (int cx = 0; cx < across; ++cx) {
            Cell& cell = cells[static_cast<std::size_t>(cy * across + cx)];
            int n = 0, inkedCount = 0;
            for (int y = cy * kCell; y < std::min((cy + 1) * kCell, page.height); ++y)
                for (int x = cx * kCell; x < std::min((cx + 1) * kCell, page.width); ++x) {
                    const COLORREF c = pixel(page, x, y);
                    ++n;
                    if (!inked(c)) continue;
                    ++inkedCount;
                    cell.rgb[0] += GetRValue(c), cell.rgb[1] += GetGValue(c),
                        cell.rgb[2] += GetBValue(c);
                }
            cell.ink = n == 0 ? 0 : static_cast<double>(inkedCount) / n;
            for (double& v : cell.rgb) v = inkedCount == 0 ? 255 : v / inkedCount;
        }
    return cells;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The cells where `mine` differs from the median of `all`, as a sentence (empty when within the
// allowance).
std::string compare(const Cells& mine, const std::vector<const Cells*>& all, int across,
                    const Differs* differsOnPurpose) {
    const Instead* instead = differsOnPurpose != nullptr ? &differsOnPurpose->compare : nullptr;
    int lacks = 0, adds = 0, colour = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        std::vector<double> inks, rgb[3];
        for (const Cells* other : all) {
            inks.push_back((*other)[i].ink);
            for (int c = 0; c < 3; ++c) rgb[c].push_back((*other)[i].rgb[c]);
        }
        const double ink = median(inks);
        bool differs = false;
        if (instead != nullptr && *instead == Instead::kNoLessInk) {
            if (mine[i].ink < ink - kInkWithin) {
                differs = true;
                ++lacks;
            }
        } else if (instead != nullptr && *instead == Instead::kNoMoreInk) {
            if (mine[i].ink > ink + kInkWithin) {
                differs = true;
                ++adds;
            }
        } else if (instead != nullptr) {
            const bool mineInked = mine[i].ink >= kSomeInk, othersInked = ink >= kSomeInk;
            if (mineInked != othersInked) {
                differs = true;
                ++(mineInked ? adds : lacks);
            }
        } else if (mine[i].ink < ink - kInkWithin) {
            differs = true;
            ++lacks;
        } else if (mine[i].ink > ink + kInkWithin) {
            differs = true;
            ++adds;
        } else if (mine[i].ink >= 0.8 && ink >= 0.8) {
            for (int c = 0; c < 3; ++c)
                if (std::abs(mine[i].rgb[c] - median(rgb[c])) > kColourWithin) differs = true;
            colour += differs;
        }
        if (differs) {
            const int x = static_cast<int>(i) % across, y = static_cast<int>(i) / across;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (lacks + adds + colour <= kCellsAllowed) return "";
    char says[400];
    std::snprintf(says, sizeof says,
                  "lacks ink the others have in %d cells, has ink they lack in %d, another colour "
                  "in %d, between (%d, %d) and (%d, %d) pixels",
                  lacks, adds, colour, left * kCell, top * kCell, (right + 1) * kCell,
                  (bottom + 1) * kCell);
    return differsOnPurpose == nullptr
               ? std::string(says)
               : says + std::string(" (compared so because ") + differsOnPurpose->why + ")";
}

// --- The rows -----------------------------------------------------------------------------------

const Box kSquare{1200, 1200, 3600, 3600};  // two inches from an inch in
const Box kTopLeft{1200, 1200, 2400, 2400};
const Box kTopRight{2400, 1200, 3600, 2400};
const Box kBottomRight{2400, 2400, 3600, 3600};
const Box kBelow{1200, 4200, 3600, 5400};  // the second figure of a row

Box inside(const Box& b, std::int32_t by) {
    return {b.left + by, b.top + by, b.right - by, b.bottom - by};
}

Expect colourIn(const Box& b, COLORREF c, unsigned on = kEvery) {
    return {Show::kColour, b, c, 0, on};
}
Expect whiteIn(const Box& b) { return {Show::kWhite, b}; }
Expect inkIn(const Box& b) { return {Show::kInk, b}; }
Expect lettersIn(const Box& b) { return {Show::kSomeInk, b}; }

// A pattern on PDF output is its foreground colour.
const Differs kPatternPlainOnPdf{kPdfOutput, Instead::kInkedCells,
                                 "PDF output fills a patterned area with the pattern's colour"};

std::vector<Row> lineRows() {
    std::vector<Row> rows;
    rows.push_back(
        {"lines from point to point",
         "23 21 32",
         [](Frame& f) {
             f.colour(kLineSlot, 0, 0, 255);
             f.pen(48);
             f.record(23, ByteBuilder().i32(1200).i32(1800));
             f.record(21, ByteBuilder().i32(3600).i32(1800));
             f.record(21, ByteBuilder().i32(3600).i32(3600));
         },
         {colourIn({1500, 1780, 3300, 1820}, RGB(0, 0, 255)),
          colourIn({3580, 2100, 3620, 3300}, RGB(0, 0, 255)), whiteIn({1200, 2100, 3400, 3600})}});
    rows.push_back({"rules, filled and outlined",
                    "82",
                    [](Frame& f) {
                        f.colour(kFillSlot, 0, 0, 0);
                        f.colour(kLineSlot, 0, 0, 0);
                        auto rule = [&](Box b, bool filled) {
                            f.record(82, ByteBuilder()
                                             .u32(static_cast<std::uint32_t>(b.left))
                                             .u32(static_cast<std::uint32_t>(b.top))
                                             .u32(static_cast<std::uint32_t>(b.right - b.left))
                                             .u32(static_cast<std::uint32_t>(b.bottom - b.top))
                                             .u32(filled));
                        };
                        rule(kTopLeft, true);
                        rule({1200, 3000, 3600, 3060}, false);
                    },
                    {colourIn(kTopLeft, kBlack), inkIn({1200, 3000, 3600, 3060}),
                     whiteIn({1200, 2500, 3600, 2900})}});
    rows.push_back({"line rectangles",
                    "24",
                    [](Frame& f) {
                        f.colour(kLineSlot, 0, 0, 255);
                        f.colour(kFillSlot, 0, 0, 255);
                        f.record(24, ByteBuilder().i32(1200).i32(1200).i32(3600).i32(1440).u8(0));
                        f.record(24, ByteBuilder().i32(1200).i32(1200).i32(1440).i32(3600).u8(1));
                    },
                    {inkIn({1200, 1200, 3600, 1440}), inkIn({1200, 1500, 1440, 3600}),
                     whiteIn(kBottomRight)}});
    rows.push_back({"dashed thick polyline",
                    "28 32 35",
                    [](Frame& f) {
                        f.colour(kLineSlot, 0, 128, 0);
                        f.pen(36);
                        f.record(28,
                                 ByteBuilder().u8(kLineSlot).u16(2).u8(0).u8(0).u16(240).u16(240));
                        f.points(35, kOutline, {{1200, 1800}, {3600, 1800}, {3600, 3600}});
                    },
                    {whiteIn({1200, 2100, 3400, 3600})}});
    rows.push_back({"open polyline",
                    "35",
                    [](Frame& f) {
                        f.colour(kLineSlot, 0, 0, 0);
                        f.pen(36);
                        f.points(35, kOutline, {{1200, 1200}, {3600, 3600}, {3600, 1200}});
                    },
                    {whiteIn({1300, 2600, 2200, 3500})}});
    rows.push_back({"points",
                    "34",
                    [](Frame& f) {
                        f.colour(kLineSlot, 0, 0, 0);
                        f.colour(kFillSlot, 0, 0, 0);
                        f.pen(120);
                        f.points(34, kOutline | kFill, {{1500, 1500}, {3000, 1500}, {1500, 3000}});
                    },
                    {whiteIn(kBottomRight)}});
    rows.push_back({"arrowheads at both ends of a line",
                    "25 26 35",
                    [](Frame& f) {
                        f.colour(kLineSlot, 0, 0, 0);
                        f.colour(kFillSlot, 0, 0, 0);
                        f.pen(48);
                        f.record(25, ByteBuilder().u32(Frame::bitsOf(1.0f)));
                        f.record(26, ByteBuilder().u8(kLineSlot).u8(10).u8(10));
                        f.points(35, kOutline, {{1200, 2400}, {3600, 2400}});
                    },
                    {colourIn({1800, 2376, 3000, 2424}, kBlack)},
                    {{kPdfOutput, Instead::kNoLessInk,
                      "PDF output draws arrowheads for a line twice as wide as its pen"}}});
    return rows;
}

std::vector<Row> shapeRows() {
    std::vector<Row> rows;
    rows.push_back({"rectangle filled and outlined",
                    "36",
                    [](Frame& f) {
                        f.colour(kFillSlot, 255, 0, 0);
                        f.colour(kLineSlot, 0, 0, 255);
                        f.pen(60);
                        f.rect(kFill | kOutline, kSquare);
                    },
                    {colourIn(inside(kSquare, 240), rgb(kRed))}});
    rows.push_back(
        {"rounded rectangle",
         "37",
         [](Frame& f) {
             f.colour(kFillSlot, 0, 160, 0);
             f.record(37, ByteBuilder()
                              .u16(kFill)
                              .i32(kSquare.left)
                              .i32(kSquare.top)
                              .i32(kSquare.right)
                              .i32(kSquare.bottom)
                              .i32(600)
                              .i32(600));
         },
         {colourIn(inside(kSquare, 300), rgb(kGreen)), whiteIn({1200, 1200, 1260, 1260})}});
    rows.push_back(
        {"polygon, filled with an outline",
         "35",
         [](Frame& f) {
             f.colour(kFillSlot, 0, 160, 0);
             f.colour(kLineSlot, 0, 0, 255);
             f.points(35, kFill | kClosed | kOutline, {{1200, 1200}, {3600, 1200}, {2400, 3600}});
         },
         {colourIn({2200, 1500, 2600, 2000}, rgb(kGreen)), whiteIn({1200, 3000, 1800, 3600})}});
    rows.push_back(
        {"fill rules: even-odd and winding",
         "19 35",
         [](Frame& f) {
             f.colour(kFillSlot, 0, 0, 0);
             // A five-pointed star twice: the even-odd rule leaves its middle white.
             for (const std::uint8_t rule : {0, 1}) {
                 f.record(19, ByteBuilder().u8(kFillSlot).u8(rule));
                 const std::int32_t dy = rule == 0 ? 0 : 3000;
                 f.points(35, kFill | kClosed,
                          {{2400, 1200 + dy},
                           {3105, 3371 + dy},
                           {1259, 2029 + dy},
                           {3541, 2029 + dy},
                           {1695, 3371 + dy}});
             }
         },
         {whiteIn({2300, 2300, 2500, 2500}), colourIn({2300, 5300, 2500, 5500}, kBlack)}});
    rows.push_back(
        {"Bezier curve, filled",
         "16",
         [](Frame& f) {
             f.colour(kFillSlot, 0, 0, 255);
             // A circle of four nodes (in-control, anchor, out-control).
             constexpr std::int32_t c = 2400, r = 1200, k = 663;
             f.points(16, kFill | kClosed,
                      {{c - k, c - r},
                       {c, c - r},
                       {c + k, c - r},
                       {c + r, c - k},
                       {c + r, c},
                       {c + r, c + k},
                       {c + k, c + r},
                       {c, c + r},
                       {c - k, c + r},
                       {c - r, c + k},
                       {c - r, c},
                       {c - r, c - k}});
         },
         {colourIn({2000, 2000, 2800, 2800}, RGB(0, 0, 255)), whiteIn({1200, 1200, 1400, 1400})}});
    rows.push_back(
        {"B-spline, filled",
         "7",
         [](Frame& f) {
             f.colour(kFillSlot, 0, 160, 0);
             f.points(7, kFill | kClosed, {{1200, 1200}, {3600, 1200}, {3600, 3600}, {1200, 3600}});
         },
         {colourIn({2200, 2200, 2600, 2600}, rgb(kGreen))}});
    rows.push_back(
        {"ellipse",
         "1",
         [](Frame& f) {
             f.colour(kFillSlot, 255, 0, 0);
             f.arc(kFill | kClosed, 2400, 2400, 1200, 800, 0, 360, 0);
         },
         {colourIn({1900, 2100, 2900, 2700}, rgb(kRed)), whiteIn({1200, 1200, 1500, 1500})}});
    rows.push_back({"pie",
                    "1",
                    [](Frame& f) {
                        f.colour(kFillSlot, 255, 0, 0);
                        f.arc(kFill | kClosed, 2400, 2400, 1200, 1200, 0, 90, 0);
                    },
                    {whiteIn({1200, 1200, 2300, 2300}), whiteIn({1200, 2500, 2300, 3600})}});
    rows.push_back({"chord",
                    "1",
                    [](Frame& f) {
                        f.colour(kFillSlot, 0, 0, 255);
                        f.arc(kFill | kClosed, 2400, 2400, 1200, 1200, 0, 180, 1);
                    },
                    {}});
    rows.push_back({"open arc",
                    "1",
                    [](Frame& f) {
                        f.colour(kLineSlot, 0, 0, 0);
                        f.pen(48);
                        f.arc(kOutline, 2400, 2400, 1200, 1200, 0, 270, 0);
                    },
                    {whiteIn({2100, 2100, 2700, 2700})}});
    return rows;
}

std::vector<Row> regionRows() {
    std::vector<Row> rows;
    rows.push_back({"region of two rectangles, drawn",
                    "39 36 40",
                    [](Frame& f) {
                        f.colour(kFillSlot, 0, 0, 255);
                        f.record(39);
                        f.rect(kFill, kTopLeft);
                        f.rect(kFill, kBottomRight);
                        f.record(40, ByteBuilder().u16(kFill));
                    },
                    {colourIn(kTopLeft, RGB(0, 0, 255)), colourIn(kBottomRight, RGB(0, 0, 255)),
                     whiteIn(kTopRight)}});
    rows.push_back({"region made the clip, then popped",
                    "8 39 36 41 9",
                    [](Frame& f) {
                        f.colour(kFillSlot, 255, 0, 0);
                        f.record(8);
                        f.record(39);
                        f.rect(kFill, kTopLeft);
                        f.record(41);
                        f.rect(kFill, kSquare);  // only its top left quarter shows
                        f.record(9);
                        f.rect(kFill, kBelow);  // the clip is gone again
                    },
                    {colourIn(kTopLeft, rgb(kRed)), whiteIn(kTopRight), whiteIn(kBottomRight),
                     colourIn(kBelow, rgb(kRed))}});
    rows.push_back({"attributes pushed, changed and popped",
                    "3 14 2 4",
                    [](Frame& f) {
                        f.colour(kFillSlot, 255, 0, 0);
                        f.record(3);
                        f.colour(kFillSlot, 0, 0, 255);
                        f.rect(kFill, kTopLeft);
                        f.record(2);
                        f.rect(kFill, kTopRight);  // red again
                        f.colour(1, 0, 160, 0);
                        f.record(4, ByteBuilder().u8(1).u8(kLineSlot));
                        f.rect(kFill, kBottomRight);  // the second fill slot's green
                        f.record(4, ByteBuilder().u8(kFillSlot).u8(kLineSlot));
                    },
                    {colourIn(kTopLeft, RGB(0, 0, 255)), colourIn(kTopRight, rgb(kRed)),
                     colourIn(kBottomRight, rgb(kGreen))}});
    rows.push_back(
        {"transform pushed, moved and turned, then popped",
         "43 47 44 42",
         [](Frame& f) {
             f.colour(kFillSlot, 0, 0, 255);
             f.record(43);
             // Both before the world matrix: the square turns about its centre, which
             // then moves to the middle of the two-inch square.
             f.record(47, ByteBuilder().u8(1).u8(0).u64(doubleBits(2400)).u64(doubleBits(2400)));
             const float half = std::sqrt(0.5f);
             f.record(44,
                      ByteBuilder().u8(1).u8(0).u32(Frame::bitsOf(half)).u32(Frame::bitsOf(half)));
             f.rect(kFill, {-600, -600, 600, 600});
             f.record(42);
             f.rect(kFill, kBelow);
         },
         {colourIn({2200, 2200, 2600, 2600}, RGB(0, 0, 255)), whiteIn({1700, 1700, 1900, 1900}),
          whiteIn({2900, 2900, 3100, 3100}), colourIn(kBelow, RGB(0, 0, 255))}});
    // Setting the clip replaces the one in force, whatever was pushed between; each pop brings
    // back the clip of the level below.
    rows.push_back(
        {"a second clip set after a second push, then both popped",
         "8 39 36 41 9",
         [](Frame& f) {
             f.colour(kFillSlot, 255, 0, 0);
             f.record(8);
             f.record(39);
             f.rect(kFill, kTopLeft);
             f.record(41);
             f.record(8);
             f.record(39);
             f.rect(kFill, {1800, 1800, 3000, 3000});
             f.record(41);
             f.rect(kFill, kSquare);  // all of the second clip shows
             f.record(9);
             f.colour(kFillSlot, 0, 0, 255);
             f.rect(kFill, {1200, 1200, 3600, 1800});  // the first clip's part only
             f.record(9);
             f.rect(kFill, kBelow);  // no clip left
         },
         {colourIn({1800, 1800, 3000, 3000}, rgb(kRed)),
          colourIn({1200, 1200, 2400, 1800}, RGB(0, 0, 255)), whiteIn({2424, 1200, 3600, 1776}),
          whiteIn({1200, 1824, 1776, 3600}), whiteIn({3024, 1824, 3600, 3600}),
          whiteIn({1824, 3024, 2976, 3600}), colourIn(kBelow, RGB(0, 0, 255))}});
    return rows;
}

std::vector<Row> fillRows() {
    std::vector<Row> rows;
    rows.push_back({"pattern, teal on yellow",
                    "29",
                    [](Frame& f) {
                        f.colour(kFillSlot, 0, 128, 128);
                        f.colour(kFillSlot, 255, 255, 0, 0, false);
                        pattern(f, true);
                        f.rect(kFill, kSquare);
                    },
                    {{Show::kBoth, kSquare, kTeal, rgb(kYellow), kEvery & ~kPdfOutput},
                     colourIn(kSquare, kTeal, kPdfOutput)},
                    {kPatternPlainOnPdf}});
    rows.push_back({"pattern with a transparent background over a yellow box",
                    "29 15",
                    [](Frame& f) {
                        f.colour(kFillSlot, 255, 255, 0);
                        f.rect(kFill, kSquare);
                        f.colour(kFillSlot, 0, 128, 128);
                        f.record(15, ByteBuilder().u8(kFillSlot).u8(0).u16(255));
                        pattern(f, true);
                        f.rect(kFill, kSquare);
                    },
                    {{Show::kBoth, kSquare, kTeal, rgb(kYellow), kEvery & ~kPdfOutput},
                     colourIn(kSquare, kTeal, kPdfOutput)},
                    {kPatternPlainOnPdf}});
    rows.push_back({"pattern cleared",
                    "29",
                    [](Frame& f) {
                        f.colour(kFillSlot, 0, 0, 0);
                        f.colour(kFillSlot, 255, 255, 0, 0, false);
                        pattern(f, true);
                        pattern(f, false);
                        f.rect(kFill, kSquare);
                    },
                    {colourIn(kSquare, kBlack)}});
    for (const auto& [kind, name] : {std::pair<std::uint8_t, const char*>{1, "linear gradient"},
                                     {4, "radial gradient"},
                                     {2, "rectangular gradient"}})
        rows.push_back({name,
                        "12",
                        [kind = kind](Frame& f) {
                            gradient(f, kind);
                            f.rect(kFill, kSquare);
                        },
                        {inkIn(kSquare)}});
    rows.push_back({"linear gradient of three colours",
                    "12",
                    [](Frame& f) {
                        gradient(f, 1, true);
                        f.rect(kFill, kSquare);
                    },
                    {inkIn(kSquare)},
                    {{kPdfOutput | kPostScript, Instead::kInkedCells,
                      "PDF and PostScript output blend a gradient's first and last colours "
                      "only"}}});
    rows.push_back({"gradient cleared",
                    "12",
                    [](Frame& f) {
                        f.colour(kFillSlot, 0, 160, 0);
                        gradient(f, 1);
                        gradient(f, 0);
                        f.rect(kFill, kSquare);
                    },
                    {colourIn(kSquare, rgb(kGreen))}});
    rows.push_back({"transparent fill and line colours (code 14)",
                    "14",
                    [](Frame& f) {
                        f.colour(kFillSlot, 255, 0, 0, 200);
                        f.rect(kFill, kTopLeft);
                        f.colour(kLineSlot, 0, 0, 255, 255);
                        f.pen(60);
                        f.points(35, kOutline, {{1200, 3000}, {3600, 3000}});
                    },
                    {whiteIn(kSquare)}});
    rows.push_back({"transparency set alone (code 15)",
                    "15",
                    [](Frame& f) {
                        f.colour(kFillSlot, 255, 0, 0);
                        f.record(15, ByteBuilder().u8(kFillSlot).u8(1).u16(200));
                        f.rect(kFill, kTopLeft);
                        f.colour(kLineSlot, 0, 0, 255);
                        f.record(15, ByteBuilder().u8(kLineSlot).u8(1).u16(255));
                        f.pen(60);
                        f.points(35, kOutline, {{1200, 3000}, {3600, 3000}});
                    },
                    {whiteIn(kSquare)}});
    rows.push_back({"transparency cleared again",
                    "14 15",
                    [](Frame& f) {
                        f.colour(kFillSlot, 255, 0, 0);
                        f.record(15, ByteBuilder().u8(kFillSlot).u8(1).u16(255));
                        f.rect(kFill, kTopLeft);
                        f.record(15, ByteBuilder().u8(kFillSlot).u8(1).u16(0));
                        f.rect(kFill, kBottomRight);
                    },
                    {whiteIn(kTopLeft), colourIn(kBottomRight, rgb(kRed))}});
    rows.push_back({"colour set transparent, then made opaque",
                    "14 15",
                    [](Frame& f) {
                        f.colour(kFillSlot, 255, 0, 0, 255);
                        f.rect(kFill, kTopLeft);
                        f.record(15, ByteBuilder().u8(kFillSlot).u8(1).u16(0));
                        f.rect(kFill, kBottomRight);  // red, the colour's own
                    },
                    {whiteIn(kTopLeft), colourIn(kBottomRight, rgb(kRed))}});
    return rows;
}

std::vector<Row> pictureRows() {
    std::vector<Row> rows;
    rows.push_back({"texture",
                    "50 51",
                    [](Frame& f) {
                        texture(f, 8, 8, checker());
                        f.record(51, ByteBuilder().u8(kFillSlot).u8(1).u16(0).u16(0).u16(0).u16(0));
                        f.rect(kFill, kSquare);
                    },
                    {{Show::kBoth, kSquare, rgb(kRed), rgb(kYellow)}}});
    rows.push_back(
        {"texture cleared",
         "50",
         [](Frame& f) {
             texture(f, 8, 8, checker());
             f.rect(kFill, kTopLeft);
             texture(f, 0, 0, {});
             f.colour(kFillSlot, 0, 0, 0);
             f.rect(kFill, kBottomRight);
         },
         {{Show::kBoth, kTopLeft, rgb(kRed), rgb(kYellow)}, colourIn(kBottomRight, kBlack)}});
    rows.push_back({"picture fill, stretched",
                    "52",
                    [](Frame& f) {
                        pictureFill(f, 4, 4, halves(4, 4, kRed, kBlue));
                        f.rect(kFill, kSquare);
                    },
                    {colourIn({1300, 1300, 2300, 3500}, rgb(kRed)),
                     colourIn({2500, 1300, 3500, 3500}, RGB(0, 0, 255))}});
    rows.push_back({"picture fill cleared",
                    "52",
                    [](Frame& f) {
                        pictureFill(f, 4, 4, halves(4, 4, kRed, kBlue));
                        f.rect(kFill, kTopLeft);
                        pictureFill(f, 0, 0, {});
                        f.colour(kFillSlot, 0, 0, 0);
                        f.rect(kFill, kBottomRight);
                    },
                    {colourIn(kBottomRight, kBlack)}});
    rows.push_back(
        {"RGB bitmap in one band",
         "6",
         [](Frame& f) { bitmapCreate(f, kSquare, 4, 4, 4, 8, halves(4, 4, kRed, kBlue)); },
         {colourIn({1300, 1300, 2300, 3500}, rgb(kRed)),
          colourIn({2500, 1300, 3500, 3500}, RGB(0, 0, 255))}});
    rows.push_back({"RGB bitmap in three bands",
                    "6 5",
                    [](Frame& f) {
                        bitmapCreate(f, kSquare, 4, 6, 2, 8, halves(4, 2, kRed, kBlue));
                        bitmapContinue(f, 4, 3, 8, halves(4, 3, kRed, kBlue));
                        bitmapContinue(f, 4, 3, 8, halves(4, 3, kRed, kBlue));
                    },
                    {colourIn({1300, 1300, 2300, 3500}, rgb(kRed)),
                     colourIn({2500, 1300, 3500, 3500}, RGB(0, 0, 255))}});
    rows.push_back({"paletted bitmap in one band",
                    "13 6",
                    [](Frame& f) {
                        // Palette entries of four bytes; index 0 magenta, 1 green (each the
                        // same read from either end). The palette also goes to the library as
                        // the bitmap's transparent list, whose first byte is the transparent
                        // index: 255 here, which no pixel uses.
                        std::vector<std::uint8_t> palette = {255, 0, 255, 0, 0, 160, 0, 0};
                        f.record(13, ByteBuilder().u8(0).u16(2).bytes(palette));
                        std::vector<std::uint8_t> bits;
                        for (int y = 0; y < 8; ++y)
                            for (int x = 0; x < 8; ++x) bits.push_back(x < 4 ? 0 : 1);
                        bitmapCreate(f, kSquare, 8, 8, 8, 4, bits, palette);
                    },
                    {colourIn({1300, 1300, 2300, 3500}, RGB(255, 0, 255)),
                     colourIn({2500, 1300, 3500, 3500}, rgb(kGreen))}});
    rows.push_back({"paletted bitmap whose transparent list names an index it uses",
                    "13 6",
                    [](Frame& f) {
                        // Index 0 green, 1 magenta; the same bytes as the transparent list,
                        // whose first byte, 0, leaves index 0 transparent.
                        std::vector<std::uint8_t> palette = {0, 160, 0, 0, 255, 0, 255, 0};
                        f.record(13, ByteBuilder().u8(0).u16(2).bytes(palette));
                        std::vector<std::uint8_t> bits;
                        for (int y = 0; y < 8; ++y)
                            for (int x = 0; x < 8; ++x) bits.push_back(x < 4 ? 0 : 1);
                        bitmapCreate(f, kSquare, 8, 8, 8, 4, bits, palette);
                    },
                    {whiteIn({1300, 1300, 2300, 3500}),
                     colourIn({2500, 1300, 3500, 3500}, RGB(255, 0, 255))}});
    // An inch square turned by 30 degrees about the middle of the two-inch square: its corners
    // reach 820 units from the middle along the axes, and the corners of that box lie outside it.
    rows.push_back(
        {"RGB bitmap of 2 by 2 pixels turned by 30 degrees",
         "43 47 44 6 42",
         [](Frame& f) {
             f.record(43);
             f.record(47, ByteBuilder().u8(1).u8(0).u64(doubleBits(2400)).u64(doubleBits(2400)));
             f.record(44, ByteBuilder()
                              .u8(1)
                              .u8(0)
                              .u32(Frame::bitsOf(std::sqrt(3.0f) / 2))
                              .u32(Frame::bitsOf(0.5f)));
             bitmapCreate(f, {-600, -600, 600, 600}, 2, 2, 2, 8, halves(2, 2, kRed, kBlue));
             f.record(42);
         },
         {inkIn({2200, 2200, 2600, 2600}), whiteIn({1600, 1600, 1750, 1750}),
          whiteIn({3050, 1600, 3200, 1750}), whiteIn({1600, 3050, 1750, 3200}),
          whiteIn({3050, 3050, 3200, 3200})}});
    return rows;
}

// Line joins (code 27) and pen kinds (code 33).
constexpr std::uint8_t kJoinMitre = 2, kJoinRound = 3, kPenRectangle = 2;

// Codes that draw nothing themselves, each shown by what it does to the figures after it.
std::vector<Row> stateRows() {
    std::vector<Row> rows;
    rows.push_back(
        {"16-bit colour components",
         "10 14",
         [](Frame& f) {
             f.record(10, ByteBuilder().u8(1));
             // The high bytes count: green, where the low bytes would be magenta.
             f.record(14,
                      ByteBuilder().u8(kFillSlot).u8(1).u16(0x00FF).u16(0xA000).u16(0x00FF).u16(0));
             f.rect(kFill, kTopLeft);
             f.record(10, ByteBuilder().u8(0));
             f.colour(kFillSlot, 0, 0, 255);
             f.rect(kFill, kBottomRight);
         },
         {colourIn(kTopLeft, rgb(kGreen)), colourIn(kBottomRight, RGB(0, 0, 255))}});
    rows.push_back({"colour map set and cleared",
                    "11",
                    [](Frame& f) {
                        // One map for all three components, turning each value over.
                        ByteBuilder p;
                        p.u8(1).u8(0);
                        for (int i = 0; i < 256; ++i) p.u8(static_cast<std::uint8_t>(255 - i));
                        f.record(11, p);
                        f.colour(kFillSlot, 0, 0, 255);
                        f.rect(kFill, kTopLeft);  // blue through the map: yellow
                        f.record(11, ByteBuilder().u8(0).u8(0));
                        f.rect(kFill, kBottomRight);  // the colour set again without it: blue
                    },
                    {colourIn(kTopLeft, rgb(kYellow)), colourIn(kBottomRight, RGB(0, 0, 255))}});
    rows.push_back({"device extent set to the whole device",
                    "18",
                    [](Frame& f) {
                        f.record(18, ByteBuilder().u8(0).i32(0).i32(0).i32(0).i32(0));
                        f.colour(kFillSlot, 0, 0, 255);
                        f.rect(kFill, kTopLeft);
                    },
                    {colourIn(kTopLeft, RGB(0, 0, 255)), whiteIn(kBottomRight)}});
    rows.push_back({"mix mode that inverts, then copies again",
                    "22",
                    [](Frame& f) {
                        f.colour(kFillSlot, 0, 0, 0);
                        f.rect(kFill, kTopLeft);
                        f.record(22, ByteBuilder().u8(kFillSlot).u8(2));
                        f.rect(kFill, {1200, 1200, 3600, 2400});  // black turns white, white black
                        f.record(22, ByteBuilder().u8(kFillSlot).u8(0));
                        f.colour(kFillSlot, 0, 0, 255);
                        f.rect(kFill, kBottomRight);
                    },
                    {{Show::kWhite, kTopLeft, 0, 0, kPng | kPrinterPdf},
                     colourIn(kTopRight, kBlack, kPng | kPrinterPdf | kPdfOutput | kPostScript),
                     colourIn(kTopLeft, kBlack, kPdfOutput | kPostScript | kPostScriptPrinter),
                     {Show::kWhite, kTopRight, 0, 0, kPostScriptPrinter},
                     colourIn(kBottomRight, RGB(0, 0, 255))},
                    {{kPdfOutput | kPostScript, Instead::kNotCompared,
                      "PDF and PostScript output paint a figure in its colour whatever its mix"},
                     {kPostScriptPrinter, Instead::kNotCompared,
                      "the PostScript printer leaves out what mixes with the page"}}});
    rows.push_back(
        {"line joins: mitred and round",
         "27",
         [](Frame& f) {
             f.colour(kLineSlot, 0, 0, 0);
             f.pen(240);
             for (const auto& [join, dy] :
                  {std::pair<std::uint8_t, std::int32_t>{kJoinMitre, 0},
                   std::pair<std::uint8_t, std::int32_t>{kJoinRound, 3000}}) {
                 f.record(27, ByteBuilder().u8(kLineSlot).u8(join));
                 f.points(35, kOutline, {{1200, 3600 + dy}, {1200, 1200 + dy}, {3600, 1200 + dy}});
             }
         },
         // The outer corner: filled when mitred, cut off when round.
         {colourIn({1090, 1090, 1170, 1170}, kBlack), whiteIn({1080, 4080, 1120, 4120})}});
    rows.push_back(
        {"pen angle, stored only",
         "30",
         [](Frame& f) {
             f.colour(kLineSlot, 0, 0, 255);
             f.pen(120);
             f.record(30, ByteBuilder().u8(kLineSlot).u32(Frame::bitsOf(45.0f)));
             f.points(35, kOutline, {{1200, 2400}, {3600, 2400}});
         },
         {colourIn({1300, 2360, 3500, 2440}, RGB(0, 0, 255)), whiteIn({1200, 1200, 3600, 2200})}});
    rows.push_back({"pen hot spot",
                    "31",
                    [](Frame& f) {
                        f.colour(kLineSlot, 0, 0, 255);
                        f.pen(120);
                        f.record(31, ByteBuilder().u8(kLineSlot).u8(1));
                        f.points(35, kOutline, {{1200, 2400}, {3600, 2400}});
                    },
                    {inkIn({1300, 2300, 3500, 2500}), whiteIn({1200, 1200, 3600, 2200})}});
    rows.push_back(
        {"square pen",
         "33",
         [](Frame& f) {
             f.colour(kLineSlot, 0, 0, 255);
             f.pen(240);
             f.record(33, ByteBuilder().u8(kLineSlot).u8(kPenRectangle));
             f.points(35, kOutline, {{1200, 1200}, {3600, 3600}});
         },
         // The line runs its whole length on every output.
         {colourIn({1550, 1550, 1650, 1650}, RGB(0, 0, 255)),
          colourIn({2350, 2350, 2450, 2450}, RGB(0, 0, 255)),
          colourIn({3150, 3150, 3250, 3250}, RGB(0, 0, 255)), whiteIn(inside(kTopRight, 200))},
         // Their band is the pen's width, narrower than the swept square's: the cells along its
         // edges hold a pixel or two of it, which one reader's smoothing keeps and the other's
         // does not.
         {{kPdfOutput | kPostScript, Instead::kNoMoreInk,
           "PDF and PostScript output stroke a line as wide as its pen, whatever the pen's "
           "shape"}}});
    rows.push_back({"reference point of a pattern",
                    "38 29",
                    [](Frame& f) {
                        f.record(38, ByteBuilder().i32(48).i32(48));
                        f.colour(kFillSlot, 0, 128, 128);
                        f.colour(kFillSlot, 255, 255, 0, 0, false);
                        pattern(f, true);
                        f.rect(kFill, kSquare);
                    },
                    {{Show::kBoth, kSquare, kTeal, rgb(kYellow), kEvery & ~kPdfOutput},
                     colourIn(kSquare, kTeal, kPdfOutput)},
                    {kPatternPlainOnPdf}});
    rows.push_back(
        {"transform scaled, then popped",
         "43 45 42",
         [](Frame& f) {
             f.colour(kFillSlot, 0, 0, 255);
             f.record(43);
             f.record(45,
                      ByteBuilder().u8(1).u8(0).u32(Frame::bitsOf(2.0f)).u32(Frame::bitsOf(2.0f)));
             f.rect(kFill, {600, 600, 1200, 1200});  // lands on the top left quarter
             f.record(42);
             f.rect(kFill, kBottomRight);
         },
         {colourIn(kTopLeft, RGB(0, 0, 255)), whiteIn(kTopRight),
          colourIn(kBottomRight, RGB(0, 0, 255))}});
    rows.push_back({"transform skewed, then popped",
                    "43 46 42",
                    [](Frame& f) {
                        f.colour(kFillSlot, 0, 0, 255);
                        f.record(43);
                        // The y axis leans right by half its length: the square becomes a
                        // parallelogram from (1200, 1200)-(2400, 1200) to (1800, 2400)-(3000,
                        // 2400).
                        f.record(46, ByteBuilder()
                                         .u8(1)
                                         .u8(0)
                                         .u32(Frame::bitsOf(1.0f))
                                         .u32(Frame::bitsOf(0.0f))
                                         .u32(Frame::bitsOf(0.5f))
                                         .u32(Frame::bitsOf(1.0f)));
                        f.rect(kFill, {600, 1200, 1800, 2400});
                        f.record(42);
                        f.rect(kFill, kBelow);
                    },
                    {colourIn({1800, 1700, 2600, 1900}, RGB(0, 0, 255)),
                     whiteIn({1200, 2000, 1400, 2400}), colourIn(kBelow, RGB(0, 0, 255))}});
    rows.push_back({"transform set from a matrix, then popped",
                    "43 48 42",
                    [](Frame& f) {
                        f.colour(kFillSlot, 0, 0, 255);
                        f.record(43);
                        // Twice the size, moved an inch right and down, before the frame's own
                        // transform.
                        f.record(48, ByteBuilder()
                                         .u8(1)
                                         .u8(0)
                                         .u32(Frame::bitsOf(2.0f))
                                         .u32(Frame::bitsOf(0.0f))
                                         .u32(0)
                                         .u32(Frame::bitsOf(0.0f))
                                         .u32(Frame::bitsOf(2.0f))
                                         .fill(12)
                                         .u64(doubleBits(1200))
                                         .u64(doubleBits(1200)));
                        f.rect(kFill, {0, 0, 600, 600});  // the top left quarter
                        f.record(42);
                        f.rect(kFill, kBottomRight);
                    },
                    {colourIn(kTopLeft, RGB(0, 0, 255)), whiteIn(kTopRight),
                     colourIn(kBottomRight, RGB(0, 0, 255))}});
    rows.push_back({"viewport clip",
                    "49",
                    [](Frame& f) {
                        f.colour(kFillSlot, 255, 0, 0);
                        f.record(49, ByteBuilder()
                                         .u8(0)
                                         .u8(1)
                                         .i32(kTopLeft.left)
                                         .i32(kTopLeft.top)
                                         .i32(kTopLeft.right)
                                         .i32(kTopLeft.bottom));
                        f.rect(kFill, kSquare);  // only its top left quarter shows
                    },
                    // The printer's clip takes in the rectangle's last column as well.
                    {colourIn(kTopLeft, rgb(kRed)), whiteIn({2424, 1200, 3600, 2400}),
                     whiteIn(kBottomRight)}});
    rows.push_back(
        {"viewport clip turned off again",
         "49",
         [](Frame& f) {
             f.colour(kFillSlot, 255, 0, 0);
             auto viewport = [&](std::uint8_t on, const Box& b) {
                 f.record(49, ByteBuilder().u8(0).u8(on).i32(b.left).i32(b.top).i32(b.right).i32(
                                  b.bottom));
             };
             viewport(1, kTopLeft);
             f.rect(kFill, kSquare);
             // The printer clips to whatever rectangle it is given: here the page.
             viewport(0, {0, 0, 10200, 13200});
             f.rect(kFill, kBelow);
         },
         {colourIn(kTopLeft, rgb(kRed)), whiteIn({2424, 1200, 3600, 2400}), whiteIn(kBottomRight),
          colourIn(kBelow, rgb(kRed))}});
    rows.push_back({"page window turned upside down",
                    "98",
                    [](Frame& f) {
                        // The window counts the device's pixels, 850 by 1100 at 100 dpi; from
                        // the bottom row to the top one, it turns the page upside down.
                        f.record(98, ByteBuilder().i32(0).i32(1099).i32(849).i32(0).u8(1));
                        f.colour(kFillSlot, 0, 0, 255);
                        f.rect(kFill, kTopLeft);
                    },
                    {{Show::kWhite, kTopLeft, 0, 0, kEvery & ~kPdfOutput},
                     colourIn({1300, 10900, 2300, 11900}, RGB(0, 0, 255), kEvery & ~kPdfOutput),
                     colourIn(kTopLeft, RGB(0, 0, 255), kPdfOutput)},
                    {{kPdfOutput, Instead::kNotCompared,
                      "PDF output places figures by the world transform alone, which a page "
                      "window leaves as it is"}}});
    rows.push_back(
        {"transform pushed, set from a matrix to 1/2000, then popped",
         "43 48 42",
         [](Frame& f) {
             f.colour(kFillSlot, 0, 0, 255);
             f.record(43);
             // Too small for the drawing library to invert: the square is a speck.
             f.matrix(1.0f / 2000, 0, 0, 1.0f / 2000, 0, 0);
             f.rect(kFill, kSquare);
             f.record(42);
             f.rect(kFill, kTopLeft);
             f.colour(kFillSlot, 255, 0, 0);
             f.arc(kFill | kClosed, 3000, 1800, 500, 500, 0, 360, 0);
             f.rect(kFill, kBelow);
         },
         {colourIn(kTopLeft, RGB(0, 0, 255)), colourIn(inside(kTopRight, 300), rgb(kRed)),
          whiteIn(kBottomRight), colourIn(kBelow, rgb(kRed))}});
    return rows;
}

std::vector<Row> embeddedRows() {
    std::vector<Row> rows;
    for (const auto& [kind, name] :
         {std::pair<std::uint8_t, const char*>{0, "placeable Windows metafile"},
          {1, "enhanced metafile"}})
        rows.push_back(
            {name,
             "89 90 91",
             [kind = kind](Frame& f) {
                 metafile(f, kind, kSquare, kind == 0 ? placeableMetafile() : enhancedMetafile());
             },
             {colourIn(kTopLeft, kBlack), whiteIn(kTopRight),
              colourIn(inside(kBottomRight, 350), kBlack), whiteIn({0, 0, 1100, 1100})}});
    // The word runs up the page from its start, above its baseline: nothing below it.
    rows.push_back({"text with an escapement of 90 degrees",
                    "144 169",
                    [](Frame&) {},
                    {{Show::kTaller, {0, 3600, 1300, 6060}}, whiteIn({900, 6060, 1600, 7200})},
                    {},
                    900});
    return rows;
}

// --- Metafile text and wide pens ----------------------------------------------------------------

// The records of text: a font of an em `height` high (a negative cell height) and its face; text
// from a reference point; the same with ExtTextOut's count and options and no rectangle.
ByteBuilder fontRecord(int height, const std::string& face) {
    ByteBuilder b = words({-height, 0, 0, 0, 400});
    b.fill(8, 0).text(face).u8(0);
    if (b.size() % 2 != 0) b.u8(0);
    return b;
}
ByteBuilder paddedText(ByteBuilder b, const std::string& text) {
    b.text(text);
    if (text.size() % 2 != 0) b.u8(0);
    return b;
}
ByteBuilder textOutRecord(int x, int y, const std::string& text) {
    ByteBuilder b = paddedText(words({static_cast<int>(text.size())}), text);
    b.i16(static_cast<std::int16_t>(y)).i16(static_cast<std::int16_t>(x));
    return b;
}
ByteBuilder extTextOutRecord(int x, int y, const std::string& text) {
    return paddedText(words({y, x, static_cast<int>(text.size()), 0}), text);
}

// A metafile row: what prints, and the metafile an outside reader draws, placeable over `frame`
// in the page's own units, so that the row's expectations hold for its picture too.
struct MetafileRow {
    Row row;
    Box frame;
    std::vector<std::uint8_t> placeable;
    std::vector<Box> misread{};  // boxes of expectations the outside reader is not held to
};

// Every picture's units are the page's (1/1200 inch), its frame the picture's box.
const Box kTextFrame{600, 1800, 5400, 5400};
const Box kPenFrame{600, 5400, 3800, 8400};
constexpr int kTaTop = 0, kTaRight = 2, kTaCenter = 6, kTaBottom = 8, kTaBaseline = 24;
constexpr int kTransparent = 1, kOpaque = 2;

// A picture over `frame`: its window there when `window`, a white ground over the whole frame
// (white brush in slot 0, null pen in slot 1), so that every reader sees the picture's full box;
// the frame's numbers are the picture's units.
WmfWriter picture(const Box& frame, std::uint16_t objects, bool window = false) {
    WmfWriter w(objects);
    if (window) {
        w.record(kSetWindowOrg, {frame.top, frame.left});
        w.record(kSetWindowExt, {frame.bottom - frame.top, frame.right - frame.left});
    }
    w.record(kCreateBrush, {0, -1, 0x00FF, 0}).record(kSelectObject, {0});
    w.record(kCreatePen, {5, 0, 0, 0, 0}).record(kSelectObject, {1});
    w.record(kRectangle, {frame.bottom, frame.right, frame.top, frame.left});
    return w;
}

// With a black rectangle of the metafile's own brush (slot 2) and the null pen, so that each
// picture shows that its figures print beside its text.
const Box kMetafileRectangle{4000, 4200, 5200, 4800};
WmfWriter withRectangle(std::uint16_t objects, bool window = false) {
    WmfWriter w = picture(kTextFrame, objects, window);
    w.record(kCreateBrush, {0, 0, 0, 0}).record(kSelectObject, {2});
    w.record(kRectangle, {kMetafileRectangle.bottom, kMetafileRectangle.right,
                          kMetafileRectangle.top, kMetafileRectangle.left});
    return w;
}

MetafileRow metafileRow(const char* name, const Box& frame, const WmfWriter& w,
                        std::vector<Expect> expect, bool placeable = true,
                        std::vector<Differs> differs = {}) {
    const std::vector<std::uint8_t> bits = placeable ? w.placeable(frame, 1200) : w.plain();
    return {{name, "89 90 91", [frame, bits](Frame& f) { metafile(f, 0, frame, bits); },
             std::move(expect), std::move(differs)},
            frame,
            w.placeable(frame, 1200)};
}

std::vector<MetafileRow> metafileRows() {
    std::vector<MetafileRow> rows;
    {
        // Letters 0.2 inch high on their baseline at y 3000, the caps 172 units tall.
        WmfWriter w = withRectangle(4);
        w.record(kCreateFont, fontRecord(240, "Arial")).record(kSelectObject, {3});
        w.record(kSetTextColor, {0, 0}).record(kSetTextAlign, {kTaBaseline});
        w.record(kTextOut, textOutRecord(1200, 3000, "HIXE HIXE"));
        rows.push_back(metafileRow(
            "TextOut in the metafile's font, on its baseline", kTextFrame, w,
            {lettersIn({1250, 2850, 2350, 2990}), whiteIn({1200, 3040, 2600, 3400}),
             whiteIn({1200, 2400, 2600, 2780}), colourIn(inside(kMetafileRectangle, 60), kBlack)}));
    }
    {
        // Letters of 480 units on black, their cells reaching 102 units below the baseline:
        // opaque, the cell is black there; transparent, only the letters are.
        WmfWriter w = withRectangle(4);
        w.record(kCreateFont, fontRecord(480, "Arial")).record(kSelectObject, {3});
        w.record(kSetBkColor, {0, 0}).record(kSetTextAlign, {kTaBaseline});
        w.record(kSetBkMode, {kOpaque}).record(kExtTextOut, extTextOutRecord(1200, 2700, "HIXE"));
        w.record(kSetBkMode, {kTransparent});
        w.record(kExtTextOut, extTextOutRecord(1200, 3900, "HIXE"));
        rows.push_back(metafileRow(
            "ExtTextOut opaque and transparent on a black background", kTextFrame, w,
            {colourIn({1260, 2720, 2260, 2790}, kBlack), lettersIn({1260, 3620, 2260, 3880}),
             whiteIn({1260, 3920, 2260, 3990}), colourIn(inside(kMetafileRectangle, 60), kBlack)}));
    }
    {
        // No font of its own, no alignment or colour: the font of the context it is played on,
        // from the top left of its cell, in black. A plain metafile, its window given by its own
        // records. The outside reader has no font before one is selected and draws no letters.
        // The page's font is of the device's size: its letters are larger on a finer device.
        const Box kStockLetters{1200, 3000, 3600, 3600};
        WmfWriter w = withRectangle(3, /*window=*/true);
        w.record(kTextOut, textOutRecord(1200, 3000, "HIXE HIXE"));
        rows.push_back(metafileRow("TextOut in the stock font, a plain metafile", kTextFrame, w,
                                   {{Show::kTrace, kStockLetters},
                                    whiteIn({1200, 2400, 3600, 2980}),
                                    colourIn(inside(kMetafileRectangle, 60), kBlack)},
                                   /*placeable=*/false));
        rows.back().misread = {kStockLetters};
    }
    {
        // "HIXE" is 560 units wide, its caps 172 high; its cell 217 above the baseline and 51
        // below. Each reference point is 1200 units from the next. The outside reader takes
        // TA_RIGHT for TA_CENTER (it tests the bits of TA_CENTER, which hold TA_RIGHT's), so
        // that it draws right-aligned text across its reference point.
        struct Aligned {
            int x, y, align;
        };
        const Aligned cases[] = {{1800, 2400, kTaTop},
                                 {3000, 2400, kTaTop | kTaCenter},
                                 {4200, 2400, kTaTop | kTaRight},
                                 {1800, 3600, kTaBaseline},
                                 {3000, 3600, kTaBaseline | kTaCenter},
                                 {4200, 3600, kTaBottom | kTaRight},
                                 {3000, 4800, kTaBottom | kTaCenter}};
        WmfWriter w = picture(kTextFrame, 3);
        w.record(kCreateFont, fontRecord(240, "Arial")).record(kSelectObject, {2});
        w.record(kSetBkMode, {kTransparent});
        std::vector<Expect> expect;
        std::vector<Box> misread;
        for (const Aligned& c : cases) {
            w.record(kSetTextAlign, {c.align}).record(kTextOut, textOutRecord(c.x, c.y, "HIXE"));
            const int h = c.align & kTaCenter;
            const int v = c.align & kTaBaseline;
            const int left = h == kTaCenter ? c.x - 220 : h == kTaRight ? c.x - 500 : c.x + 60;
            const int top = v == kTaTop ? c.y + 70 : v == kTaBaseline ? c.y - 150 : c.y - 200;
            expect.push_back(lettersIn({left, top, left + 440, top + 130}));
            // Nothing on the far side of the reference point, across or down.
            if (h == kTaRight) {
                expect.push_back(whiteIn({c.x + 40, top, c.x + 500, top + 130}));
                misread.push_back(expect.back().box);
            }
            if (h == 0) expect.push_back(whiteIn({c.x - 500, top, c.x - 40, top + 130}));
            if (v == kTaTop)
                expect.push_back(whiteIn({left, c.y - 220, left + 440, c.y - 20}));
            else
                expect.push_back(whiteIn({left, c.y + 60, left + 440, c.y + 220}));
        }
        rows.push_back(metafileRow("TextOut in seven alignments", kTextFrame, w, expect));
        rows.back().misread = misread;
    }
    {
        // A solid pen 160 wide, centred on the rectangle's outline: 80 units each side of it.
        WmfWriter w = picture(kPenFrame, 4);
        w.record(kCreatePen, {0, 160, 0, 0, 0}).record(kSelectObject, {2});
        w.record(kCreateBrush, {1, 0, 0, 0}).record(kSelectObject, {3});  // hollow
        w.record(kRectangle, {7800, 3200, 6000, 1200});
        rows.push_back(metafileRow(
            "a rectangle's wide solid pen", kPenFrame, w,
            {colourIn({1140, 6100, 1260, 7700}, kBlack), colourIn({1300, 5940, 3100, 6060}, kBlack),
             colourIn({3140, 6100, 3260, 7700}, kBlack), colourIn({1300, 7740, 3100, 7860}, kBlack),
             whiteIn({1300, 6100, 3100, 7700}), whiteIn({800, 6100, 1100, 7700}),
             whiteIn({1300, 5600, 3100, 5900})}));
    }
    return rows;
}

std::vector<Row> rowsOf(const std::vector<MetafileRow>& rows) {
    std::vector<Row> out;
    for (const MetafileRow& m : rows) out.push_back(m.row);
    return out;
}

// --- Bitmaps with a transparent list ------------------------------------------------------------

// Code 6 written from its layout: a bitmap of `format` over `box` in one band, and its transparent
// list, `count` entries in the bytes of `list`.
void keyedBitmap(Frame& f, const Box& box, std::uint32_t width, std::uint32_t height,
                 std::uint8_t format, const std::vector<std::uint8_t>& bits, std::uint16_t count,
                 const std::vector<std::uint8_t>& list) {
    ByteBuilder p;
    p.i32(box.left).i32(box.top).i32(box.right).i32(box.bottom);
    p.u32(width).u32(height).u32(height).u8(format).u32(0);
    p.u16(count).u8(0).u32(static_cast<std::uint32_t>(bits.size()));
    p.u16(static_cast<std::uint16_t>(list.size())).u32(0);
    f.record(6, p.bytes(bits).bytes(list));
}

constexpr std::uint8_t kPal8 = 4, kRgb24 = 8, kGrey8 = 12;
constexpr std::uint8_t kWhiteRgb[3] = {255, 255, 255};

// Pixels of one byte, 4 by 4: the left half `left`, the right half `right`.
std::vector<std::uint8_t> byteHalves(std::uint8_t left, std::uint8_t right) {
    std::vector<std::uint8_t> bits;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) bits.push_back(x < 2 ? left : right);
    return bits;
}

// A black square, and over it a bitmap whose left half is the colour of its transparent list and
// whose right half is white: the left half shows the black beneath, the right half is white. The
// list's first three bytes (24-bit) or its first byte (indexed and grey) are the colour, however
// many bytes an entry has. Black and white, so that the raster printer's pages of 1200 dpi show
// it too.
std::vector<Row> transparentListRows() {
    const auto over_black = [](std::function<void(Frame&)> bitmap) {
        return [bitmap = std::move(bitmap)](Frame& f) {
            f.colour(kFillSlot, 0, 0, 0);
            f.rect(kFill, kSquare);
            bitmap(f);
        };
    };
    const std::vector<Expect> shows = {colourIn({1300, 1300, 2300, 3500}, kBlack),
                                       whiteIn({2500, 1300, 3500, 3500})};
    std::vector<Row> rows;
    rows.push_back(
        {"24-bit bitmap with a transparent list of 3 bytes", "36 6", over_black([](Frame& f) {
             keyedBitmap(f, kSquare, 4, 4, kRgb24, halves(4, 4, kRed, kWhiteRgb), 1, {255, 0, 0});
         }),
         shows});
    rows.push_back({"24-bit bitmap with a transparent list of 4 bytes an entry", "36 6",
                    over_black([](Frame& f) {
                        keyedBitmap(f, kSquare, 4, 4, kRgb24, halves(4, 4, kRed, kWhiteRgb), 2,
                                    {255, 0, 0, 0, 0, 0, 255, 0});
                    }),
                    shows});
    rows.push_back({"grey bitmap with a transparent list of 1 byte", "36 6",
                    over_black([](Frame& f) {
                        keyedBitmap(f, kSquare, 4, 4, kGrey8, byteHalves(128, 255), 1, {128});
                    }),
                    shows});
    rows.push_back(
        {"indexed bitmap with a transparent list of 1 byte", "13 36 6", over_black([](Frame& f) {
             // Index 0 white, 1 red.
             f.record(13, ByteBuilder().u8(0).u16(2).bytes({255, 255, 255, 0, 255, 0, 0, 0}));
             keyedBitmap(f, kSquare, 4, 4, kPal8, byteHalves(1, 0), 1, {1});
         }),
         shows});
    return rows;
}

// --- The job and its outputs --------------------------------------------------------------------

// The page: Letter, in colour, with a font defined and selected as every page of a job has (a
// LOGFONT alone, so that its escapement is the font's); the drawing frame with the marker and the
// row's figures; for a row with a word, a text frame in the font, turned by the row's escapement.
figure_prints::JobWriter pageOf(const Row& row) {
    return [&row](const fs::path& job, const std::string& printer, fx::Output kind,
                  const fs::path& pdf) {
        fx::FixturePage page{fx::kLetter};
        page.logFontOnly = true;
        page.escapement = std::max(row.escapement, 0);
        page.word = row.escapement >= 0;
        page.figures = [&row](Frame& frame) {
            // The marker first, while the attributes are the frame's own.
            frame.colour(kFillSlot, 0, 0, 0);
            frame.rect(kFill, kMarker);
            row.draw(frame);
        };
        fx::FixtureJob::write(job, printer, kind, fx::PaperRecords::kBoth, {page}, pdf);
    };
}

class CrossOutput : public figure_prints::FigureServer {
protected:
    // The raster printer writes PNG pages and (with `printer_pdf`) its own PDF of every job; the
    // PostScript printer its document. Both at `dpi`: the table's rows at 100 dpi, so that each
    // page is read at the resolution it was made at.
    void startAt(int dpi, bool printer_pdf = true) {
        ASSERT_NO_FATAL_FAILURE(startWithPrinters(paper_outputs::printersAt(dpi, "", printer_pdf)));
    }

    void checkRow(const Row& row, const std::string& tag, int dpi = kDpi) {
        const std::string heading = std::string("codes ") + row.codes + " (" + row.name + ")" +
                                    (dpi != kDpi ? " at " + std::to_string(dpi) + " dpi" : "");
        const std::map<Output, RgbImage> printed =
            printEverywhere(tag, heading, row.outputs, dpi, kDpi, pageOf(row));
        // The page of each output, in the order of kOutputs; null where it did not print.
        const RgbImage* of[kOutputCount] = {};
        for (int i = 0; i < kOutputCount; ++i)
            if (const auto found = printed.find(kOutputs[i]); found != printed.end())
                of[i] = &found->second;
        std::vector<std::string> failures;
        auto fail = [&](Output output, const std::string& what) {
            failures.push_back(heading + ", " + nameOf(output) + ": " + what);
        };
        int across = 1 << 30, down = 1 << 30;
        for (int i = 0; i < kOutputCount; ++i) {
            if ((row.outputs & kOutputs[i]) == 0) continue;
            if (!of[i]) {
                fail(kOutputs[i], "no page");
                continue;
            }
            across = std::min(across, of[i]->width / kCell);
            down = std::min(down, of[i]->height / kCell);
            if (std::abs(of[i]->width - 850) > 2 || std::abs(of[i]->height - 1100) > 2)
                fail(kOutputs[i], "a page of " + std::to_string(of[i]->width) + " by " +
                                      std::to_string(of[i]->height) + " pixels");
            std::vector<Expect> expected = row.expect;
            expected.push_back(colourIn(kMarker, kBlack));
            for (const Expect& e : expected) {
                if ((e.on & kOutputs[i]) == 0) continue;
                const std::string wrong = check(*of[i], e);
                if (!wrong.empty()) {
                    char where[80];
                    std::snprintf(where, sizeof where,
                                  "in (%d, %d)-(%d, %d) pixels: ", px(e.box.left), px(e.box.top),
                                  px(e.box.right), px(e.box.bottom));
                    fail(kOutputs[i], where + wrong);
                }
            }
        }
        std::vector<Cells> cells;
        std::vector<const Cells*> all;
        for (int i = 0; i < kOutputCount; ++i)
            if (of[i]) cells.push_back(cellsOf(*of[i], across, down));
        for (int i = 0, at = 0; i < kOutputCount; ++i) {
            if (!of[i]) continue;
            const Cells& c = cells[static_cast<std::size_t>(at++)];
            const bool left_out =
                std::any_of(row.differs.begin(), row.differs.end(), [&](const Differs& d) {
                    return (d.outputs & kOutputs[i]) != 0 && d.compare == Instead::kNotCompared;
                });
            if (!left_out) all.push_back(&c);
        }
        if (all.size() >= 2)
            for (int i = 0, at = 0; i < kOutputCount; ++i) {
                if (!of[i]) continue;
                const Differs* differs = nullptr;
                for (const Differs& d : row.differs)
                    if (d.outputs & kOutputs[i]) differs = &d;
                const Cells& mine = cells[static_cast<std::size_t>(at++)];
                if (differs != nullptr && differs->compare == Instead::kNotCompared) continue;
                const std::string wrong = compare(mine, all, across, differs);
                if (!wrong.empty()) fail(kOutputs[i], wrong);
            }
        for (const std::string& f : failures) ADD_FAILURE() << f;
    }

    void checkTransparentHatches(int dpi);

    // `dpi`: the printers' resolution.
    // The raster printer writes its own PDF only when a row prints on it.
    void checkRows(const std::vector<Row>& rows, const std::string& group, int dpi = kDpi) {
        const bool printer_pdf = std::any_of(rows.begin(), rows.end(), [](const Row& row) {
            return (row.outputs & kPrinterPdf) != 0;
        });
        ASSERT_NO_FATAL_FAILURE(startAt(dpi, printer_pdf));
        int n = 0;
        for (const Row& row : rows) checkRow(row, group + std::to_string(++n), dpi);
        EXPECT_TRUE(serverAlive()) << logText();
    }
};

// --- A hatch on a transparent background, on printers of 300 and 1200 dpi ----------------------

constexpr COLORREF kLightBlue = RGB(173, 216, 230), kNavy = RGB(0, 0, 128);

// A COLORREF as the two 16-bit parameters of a metafile record: red and green, then blue.
int lowWord(COLORREF c) { return static_cast<std::int16_t>(c & 0xFFFFu); }
int highWord(COLORREF c) { return static_cast<std::int16_t>(c >> 16); }

// A light blue underlay over the whole picture and, over its middle, a navy rectangle of hatch
// `style` drawn with a yellow background colour in the transparent background mode.
std::vector<std::uint8_t> transparentHatch(int style) {
    constexpr COLORREF yellow = RGB(255, 255, 0);
    WmfWriter w(3);
    w.record(kCreateBrush, {0, lowWord(kLightBlue), highWord(kLightBlue), 0});  // solid
    w.record(kSelectObject, {0});
    w.record(kCreatePen, {5, 0, 0, 0, 0}).record(kSelectObject, {1});  // null pen
    w.record(kRectangle, {100, 100, 0, 0});                            // the underlay
    w.record(kSetBkColor, {lowWord(yellow), highWord(yellow)});
    w.record(kSetBkMode, {1});                                            // TRANSPARENT
    w.record(kCreateBrush, {2, lowWord(kNavy), highWord(kNavy), style});  // BS_HATCHED
    w.record(kSelectObject, {2});
    w.record(kRectangle, {80, 80, 20, 20});
    return w.placeable({0, 0, 100, 100}, 100);
}

// The hatch's rectangle: the middle 60 of the picture's 100 units, on kSquare.
constexpr Box kHatched{1680, 1680, 3120, 3120};
// The hatch's rectangle alone is read back, at 300 dpi whatever the printers print at: rendered
// at the printers' resolution and reduced, so that a hatch's lines of one printer pixel count as
// the share of the page they cover.
constexpr int kHatchReadDpi = 300;

// The mean colour of the rectangle read at 300 dpi, a tenth of an inch in from its edges.
std::array<double, 3> meanIn(const RgbImage& rectangle) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = 30; y < rectangle.height - 30; ++y)
        for (int x = 30; x < rectangle.width - 30; ++x, ++n) {
            const COLORREF c = pixel(rectangle, x, y);
            sum[0] += GetRValue(c), sum[1] += GetGValue(c), sum[2] += GetBValue(c);
        }
    for (double& v : sum) v = n == 0 ? 0 : v / n;
    return sum;
}

// Each hatch style, navy lines over a light blue underlay with a yellow background colour in the
// transparent background mode: the gaps show the underlay (blue stays high; yellow gaps would
// take it below 64 on average), and the lines are there without covering it (red, 173 in the
// underlay and 0 in a line, falls by 8 at least and stays above 100).
void CrossOutput::checkTransparentHatches(int dpi) {
    ASSERT_NO_FATAL_FAILURE(startAt(dpi));
    // A colour raster page of 1200 dpi would take 400 MB: the raster printer prints in black and
    // white there.
    const unsigned outputs = dpi > 600 ? kPdfOutput | kPostScript | kPostScriptPrinter : kEvery;
    const std::pair<std::int16_t, const char*> styles[] = {
        {0, "HS_HORIZONTAL"}, {1, "HS_VERTICAL"}, {2, "HS_FDIAGONAL"},
        {3, "HS_BDIAGONAL"},  {4, "HS_CROSS"},    {5, "HS_DIAGCROSS"}};
    for (const auto& [style, name] : styles) {
        const std::string heading = std::string("codes 89 90 91 (a transparent ") + name +
                                    " hatch at " + std::to_string(dpi) + " dpi)";
        const auto printed = printEverywhere(
            "hatch" + std::to_string(style) + "-" + std::to_string(dpi), heading, outputs, dpi,
            kHatchReadDpi, figure_prints::fixturePage([style = style](Frame& f) {
                metafile(f, 0, kSquare, transparentHatch(style));
            }),
            figure_prints::Region{kHatched, fx::kLetter.length});
        for (const Output output : kOutputs) {
            if ((outputs & output) == 0) continue;
            const auto page = printed.find(output);
            if (page == printed.end()) continue;  // printEverywhere said why
            // The rectangle, 1.2 inches square.
            ASSERT_EQ(page->second.width, 360);
            ASSERT_EQ(page->second.height, 360);
            const auto [red, green, blue] = meanIn(page->second);
            EXPECT_TRUE(blue >= 150 && red <= 165 && red >= 100)
                << heading << ", " << nameOf(output) << ": the hatch's mean colour is (" << red
                << ", " << green << ", " << blue << ")";
        }
    }
    EXPECT_TRUE(serverAlive()) << logText();
}

TEST_F(CrossOutput, LinesRulesAndPoints) { checkRows(lineRows(), "line"); }
TEST_F(CrossOutput, RectanglesPolygonsCurvesAndArcs) { checkRows(shapeRows(), "shape"); }
TEST_F(CrossOutput, RegionsClipsAttributesAndTransforms) { checkRows(regionRows(), "region"); }
TEST_F(CrossOutput, PatternsGradientsAndTransparency) { checkRows(fillRows(), "fill"); }
TEST_F(CrossOutput, TexturesPictureFillsAndBitmaps) { checkRows(pictureRows(), "picture"); }
TEST_F(CrossOutput, MetafilesAndTurnedText) { checkRows(embeddedRows(), "embedded"); }
TEST_F(CrossOutput, StateCodesOnFigures) { checkRows(stateRows(), "state"); }
TEST_F(CrossOutput, MetafileTextAndWidePensAt300Dpi) {
    checkRows(rowsOf(metafileRows()), "metafile", 300);
}
TEST_F(CrossOutput, MetafileTextAndWidePensAt1200Dpi) {
    checkRows(rowsOf(metafileRows()), "metafile", 1200);
}

// Each row's metafile drawn by libwmf's reader on a white page where its frame lies, at the
// pages' 100 dpi, files kept in `folder`: the row's expectations hold for it, but for those of
// the boxes the reader misreads.
void checkWithOutsideReader(const fs::path& folder, const std::vector<MetafileRow>& rows) {
    int n = 0;
    for (const MetafileRow& m : rows) {
        SCOPED_TRACE(m.row.name);
        const fs::path wmf = folder / ("fixture" + std::to_string(++n) + ".wmf");
        const fs::path png = fs::path(wmf).replace_extension(".png");
        std::ofstream(wmf, std::ios::binary)
            .write(reinterpret_cast<const char*>(m.placeable.data()),
                   static_cast<std::streamsize>(m.placeable.size()));
        const int width = px(m.frame.right - m.frame.left),
                  height = px(m.frame.bottom - m.frame.top);
        const std::string command = "wmf2gd --maxpect --maxwidth=" + std::to_string(width) +
                                    " --maxheight=" + std::to_string(height) + " -o '" +
                                    png.string() + "' '" + wmf.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto drawn = testing_support::readRgbPng(png);
        ASSERT_TRUE(drawn.has_value());
        EXPECT_NEAR(drawn->width, width, 1);
        EXPECT_NEAR(drawn->height, height, 1);
        RgbImage page{850, 1100, std::vector<std::uint8_t>(850 * 1100 * 3, 255)};
        for (int y = 0; y < drawn->height && px(m.frame.top) + y < page.height; ++y)
            for (int x = 0; x < drawn->width && px(m.frame.left) + x < page.width; ++x)
                std::memcpy(
                    &page.rgb[3 * (static_cast<std::size_t>(px(m.frame.top) + y) * page.width +
                                   px(m.frame.left) + x)],
                    &drawn->rgb[3 * (static_cast<std::size_t>(y) * drawn->width + x)], 3);
        for (const Expect& e : m.row.expect) {
            if (std::any_of(m.misread.begin(), m.misread.end(), [&](const Box& b) {
                    return b.left == e.box.left && b.top == e.box.top && b.right == e.box.right &&
                           b.bottom == e.box.bottom;
                }))
                continue;
            const std::string wrong = check(page, e);
            EXPECT_TRUE(wrong.empty()) << "(" << e.box.left << ", " << e.box.top << ")-("
                                       << e.box.right << ", " << e.box.bottom << "): " << wrong;
        }
    }
}

bool outsideReaderMissing() { return std::system("command -v wmf2gd >/dev/null 2>&1") != 0; }

// The metafiles of the rows above are what they say.
TEST_F(CrossOutput, MetafileFixturesDrawAsAnOutsideReaderDrawsThem) {
    if (outsideReaderMissing())
        GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed: the metafiles are not checked";
    checkWithOutsideReader(m_env.path(), metafileRows());
}
TEST_F(CrossOutput, TransparentHatchesAt300Dpi) { checkTransparentHatches(300); }
TEST_F(CrossOutput, TransparentHatchesAt1200Dpi) { checkTransparentHatches(1200); }

// --- A metafile's text backgrounds and compressed bitmaps ---------------------------------------

constexpr COLORREF kYellowBackground = RGB(255, 255, 0);
constexpr std::uint16_t kStretchDib = 0x0F43;
// A DIB header's compressions: run-length coded rows of 8 and of 4 bits a pixel.
constexpr DWORD kRle8 = 1, kRle4 = 2;
constexpr int kEtoOpaque = 2;

// The outputs that print in colour at `dpi`: a colour raster page of 1200 dpi would take 400 MB,
// and the raster printer prints in black and white there.
unsigned colourOutputs(int dpi) {
    return dpi > 600 ? kPdfOutput | kPostScript | kPostScriptPrinter : kEvery;
}

// ExtTextOut's parameters with its rectangle: the reference point, the count and options, the
// rectangle's left, top, right and bottom, and the text.
ByteBuilder rectangleTextRecord(int x, int y, int options, const Box& box,
                                const std::string& text) {
    return paddedText(words({y, x, static_cast<int>(text.size()), options, box.left, box.top,
                             box.right, box.bottom}),
                      text);
}

// A 16 by 8 picture of four colours by quarters, its rows from the top: black and red above,
// blue and white below; the colour of each index.
constexpr int kPictureWidth = 16, kPictureHeight = 8;
const COLORREF kQuarterColours[] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 0, 0),
                                    RGB(0, 0, 255)};
int quarterIndex(int x, int y) {
    const bool left = x < kPictureWidth / 2, top = y < kPictureHeight / 2;
    return top ? (left ? 1 : 2) : (left ? 3 : 0);
}

// The picture's rows, bottom row first, from the published layouts: uncompressed at 8 bits a
// pixel; as BI_RLE8 or BI_RLE4, each row's left half a literal run and its right half a run,
// rows ended by the row mark and the last by the end mark.
std::vector<std::uint8_t> quarterRows(DWORD compression) {
    ByteBuilder b;
    for (int y = kPictureHeight - 1; y >= 0; --y) {
        const auto left = static_cast<std::uint8_t>(quarterIndex(0, y));
        const auto right = static_cast<std::uint8_t>(quarterIndex(kPictureWidth - 1, y));
        const int half = kPictureWidth / 2;
        if (compression == BI_RGB) {
            b.fill(half, left).fill(half, right);
            continue;
        }
        const bool four = compression == kRle4;
        // A literal run of `half` indices (RLE4: two to a byte, high first), a whole number of
        // 16-bit words long; then a run.
        b.u8(0).u8(static_cast<std::uint8_t>(half));
        b.fill(four ? half / 2 : half, four ? static_cast<std::uint8_t>(left << 4 | left) : left);
        b.u8(static_cast<std::uint8_t>(half));
        b.u8(four ? static_cast<std::uint8_t>(right << 4 | right) : right);
        b.u8(0).u8(y == 0 ? 1 : 0);
    }
    return b.data();
}

// StretchDIB's parameters: the raster operation (SRCCOPY), the colour usage, the source and
// destination rectangles (height, width, y, x) and the packed DIB: a 40-byte header, the
// colours and `bits`.
// By default the quarter picture's size and colours.
ByteBuilder stretchDibRecord(const Box& to, int bit_count, DWORD compression,
                             const std::vector<std::uint8_t>& bits, int width = kPictureWidth,
                             int height = kPictureHeight,
                             const std::vector<COLORREF>& colours = {std::begin(kQuarterColours),
                                                                     std::end(kQuarterColours)}) {
    ByteBuilder b;
    b.u32(0x00CC0020).u16(0);
    for (int v : {height, width, 0, 0, to.bottom - to.top, to.right - to.left, to.top, to.left})
        b.i16(static_cast<std::int16_t>(v));
    b.u32(40).i32(width).i32(height).u16(1).u16(static_cast<std::uint16_t>(bit_count));
    b.u32(compression).u32(compression == BI_RGB ? 0 : static_cast<std::uint32_t>(bits.size()));
    b.i32(0).i32(0).u32(static_cast<std::uint32_t>(colours.size())).u32(0);
    for (COLORREF c : colours) b.u8(GetBValue(c)).u8(GetGValue(c)).u8(GetRValue(c)).u8(0);
    b.bytes(bits);
    if (b.size() % 2 != 0) b.u8(0);
    return b;
}

// What a box of the quarter picture shows: each quarter its colour (in black and white the
// three dark ones ink), a quarter's edges left out.
std::vector<Expect> quartersIn(const Box& box, int dpi) {
    std::vector<Expect> expect;
    const std::int32_t w = (box.right - box.left) / 2, h = (box.bottom - box.top) / 2;
    for (int q = 0; q < 4; ++q) {
        const Box quarter{box.left + (q % 2) * w, box.top + (q / 2) * h, box.left + (q % 2 + 1) * w,
                          box.top + (q / 2 + 1) * h};
        const COLORREF c = kQuarterColours[quarterIndex(q % 2 == 0 ? 0 : kPictureWidth - 1,
                                                        q < 2 ? 0 : kPictureHeight - 1)];
        if (c == kQuarterColours[0]) {
            expect.push_back(whiteIn(inside(quarter, 40)));
            continue;
        }
        expect.push_back(colourIn(inside(quarter, 40), c, colourOutputs(dpi)));
        expect.push_back(inkIn(inside(quarter, 40)));
    }
    return expect;
}

// The rows of a metafile's text backgrounds and compressed bitmaps, printed at `dpi`.
std::vector<MetafileRow> backgroundAndBitmapRows(int dpi) {
    std::vector<MetafileRow> rows;
    // In black and white, the raster printer's yellow is its paper.
    const std::vector<Differs> yellow_lost =
        dpi > 600 ? std::vector<Differs>{{kPng | kPrinterPdf, Instead::kNotCompared,
                                          "the raster printer prints in black and white, where "
                                          "yellow is white"}}
                  : std::vector<Differs>{};
    {
        // Letters of 480 units in black on yellow: ExtTextOut's opaque rectangle reaches far
        // right of its two letters; TextOut's opaque cell 102 units below its baseline.
        const Box kOpaqueRectangle{1200, 2100, 4800, 2900};
        WmfWriter w = picture(kTextFrame, 3);
        w.record(kCreateFont, fontRecord(480, "Arial")).record(kSelectObject, {2});
        w.record(kSetBkColor, {lowWord(kYellowBackground), highWord(kYellowBackground)});
        w.record(kSetTextAlign, {kTaBaseline});
        w.record(kExtTextOut, rectangleTextRecord(1300, 2700, kEtoOpaque, kOpaqueRectangle, "HI"));
        w.record(kSetBkMode, {kOpaque}).record(kTextOut, textOutRecord(1200, 3900, "HIXE"));
        const unsigned colour = colourOutputs(dpi);
        rows.push_back(metafileRow(
            "ExtTextOut's opaque rectangle and TextOut's opaque cell on a yellow background",
            kTextFrame, w,
            {colourIn({2600, 2200, 4700, 2800}, kYellowBackground, colour),
             {Show::kBoth, {1300, 2400, 1800, 2690}, kBlack, kYellowBackground, colour},
             colourIn({1260, 3920, 2260, 3990}, kYellowBackground, colour),
             {Show::kBoth, {1260, 3560, 2260, 3880}, kBlack, kYellowBackground, colour},
             whiteIn({1200, 1900, 4800, 2060}),
             whiteIn({1200, 4060, 2600, 4400}),
             whiteIn({2800, 3500, 4800, 4000})},
            /*placeable=*/true, yellow_lost));
    }
    {
        // The same picture three times: as it is, and compressed with BI_RLE8 and with BI_RLE4.
        const Box kUncompressed{1200, 2400, 2400, 3000}, kRunsOf8{3000, 2400, 4200, 3000},
            kRunsOf4{1200, 3600, 2400, 4200};
        WmfWriter w = picture(kTextFrame, 2);
        w.record(kStretchDib, stretchDibRecord(kUncompressed, 8, BI_RGB, quarterRows(BI_RGB)));
        w.record(kStretchDib, stretchDibRecord(kRunsOf8, 8, kRle8, quarterRows(kRle8)));
        w.record(kStretchDib, stretchDibRecord(kRunsOf4, 4, kRle4, quarterRows(kRle4)));
        std::vector<Expect> expect;
        for (const Box& box : {kUncompressed, kRunsOf8, kRunsOf4}) {
            const auto quarters = quartersIn(box, dpi);
            expect.insert(expect.end(), quarters.begin(), quarters.end());
        }
        expect.push_back(whiteIn({3000, 3600, 4200, 4200}));
        // In black and white, the raster printer's red and blue are ink.
        const std::vector<Differs> colours_inked =
            dpi > 600 ? std::vector<Differs>{{kPng | kPrinterPdf, Instead::kInkedCells,
                                              "the raster printer prints in black and white, "
                                              "where red and blue are ink"}}
                      : std::vector<Differs>{};
        rows.push_back(metafileRow("StretchDIB uncompressed, BI_RLE8 and BI_RLE4", kTextFrame, w,
                                   expect, /*placeable=*/true, colours_inked));
    }
    return rows;
}

TEST_F(CrossOutput, MetafileTextBackgroundsAndCompressedBitmapsAt300Dpi) {
    checkRows(rowsOf(backgroundAndBitmapRows(300)), "background", 300);
}
TEST_F(CrossOutput, MetafileTextBackgroundsAndCompressedBitmapsAt1200Dpi) {
    checkRows(rowsOf(backgroundAndBitmapRows(1200)), "background", 1200);
}

// The fixtures above are what they say: libwmf's reader draws them so too.
TEST_F(CrossOutput, BackgroundAndBitmapFixturesDrawAsAnOutsideReaderDrawsThem) {
    if (outsideReaderMissing())
        GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed: the metafiles are not checked";
    checkWithOutsideReader(m_env.path(), backgroundAndBitmapRows(300));
}

// A compressed bitmap whose runs break off is left out, and the server's log says which and why;
// the picture beside it prints.
TEST_F(CrossOutput, ACompressedBitmapThatCannotBeDrawnIsNamedInTheLog) {
    ASSERT_NO_FATAL_FAILURE(startAt(300));
    const Box kGood{1200, 2400, 2400, 3000}, kBroken{3000, 2400, 4200, 3000};
    std::vector<std::uint8_t> broken = quarterRows(kRle8);
    broken.resize(6);  // inside the first literal run
    WmfWriter w = picture(kTextFrame, 2);
    w.record(kStretchDib, stretchDibRecord(kGood, 8, kRle8, quarterRows(kRle8)));
    w.record(kStretchDib, stretchDibRecord(kBroken, 8, kRle8, broken));
    const std::vector<std::uint8_t> bits = w.placeable(kTextFrame, 1200);
    const auto printed = printEverywhere(
        "broken", "codes 89 90 91 (a broken BI_RLE8 bitmap)", kPdfOutput | kPostScriptPrinter, 300,
        kDpi, figure_prints::fixturePage([&bits](Frame& f) { metafile(f, 0, kTextFrame, bits); }));
    for (const auto& [output, page] : printed) {
        SCOPED_TRACE(nameOf(output));
        for (const Expect& e : quartersIn(kGood, 300)) EXPECT_EQ(check(page, e), "");
        EXPECT_EQ(check(page, whiteIn(kBroken)), "");
    }
    EXPECT_EQ(printed.size(), 2u);
    const std::string log = logText();
    const std::string said =
        "flarion: metafile: the bitmap of a StretchDIB record cannot be drawn (BI_RLE8 data that "
        "breaks off inside a run); left out";
    std::size_t times = 0;
    for (std::size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1))
        ++times;
    EXPECT_GE(times, 2u) << log;
}

// A page with a picture has no vector form, and at 1200 dpi its image has more pixels than the
// PDF writer takes in one picture: the raster printer's own PDF holds it as bands. The job
// prints, and its PDF shows what its PNG page shows around a picture over a band's edge (the
// page's row 6000), read at the page's resolution: exactly to ghostscript, and to pdftoppm
// within a device pixel (poppler stretches a picture of n rows over n + 1, and so moves some of
// its rows by one).
TEST_F(CrossOutput, ThePrintersOwnPdfOfA1200DpiPictureShowsWhatItsPngPageShows) {
    ASSERT_NO_FATAL_FAILURE(startAt(1200));
    const Box kFrame{600, 4800, 4200, 7200}, kAcross{1200, 5400, 3600, 6600};
    WmfWriter w = picture(kFrame, 2);
    w.record(kStretchDib, stretchDibRecord(kAcross, 8, BI_RGB, quarterRows(BI_RGB)));
    const std::vector<std::uint8_t> bits = w.placeable(kFrame, 1200);
    const fs::path job = m_env.path() / "banded.job";
    fixturePage([&](Frame& f) { metafile(f, 0, kFrame, bits); })(job, "Raster",
                                                                 fx::Output::kPrinter, {});
    ASSERT_EQ(submitAndWait(job).status, 0) << logText();
    const auto pdfs = paper_outputs::sortedFiles(m_env.out(), ".pdf");
    const auto pngs = paper_outputs::sortedFiles(m_env.out(), ".png");
    ASSERT_EQ(pdfs.size(), 1u);
    ASSERT_EQ(pngs.size(), 1u);

    // Only the picture and a margin of white round it are read: page pixels are page units.
    const Box crop{kAcross.left - 120, kAcross.top - 120, kAcross.right + 120,
                   kAcross.bottom + 120};
    const int width = crop.right - crop.left, height = crop.bottom - crop.top;
    const fs::path png = m_env.path() / "banded-png.ppm", poppler = m_env.path() / "banded-poppler",
                   gs = m_env.path() / "banded-gs.ppm";
    const std::string window = " | pamcut -left " + std::to_string(crop.left) + " -top " +
                               std::to_string(crop.top) + " -width " + std::to_string(width) +
                               " -height " + std::to_string(height) + " | ppmtoppm > ";
    const ToolRun cut = spoolhost_test::run("pngtopnm " + quoted(pngs[0]) + window + quoted(png));
    ASSERT_EQ(cut.status, 0) << cut.output;
    const ToolRun popplers = spoolhost_test::run(
        "pdftoppm -r 1200 -singlefile -x " + std::to_string(crop.left) + " -y " +
        std::to_string(crop.top) + " -W " + std::to_string(width) + " -H " +
        std::to_string(height) + " " + quoted(pdfs[0]) + " " + quoted(poppler));
    ASSERT_EQ(popplers.status, 0) << popplers.output;
    // Ghostscript draws the whole page, in black and white as the printer's page is.
    const ToolRun ghostscript =
        spoolhost_test::run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r1200 -o - " +
                            quoted(pdfs[0]) + window + quoted(gs));
    ASSERT_EQ(ghostscript.status, 0) << ghostscript.output;

    const auto page = testing_support::readRgbPpm(png);
    ASSERT_TRUE(page && page->width == width && page->height == height);
    int ink = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ink += pixel(*page, x, y) == kBlack;
    EXPECT_GT(ink, width * height / 4) << "the PNG page shows no picture there";
    // Ink or paper: poppler greys the edges of pictures.
    const auto inked = [](COLORREF c) { return GetGValue(c) < 128; };
    for (const auto& [read, slack] :
         {std::pair{gs, 0}, std::pair{fs::path(poppler.string() + ".ppm"), 1}}) {
        SCOPED_TRACE(read.filename().string());
        const auto pdf = testing_support::readRgbPpm(read);
        ASSERT_TRUE(pdf && pdf->width == width && pdf->height == height);
        int differ = 0;
        std::string first;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                bool same = false;
                for (int dy = -slack; dy <= slack && !same; ++dy)
                    for (int dx = -slack; dx <= slack && !same; ++dx)
                        same = inked(pixel(*pdf, x, y)) ==
                               inked(pixel(*page, std::clamp(x + dx, 0, width - 1),
                                           std::clamp(y + dy, 0, height - 1)));
                if (!same && ++differ == 1)
                    first = "page pixel (" + std::to_string(crop.left + x) + ", " +
                            std::to_string(crop.top + y) + ")";
            }
        EXPECT_EQ(differ, 0) << "from " << first;
    }
}

// --- The page's edges and the PostScript of pictures and text -------------------------------

// The PNG page of a job printed by the raster printer: its size in bytes, and the part of it from
// `crop`'s top left corner, of `crop`'s size or (not `sized`) to the page's ends, cut by netpbm:
// a page of 1200 dpi is never read whole.
struct PngPart {
    std::uintmax_t bytes = 0;
    RgbImage part;
};

// A page's pixels that differ in ink (green below half) from `want`'s over their common part; the
// first one named in `first`, in page pixels from the part's corner (x, y).
int inkDiffers(const RgbImage& page, const RgbImage& want, int x, int y, std::string* first) {
    int differ = 0;
    for (int row = 0; row < std::min(page.height, want.height); ++row)
        for (int column = 0; column < std::min(page.width, want.width); ++column)
            if ((GetGValue(pixel(page, column, row)) < 128) !=
                    (GetGValue(pixel(want, column, row)) < 128) &&
                ++differ == 1)
                *first = "page pixel (" + std::to_string(x + column) + ", " +
                         std::to_string(y + row) + ")";
    return differ;
}

// A Letter page whose drawing frame plays the Windows metafile `bits` over `frame`.
JobWriter metafilePage(const Box& frame, std::vector<std::uint8_t> bits) {
    return figure_prints::fixturePage(
        [frame, bits = std::move(bits)](Frame& f) { metafile(f, 0, frame, bits); });
}

class PageEdges : public CrossOutput {
protected:
    PngPart pngPart(const std::string& tag, const JobWriter& write, const paper_outputs::Crop& crop,
                    bool sized = true) {
        PngPart png;
        const fs::path job = m_env.path() / (tag + ".job");
        write(job, "Raster", fx::Output::kPrinter, {});
        EXPECT_EQ(submitAndWait(job).status, 0) << logText();
        const auto pages = paper_outputs::sortedFiles(m_env.out(), ".png");
        if (pages.size() != 1) {
            ADD_FAILURE() << tag << ": " << pages.size() << " PNG pages";
            return png;
        }
        png.bytes = fs::file_size(pages[0]);
        const fs::path cut = m_env.path() / (tag + ".ppm");
        const ToolRun cutting =
            spoolhost_test::run("pngtopnm " + quoted(pages[0]) + " | pamcut -left " +
                                std::to_string(crop.x) + " -top " + std::to_string(crop.y) +
                                (sized ? " -width " + std::to_string(crop.width) + " -height " +
                                             std::to_string(crop.height)
                                       : "") +
                                " | ppmtoppm > " + quoted(cut));
        EXPECT_EQ(cutting.status, 0) << cutting.output;
        if (auto image = testing_support::readRgbPpm(cut)) png.part = std::move(*image);
        return png;
    }

    // The bytes of the PostScript document an output of printEverywhere wrote for `tag`.
    std::uintmax_t postScriptBytes(const std::string& tag, Output output) const {
        const fs::path document =
            m_env.path() / tag / (output == kPostScript ? "ps.ps" : "psprinter.ps");
        return fs::exists(document) ? fs::file_size(document) : 0;
    }

    void checkPageEdges(int dpi);
    void checkPictureSize(int dpi);
    void checkTextOffThePage(int dpi);
};

// A4 is 595.28 by 841.89 points, 9921 by 14031 pixels of 1200 dpi: no whole number of points. A
// black rectangle reaching past the page's right and bottom edges colours the page's last rows
// and columns on every output, as far as the raster printer's PNG page reaches. Only the page's
// bottom right corner is read, at the printers' resolution: the PNG page cut by netpbm, the
// documents rendered by pdftoppm and ghostscript.
void PageEdges::checkPageEdges(int dpi) {
    ASSERT_NO_FATAL_FAILURE(startAt(dpi));
    const JobWriter write = [](const fs::path& job, const std::string& printer, fx::Output kind,
                               const fs::path& pdf) {
        fx::FixturePage page{fx::kA4};
        page.figures = [](Frame& f) {
            f.colour(kFillSlot, 0, 0, 0);
            f.rect(kFill, {fx::kA4.width - 1200, fx::kA4.length - 1200, fx::kA4.width + 600,
                           fx::kA4.length + 600});
        };
        fx::FixtureJob::write(job, printer, kind, fx::PaperRecords::kBoth, {page}, pdf);
    };
    // The part read reaches past the page; ghostscript places it from the page's foot, which
    // the printers put at their page's last whole row.
    const auto rows = (std::int64_t{fx::kA4.length} * dpi + 600) / 1200;
    const figure_prints::Region corner{
        {fx::kA4.width - 240, fx::kA4.length - 240, fx::kA4.width + 120, fx::kA4.length + 120},
        static_cast<std::int32_t>(rows * 1200 / dpi)};
    const paper_outputs::Crop crop = corner.crop(dpi);
    // The PNG page's corner: as many pixels as the page has there.
    const PngPart corner_png = pngPart("edge-png", write, crop, false);
    const RgbImage* png = &corner_png.part;
    ASSERT_GT(png->width, 0);
    // The page's pixels end within a pixel of the paper's edges.
    EXPECT_NEAR(png->width, crop.width - dpi / 10, 1);
    EXPECT_NEAR(png->height, crop.height - dpi / 10, 1);
    const auto printed = printEverywhere(
        "edge", "a rectangle over A4's edges at " + std::to_string(dpi) + " dpi",
        kPrinterPdf | kPdfOutput | kPostScript | kPostScriptPrinter, dpi, dpi, write, corner);
    EXPECT_EQ(printed.size(), 4u);
    std::vector<std::pair<const char*, const RgbImage*>> pages = {{"PNG page", png}};
    for (const auto& [output, page] : printed) pages.emplace_back(nameOf(output), &page);
    for (const auto& [name, page] : pages) {
        // Every pixel of the PNG page's corner is ink; the first that is not is named.
        int white = 0;
        std::string first;
        for (int y = 0; y < std::min(png->height, page->height); ++y)
            for (int x = 0; x < std::min(png->width, page->width); ++x)
                if (GetGValue(pixel(*page, x, y)) >= 128 && ++white == 1)
                    first = " from page pixel (" + std::to_string(crop.x + x) + ", " +
                            std::to_string(crop.y + y) + ")";
        EXPECT_EQ(white, 0) << name << ": " << white << " pixels of the page's corner are white"
                            << first;
    }
}
TEST_F(PageEdges, ThePagesLastRowsAndColumnsPrintOnEveryOutputAt300Dpi) { checkPageEdges(300); }
TEST_F(PageEdges, ThePagesLastRowsAndColumnsPrintOnEveryOutputAt1200Dpi) { checkPageEdges(1200); }

// A picture of `side` pixels square compressed with BI_RLE8: white (index 0) crossed by 16 black
// diagonal lines 3 pixels wide, each row runs of at most 255 pixels of one index, ended by the
// row mark, the last row by the end mark. Far finer than a device pixel once shrunk onto the
// page, so that the pixels each device pixel shows depend on how it samples the picture.
std::vector<std::uint8_t> diagonalsRle8(int side) {
    ByteBuilder b;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int k = 0; k < 16; ++k)
            for (int w = 0; w < 3; ++w)
                row[static_cast<std::size_t>((k * side / 16 + y + w) % side)] = 1;
        for (int x = 0; x < side;) {
            int n = 1;
            while (x + n < side && n < 255 &&
                   row[static_cast<std::size_t>(x + n)] == row[static_cast<std::size_t>(x)])
                ++n;
            b.u8(static_cast<std::uint8_t>(n)).u8(row[static_cast<std::size_t>(x)]);
            x += n;
        }
        b.u8(0).u8(y == side - 1 ? 1 : 0);
    }
    return b.data();
}

// The same picture twice: over kPictureSquare, and over a box five inches tall that reaches 20
// inches past the page's right edge, of which an inch across shows (sent whole, that copy alone
// would be several times the PNG page).
constexpr int kPictureSide = 4096;
const Box kPictureSquare{1200, 1800, 3600, 4200};
const Box kPictureFrame{600, 1800, 9600, 5400};

std::vector<std::uint8_t> largePicture() {
    const std::vector<std::uint8_t> bits = diagonalsRle8(kPictureSide);
    WmfWriter w = picture(kPictureFrame, 2);
    for (const Box& to : {kPictureSquare, Box{9000, 4500, 33000, 10500}})
        w.record(kStretchDib, stretchDibRecord(to, 8, kRle8, bits, kPictureSide, kPictureSide,
                                               {RGB(255, 255, 255), RGB(0, 0, 0)}));
    return w.placeable(kPictureFrame, 1200);
}

// A picture of 4096 pixels square goes to PostScript at no more than the device pixels it
// covers, and only where it shows: the document stays within four times its PNG page (before, it
// held every pixel of the picture, 200 MB), and ghostscript renders the picture's square as the
// PNG page shows it, pixel for pixel.
void PageEdges::checkPictureSize(int dpi) {
    ASSERT_NO_FATAL_FAILURE(startAt(dpi, false));
    const JobWriter write = metafilePage(kPictureFrame, largePicture());
    const figure_prints::Region square{kPictureSquare, fx::kLetter.length};
    const paper_outputs::Crop crop = square.crop(dpi);
    const PngPart png = pngPart("picture-png", write, crop);
    ASSERT_GT(png.bytes, 0u);
    const auto printed = printEverywhere(
        "picture", "a picture of 4096 pixels square at " + std::to_string(dpi) + " dpi",
        kPostScript | kPostScriptPrinter, dpi, dpi, write, square);
    EXPECT_EQ(printed.size(), 2u);
    const std::uintmax_t bound = 4 * png.bytes;
    for (const auto& [output, page] : printed) {
        SCOPED_TRACE(nameOf(output));
        const std::uintmax_t bytes = postScriptBytes("picture", output);
        EXPECT_GT(bytes, 0u);
        EXPECT_LE(bytes, bound) << "the PNG page has " << png.bytes << " bytes";
        std::string first;
        EXPECT_EQ(inkDiffers(page, png.part, crop.x, crop.y, &first), 0) << "from " << first;
    }
    EXPECT_TRUE(serverAlive()) << logText();
}
TEST_F(PageEdges, APicturesPostScriptIsThePagesSizeAt300Dpi) { checkPictureSize(300); }
TEST_F(PageEdges, APicturesPostScriptIsThePagesSizeAt1200Dpi) { checkPictureSize(1200); }

// A line of 300 letters of 400 points from an inch in, of which only "HIX" reaches the page: its
// PostScript is hardly larger than that of those three letters alone (the outlines of the others
// are not sent), and ghostscript draws the letters where the PNG page has them.
void PageEdges::checkTextOffThePage(int dpi) {
    ASSERT_NO_FATAL_FAILURE(startAt(dpi, false));
    const auto letters = [](const std::string& text) {
        WmfWriter w = picture(kPictureFrame, 3);
        w.record(kCreateFont, fontRecord(400 * 1200 / 72, "Arial")).record(kSelectObject, {2});
        w.record(kSetTextAlign, {kTaBaseline});
        w.record(kTextOut, textOutRecord(1200, 5000, text));
        return metafilePage(kPictureFrame, w.placeable(kPictureFrame, 1200));
    };
    std::string line;
    for (int i = 0; i < 300; ++i) line += "HIXEWOMA&@"[i % 10];
    // The H and the I, and a part of the X.
    const figure_prints::Region part{{1200, 3000, 8400, 5100}, fx::kLetter.length};
    const paper_outputs::Crop crop = part.crop(dpi);
    const PngPart png = pngPart("text-png", letters(line), crop);
    int inked = 0;
    for (int y = 0; y < png.part.height; ++y)
        for (int x = 0; x < png.part.width; ++x) inked += GetGValue(pixel(png.part, x, y)) < 128;
    ASSERT_GT(inked, crop.width * crop.height / 10) << "the PNG page shows no letters there";
    const unsigned outputs = kPostScript | kPostScriptPrinter;
    printEverywhere("shown", "the letters HIX at " + std::to_string(dpi) + " dpi", outputs, dpi,
                    dpi, letters(line.substr(0, 3)), part);
    const auto printed =
        printEverywhere("text", "300 letters of 400 points at " + std::to_string(dpi) + " dpi",
                        outputs, dpi, dpi, letters(line), part);
    EXPECT_EQ(printed.size(), 2u);
    for (const auto& [output, page] : printed) {
        SCOPED_TRACE(nameOf(output));
        const std::uintmax_t shown = postScriptBytes("shown", output);
        const std::uintmax_t bytes = postScriptBytes("text", output);
        EXPECT_GT(shown, 0u);
        EXPECT_LE(bytes, shown + shown / 4) << "the letters on the page alone take " << shown;
        // Glyphs rasterised and filled as outlines differ along their edges only.
        std::string first;
        EXPECT_LE(inkDiffers(page, png.part, crop.x, crop.y, &first), inked / 50)
            << "of " << inked << " inked pixels, from " << first;
    }
    EXPECT_TRUE(serverAlive()) << logText();
}
TEST_F(PageEdges, LettersOffThePageAreNotSentAt300Dpi) { checkTextOffThePage(300); }
TEST_F(PageEdges, LettersOffThePageAreNotSentAt1200Dpi) { checkTextOffThePage(1200); }

// A bitmap's transparent list is no damaged record: the bitmap prints, its colour left out, and
// the log says nothing of damage.
TEST_F(CrossOutput, TransparentListsOfBitmapsAt300Dpi) {
    checkRows(transparentListRows(), "list", 300);
    EXPECT_EQ(logText().find("damaged record"), std::string::npos) << logText();
}
TEST_F(CrossOutput, TransparentListsOfBitmapsAt1200Dpi) {
    checkRows(transparentListRows(), "list", 1200);
    EXPECT_EQ(logText().find("damaged record"), std::string::npos) << logText();
}

}  // namespace
