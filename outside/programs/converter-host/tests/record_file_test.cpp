/*
 * Checks that a record file written from memory reads back the same, that damaged files are
 * refused, how the host judges the end of an export, and what the text dump shows of a line and a
 * rectangle. The file tests need no driver, since they feed the bytes of writeRecordFile to
 * readRecordFile, whole or altered. The export test runs the host against a small writer defined
 * here. The dump test builds its two records byte by byte.
 */
#include "cvthost/record_file.h"

#include <gtest/gtest.h>

#include "cvthost/conversion.h"
#include "cvthost/host.h"
#include "cvthost/srv2_reader.h"
#include "platform/base/byte_io.h"
#include "wcvt/contract.h"

using cvthost::StoredRecord;

TEST(RecordFile, RoundTripsRecordsAndStreams) {
    // The three records cover the shapes a record can have here: data alone, data with a stream,
    // and neither.
    const std::vector<StoredRecord> records = {
        {7, kWcvtBeginPicture, 4, std::vector<std::uint8_t>(wcvt_rec::begin_picture::kSize, 1),
         std::nullopt},
        {8, kWcvtTextStream, 4, {9, 0, 0, 0, 3, 0}, std::vector<std::uint8_t>{'h', 'i'}},
        {9, kWcvtEndPicture, 4, {}, std::nullopt},
    };
    const auto bytes = cvthost::writeRecordFile(records);
    const auto back = cvthost::readRecordFile(bytes);
    // Stops the test here on failure, because the lines below dereference the result.
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 3u);
    EXPECT_EQ((*back)[0].data, records[0].data);
    EXPECT_EQ((*back)[1].stream, records[1].stream);
    EXPECT_EQ((*back)[2].object_id, 9);
}

TEST(RecordFile, RefusesDamage) {
    const std::vector<StoredRecord> records = {
        {1, kWcvtTextStream, 4, {1, 0, 0, 0, 3, 0}, std::vector<std::uint8_t>(10, 'x')}};
    const auto good = cvthost::writeRecordFile(records);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Each damaged copy starts from the good bytes and differs in one place, so a refusal can be
    // put down to that place.
    const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    auto huge = good;
    huge[8 + 3] = 0x7F;  // data size far past the end
    auto stray_stream = good;
    stray_stream[8 + 6] = kWcvtLine;  // a line has no stream
    auto version = good;
    version[4] = 2;
    const Case cases[] = {{"truncated", truncated},
                          {"huge", huge},
                          {"stream on a line", stray_stream},
                          {"version", version},
                          {"not ours", {'X', 'Y'}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(cvthost::readRecordFile(c.bytes).has_value());
    }
}

namespace {
// A writer that takes every record without complaint, to see what the host makes of the end.
WcvtCode acceptAll(WcvtDriver*) { return kWcvtOk; }
// The host must have set export_entry before it calls this, since the handler is stored through
// that pointer.
WcvtCode initAcceptAll(WcvtDriver* driver) {
    driver->export_entry->handle_record = &acceptAll;
    return kWcvtOk;
}
}  // namespace

TEST(RecordFile, AnExportThatStopsInsideThePictureFails) {
    const std::vector<StoredRecord> cut = {
        {0, kWcvtBeginPicture, 4, std::vector<std::uint8_t>(wcvt_rec::begin_picture::kSize, 0),
         std::nullopt}};
    // The handler returned kWcvtOk, so the failure has to come from the host.
    EXPECT_EQ(cvthost::runExport(&initAcceptAll, cut, 0).code, cvthost::kHostIncomplete);
    auto whole = cut;
    // Adding the end record is the sole difference from the run above, which ties the failure to
    // its absence.
    whole.push_back({1, kWcvtEndPicture, 4, {}, std::nullopt});
    EXPECT_EQ(cvthost::runExport(&initAcceptAll, whole, 0).code, kWcvtOk);
}

TEST(RecordDump, ShowsALineByItsTwoPointsAndARectangleByItsCorners) {
    // Stores whole units as 16.16 fixed point: 3 becomes 3 * 65536 = 0x00030000 and is dumped as
    // 3.00. Units must stay below 32768 or the product overflows.
    auto fixed = [](std::vector<std::uint8_t>& d, std::size_t at, std::int32_t units) {
        platform::putU32(d, at, static_cast<std::uint32_t>(units * 65536));
    };
    std::vector<std::uint8_t> line(wcvt_rec::line::kSize, 0xEE);  // spare bytes set on purpose
    fixed(line, wcvt_rec::line::kFrom, 1);
    fixed(line, wcvt_rec::line::kFrom + 4, 2);
    fixed(line, wcvt_rec::line::kTo, 3);
    fixed(line, wcvt_rec::line::kTo + 4, 4);
    std::vector<std::uint8_t> box(wcvt_rec::rectangle::kSize, 0);
    fixed(box, wcvt_rec::kBox + wcvt_rec::kX1, 5);
    fixed(box, wcvt_rec::kBox + wcvt_rec::kY1, 6);
    fixed(box, wcvt_rec::kBox + wcvt_rec::kX2, 7);
    fixed(box, wcvt_rec::kBox + wcvt_rec::kY2, 8);
    const std::string text = cvthost::dumpRecords(
        {{1, kWcvtLine, 4, line, std::nullopt}, {2, kWcvtRectangle, 4, box, std::nullopt}});
    EXPECT_NE(text.find("(1.00, 2.00) (3.00, 4.00)"), std::string::npos) << text;
    EXPECT_NE(text.find("(5.00, 6.00) (7.00, 8.00)"), std::string::npos) << text;
}
