/*
 * Checks what the extractor's preamble, the part of a job file read up to the document name,
 * leaves in the job settings, the engine settings and the list of reported errors. Each test
 * describes its records in a lambda; run() saves them as a job file, opens it, reads the first
 * record and hands it to ParsePreamble, which reads on from there and answers 1 or 0. One
 * extractor and one engine serve every run within a test, so values carry over between cases
 * unless the test or the preamble resets them.
 */
#include "engine/extractor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "jobclient/job_file_writer.h"
#include "platform/base/text.h"
#include "platform/iokit/strings.h"
#include "testing/temp_dir.h"

namespace {

using jobclient::JobFileWriter;
using jobclient::PayloadBuilder;
using spoolhost::CQueueCodeExtractor;
using spoolhost::CSpoolHostSettings;
using spoolhost::PrintSettingsBlock;
using spoolhost::QueueCodeRecord;

// The one message expected for payloads that end too early and also for a grid without cells.
constexpr DWORD kShort = spoolhost::kMessageShortRecord;

// Builds the start of a DEVMODEA: its own declared size at offset 36, paper length at 48 and paper
// width at 50, low byte first. The fields are written into 52 bytes before the resize, so a
// smaller size cuts real fields: 51 loses the high byte of the width.
std::vector<std::uint8_t> devMode(std::size_t size, std::uint16_t length, std::uint16_t width,
                                  std::uint16_t declared) {
    std::vector<std::uint8_t> bytes(52, 0);
    const auto put16 = [&](std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put16(36, declared);
    put16(48, length);
    put16(50, width);
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> printSettings(std::uint32_t counter_on, std::uint32_t counter,
                                        std::uint32_t layout = 0) {
    PrintSettingsBlock block;
    block.setValue(PrintSettingsBlock::kGridCounterOn, counter_on);
    block.setValue(PrintSettingsBlock::kGridCounter, counter);
    block.setValue(PrintSettingsBlock::kLayoutKind, layout);
    // History is on in every block built here; EngineSettingsComeFromThisJobOnly relies on it to
    // see the setting come and go.
    block.setValue(PrintSettingsBlock::kHistory, 1);
    return {block.bytes.begin(), block.bytes.end()};
}

// Reads up to the first zero, so the field must hold one within its 260 characters.
std::string text(const std::array<char, 260>& field) { return field.data(); }

class Preamble : public ::testing::Test {
protected:
    testing_support::TempDir m_dir;
    spoolhost_test::EngineFixture m_fx;
    CQueueCodeExtractor m_extractor{m_fx.engine};
    int m_jobs = 0;

    // Writes the records (and, when `end`, the document name), runs the preamble as a job
    // driver does and answers its result.
    int run(const std::function<void(JobFileWriter&)>& records, bool end = true) {
        JobFileWriter writer;
        records(writer);
        if (end) writer.documentName(u"Report");
        // A page record follows the name, so the file goes on past the preamble. With `end` false
        // and no name among the records, the preamble runs into this one and answers 0.
        writer.record(23, PayloadBuilder().i32(1).i32(2));  // page content: MoveTo
        const auto path = m_dir.path() / ("job" + std::to_string(++m_jobs) + ".tzq");
        EXPECT_TRUE(writer.save(path));
        auto& file = m_extractor.File();
        EXPECT_NE(file.Open(path.string().c_str(), false), nullptr);
        QueueCodeRecord record;
        // The caller reads the first record and ParsePreamble starts from it. Leaving this read
        // out would hand over an unfilled record.
        file.ReadNextRecord(record);
        const int result = m_extractor.ParsePreamble(record);
        file.Close();
        return result;
    }
    CSpoolHostSettings& job() { return m_fx.job; }
    CSpoolHostSettings& engine() { return m_fx.engine.engineSettings; }
};

TEST_F(Preamble, GridCellFromTheCounter) {
    struct Case {
        const char* name;
        std::uint32_t counter_on, counter;
        std::uint8_t order;
        LONG column, row;
        std::uint8_t reverse = 0;
    };
    // The counter starts at 1 and wraps after the last cell, so 7 on a grid of 6 is cell 1 again.
    // Across, counter 4 is index 3: column 3 % 2 + 1 = 2, row 3 / 2 + 1 = 2. Down, counter 5 is
    // index 4: row 4 % 3 + 1 = 2, column 4 / 3 + 1 = 2. With the counter off its value is ignored
    // and the start is the first cell, or the last one in reverse.
    const Case cases[] = {
        {"counter off", 0, 7, 0, 1, 1},
        {"counter off, from the last cell back", 0, 7, 0, 2, 3, 1},
        {"counter 7 of 2 x 3", 1, 7, 0, 1, 1},
        {"counter 6 is the last cell", 1, 6, 0, 2, 3},
        {"counter 4 across", 1, 4, 0, 2, 2},
        {"counter 5 down", 1, 5, 1, 2, 2},
        {"counter 3 down", 1, 3, 1, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run([&](JobFileWriter& w) {
                      w.printSettings(printSettings(c.counter_on, c.counter));
                      jobclient::GridFields grid;
                      grid.columns = 2;
                      grid.rows = 3;
                      grid.order = c.order;
                      grid.flags[2] = c.reverse;
                      w.grid(grid);
                      // A usable grid has to be followed by a section record, even one with
                      // default fields, or the preamble answers 0.
                      w.section({});
                  }),
                  1);
        EXPECT_EQ(job().gridFlag, 1);
        EXPECT_EQ(job().cellColumn, c.column);
        EXPECT_EQ(job().cellRow, c.row);
        EXPECT_EQ(job().documentBegun, 0);
    }
}

TEST_F(Preamble, LayoutRecordsNeedTheSectionAndCells) {
    // Without the section record after it, the layout record fails the preamble.
    EXPECT_EQ(run([](JobFileWriter& w) { w.grid({}); }), 0);
    EXPECT_EQ(run([](JobFileWriter& w) { w.scale(0); }), 0);

    // A grid without cells is left out: no division by zero, the job goes on.
    jobclient::GridFields empty;
    empty.columns = 0;
    EXPECT_EQ(run([&](JobFileWriter& w) {
                  w.printSettings(printSettings(1, 5));
                  w.grid(empty);
              }),
              1);
    EXPECT_EQ(job().gridFlag, 0);
    // The whole list is compared, so besides the one message for the empty grid it shows that the
    // two failed runs above reported nothing.
    EXPECT_EQ(m_fx.services.errors, std::vector<DWORD>{kShort});

    // Poster layouts take no grid.
    EXPECT_EQ(run([](JobFileWriter& w) {
                  w.printSettings(printSettings(0, 0, spoolhost::kLayoutPoster));
                  w.grid({});
              }),
              1);
    EXPECT_EQ(job().gridFlag, 0);
}

TEST_F(Preamble, ScaleValues) {
    struct Case {
        const char* name;
        std::int32_t value;
        LONG scale, fit, grid;
    };
    const Case cases[] = {
        {"-1 is 100 %, grid kept", -1, 0, 0, 1},
        {"100 %", 100, 0, 0, 0},
        {"150 %", 150, 150, 0, 0},
        {"0 fits", 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set beforehand so that the case can tell a kept grid from a cleared one: only -1 leaves
        // it at 1.
        job().gridFlag = 1;
        job().fitFlag = 0;
        ASSERT_EQ(run([&](JobFileWriter& w) {
                      w.scale(c.value);
                      // Only the value 0, fit to page, takes a section record after it; the other
                      // values go straight on to the document name.
                      if (c.value == 0) w.section({});
                  }),
                  1);
        EXPECT_EQ(job().scaleValue, c.scale);
        EXPECT_EQ(job().fitFlag, c.fit);
        EXPECT_EQ(job().gridFlag, c.grid);
        EXPECT_NE(job().jobFlags & spoolhost::kJobFlagScaled, 0u);
    }
}

TEST_F(Preamble, PaperCopyChecksAndPresentationSwap) {
    struct Case {
        const char* name;
        DWORD app;
        std::vector<std::uint8_t> devmode;
        std::size_t kept;  // 0: none
        std::uint16_t length, width;
        bool error;
    };
    const DWORD kv9 = printing::applicationCode("KV9");
    const DWORD sr9 = printing::applicationCode("SR9");
    // For the presentation application the longer side must end up as the length: 100 by 200
    // becomes 200 by 100, while 300 by 200 stays. A block is refused with an error when it is
    // under 52 bytes or declares more than it holds, 61 against 60; an empty one is dropped
    // without an error.
    const Case cases[] = {
        {"presentation swaps", kv9, devMode(60, 100, 200, 60), 60, 200, 100, false},
        {"presentation already long", kv9, devMode(60, 300, 200, 60), 60, 300, 200, false},
        {"other application keeps", sr9, devMode(60, 100, 200, 60), 60, 100, 200, false},
        {"shorter than its fields", kv9, devMode(51, 100, 200, 40), 0, 0, 0, true},
        {"declares more than it holds", kv9, devMode(60, 100, 200, 61), 0, 0, 0, true},
        {"empty", kv9, {}, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_fx.services.appCode = c.app;
        m_fx.services.errors.clear();
        // An earlier paper block is in place before each run, so a kept size of 0 shows that a
        // refused or empty record removes the old one instead of leaving it in force.
        engine().SetJobDevMode(devMode(60, 1, 2, 60));
        ASSERT_EQ(run([&](JobFileWriter& w) { w.paper(c.devmode); }), 1);
        const auto& kept = engine().JobDevMode();
        ASSERT_EQ(kept.size(), c.kept);
        if (c.kept != 0) {
            EXPECT_EQ(kept[48] | (kept[49] << 8), c.length);
            EXPECT_EQ(kept[50] | (kept[51] << 8), c.width);
        }
        EXPECT_EQ(!m_fx.services.errors.empty(), c.error);
    }
}

TEST_F(Preamble, FlagsCopiesAndDeviceBits) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint16_t copies;
        WORD want_copies;
        LONG copy_mode;
    };
    // Bit 0x100 switches a copy mode on and 0x200 selects the second one, so 0x300 gives mode 2
    // while 0x200 alone gives none. A count of 0 is raised to 1.
    const Case cases[] = {
        {"no copy mode", 0, 3, 3, 0},
        {"copy mode 1", 0x100, 2, 2, 1},
        {"copy mode 2", 0x300, 2, 2, 2},
        {"0 copies is 1", 0x200, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        job().copyMode = 0;
        ASSERT_EQ(run([&](JobFileWriter& w) { w.flagsAndCopies(c.flags, c.copies); }), 1);
        EXPECT_EQ(job().jobCopies, c.want_copies);
        EXPECT_EQ(job().copyMode, c.copy_mode);
    }

    ASSERT_EQ(run([](JobFileWriter& w) {
                  w.deviceState(0xFFFF);
                  w.charsetMode(2);
                  w.printerStrings("P", "2", "FILE:", "drv", "5");
                  w.record(159, PayloadBuilder().u8(2));
                  w.binding(3, 600);
                  w.resolution(600, 300);
              }),
              1);
    // Works out to 0xFE78: bits 0 to 2, 7 and 8 are cleared from what the file sent and the others
    // stay.
    EXPECT_EQ(job().deviceState, (0xFFFFu & ~0x187u & ~0x6u) | 0x4000u);
    EXPECT_EQ(job().doubleByte, 1);
    EXPECT_EQ(std::string(job().port.data()), "FILE:");
    EXPECT_NE(job().jobFlags & spoolhost::kJobFlagCode159, 0u);
    EXPECT_EQ(job().bindingDistance, 600);
    EXPECT_EQ(job().resolutionY, 300);
}

// A file that is no job file does not open; the job driver reports it, with its path (the job
// engine's tests), so the reader says nothing of it.
TEST_F(Preamble, ABadJobFileIsLeftToTheDriverToReport) {
    const auto path = m_dir.path() / "not-a-job.tzq";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // Open reads them.
    std::ofstream(path, std::ios::binary) << std::string("PK\x03\x04 not a job file at all");
    EXPECT_EQ(m_extractor.File().Open(path.string().c_str(), false), nullptr);
    EXPECT_EQ(m_extractor.File().openFailure(),
              spoolhost::CQueueCodeFile::OpenFailure::kNotAJobFile);
    EXPECT_TRUE(m_fx.services.errors.empty());
}

TEST_F(Preamble, StringsAndPaths) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        std::string first, second;
        bool error;
    };
    const auto paths = [](std::string_view a, std::string_view b) {
        return PayloadBuilder().zeroTerminated(a).zeroTerminated(b).data();
    };
    // A separator is added only where one is missing, and with an empty first path the second is
    // stored as it came, without one. If the second string has no terminator, neither path
    // changes, not even the first, which was complete.
    const Case cases[] = {
        {"both get a separator", paths("/a", "/b/c"), "/a/", "/b/c/", false},
        {"ending in one", paths("/a/", "/b/"), "/a/", "/b/", false},
        {"empty first leaves the second", paths("", "x"), "", "x", false},
        {"unterminated second", PayloadBuilder().zeroTerminated("/a").u8('x').data(), "old", "old",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_fx.services.errors.clear();
        job().firstPath = {'o', 'l', 'd'};
        job().secondPath = {'o', 'l', 'd'};
        ASSERT_EQ(run([&](JobFileWriter& w) { w.record(136, c.payload); }), 1);
        EXPECT_EQ(text(job().firstPath), c.first);
        EXPECT_EQ(text(job().secondPath), c.second);
        EXPECT_EQ(!m_fx.services.errors.empty(), c.error);
    }

    m_fx.services.errors.clear();
    ASSERT_EQ(run([](JobFileWriter& w) {
                  w.countedStrings(131, "ab", "");
                  w.countedString(133, "cde");
                  w.record(134, PayloadBuilder().u16(9).u8('x').data());  // runs past the payload
                  w.record(135, PayloadBuilder().zeroTerminated("only one").data());
              }),
              1);
    EXPECT_EQ(job().pairA[0], (std::vector<BYTE>{'a', 'b'}));
    EXPECT_TRUE(job().pairA[1].empty());
    EXPECT_EQ(job().stringC, (std::vector<BYTE>{'c', 'd', 'e'}));
    EXPECT_TRUE(job().stringD.empty());
    // One error each for record 134, whose count of 9 exceeds its single byte, and record 135. The
    // empty second string in record 131 is valid and adds none. The run still answers 1, so short
    // records are skipped without ending the job.
    EXPECT_EQ(m_fx.services.errors, (std::vector<DWORD>{kShort, kShort}));
}

TEST_F(Preamble, DocumentNames) {
    char16_t* fallback_text = WresLoadString(nullptr, printing::kTextDefaultDocumentName);
    const std::u16string fallback = fallback_text != nullptr ? fallback_text : u"";
    // The loaded text is freed only after it has been copied into `fallback`, which the cases
    // below use.
    WresFreeString(fallback_text);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        std::u16string want;
        std::string ansi;
    };
    // The last byte of the payload tells the form of the name: 1 for 16-bit units, 0 for ANSI
    // bytes, where 0xE9 becomes U+00E9. Without any characters the default name from the resources
    // is used. Both the wide and the ANSI copy are filled in either form.
    const Case cases[] = {
        {"16-bit", PayloadBuilder().utf16(u"Caf\u00e9", false).u8(1).data(), u"Caf\u00e9",
         "Caf\xe9"},
        {"ANSI", PayloadBuilder().u8('L').u8(0xE9).u8(0).data(), u"L\u00e9", "L\xe9"},
        {"only the type byte", {1}, fallback, platform::utf16ToCp1252(fallback)},
        {"empty 16-bit name", PayloadBuilder().u16(0).u8(1).data(), fallback,
         platform::utf16ToCp1252(fallback)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case supplies the name record, code 64, itself, so run() must not add another; the
        // answer 1 shows that this record completes the preamble.
        ASSERT_EQ(run([&](JobFileWriter& w) { w.record(64, c.payload); }, false), 1);
        EXPECT_EQ(std::u16string(job().documentName.data()), c.want);
        EXPECT_EQ(std::string(job().documentNameAnsi.data()), c.ansi);
        EXPECT_EQ(m_fx.services.documentNames.back(), c.want);
    }
}

TEST_F(Preamble, EngineSettingsComeFromThisJobOnly) {
    std::vector<std::uint8_t> definition(388, 0);
    definition[304] = 0x10;  // paper length 0x2710 at 304
    definition[305] = 0x27;
    ASSERT_EQ(run([&](JobFileWriter& w) {
                  w.printSettings(printSettings(0, 0, 0));
                  w.pageDefinition(definition);
                  w.paper(devMode(60, 1, 2, 60));
                  // With every byte 7, a four-byte setting reads as 0x07070707 wherever it lies in
                  // the block.
                  w.record(176, std::vector<std::uint8_t>(1500, 7));
              }),
              1);
    EXPECT_TRUE(engine().HistoryOn());
    EXPECT_EQ(engine().LayoutPageDefinition().value(spoolhost::PageDefinition::kPaperLength),
              0x2710);
    EXPECT_EQ(engine().CurrentPageDefinition().value(spoolhost::PageDefinition::kPaperLength),
              0x2710);
    EXPECT_FALSE(engine().JobDevMode().empty());
    EXPECT_EQ(engine().PdfSettings().Value(spoolhost::CPDFSettings::kValue17), 0x07070707);

    // The next job sends none of them: it does not run with the previous client's values.
    ASSERT_EQ(run([](JobFileWriter&) {}), 1);
    EXPECT_FALSE(engine().HistoryOn());
    EXPECT_EQ(engine().LayoutPageDefinition().value(spoolhost::PageDefinition::kPaperLength), 0);
    EXPECT_TRUE(engine().JobDevMode().empty());
    EXPECT_EQ(engine().PdfSettings().Value(spoolhost::CPDFSettings::kValue17), 0);
}

TEST_F(Preamble, LongPayloadsKeepTheStreamInStep) {
    std::vector<std::uint8_t> block = printSettings(1, 2);
    block.resize(4000, 0xEE);  // longer than the block: the rest is left unused
    ASSERT_EQ(run([&](JobFileWriter& w) {
                  w.record(99 + 60, std::vector<std::uint8_t>(3000, 0xAA));  // unknown, long
                  w.printSettings(block);
                  w.record(133, std::vector<std::uint8_t>(2000, 0));  // long, reads its part
                  w.flagsAndCopies(0, 4);
              }),
              1);
    // The counter and the copies come from records placed after overlong ones. They are right only
    // if the reader moves on by each record's full length and not by the part it used.
    EXPECT_EQ(engine().GridCounter(), 2u);
    EXPECT_EQ(job().jobCopies, 4);
}

TEST_F(Preamble, SectionRecordFields) {
    jobclient::SectionFields f;
    f.identifier = 7;
    f.pageLength = 13200;
    f.paperSource = 0x83;
    f.orientation = 32;
    f.name = u"Main";
    ASSERT_EQ(run([&](JobFileWriter& w) {
                  w.scale(0);
                  w.section(f);
              }),
              1);
    const auto& s = job().preambleSection;
    EXPECT_EQ(s.value(spoolhost::SectionSetup::kIdentifier), 7u);
    EXPECT_EQ(s.value(spoolhost::SectionSetup::kPageLength), 13200u);
    // 0x83 is 0x80 + 3: the low part stays as 3 and the top bit moves up to 256, so byte 114 holds
    // 3 and byte 115 holds 1.
    EXPECT_EQ(s.bytes[114] | (s.bytes[115] << 8), 3 + 256);
    EXPECT_EQ(s.value(spoolhost::SectionSetup::kOrientation), 32u);
    // The name starts at offset 4 in 16-bit units, so the four letters of "Main" lie at 4, 6, 8
    // and 10, with the terminator at 12.
    EXPECT_EQ(s.bytes[4], 'M');
    EXPECT_EQ(s.bytes[10], 'n');
    EXPECT_EQ(s.bytes[12], 0);
}

TEST_F(Preamble, EndsWithoutTheNameOrOnCancel) {
    EXPECT_EQ(run([](JobFileWriter& w) { w.flagsAndCopies(0, 1); }, false), 0);
    // Cancelling from the pump callback shows that the preamble pumps while it reads and then
    // gives up, although the document name is in the file.
    m_fx.services.onPump = [this] { m_fx.engine.cancelled = 1; };
    EXPECT_EQ(run([](JobFileWriter& w) { w.flagsAndCopies(0, 1); }), 0);
    // Both are put back because the same engine is used below; a cancel still set could produce
    // the 0 expected at the end for the wrong reason.
    m_fx.services.onPump = nullptr;
    m_fx.engine.cancelled = 0;

    // A file of the header alone has no records.
    JobFileWriter empty;
    const auto path = m_dir.path() / "empty.tzq";
    ASSERT_TRUE(empty.save(path));
    auto& file = m_extractor.File();
    ASSERT_NE(file.Open(path.string().c_str(), false), nullptr);
    QueueCodeRecord record;
    // The end of the file is reported as -1 and the record stays unfilled; ParsePreamble must
    // answer 0 for it.
    EXPECT_EQ(file.ReadNextRecord(record), -1);
    EXPECT_EQ(m_extractor.ParsePreamble(record), 0);
}

}  // namespace
