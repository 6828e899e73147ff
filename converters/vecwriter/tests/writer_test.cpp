/*
 * Runs scripted intermediate records through the export driver and checks the SRV2 file that comes
 * out. Most tests follow one path: fill a Script, export it with run(), let expectSound() check
 * the return code and the file's structure, then count or inspect the records that parsed() reads
 * back. Scripts that break the record order are judged by their return code alone. The id given to
 * each record matters, because a figure and its data records share one, and header records share
 * the picture start's.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cvthost/conversion.h"
#include "cvthost/host.h"
#include "cvthost/srv2_reader.h"
#include "record_script.h"
#include "vecwriter/srv2_format.h"
#include "vecwriter/vecwriter.h"

using namespace vecwriter_test;
using cvthost::Srv2Record;

namespace {

constexpr std::uint32_t kOutline = wcvt_attr::kFlagOutline;
constexpr std::uint32_t kFill = wcvt_attr::kFlagFill;
// No bounding box, 16-bit coordinates: the simplest picture.
constexpr std::uint32_t kPlain16 = 3;

// Goes in by the driver's own init entry, so each call starts a fresh export and one script can be
// run again with other options.
cvthost::ExportResult run(const Script& s, std::uint32_t options = 0) {
    return cvthost::runExport(&WcvtDrvrInitTo, s.records, options);
}

// A file that can't be parsed fails the test but still yields an empty list, so callers that take
// an iterator or an element from the result must assert first.
std::vector<Srv2Record> parsed(const cvthost::ExportResult& r) {
    auto records = cvthost::parseSrv2(r.output);
    EXPECT_TRUE(records.has_value());
    return records ? *records : std::vector<Srv2Record>{};
}

std::size_t countType(const std::vector<Srv2Record>& records, std::uint8_t type) {
    return static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(), [&](const Srv2Record& r) { return r.type == type; }));
}

// Reports every problem the checker finds as a failure of its own and lets the test go on, so one
// run shows them all.
void expectSound(const cvthost::ExportResult& r) {
    EXPECT_EQ(r.code, kWcvtOk);
    for (const auto& problem : cvthost::checkSrv2(r.output)) ADD_FAILURE() << problem;
}

}  // namespace

// Pins the smallest file byte for byte, so a change to the prefix, a record header or a default
// shows up here first.
TEST(VecWriter, PrefixAndEmptyPicture) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(kPlain16, 100, 100, 1000), 0).add(kWcvtEndPicture, {}, 1);
    const auto r = run(s);
    ASSERT_EQ(r.code, kWcvtOk);
    // In the picture start the resolution 1000 is 0x03E8, stored low byte first and twice, for x
    // and y. The frame and the bounds follow as 16-bit corners, 0, 0 and 100, 100 each.
    const Bytes want = {0xFF, 'S', 'R', 'K', 26, 0, 0, 0, 0x01, 0x16, 0x02, 0x00, 0, 0, 0, 0, 3, 0,
                        0, 0, 0, 0, 0, 0, 0, 0,
                        // picture start: class 4, type 1, one record, 23 bytes
                        4, 1, 1, 23, 0xE8, 0x03, 0xE8, 0x03, 0, 0, 0, 0, 0, 100, 0, 100, 0, 0, 0, 0,
                        0, 100, 0, 100, 0, 0, 0,
                        // units: class 3, type 57
                        3, 57, 0, 5, 31, 0, 0, 0, 1,
                        // picture end
                        4, 2, 0, 0};
    EXPECT_EQ(r.output, want);
    expectSound(r);
}

TEST(VecWriter, AttributesAreWrittenOnlyWhenTheyChange) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(kPlain16, 100, 100, 1000), 0);
    s.add(kWcvtRectangle, rectangleAt(kOutline, 1, 1, 5, 5), 1);
    // Only the box differs from the first rectangle, so this one should add a rectangle record and
    // no attribute records.
    s.add(kWcvtRectangle, rectangleAt(kOutline, 2, 2, 6, 6), 2);
    Bytes red = rectangleAt(kOutline, 3, 3, 7, 7);
    // Changes the first component of the line colour alone; the cap stays as it was and must not
    // be written again.
    put16(red, wcvt_attr::kLineColour, 0xFF);
    s.add(kWcvtRectangle, red, 3).add(kWcvtEndPicture, {}, 4);
    const auto r = run(s);
    expectSound(r);
    const auto records = parsed(r);
    EXPECT_EQ(countType(records, kSrv2LineColour), 2u);  // black once, then red
    EXPECT_EQ(countType(records, kSrv2Rectangle), 3u);
    EXPECT_EQ(countType(records, kSrv2LineCap), 1u);
    EXPECT_EQ(countType(records, kSrv2FillPatternId), 0u);  // nothing filled
}

TEST(VecWriter, DashAndPatternDefinitionsAreReused) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(kPlain16, 100, 100, 1000), 0);
    // Makes rectangles that are alike in everything but the first row of their fill pattern, so
    // that a second definition can only come from the pattern.
    const auto dashed = [](std::uint8_t first_row) {
        Bytes b = rectangleAt(kOutline | kFill, 1, 1, 5, 5);
        b[wcvt_attr::kDashFlags] = 1;
        // A dash list of two lengths, 10 and 5; the definition's body below repeats these three
        // numbers behind the id 16.
        put16(b, wcvt_attr::kDash, 2);
        put16(b, wcvt_attr::kDash + 2, 10);
        put16(b, wcvt_attr::kDash + 4, 5);
        b[wcvt_attr::kFillFlags] = 2;
        b[wcvt_attr::kFillPattern] = first_row;
        return b;
    };
    // The second rectangle repeats the first exactly and must reuse both definitions; the third
    // keeps the dash and brings a new pattern.
    s.add(kWcvtRectangle, dashed(0x81), 1)
        .add(kWcvtRectangle, dashed(0x81), 2)
        .add(kWcvtRectangle, dashed(0x42), 3);
    s.add(kWcvtEndPicture, {}, 4);
    const auto r = run(s);
    expectSound(r);
    const auto records = parsed(r);
    ASSERT_EQ(countType(records, kSrv2DashDefinition), 1u);
    const auto dash = std::find_if(records.begin(), records.end(), [](const Srv2Record& x) {
        return x.type == kSrv2DashDefinition;
    });
    EXPECT_EQ(dash->record_class, 4);
    EXPECT_EQ(Bytes(dash->body.begin(), dash->body.end()), (Bytes{16, 0, 2, 0, 10, 0, 5, 0}));
    EXPECT_EQ(countType(records, kSrv2DashId),
              1u);  // the dash id is named once: both rectangles use 16
    EXPECT_EQ(countType(records, kSrv2PatternDefinition),
              2u);  // two distinct patterns, each defined once
    // The two pattern definitions account for all four bitmap data records; the repeated pattern
    // adds none.
    EXPECT_EQ(countType(records, kSrv2BitmapData), 4u);
    std::vector<std::uint16_t> pattern_ids;
    for (const auto& x : records)
        if (x.type == kSrv2FillPatternId) pattern_ids.push_back(platform::u16At(x.body, 0));
    // The fill pattern id is named when it changes: 32 for the first rectangle, nothing for the
    // second, 33 for the third.
    EXPECT_EQ(pattern_ids, (std::vector<std::uint16_t>{32, 33}));
}

// Fifteen nested groups are accepted and sixteen are refused, which fixes the depth limit from
// both sides.
TEST(VecWriter, GroupsNestAndTheirCountsArePatched) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(kPlain16, 100, 100, 1000), 0);
    for (int i = 0; i < 15; ++i)
        s.add(kWcvtBeginGroup, drawing(0, wcvt_rec::kBoxRecordSize),
              static_cast<std::uint16_t>(1 + i));
    // Without outline or fill flags a rectangle brings no attribute records along, so the
    // innermost group holds exactly two records.
    s.add(kWcvtRectangle, drawing(0, wcvt_rec::rectangle::kSize), 20)
        .add(kWcvtRectangle, drawing(0, wcvt_rec::rectangle::kSize), 21);
    for (int i = 0; i < 15; ++i) s.add(kWcvtEndGroup, {}, 30);
    s.add(kWcvtEndPicture, {}, 31);
    const auto r = run(s);
    expectSound(r);
    const auto records = parsed(r);
    ASSERT_EQ(countType(records, kSrv2Group), 15u);
    // Groups are written in the order they open, so the last group record in the file is the
    // innermost one.
    const auto innermost = std::find_if(records.rbegin(), records.rend(),
                                        [](const Srv2Record& x) { return x.type == kSrv2Group; });
    EXPECT_EQ(innermost->ext, 2u);
    // A count still marked open would mean that the end of the group had not patched it.
    EXPECT_FALSE(innermost->ext_left_open);

    Script deep;
    deep.add(kWcvtBeginPicture, beginPicture(kPlain16, 100, 100, 1000), 0);
    for (int i = 0; i < 16; ++i)
        deep.add(kWcvtBeginGroup, drawing(0, wcvt_rec::kBoxRecordSize),
                 static_cast<std::uint16_t>(1 + i));
    EXPECT_EQ(run(deep).code, kWcvtWrongState);
}

// Each script starts with a valid picture and then breaks one rule of order, and the export must
// answer kWcvtWrongState instead of writing on.
TEST(VecWriter, RecordsOutOfPlaceAreRefused) {
    struct Case {
        const char* name;
        Script script;
    };
    Script header_text;
    // The header text carries id 1, not the picture start's 0. With id 0, as in
    // EveryRecordTypeMakesASoundFile, the same kind of record is accepted.
    header_text.add(kWcvtBeginPicture, beginPicture(kPlain16, 10, 10, 1000), 0)
        .add(kWcvtHeaderText, Bytes(240, 0), 1);
    Script points_without_polygon;
    points_without_polygon.add(kWcvtBeginPicture, beginPicture(kPlain16, 10, 10, 1000), 0)
        .add(kWcvtPoints, points({{1, 1}}), 1);
    Script polygon_interrupted;
    Bytes polygon = drawing(kOutline, wcvt_rec::kPointListSize);
    // Announces three points. The interrupted script delivers one of them before a rectangle
    // arrives, and the script after it delivers four.
    put16(polygon, wcvt_rec::kCount, 3);
    polygon_interrupted.add(kWcvtBeginPicture, beginPicture(kPlain16, 10, 10, 1000), 0)
        .add(kWcvtPolygon, polygon, 1)
        .add(kWcvtPoints, points({{1, 1}}), 1)
        .add(kWcvtRectangle, drawing(0, wcvt_rec::rectangle::kSize), 2);
    Script too_many_points;
    too_many_points.add(kWcvtBeginPicture, beginPicture(kPlain16, 10, 10, 1000), 0)
        .add(kWcvtPolygon, polygon, 1)
        .add(kWcvtPoints, points({{1, 1}, {2, 2}, {3, 3}, {4, 4}}), 1);
    const Case cases[] = {{"header text after the picture start closed", header_text},
                          {"points without a polygon", points_without_polygon},
                          {"a polygon's points interrupted", polygon_interrupted},
                          {"more points than announced", too_many_points}};
    for (const auto& c : cases) {
        // Names the failing case in the output, since all of them share the one expectation below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.script).code, kWcvtWrongState);
    }
}

// Every type the writer takes, in one picture: the file it writes must pass the checker.
TEST(VecWriter, EveryRecordTypeMakesASoundFile) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(0, 2000, 1000, 96), 0);  // bounding box, 32-bit, scaled
    // The header records and the fill style keep id 0, which leaves them inside the picture start;
    // the group after them is the first record with a new id.
    s.add(kWcvtHeaderValues, Bytes(wcvt_rec::header_values::kSize, 0), 0);
    Bytes header_text(240, 0);
    put16(header_text, wcvt_rec::header_text::kLength, 2);
    put16(header_text, wcvt_rec::header_text::kCharacters, 'A');
    put16(header_text, 231, 0xE9);
    s.add(kWcvtHeaderText, header_text, 0);
    s.add(kWcvtHeaderFlags, Bytes(wcvt_rec::header_flags::kSize, 0), 0);
    s.add(kWcvtFillStyle, drawing(kFill, wcvt_attr::kSize), 0);
    s.add(kWcvtBeginGroup, drawing(0, wcvt_rec::kBoxRecordSize), 1);
    // The set, its polygon, the points and the end record all share id 2, as one figure.
    s.add(kWcvtBeginPolygonSet, drawing(kFill, wcvt_rec::kBoxRecordSize), 2);
    Bytes polygon = drawing(kFill | kOutline, wcvt_rec::kPointListSize);
    put16(polygon, wcvt_rec::kCount, 3);
    s.add(kWcvtPolygon, polygon, 2).add(kWcvtPoints, points({{0, 0}, {10, 0}, {10, 10}}), 2);
    s.add(kWcvtEndPolygonSet, {}, 2);
    Bytes arrow_line = rectangleAt(kOutline, 1, 1, 50, 20);
    // Asks for an arrow head at the line's end, which is drawn as a polyline and so counts towards
    // the three expected below.
    arrow_line[wcvt_attr::kLineEndEnd] = 3;
    s.add(kWcvtLine, arrow_line, 3);
    s.add(kWcvtRectangle, rectangleAt(kFill, 5, 5, 9, 9), 4);
    Bytes ellipse = drawing(kOutline, wcvt_rec::ellipse::kSize);
    putFix(ellipse, wcvt_rec::ellipse::kCentre, 20);
    putFix(ellipse, wcvt_rec::ellipse::kCentre + 4, 20);
    putFix(ellipse, wcvt_rec::ellipse::kRadiusX, 5);
    putFix(ellipse, wcvt_rec::ellipse::kRadiusY, 3);
    s.add(kWcvtEllipse, ellipse, 5);
    s.add(kWcvtArc, drawing(kOutline, wcvt_rec::arc::kSize), 6);
    Bytes curve = drawing(kOutline, wcvt_rec::kPointListSize);
    put16(curve, wcvt_rec::kCount, 2);
    s.add(kWcvtCurve, curve, 7).add(kWcvtPoints, points({{0, 0}, {4, 4}}), 7);
    Bytes triples = drawing(kOutline, wcvt_rec::kPointListSize);
    put16(triples, wcvt_rec::kCount, 1);
    Bytes one_triple = points({{0, 0}, {1, 2}, {3, 4}});
    // points() has stored 3 as the count, but this record counts triples: three points make one,
    // so the count is overwritten with 1 to match the announcement.
    put16(one_triple, 0, 1);
    s.add(kWcvtCurveTriples, triples, 8).add(kWcvtPointTriples, one_triple, 8);
    Bytes marker = drawing(kOutline, wcvt_rec::kPointListSize);
    // This marker kind is drawn as circles, so the two points turn into two of the four ellipses
    // counted below.
    marker[wcvt_attr::kDashId] = 4;
    put16(marker, wcvt_rec::kCount, 2);
    s.add(kWcvtMarkers, marker, 9).add(kWcvtPoints, points({{3, 3}, {6, 6}}), 9);
    Bytes text = drawing(0, wcvt_rec::text::kSize);
    putFix(text, wcvt_rec::text::kOrigin, 10);
    putFix(text, wcvt_rec::text::kOrigin + 4, 10);
    Bytes stream_ref(6, 0);
    put16(stream_ref, wcvt_rec::stream::kForm, 3);
    // The same run follows the text, the text frame and the text box, so that all three ways of
    // placing text are exercised and three text streams come out.
    const Bytes run_text = {0xD1, 0x01, 0x02, 0x00, 0x01, 0xD1, 'H', 'i'};
    s.add(kWcvtText, text, 10).addStream(kWcvtTextStream, stream_ref, run_text, 10);
    s.add(kWcvtTextFrame, drawing(0, wcvt_rec::text_frame::kSize), 11)
        .addStream(kWcvtTextStream, stream_ref, run_text, 11);
    s.add(kWcvtTextBox, drawing(0, wcvt_rec::kBoxRecordSize), 12)
        .addStream(kWcvtTextStream, stream_ref, run_text, 12);
    Bytes bitmap = rectangleAt(0, 0, 0, 20, 20);
    // rectangleAt() sizes its buffer for a rectangle record. Resizing keeps the attributes and the
    // box and sets the buffer to the bitmap record's length.
    bitmap.resize(wcvt_rec::bitmap::kSize);
    put16(bitmap, wcvt_rec::bitmap::kWidth, 4);
    put16(bitmap, wcvt_rec::bitmap::kHeight, 3);
    put16(bitmap, wcvt_rec::bitmap::kResolutionX, 96);
    put16(bitmap, wcvt_rec::bitmap::kResolutionY, 96);
    bitmap[wcvt_rec::bitmap::kBits] = 8;
    s.add(kWcvtBitmap, bitmap, 13);
    // The table announces two colours and the entries record has room for two of eight bytes each.
    // Only the first component of the first colour is set; the rest stays zero.
    Bytes table(4, 0);
    put16(table, 2, 2);
    Bytes entries(4 + 16, 0);
    put16(entries, 4, 0xFFFF);
    s.add(kWcvtColourTable, table, 13).add(kWcvtColourEntries, entries, 13);
    // One data record per row: three rows of four one-byte pixels, matching the width 4, height 3
    // and depth 8 above.
    s.add(kWcvtBitmapData, {0, 1, 1, 0}, 13)
        .add(kWcvtBitmapData, {0, 1, 1, 0}, 13)
        .add(kWcvtBitmapData, {1, 1, 1, 1}, 13);
    Bytes brush(13, 0);
    put16(brush, 0, 0xFFFF);
    put16(brush, 2, 8);
    put16(brush, 4, 1);
    brush[10] = 24;
    // The single row holds 24 bytes, which is what 8 pixels of 24 bits take.
    s.add(kWcvtPatternBrush, brush, 14).add(kWcvtBitmapData, Bytes(24, 0x40), 14);
    Bytes image_frame = rectangleAt(0, 0, 0, 4, 4);
    image_frame.resize(wcvt_rec::image_frame::kSize);
    s.add(kWcvtImageFrame, image_frame, 15).add(kWcvtBitmapDataBegin, Bytes(20, 7), 15);
    Bytes embed = rectangleAt(0, 0, 0, 100, 100);
    // Makes room for exactly one entry behind the header, the number that the count announces.
    embed.resize(wcvt_rec::embed_header::kEntries + wcvt_rec::embed_header::kEntrySize);
    put16(embed, wcvt_rec::embed_header::kCount, 1);
    embed[wcvt_rec::embed_header::kEntries] = 31;
    s.add(kWcvtEmbedHeader, embed, 16)
        .add(kWcvtEmbedBegin, {}, 16)
        .add(kWcvtRawData, Bytes(300, 9), 16);
    s.add(kWcvtEmbedEnd, {}, 16);
    // The unused types must pass without an error and without harming the file's structure.
    s.add(kWcvtUnused13, {}, 17).add(kWcvtUnused30, {}, 17).add(kWcvtUnused39, {}, 17);
    s.add(kWcvtEndGroup, {}, 18).add(kWcvtEndPicture, {}, 19);
    // The size is reported only on request, so this run sets the option that the width check below
    // depends on.
    const auto r = run(s, kWcvtReportSize);
    expectSound(r);
    EXPECT_GT(r.picture_size.width, 0);
    const auto records = parsed(r);
    EXPECT_EQ(countType(records, kSrv2TextStream), 3u);  // the three text runs
    EXPECT_GE(countType(records, kSrv2Polyline), 3u);    // polygon, arrow head, curve
    EXPECT_EQ(countType(records, kSrv2Ellipse), 4u);     // ellipse, arc and two circle markers
    const auto group = std::find_if(records.begin(), records.end(),
                                    [](const Srv2Record& x) { return x.type == kSrv2Group; });
    EXPECT_GT(group->ext, 10u);
    // Uncompressed bitmaps hold the rows as they are.
    expectSound(run(s, kWcvtUncompressedBitmaps));
}

// Guards the state kept between a figure and its points: a figure that announces none must not go
// on waiting for them.
TEST(VecWriter, AnEmptyMarkerRunLeavesTheNextFiguresPointsAlone) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(kPlain16, 100, 100, 1000), 0);
    Bytes marker = drawing(kOutline, wcvt_rec::kPointListSize);
    marker[wcvt_attr::kDashId] = 4;
    // The marker's count is still zero and no points record follows it, so the next points in the
    // script belong to the polygon.
    s.add(kWcvtMarkers, marker, 1);
    Bytes polygon = drawing(kOutline, wcvt_rec::kPointListSize);
    put16(polygon, wcvt_rec::kCount, 3);
    s.add(kWcvtPolygon, polygon, 2).add(kWcvtPoints, points({{0, 0}, {10, 0}, {10, 10}}), 2);
    s.add(kWcvtEndPicture, {}, 3);
    const auto r = run(s);
    expectSound(r);
    const auto records = parsed(r);
    EXPECT_EQ(countType(records, kSrv2Polyline), 1u);
    EXPECT_EQ(countType(records, kSrv2Ellipse),
              0u);  // no circle markers drawn at the polygon's corners
}

// The image list is written before its bitmap is seen, so the entry has to be completed once the
// bitmap's depth and size are known.
TEST(VecWriter, AnImageListEntryLearnsItsBitmapsForm) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(kPlain16, 100, 100, 1000), 0);
    Bytes embed = rectangleAt(0, 0, 0, 100, 100);
    embed.resize(wcvt_rec::embed_header::kEntries + wcvt_rec::embed_header::kEntrySize);
    put16(embed, wcvt_rec::embed_header::kCount, 1);
    embed[wcvt_rec::embed_header::kEntries] = 10;
    put16(embed, 222, 0xAAAA);  // the entry's two words, replaced by the bitmap's width and height
    put16(embed, 224, 0xBBBB);
    s.add(kWcvtEmbedHeader, embed, 1).add(kWcvtEmbedBegin, {}, 1);
    Bytes image_frame = rectangleAt(0, 0, 0, 4, 4);
    image_frame.resize(wcvt_rec::image_frame::kSize);
    s.add(kWcvtImageFrame, image_frame, 1).add(kWcvtBitmapDataBegin, Bytes(16, 0), 1);
    Bytes bitmap = rectangleAt(0, 0, 0, 20, 20);
    bitmap.resize(wcvt_rec::bitmap::kSize);
    put16(bitmap, wcvt_rec::bitmap::kWidth, 5);
    put16(bitmap, wcvt_rec::bitmap::kHeight, 3);
    bitmap[wcvt_rec::bitmap::kBits] = 24;
    s.add(kWcvtBitmap, bitmap, 1);
    // Three rows of 15 bytes, 5 pixels of 3 bytes each.
    for (int row = 0; row < 3; ++row) s.add(kWcvtBitmapData, Bytes(15, 0x20), 1);
    s.add(kWcvtEmbedEnd, {}, 1).add(kWcvtEndPicture, {}, 2);
    const auto r = run(s);
    expectSound(r);
    const auto records = parsed(r);
    const auto list = std::find_if(records.begin(), records.end(),
                                   [](const Srv2Record& x) { return x.type == kSrv2ImageList; });
    // Asserted, not just expected, because the iterator is dereferenced right after.
    ASSERT_NE(list, records.end());
    // Object flags, the rectangle, the count, then the entry: kind, 0, flags, depth code, width,
    // height.
    const auto& b = list->body;
    // With one entry in the list, the last eight bytes of the body are that entry. The 0xAAAA and
    // 0xBBBB put in above must be gone, with width 5 and height 3 in their place.
    const Bytes entry(b.end() - 8, b.end());
    EXPECT_EQ(entry, (Bytes{10, 0, 0xC0, 8, 5, 0, 3, 0}));
}

TEST(VecWriter, PictureStartCountsItsRecordsAndEllipsesAreClosed) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(kPlain16, 100, 100, 1000), 0);
    // Both records carry the picture start's id 0 and are expected to be counted within it.
    s.add(kWcvtFillStyle, drawing(kFill, wcvt_attr::kSize), 0)
        .add(kWcvtHeaderValues, Bytes(wcvt_rec::header_values::kSize, 0), 0);
    Bytes ellipse = drawing(0, wcvt_rec::ellipse::kSize);
    putFix(ellipse, wcvt_rec::ellipse::kCentre, 50);
    putFix(ellipse, wcvt_rec::ellipse::kCentre + 4, 40);
    putFix(ellipse, wcvt_rec::ellipse::kRadiusX, 20);
    putFix(ellipse, wcvt_rec::ellipse::kRadiusY, 10);
    s.add(kWcvtEllipse, ellipse, 1).add(kWcvtEndPicture, {}, 2);
    const auto r = run(s);
    expectSound(r);
    const auto records = parsed(r);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].ext, 5u);  // itself, three fill records and the header values
    const auto e = std::find_if(records.begin(), records.end(),
                                [](const Srv2Record& x) { return x.type == kSrv2Ellipse; });
    ASSERT_NE(e, records.end());
    // As 16-bit values: 0, the centre 50, 40, the radii 20, 10, then the pair 20, 0 twice and a
    // closing 1.
    EXPECT_EQ(Bytes(e->body.begin(), e->body.end()),
              (Bytes{0, 0, 50, 0, 40, 0, 20, 0, 10, 0, 20, 0, 0, 0, 20, 0, 0, 0, 1, 0}));
}

// The host behind run() can't convert an embedded picture, and its own code must come back from
// the export unchanged.
TEST(VecWriter, EmbeddedPicturesNeedTheHostsConversion) {
    Script s;
    s.add(kWcvtBeginPicture, beginPicture(kPlain16, 10, 10, 1000), 0);
    s.add(kWcvtPictureFrame, drawing(0, wcvt_rec::picture_frame::kSize), 1)
        .addStream(kWcvtPicture755, Bytes(4, 0), Bytes{1, 2}, 1);
    EXPECT_EQ(run(s).code, cvthost::kHostUnsupported);
}

// Calls the driver directly instead of through run(), because the host has to outlive the export
// for its allocations to be counted.
TEST(VecWriter, CleanupFreesEverything) {
    cvthost::ConverterHost host;
    WcvtEntryBlock entry{};
    WcvtDriver driver{};
    driver.export_entry = &entry;
    driver.services = host.services();
    driver.output_stream = host.newStream();
    // The entry block, the services and the output stream are all set before this call, which
    // fills in the block's function pointers.
    ASSERT_EQ(WcvtDrvrInitTo(&driver), kWcvtOk);
    EXPECT_EQ(host.liveAllocations(), 1u);
    // Asserted because the next step calls through this pointer.
    ASSERT_NE(entry.cleanup, nullptr);
    EXPECT_EQ(entry.cleanup(&driver), kWcvtOk);
    EXPECT_EQ(host.liveAllocations(), 0u);
}
