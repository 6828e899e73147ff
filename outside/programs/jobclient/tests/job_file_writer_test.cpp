// Job files as the applications write them, read back byte by byte.
#include "jobclient/job_file_writer.h"

#include <gtest/gtest.h>

#include "jobclient/devmode_bytes.h"

namespace {

using namespace jobclient;

// The top byte is made unsigned before the shift: as a promoted int, a value of 0x80 or more would
// be moved into the sign bit. `at` throws if the four bytes run past the end.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
           static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

struct Record {
    std::uint8_t code;
    std::vector<std::uint8_t> payload;
};

// Walks the file from the offset stored at byte 4. A record is a code, a spare byte, a 32-bit
// length and the payload, so the next one lies 6 + length further on: a first record at 16 with 31
// bytes of payload puts the second at 53. The walk has to end exactly at the end of the file.
std::vector<Record> records(const std::vector<std::uint8_t>& file) {
    std::vector<Record> out;
    std::size_t at = le32(file, 4);
    while (at < file.size()) {
        const std::uint32_t length = le32(file, at + 2);
        EXPECT_EQ(file.at(at + 1), 0);  // spare byte
        out.push_back({file.at(at), {file.begin() + at + 6, file.begin() + at + 6 + length}});
        at += 6 + length;
    }
    EXPECT_EQ(at, file.size());
    return out;
}

TEST(JobFileWriter, WritesTheHeaderAndThePreambleRecords) {
    JobFileWriter writer;
    writer.printerStrings("Office Laser", "two", "FILE:", "driver", "");
    DevModeValues paper;
    paper.device_name = "Office Laser";
    paper.paper_length = 2970;
    paper.paper_width = 2100;
    paper.copies = 3;
    writer.paper(devModeBytes(paper));
    writer.flagsAndCopies(0x300, 3);
    writer.documentName(u"\u00c9t\u00e9");
    writer.documentNameAnsi("Caf\xe9");
    const auto& file = writer.bytes();

    ASSERT_GE(file.size(), 16u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 4),
              (std::vector<std::uint8_t>{0xFF, 'S', 'R', 'K'}));
    EXPECT_EQ(le32(file, 4), 16u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 8, file.begin() + 12),
              (std::vector<std::uint8_t>{0x01, 0x1C, 0x01, 0x00}));

    const auto all = records(file);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].code, 135);
    const std::string strings(all[0].payload.begin(), all[0].payload.end());
    // The explicit length keeps the zeros inside the literal. The empty last string still adds its
    // own zero: 13 + 4 + 6 + 7 + 1 = 31.
    EXPECT_EQ(strings, std::string("Office Laser\0two\0FILE:\0driver\0\0", 31));

    EXPECT_EQ(all[1].code, 130);
    ASSERT_EQ(all[1].payload.size(), 156u);
    const auto& dm = all[1].payload;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dm.data())), "Office Laser");
    EXPECT_EQ(dm[36] | dm[37] << 8, 156);   // dmSize
    EXPECT_EQ(dm[48] | dm[49] << 8, 2970);  // dmPaperLength
    EXPECT_EQ(dm[50] | dm[51] << 8, 2100);  // dmPaperWidth
    EXPECT_EQ(dm[54] | dm[55] << 8, 3);     // dmCopies

    EXPECT_EQ(all[2].code, 157);
    EXPECT_EQ(all[2].payload, (std::vector<std::uint8_t>{0x00, 0x03, 0, 0, 3, 0}));
    EXPECT_EQ(all[3].code, 64);
    // The wide name has no terminator, only a closing byte of 1, whereas the ANSI name below ends
    // in a zero.
    EXPECT_EQ(all[3].payload, (std::vector<std::uint8_t>{0xC9, 0, 't', 0, 0xE9, 0, 1}));
    EXPECT_EQ(all[4].payload, (std::vector<std::uint8_t>{'C', 'a', 'f', 0xE9, 0}));
}

TEST(PayloadBuilder, CountedAndWideStrings) {
    PayloadBuilder payload;
    // `counted` puts a 16-bit length before the bytes and no zero after them; `utf16` with true
    // adds a 16-bit zero.
    payload.counted("ab").utf16(u"x", true).u16(0x1234).i32(-2);
    EXPECT_EQ(payload.data(), (std::vector<std::uint8_t>{2, 0, 'a', 'b', 'x', 0, 0, 0, 0x34, 0x12,
                                                         0xFE, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
