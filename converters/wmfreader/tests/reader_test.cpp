#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "cvthost/conversion.h"
#include "cvthost/host.h"
#include "metafile_builder.h"
#include "picture_import.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/wmf_records.h"
#include "testing/png_file.h"
#include "testing/temp_dir.h"
#include "wmfreader/wmfreader.h"

using namespace wmfreader_test;
using namespace wmfreader;
using cvthost::StoredRecord;
using namespace wcvt_rec;

namespace {

cvthost::ImportResult run(const Bytes& input, std::uint32_t options = 0,
                          std::uint16_t format = 554) {
    cvthost::ImportOptions o;
    o.format = format;
    o.options = options;
    return cvthost::runImport(&WcvtDrvrInitFr, input, o);
}

std::vector<std::uint8_t> types(const cvthost::ImportResult& r) {
    std::vector<std::uint8_t> t;
    for (const auto& rec : r.records) t.push_back(rec.type);
    return t;
}

const StoredRecord* first(const cvthost::ImportResult& r, std::uint8_t type) {
    const auto it = std::find_if(r.records.begin(), r.records.end(),
                                 [&](const StoredRecord& x) { return x.type == type; });
    return it == r.records.end() ? nullptr : &*it;
}

// The bitmap data records' rows, in the order written.
std::vector<Bytes> bitmapRows(const cvthost::ImportResult& r) {
    std::vector<Bytes> rows;
    for (const auto& rec : r.records)
        if (rec.type == kWcvtBitmapData) rows.push_back(rec.data);
    return rows;
}

std::int32_t i32(const StoredRecord& r, std::size_t at) { return platform::i32At(r.data, at); }
std::uint16_t u16(const StoredRecord& r, std::size_t at) { return platform::u16At(r.data, at); }
double fix(const StoredRecord& r, std::size_t at) { return i32(r, at) / 65536.0; }

// Coordinates go through 16.16 quotients and products, which round.
constexpr double kUnit = 0.01;

// The window most tests draw in: 0..1000 × 0..1000.
Metafile windowed() {
    Metafile m;
    m.record(wmf::META_SETWINDOWORG, {0, 0}).record(wmf::META_SETWINDOWEXT, {1000, 1000});
    return m;
}

}  // namespace

TEST(WmfReader, HeadersFramesAndScales) {
    struct Case {
        const char* name;
        Bytes input;
        double left, top, right, bottom, res_x, res_y;
    };
    const Case cases[] = {
        {"plain without window records", Metafile().bytes(), 0, 0, 5000, 5000, 96, 96},
        {"placeable without window records", Metafile().placeable(10, 20, 1010, 520, 1000).bytes(),
         10, 20, 1010, 520, 1000, 1000},
        {"placeable with units per inch 0", Metafile().placeable(0, 0, 2000, 1000, 0).bytes(), 0, 0,
         2000, 1000, 1000, 1000},
        {"placeable and window: 2 × 1 inch", windowed().placeable(0, 0, 2000, 1000, 1000).bytes(),
         0, 0, 1000, 1000, 500, 1000},
        {"30 × 10 inches fitted into 25", windowed().placeable(0, 0, 30000, 10000, 1000).bytes(), 0,
         0, 1000, 1000, 40, 40},
        {"window without placeable", windowed().bytes(), 0, 0, 1000, 1000, 96, 96},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run(c.input);
        ASSERT_EQ(r.code, kWcvtOk);
        ASSERT_EQ(types(r), (std::vector<std::uint8_t>{kWcvtBeginPicture, kWcvtEndPicture}));
        const StoredRecord& begin = r.records[0];
        EXPECT_EQ(begin.data.size(), 248u);
        EXPECT_EQ(i32(begin, 0), 1);
        EXPECT_EQ(begin.data[begin_picture::kUnits], begin_picture::kThousandths);
        EXPECT_NEAR(fix(begin, begin_picture::kFrame + kX1), c.left, kUnit);
        EXPECT_NEAR(fix(begin, begin_picture::kFrame + kY1), c.top, kUnit);
        EXPECT_NEAR(fix(begin, begin_picture::kFrame + kX2), c.right, kUnit);
        EXPECT_NEAR(fix(begin, begin_picture::kFrame + kY2), c.bottom, kUnit);
        EXPECT_NEAR(fix(begin, begin_picture::kResolutionX), c.res_x, 0.01);
        EXPECT_NEAR(fix(begin, begin_picture::kResolutionY), c.res_y, 0.01);
    }
    // Bytes that are no picture at all fail the picture pass; a placeable key before
    // something that is not a metafile header fails the header.
    EXPECT_EQ(run(Bytes{1, 2, 3, 4, 5, 6, 7, 8}).code, kWcvtBadPicture);
    Bytes bad_header = Metafile().placeable(0, 0, 10, 10, 100).bytes();
    bad_header[22] = 7;
    EXPECT_EQ(run(bad_header).code, kWcvtNotMetafile);
}

TEST(WmfReader, TheRecordLoopEndsOnBadSizes) {
    // A record of fewer than three words would never advance.
    Bytes tiny = windowed().bytes(false);
    for (std::uint8_t b : {2, 0, 0, 0, 0x13, 0x02}) tiny.push_back(b);
    EXPECT_EQ(run(tiny).code, kWcvtBadRecord);
    // A record that runs past the end of the file ends the input; the picture is still closed.
    Bytes truncated = windowed().bytes(false);
    for (std::uint8_t b : {50, 0, 0, 0, 0x13, 0x02, 1, 0}) truncated.push_back(b);
    const auto r = run(truncated);
    EXPECT_EQ(r.code, kWcvtEndOfInput);
    EXPECT_EQ(types(r).back(), kWcvtEndPicture);
    // The frame pass stops on the same records.
    Bytes tiny_first = Metafile().bytes(false);
    for (std::uint8_t b : {1, 0, 0, 0, 0x0B, 0x02}) tiny_first.push_back(b);
    EXPECT_EQ(run(tiny_first).code, kWcvtBadRecord);
}

TEST(WmfReader, WindowOriginAndExtent) {
    // LineTo from (0, 0) to (100, 100), after the origin is offset by (100, 0): x starts at -100.
    auto r = run(windowed()
                     .record(wmf::META_OFFSETWINDOWORG, {0, 100})
                     .record(wmf::META_LINETO, {100, 100})
                     .bytes());
    ASSERT_EQ(r.code, kWcvtOk);
    const StoredRecord* line = first(r, kWcvtLine);
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(fix(*line, line::kFrom), -100, kUnit);
    EXPECT_NEAR(fix(*line, line::kTo), 0, kUnit);
    // y grows upward in the output: window y 100 is 900 in a 1000-high frame. A negative
    // extent set later turns y about the window origin, which stays the frame's top edge:
    // window y 100 then lies 100 above the frame.
    EXPECT_NEAR(fix(*line, line::kTo + 4), 900, kUnit);
    r = run(windowed()
                .record(wmf::META_SETWINDOWEXT, {-1000, 1000})
                .record(wmf::META_LINETO, {100, 100})
                .bytes());
    EXPECT_NEAR(fix(*first(r, kWcvtLine), line::kTo + 4), 1100, kUnit);
    // Likewise in x: window x 100 lies 100 left of the frame.
    r = run(windowed()
                .record(wmf::META_SETWINDOWEXT, {1000, -1000})
                .record(wmf::META_LINETO, {100, 100})
                .bytes());
    EXPECT_NEAR(fix(*first(r, kWcvtLine), line::kTo), -100, kUnit);
    // A later extent with a zero in it is refused, as GDI refuses it: the extent stays.
    struct Extent {
        std::int32_t y, x;
    };
    for (const Extent zero : {Extent{0, 1000}, Extent{1000, 0}, Extent{0, 0}}) {
        SCOPED_TRACE(testing::Message() << "extent y " << zero.y << " x " << zero.x);
        r = run(windowed()
                    .record(wmf::META_SETWINDOWEXT, {zero.y, zero.x})
                    .record(wmf::META_LINETO, {100, 100})
                    .bytes());
        ASSERT_EQ(r.code, kWcvtOk);
        EXPECT_NEAR(fix(*first(r, kWcvtLine), line::kTo), 100, kUnit);
        EXPECT_NEAR(fix(*first(r, kWcvtLine), line::kTo + 4), 900, kUnit);
    }
}

TEST(WmfReader, PolylinesSplitTheirPointsAndShareAnId) {
    Bytes points;
    for (int i = 0; i < 1000; ++i)
        for (std::uint16_t v : {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i % 7)}) {
            points.push_back(static_cast<std::uint8_t>(v));
            points.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    const auto r = run(windowed()
                           .record(wmf::META_CREATEBRUSHINDIRECT, {0, 0xFF, 0, 0})
                           .record(wmf::META_SELECTOBJECT, {0})
                           .record(wmf::META_POLYLINE, {1000}, points)
                           .bytes());
    ASSERT_EQ(r.code, kWcvtOk);
    std::vector<std::uint16_t> counts;
    for (const auto& rec : r.records)
        if (rec.type == kWcvtPoints) {
            counts.push_back(u16(rec, points::kCount));
            EXPECT_EQ(rec.object_id, first(r, kWcvtPolygon)->object_id);
        }
    EXPECT_EQ(counts, (std::vector<std::uint16_t>{341, 341, 318}));
    const StoredRecord* polyline = first(r, kWcvtPolygon);
    EXPECT_EQ(u16(*polyline, kCount), 1000);
    EXPECT_EQ(i32(*polyline, 0) & (wcvt_attr::kFlagFill | 1), 0);  // open: no fill
}

TEST(WmfReader, PolyPolygons) {
    const Bytes two = {1, 0, 2, 0, 0, 0, 0, 0, 9, 0, 9, 0, 5, 0, 5, 0, 6, 0, 6, 0};
    auto r = run(windowed().record(wmf::META_POLYPOLYGON, {2}, two).bytes());
    ASSERT_EQ(r.code, kWcvtOk);
    EXPECT_EQ(types(r), (std::vector<std::uint8_t>{0, kWcvtBeginPolygonSet, kWcvtPolygon,
                                                   kWcvtPoints, kWcvtPolygon, kWcvtPoints,
                                                   kWcvtEndPolygonSet, kWcvtEndPicture}));
    EXPECT_EQ(r.records[1].object_id, r.records[2].object_id);
    Bytes many(129 * 2, 0);
    EXPECT_EQ(run(windowed().record(wmf::META_POLYPOLYGON, {129}, many).bytes()).code,
              kWcvtBadRecord);
    // Point counts beyond the record are refused.
    EXPECT_EQ(run(windowed().record(wmf::META_POLYPOLYGON, {1}, {200, 0}).bytes()).code,
              kWcvtBadRecord);
}

TEST(WmfReader, PensBrushesAndHandles) {
    // 0: null pen; 1: hatched cross brush; then a palette-indexed pen with no palette (black).
    auto r = run(windowed()
                     .record(wmf::META_CREATEPENINDIRECT, {5, 1, 0, 0x00FF, 0})
                     .record(wmf::META_CREATEBRUSHINDIRECT, {2, 0x00FF, 0, 4})
                     .record(wmf::META_SELECTOBJECT, {0})
                     .record(wmf::META_SELECTOBJECT, {1})
                     .record(wmf::META_RECTANGLE, {10, 10, 0, 0})
                     .record(wmf::META_CREATEPENINDIRECT, {0, 3, 0, 0x0005, 0x0100})
                     .record(wmf::META_SELECTOBJECT, {2})
                     .record(wmf::META_RECTANGLE, {10, 10, 0, 0})
                     .bytes());
    ASSERT_EQ(r.code, kWcvtOk);
    std::vector<const StoredRecord*> rects;
    for (const auto& rec : r.records)
        if (rec.type == kWcvtRectangle) rects.push_back(&rec);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(i32(*rects[0], 0) & wcvt_attr::kFlagOutline, 0);
    EXPECT_NE(i32(*rects[0], 0) & wcvt_attr::kFlagFill, 0);
    EXPECT_EQ(u16(*rects[0], wcvt_attr::kFillPatternId), 4);
    EXPECT_EQ(u16(*rects[0], wcvt_attr::kFillColour1), 0xFF);
    EXPECT_NE(i32(*rects[1], 0) & wcvt_attr::kFlagOutline, 0);
    EXPECT_EQ(u16(*rects[1], wcvt_attr::kLineColour), 0);  // index 5 of no palette

    // Selecting a handle that does not exist yet leaves the numbering alone: the pen
    // created next is still handle 0.
    r = run(windowed()
                .record(wmf::META_SELECTOBJECT, {7})
                .record(wmf::META_CREATEPENINDIRECT, {0, 1, 0, 0x00FF, 0})
                .record(wmf::META_SELECTOBJECT, {0})
                .record(wmf::META_RECTANGLE, {10, 10, 0, 0})
                .bytes());
    EXPECT_EQ(u16(*first(r, kWcvtRectangle), wcvt_attr::kLineColour), 0xFF);
    // A deleted handle is taken again by the next object.
    r = run(windowed()
                .record(wmf::META_CREATEPENINDIRECT, {0, 1, 0, 0x0011, 0})
                .record(wmf::META_CREATEPENINDIRECT, {0, 1, 0, 0x0022, 0})
                .record(wmf::META_DELETEOBJECT, {0})
                .record(wmf::META_CREATEPENINDIRECT, {0, 1, 0, 0x0033, 0})
                .record(wmf::META_SELECTOBJECT, {0})
                .record(wmf::META_RECTANGLE, {10, 10, 0, 0})
                .bytes());
    EXPECT_EQ(u16(*first(r, kWcvtRectangle), wcvt_attr::kLineColour), 0x33);
}

TEST(WmfReader, PatBltOnlyForPatternOperations) {
    auto r = run(windowed().record(wmf::META_PATBLT, {0x0020, 0x00CC, 10, 10, 0, 0}).bytes());
    EXPECT_EQ(first(r, kWcvtRectangle), nullptr);  // SRCCOPY
    r = run(windowed().record(wmf::META_PATBLT, {0x0062, 0x00FF, 10, 10, 0, 0}).bytes());
    const StoredRecord* rect = first(r, kWcvtRectangle);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(i32(*rect, 0), static_cast<std::int32_t>(wcvt_attr::kFlagFill));
    EXPECT_EQ(u16(*rect, wcvt_attr::kFillColour1), 0xFF);  // WHITENESS paints white
}

TEST(WmfReader, TextRecordsAndRuns) {
    const Bytes arial = {'A', 'r', 'i', 'a', 'l', 0};
    Metafile m;
    m.placeable(0, 0, 1000, 1000, 1000);
    m.record(wmf::META_CREATEFONTINDIRECT, {-100, 0, 0, 0, 700, 0x0100, 0, 0, 0}, arial)
        .record(wmf::META_SELECTOBJECT, {0})
        .record(wmf::META_SETTEXTCOLOR, {0x00FF, 0});
    // ExtTextOut with ETO_CLIPPED carries a rectangle; with option 0x10 it carries none.
    m.record(wmf::META_EXTTEXTOUT, {500, 100, 2, 4, 0, 0, 10, 10}, {'H', 'i'});
    m.record(wmf::META_EXTTEXTOUT, {500, 100, 3, 0x10}, {'A', 0xE9, 'z'});
    m.record(wmf::META_TEXTOUT, {2}, {'o', 'k', 0x2C, 0x01, 0x64, 0x00});
    const auto r = run(m.bytes());
    ASSERT_EQ(r.code, kWcvtOk);
    std::vector<std::string> runs;
    for (const auto& rec : r.records) {
        if (rec.type != kWcvtTextStream) continue;
        ASSERT_TRUE(rec.stream.has_value());
        const Bytes& s = *rec.stream;
        EXPECT_EQ(u16(rec, 4), 3);
        ASSERT_GT(s.size(), 40u);
        EXPECT_EQ(s[0], 0xD1);
        // Measured: an em of 100 units at 1000 an inch, 90 % in 1/3600 inch.
        EXPECT_EQ(platform::u16At(s, 7), 324);
        std::string text;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == 0xC3 || s[i] == 0xC4) {
                i += 2;
                continue;
            }
            if (s[i] == 0xC0) {
                text += '[' + std::to_string(platform::u16At(s, i + 1)) + ']';
                i += 3;
                continue;
            }
            if (s[i] >= 0xD0) {
                i += 3 + platform::u16At(s, i + 2);
                continue;
            }
            text += static_cast<char>(s[i]);
        }
        runs.push_back(text);
        EXPECT_NE(std::find(s.begin(), s.end(), 0xC3), s.end());  // bold on
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"Hi", "A[233]z", "ok"}));
    const StoredRecord* text = first(r, kWcvtText);
    EXPECT_NEAR(fix(*text, text::kOrigin), 100, kUnit);
    EXPECT_NEAR(fix(*text, text::kOrigin + 4), 500, kUnit);
    // A font record of the wrong size is refused.
    EXPECT_EQ(
        run(windowed().record(wmf::META_CREATEFONTINDIRECT, {-10, 0, 0, 0, 400}).bytes()).code,
        kWcvtBadRecord);
}

// A positive font height is the cell height of the face the name matches: 2268 units of Times
// New Roman's cell, 2288 of Arial Bold's and 2320 of Courier New's are each an em of 2048.
TEST(WmfReader, CellHeightsAreMeasuredOnTheMatchedFace) {
    Metafile m;
    m.placeable(0, 0, 1000, 1000, 1000);
    m.record(wmf::META_CREATEFONTINDIRECT, {2268, 0, 0, 0, 400, 0, 0, 0, 0},
             {'T', 'i', 'm', 'e', 's', ' ', 'N', 'e', 'w', ' ', 'R', 'o', 'm', 'a', 'n', 0});
    m.record(wmf::META_CREATEFONTINDIRECT, {2288, 0, 0, 0, 700, 0, 0, 0, 0},
             {'A', 'r', 'i', 'a', 'l', 0});
    m.record(wmf::META_CREATEFONTINDIRECT, {2320, 0, 0, 0, 400, 0, 0, 0, 0},
             {'C', 'o', 'u', 'r', 'i', 'e', 'r', ' ', 'N', 'e', 'w', 0});
    for (std::int32_t handle : {0, 1, 2})
        m.record(wmf::META_SELECTOBJECT, {handle})
            .record(wmf::META_TEXTOUT, {2}, {'o', 'k', 0x2C, 0x01, 0x64, 0x00});
    const auto r = run(m.bytes());
    ASSERT_EQ(r.code, kWcvtOk);
    std::vector<int> heights;
    for (const auto& rec : r.records)
        if (rec.type == kWcvtTextStream && rec.stream && rec.stream->size() > 8)
            heights.push_back(platform::u16At(*rec.stream, 7));
    // 2048 units at 1000 an inch, 90 % in 1/3600 inch.
    EXPECT_EQ(heights, (std::vector<int>{6636, 6636, 6636}));
}

// Deleting the selected font keeps it for the text that follows, even when a new font takes its
// handle without being selected.
TEST(WmfReader, TextKeepsTheFontAsItWasSelected) {
    const Bytes arial = {'A', 'r', 'i', 'a', 'l', 0};
    Metafile m;
    m.placeable(0, 0, 1000, 1000, 1000);
    m.record(wmf::META_CREATEFONTINDIRECT, {-100, 0, 0, 0, 400, 0, 0, 0, 0}, arial)
        .record(wmf::META_SELECTOBJECT, {0})
        .record(wmf::META_DELETEOBJECT, {0});
    m.record(wmf::META_CREATEFONTINDIRECT, {-200, 0, 0, 0, 400, 0, 0, 0, 0}, arial);
    m.record(wmf::META_TEXTOUT, {2}, {'o', 'k', 0x2C, 0x01, 0x64, 0x00});
    const auto r = run(m.bytes());
    ASSERT_EQ(r.code, kWcvtOk);
    const StoredRecord* stream = first(r, kWcvtTextStream);
    ASSERT_NE(stream, nullptr);
    ASSERT_GT(stream->stream->size(), 8u);
    EXPECT_EQ(platform::u16At(*stream->stream, 7), 324);
}

TEST(WmfReader, Bitmaps) {
    struct Case {
        const char* name;
        std::uint16_t function;
        Bytes dib;
        std::uint8_t bits;
        std::vector<Bytes> rows;
        std::size_t colours;
    };
    const Bytes rgb2x2 = {1, 2, 3, 4,  5,  6,  0, 0,
                          7, 8, 9, 10, 11, 12, 0, 0};  // blue, green, red; padded rows
    const Bytes table2 = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    const Bytes px32 = {1, 2, 3, 0xFF, 4, 5, 6, 0xFF};
    const Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
    const Bytes px565 = {0x00, 0xF8, 0x1F, 0x00};
    const Bytes rle8 = {3, 1, 0, 0, 1, 0, 0, 1};
    const Case cases[] = {
        {"24-bit bottom-up",
         0x0F43,
         dib(2, 2, 24, 0, 0, {}, rgb2x2),
         24,
         {{3, 2, 1, 6, 5, 4}, {9, 8, 7, 12, 11, 10}},
         0},
        {"24-bit top-down",
         0x0B41,
         dib(2, -2, 24, 0, 0, {}, rgb2x2),
         24,
         {{9, 8, 7, 12, 11, 10}, {3, 2, 1, 6, 5, 4}},
         0},
        {"8-bit with two colours used",
         0x0940,
         dib(3, 1, 8, 0, 2, table2, {1, 0, 1, 0}),
         8,
         {{1, 0, 1}},
         256},
        {"32-bit", 0x0F43, dib(2, 1, 32, 0, 0, {}, px32), 24, {{3, 2, 1, 6, 5, 4}}, 0},
        {"16-bit bitfields",
         0x0F43,
         dib(2, 1, 16, 3, 0, masks565, px565),
         24,
         {{255, 0, 0, 0, 0, 255}},
         0},
        {"RLE8", 0x0F43, dib(3, 1, 8, 1, 2, table2, rle8), 8, {{1, 1, 1}}, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::initializer_list<std::int32_t> stretch = {0x0020, 0x00CC, 0,  2, 2, 0,
                                                             0,      20,     20, 0, 0};
        const std::initializer_list<std::int32_t> stretch_blt = {0x0020, 0x00CC, 2,  2, 0,
                                                                 0,      20,     20, 0, 0};
        const std::initializer_list<std::int32_t> bit_blt = {0x0020, 0x00CC, 0, 0, 20, 20, 0, 0};
        const auto words = c.function == 0x0F43   ? stretch
                           : c.function == 0x0B41 ? stretch_blt
                                                  : bit_blt;
        const auto r = run(windowed().record(c.function, words, c.dib).bytes());
        ASSERT_EQ(r.code, kWcvtOk);
        const StoredRecord* bitmap = first(r, kWcvtBitmap);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->data[bitmap::kBits], c.bits);
        EXPECT_EQ(u16(*bitmap, wcvt_attr::kTransform), 0x0C);
        EXPECT_EQ(bitmapRows(r), c.rows);
        const StoredRecord* table = first(r, kWcvtColourTable);
        EXPECT_EQ(table == nullptr ? 0u : u16(*table, 2), c.colours);
    }
    // A header size this reader does not know skips the bitmap, and the conversion goes on.
    Bytes odd = dib(1, 1, 24, 0, 0, {}, {1, 2, 3, 0});
    odd[0] = 64;
    const auto r =
        run(windowed()
                .record(wmf::META_STRETCHDIB, {0x0020, 0x00CC, 0, 1, 1, 0, 0, 1, 1, 0, 0}, odd)
                .bytes());
    EXPECT_EQ(r.code, kWcvtOk);
    EXPECT_EQ(first(r, kWcvtBitmap), nullptr);
    // More rows than the record holds are refused.
    const auto short_rows =
        run(windowed()
                .record(wmf::META_STRETCHDIB, {0x0020, 0x00CC, 0, 1, 1, 0, 0, 1, 1, 0, 0},
                        dib(4, 4, 24, 0, 0, {}, {1, 2, 3}))
                .bytes());
    EXPECT_EQ(first(short_rows, kWcvtBitmap), nullptr);
}

TEST(WmfReader, EmbedOptions) {
    const Bytes input = windowed().record(wmf::META_RECTANGLE, {10, 10, 0, 0}).bytes();
    EXPECT_EQ(run(input, kWcvtEmbedOnly | kWcvtEmbedAndConvert).code, kWcvtBothEmbedOptions);
    auto r = run(input, kWcvtEmbedOnly);
    ASSERT_EQ(r.code, kWcvtOk);
    EXPECT_EQ(types(r), (std::vector<std::uint8_t>{0, kWcvtEmbedHeader, kWcvtEmbedBegin,
                                                   kWcvtRawData, kWcvtEmbedEnd, kWcvtEndPicture}));
    EXPECT_EQ(r.records[3].data, input);
    r = run(input, kWcvtEmbedAndConvert);
    EXPECT_EQ(types(r), (std::vector<std::uint8_t>{
                            0, kWcvtEmbedHeader, kWcvtEmbedBegin, kWcvtRawData, kWcvtEmbedEnd,
                            kWcvtEmbedBegin, kWcvtRectangle, kWcvtEmbedEnd, kWcvtEndPicture}));
    EXPECT_EQ(u16(r.records[1], embed_header::kCount), 2);
}

TEST(WmfReader, PicturesOtherThanMetafiles) {
    testing_support::TempDir dir;
    const auto png = dir.path() / "p.png";
    ASSERT_TRUE(testing_support::writeRgbPng(
        png, 3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
    std::ifstream in(png, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto r = run(bytes, 0, 555);
    ASSERT_EQ(r.code, kWcvtOk);
    const StoredRecord* bitmap = first(r, kWcvtBitmap);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(u16(*bitmap, bitmap::kWidth), 3);
    EXPECT_EQ(u16(*bitmap, bitmap::kHeight), 2);
    std::vector<Bytes> rows = bitmapRows(r);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255}));  // the top row comes last
    EXPECT_EQ(run(bytes, 0, 1234).code, kWcvtBadPicture);
    // A GIF of 2 x 1 pixels, red then blue, written from the format: the same one-bitmap metafile.
    const Bytes gif{'G',  'I', 'F',  '8',  '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen, 2 colours
                    255,  0,   0,    0,    0,   255,                          // red, blue
                    0x2C, 0,   0,    0,    0,   2,   0, 1, 0, 0,              // image 2 x 1
                    2,    2,   0x44, 0x0A, 0,  // LZW: clear, 0, 1, end
                    0x3B};
    r = run(gif, 0, 555);
    ASSERT_EQ(r.code, kWcvtOk);
    rows = bitmapRows(r);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Bytes{255, 0, 0, 0, 0, 255}));
    Bytes emf(88, 0);
    emf[0] = 1;
    emf[40] = ' ';
    emf[41] = 'E';
    emf[42] = 'M';
    emf[43] = 'F';
    // An enhanced metafile whose frame is empty.
    EXPECT_EQ(run(emf, 0, 569).code, kWcvtBadPicture);
    EXPECT_EQ(run(Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, 0, 555).code,
              kWcvtBadPicture);
}

namespace {

void put32(Bytes& b, std::uint32_t v) { platform::appendLittle(b, v, 4); }

// An enhanced metafile of a red rectangle drawn with the null pen, written from the records'
// layouts: its frame in 0.01 mm, its reference device (pixels and millimetres across), the
// rectangle in the device's pixels.
struct EmfPage {
    std::uint32_t frame_width, frame_height;
    std::uint32_t device_pixels, device_millimetres;
    std::uint32_t left, top, right, bottom;
};

Bytes redRectangleEmf(const EmfPage& page) {
    Bytes records;
    const auto record = [&](std::uint32_t type, std::initializer_list<std::uint32_t> values) {
        put32(records, type);
        put32(records, static_cast<std::uint32_t>(8 + 4 * values.size()));
        for (std::uint32_t v : values) put32(records, v);
    };
    record(39, {1, 0, 0x0000FF, 0});  // EMR_CREATEBRUSHINDIRECT: handle 1, solid, red
    record(37, {1});                  // EMR_SELECTOBJECT
    record(37, {0x80000008});         // the stock null pen
    record(43, {page.left, page.top, page.right, page.bottom});  // EMR_RECTANGLE
    record(14, {0, 16, 20});                                     // EMR_EOF
    const auto pixels = [&](std::uint32_t hundredths) {          // rounded
        const std::uint64_t per = page.device_millimetres * 100ull;
        return static_cast<std::uint32_t>(
            (std::uint64_t{hundredths} * page.device_pixels * 2 + per) / (2 * per));
    };
    Bytes emf;
    put32(emf, 1);  // EMR_HEADER
    put32(emf, 88);
    for (std::uint32_t v :
         {0u, 0u, pixels(page.frame_width) - 1, pixels(page.frame_height) - 1})  // bounds, pixels
        put32(emf, v);
    for (std::uint32_t v : {0u, 0u, page.frame_width, page.frame_height}) put32(emf, v);  // frame
    put32(emf, 0x464D4520);                                                               // " EMF"
    put32(emf, 0x10000);
    put32(emf, static_cast<std::uint32_t>(88 + records.size()));
    put32(emf, 6);  // records
    put32(emf, 2);  // handles (16 bits) and the reserved word
    put32(emf, 0);  // description
    put32(emf, 0);
    put32(emf, 0);  // palette entries
    for (std::uint32_t v :
         {page.device_pixels, page.device_pixels, page.device_millimetres, page.device_millimetres})
        put32(emf, v);
    emf.insert(emf.end(), records.begin(), records.end());
    return emf;
}

// A 40 x 20 pixel frame at 96 dots an inch (the reference device too), the rectangle from
// (10, 5) to (30, 15).
Bytes redRectangleEmf() { return redRectangleEmf({1058, 529, 960, 254, 10, 5, 30, 15}); }

}  // namespace

// Enhanced metafiles are played into one bitmap of their frame's size.
TEST(WmfReader, EnhancedMetafilesBecomeOneBitmap) {
    for (std::uint16_t format : {554, 569}) {
        SCOPED_TRACE(format);
        const auto r = run(redRectangleEmf(), 0, format);
        ASSERT_EQ(r.code, kWcvtOk);
        const StoredRecord* bitmap = first(r, kWcvtBitmap);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(u16(*bitmap, bitmap::kWidth), 40);
        EXPECT_EQ(u16(*bitmap, bitmap::kHeight), 20);
        const std::vector<Bytes> rows = bitmapRows(r);
        ASSERT_EQ(rows.size(), 20u);
        // Rows come bottom row first; pixels red, green, blue. The rectangle leaves out its right
        // and bottom edges with the null pen, as GDI does.
        const auto pixel = [&](int x, int y) {
            const Bytes& row = rows[static_cast<std::size_t>(19 - y)];
            return Bytes(row.begin() + 3 * x, row.begin() + 3 * x + 3);
        };
        EXPECT_EQ(pixel(10, 5), (Bytes{255, 0, 0}));
        EXPECT_EQ(pixel(28, 13), (Bytes{255, 0, 0}));
        EXPECT_EQ(pixel(9, 5), (Bytes{255, 255, 255}));
        EXPECT_EQ(pixel(20, 4), (Bytes{255, 255, 255}));
        EXPECT_EQ(pixel(30, 10), (Bytes{255, 255, 255}));
        EXPECT_EQ(pixel(20, 15), (Bytes{255, 255, 255}));
    }
    // A header that is cut short is not a picture.
    Bytes cut = redRectangleEmf();
    cut.resize(60);
    EXPECT_EQ(run(cut, 0, 569).code, kWcvtBadPicture);
    // A reference device so fine that the frame spans more than GDI's coordinate range (2^27
    // pixels) is refused, though the picture is small at 96 dots an inch.
    EXPECT_EQ(run(redRectangleEmf({1058, 529, 2000000000, 1, 10, 5, 30, 15}), 0, 569).code,
              kWcvtBadPicture);
}

// A letter page recorded against a 600 dots an inch printer is 5100 x 6600 pixels there, twice
// what one bitmap may hold: it is drawn at the highest resolution within the limit, its shape
// and its picture size kept.
TEST(WmfReader, APageAtPrinterResolutionIsDrawnWithinTheLimit) {
    const auto r = run(redRectangleEmf({21590, 27940, 6000, 254, 600, 900, 4500, 6000}), 0, 569);
    ASSERT_EQ(r.code, kWcvtOk);
    const StoredRecord* bitmap = first(r, kWcvtBitmap);
    ASSERT_NE(bitmap, nullptr);
    const int width = u16(*bitmap, bitmap::kWidth), height = u16(*bitmap, bitmap::kHeight);
    EXPECT_LE(std::int64_t{width} * height, std::int64_t{16} << 20);
    EXPECT_GE(std::int64_t{width} * height, std::int64_t{15} << 20);
    EXPECT_NEAR(double(width) / height, 5100.0 / 6600.0, 0.001);
    std::vector<const Bytes*> rows;  // bottom row first
    for (const auto& rec : r.records)
        if (rec.type == kWcvtBitmapData) rows.push_back(&rec.data);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(height));
    // The colour at a point of the page given in the 600 dpi printer's pixels.
    const auto at = [&](int x, int y) {
        const Bytes& row = *rows[static_cast<std::size_t>(height - 1 - y * height / 6600)];
        const std::size_t i = 3 * static_cast<std::size_t>(x * width / 5100);
        return Bytes(row.begin() + i, row.begin() + i + 3);
    };
    const Bytes red{255, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(at(610, 910), red);
    EXPECT_EQ(at(4480, 5980), red);
    EXPECT_EQ(at(2500, 3000), red);
    EXPECT_EQ(at(580, 3000), white);
    EXPECT_EQ(at(4520, 3000), white);
    EXPECT_EQ(at(2500, 880), white);
    EXPECT_EQ(at(2500, 6020), white);
    // The picture keeps its size: a letter page at 96 dots an inch.
    const StoredRecord& begin = r.records[0];
    EXPECT_NEAR(fix(begin, begin_picture::kFrame + kX2) - fix(begin, begin_picture::kFrame + kX1),
                816, 1);
    EXPECT_NEAR(fix(begin, begin_picture::kFrame + kY2) - fix(begin, begin_picture::kFrame + kY1),
                1056, 1);
}

namespace {

// A JPEG of one colour, made with libjpeg.
Bytes solidJpeg(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    Bytes row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), {r, g, b});
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

}  // namespace

TEST(WmfReader, JpegPictures) {
    const auto r = run(solidJpeg(8, 4, 200, 30, 30), 0, 565);
    ASSERT_EQ(r.code, kWcvtOk);
    const StoredRecord* bitmap = first(r, kWcvtBitmap);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(u16(*bitmap, bitmap::kWidth), 8);
    EXPECT_EQ(u16(*bitmap, bitmap::kHeight), 4);
    EXPECT_EQ(bitmap->data[bitmap::kBits], 24);
    const StoredRecord* row = first(r, kWcvtBitmapData);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->data.size(), 24u);
    EXPECT_NEAR(row->data[0], 200, 8);
    EXPECT_NEAR(row->data[1], 30, 8);
    Bytes broken = solidJpeg(8, 4, 1, 2, 3);
    broken.resize(broken.size() / 3);
    EXPECT_EQ(run(broken, 0, 565).code, kWcvtBadPicture);
}

TEST(WmfReader, CleanupRestoresTheHost) {
    cvthost::ConverterHost host;
    WcvtEntryBlock entry{};
    entry.input_format = 554;
    entry.code_page = 1252;
    WcvtRecord record{};
    std::vector<std::uint8_t> buffer(kWcvtRecordBuffer);
    record.data = buffer.data();
    WcvtDriver driver{};
    driver.import_entry = &entry;
    driver.services = host.services();
    driver.current_record = &record;
    driver.input_stream = host.newStream(windowed().bytes());
    ASSERT_EQ(WcvtDrvrInitFr(&driver), kWcvtOk);
    EXPECT_EQ(entry.convert(&driver), kWcvtOk);
    EXPECT_EQ(host.codePageSetting(), -1);
    EXPECT_EQ(entry.cleanup(&driver), kWcvtOk);
    EXPECT_EQ(host.codePageSetting(), 1252);
    EXPECT_EQ(host.liveAllocations(), 0u);
}
