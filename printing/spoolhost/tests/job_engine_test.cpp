// The job engine end to end: job files written as the applications write them, run through the
// engine onto raster printers of a private printer file, read back as the PNG pages the
// printers wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/print_spooler_object.h"
#include "engine/queue_code_processor.h"
#include "engine_fixture.h"
#include "fixture_job.h"
#include "jobclient/job_file_writer.h"
#include "jobclient/page_records.h"
#include "platform/gdi/device.h"
#include "printing/names.h"
#include "spoolhost/printer_file.h"
#include "status_reporter.h"
#include "testing/png_file.h"
#include "testing/temp_dir.h"

namespace {

using jobclient::JobFileWriter;
using jobclient::PayloadBuilder;
using spoolhost::CQueueCodeProcessor;
using spoolhost::PrintSettingsBlock;

// "Raster" makes no copies itself; "Copier" makes up to 9 and collates.
const char* kPrinters = R"({
  "default": "Raster",
  "printers": [
    {"name": "Raster", "driver": "Test Raster", "port": "spool:raster", "max_copies": 1,
     "collate": false, "resolutions": [[100, 100]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]},
                {"id": 9, "name": "A4", "size": [2100, 2970]}],
     "output": {"folder": "out", "formats": ["png"]}},
    {"name": "Copier", "driver": "Test Raster", "port": "spool:copier", "max_copies": 9,
     "resolutions": [[100, 100]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": "out", "formats": ["png"]}},
    {"name": "Unwritable", "driver": "Test Raster", "port": "spool:unwritable", "max_copies": 1,
     "resolutions": [[100, 100]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": "/proc/flarion-no-output"}}
  ]
})";

constexpr LONG kLetterWidth = 10200;  // 1/1200 inch
constexpr LONG kLetterLength = 13200;

class JobEngine : public ::testing::Test {
protected:
    JobEngine() { m_engine = std::make_unique<CQueueCodeProcessor>(m_services, m_file.spooler()); }
    ~JobEngine() override { m_engine.reset(); }

    struct JobOptions {
        const char* printer = "Raster";
        std::uint16_t copies = 1;
        bool collate = false;
        bool nameRecord = true;
        // The printer the job names, when not `printer` (whose DEVMODE it carries).
        const char* named = nullptr;
    };

    // The preamble of a job for `options.printer`.
    JobFileWriter preamble(const JobOptions& options) {
        JobFileWriter w;
        w.printerStrings(options.named != nullptr ? options.named : options.printer, "", "spool:x",
                         "Test Raster", "");
        w.paper(m_file.devmodeOf(options.printer));
        w.flagsAndCopies(0, options.copies);
        // Pages top down, in device units that the page transform scales from 1/1200 inch.
        w.orientation(1);
        w.units(2);
        // Frames are drawn, and the device is set up on every new device context.
        w.deviceState(0x40);
        std::vector<std::uint8_t> block(PrintSettingsBlock::kSize, 0);
        block[PrintSettingsBlock::kCollate] = options.collate ? 1 : 0;
        w.printSettings(block);
        if (options.nameRecord) w.documentName(u"shapes");
        return w;
    }

    static void section(JobFileWriter& w, std::int32_t id, LONG width, LONG length) {
        jobclient::SectionFields fields;
        fields.identifier = id;
        fields.pageWidth = width;
        fields.pageLength = length;
        w.section(fields);
    }

    // One page: a font, and a frame at (x, y) whose black rectangle covers the frame's first
    // square inch.
    static void rectanglePage(JobFileWriter& w, std::uint16_t x, std::uint16_t y) {
        jobclient::fontSelect(w, 1);
        jobclient::frameBegin(w);
        jobclient::pageTransform(w);
        jobclient::rectangle(w, jobclient::kPrimFill, {0, 0}, {1200, 1200});
        jobclient::pageRestore(w);
        jobclient::frameEnd(w, x, y, 2400, 2400);
        jobclient::endPage(w);
    }

    std::filesystem::path save(JobFileWriter& w, const char* name = "job.tzq") {
        jobclient::endDocument(w);
        const auto path = m_file.folder() / name;
        EXPECT_TRUE(w.save(path));
        return path;
    }

    int run(const std::filesystem::path& path) {
        std::memset(&m_record, 0, sizeof m_record);
        const std::string text = path.string();
        std::memcpy(m_record.job_file, text.c_str(),
                    std::min(text.size(), sizeof(m_record.job_file) - 1));
        m_record.setJobId(7);
        return m_engine->RunJob(m_record);
    }

    std::vector<std::filesystem::path> pages() const {
        return spoolhost_test::PrinterFile::pngPages(m_file.folder() / "out");
    }

    std::vector<DWORD> statusValues(int kind) const {
        std::vector<DWORD> values;
        for (const auto& [k, v] : m_services.statuses)
            if (k == kind) values.push_back(v);
        return values;
    }
    bool reported(int kind) const { return !statusValues(kind).empty(); }

    spoolhost_test::PrinterFile m_file{kPrinters};
    spoolhost_test::RecordingServices m_services;
    std::unique_ptr<CQueueCodeProcessor> m_engine;
    printing::PrintJobRecord m_record{};
};

// Where the black pixels of a page lie, for the failure messages.
std::string blackBounds(const testing_support::RgbImage& image) {
    int left = image.width, top = image.height, right = -1, bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
            if (image.rgb[at] < 64 && image.rgb[at + 1] < 64 && image.rgb[at + 2] < 64) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    return "black from (" + std::to_string(left) + "," + std::to_string(top) + ") to (" +
           std::to_string(right) + "," + std::to_string(bottom) + ")";
}

bool black(const testing_support::RgbImage& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return image.rgb[at] < 64 && image.rgb[at + 1] < 64 && image.rgb[at + 2] < 64;
}

TEST_F(JobEngine, PrintsEachPageAsAPngAndDeletesTheJobFile) {
    JobFileWriter w = preamble({});
    section(w, 1, kLetterWidth, kLetterLength);
    rectanglePage(w, 1200, 1200);
    rectanglePage(w, 2400, 3600);
    const auto path = save(w);
    EXPECT_EQ(run(path), 1);

    const auto written = pages();
    ASSERT_EQ(written.size(), 2u);
    const auto first = testing_support::readRgbPng(written[0]);
    ASSERT_TRUE(first);
    SCOPED_TRACE(blackBounds(*first));
    EXPECT_EQ(first->width, 850);  // letter at 100 dpi
    // The rectangle covers one inch from (1, 1) inch: 100 pixels at 100 dpi.
    EXPECT_TRUE(black(*first, 150, 150));
    EXPECT_FALSE(black(*first, 50, 50));
    EXPECT_FALSE(black(*first, 250, 250));
    const auto second = testing_support::readRgbPng(written[1]);
    ASSERT_TRUE(second);
    EXPECT_TRUE(black(*second, 250, 350));
    EXPECT_FALSE(black(*second, 150, 150));

    EXPECT_EQ(statusValues(spoolhost::kKindPass), std::vector<DWORD>{1});
    EXPECT_EQ(statusValues(spoolhost::kKindPage), (std::vector<DWORD>{1, 2}));
    EXPECT_TRUE(reported(spoolhost::kKindFinished));
    EXPECT_FALSE(reported(spoolhost::kKindCancelled));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(JobEngine, TheServerHearsOfTheDeliveryBeforeTheDocumentLands) {
    // The job's journal entry is marked then: a kill after the document landed must not find
    // the job still waiting to print.
    JobFileWriter w = preamble({});
    section(w, 1, kLetterWidth, kLetterLength);
    rectanglePage(w, 1200, 1200);
    const auto path = save(w);
    std::vector<std::string> landed_then;
    m_services.onDelivering = [&] {
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator(m_file.folder() / "out", ec))
            if (item.path().extension() != ".png")
                landed_then.push_back(item.path().filename().string());
    };
    EXPECT_EQ(run(path), 1);
    ASSERT_TRUE(m_services.deliveringAfter);
    EXPECT_EQ(landed_then, std::vector<std::string>{});
    const auto finished = std::find(m_services.statuses.begin(), m_services.statuses.end(),
                                    std::pair<int, DWORD>{spoolhost::kKindFinished, 0});
    EXPECT_LE(*m_services.deliveringAfter,
              static_cast<std::size_t>(finished - m_services.statuses.begin()));
    // And the document did land: its side file (a printer of PNG pages alone writes no PDF).
    std::vector<std::string> delivered;
    for (const auto& item : std::filesystem::directory_iterator(m_file.folder() / "out"))
        if (item.path().extension() != ".png") delivered.push_back(item.path().extension());
    EXPECT_EQ(delivered, std::vector<std::string>{".json"});
}

// When the server cannot note that the output is being put in place (its journal is on a full
// disk), a kill would print the job again: the output is dropped instead, whole, and the job
// fails with its file kept and the reason told.
TEST_F(JobEngine, AnOutputWhoseDeliveryCannotBeNotedIsDropped) {
    JobFileWriter w = preamble({});
    section(w, 1, kLetterWidth, kLetterLength);
    rectanglePage(w, 1200, 1200);
    const auto path = save(w);
    m_services.deliveryRefused = "the job journal could not be written";
    run(path);
    EXPECT_FALSE(reported(spoolhost::kKindFinished));
    EXPECT_TRUE(reported(spoolhost::kKindJobError));
    EXPECT_TRUE(std::filesystem::exists(path));
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(m_file.folder() / "out", error))
        left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    ASSERT_FALSE(m_services.extras.empty());
    EXPECT_EQ(m_services.extras.back().first, " the job journal could not be written");
}

TEST_F(JobEngine, ASectionInsideTheDocumentChangesThePaper) {
    JobFileWriter w = preamble({});
    section(w, 1, kLetterWidth, kLetterLength);
    rectanglePage(w, 1200, 1200);
    // An A4 form (344 bytes: name, length, width, kind, orientation, paper id, source).
    PayloadBuilder a4;
    const std::string name = "A4";
    for (std::size_t i = 0; i < 260; ++i) a4.u8(i < name.size() ? name[i] : 0);
    a4.i32(14031).i32(9921).i32(0).i32(0).i32(0).i32(0).i32(1).i32(1).i32(0).i32(9).i32(0);
    while (a4.data().size() < 344) a4.u8(0);
    w.record(102, a4);
    rectanglePage(w, 1200, 1200);
    EXPECT_EQ(run(save(w)), 1);
    const auto written = pages();
    ASSERT_EQ(written.size(), 2u);
    const auto letter = testing_support::readRgbPng(written[0]);
    const auto a4_page = testing_support::readRgbPng(written[1]);
    ASSERT_TRUE(letter && a4_page);
    EXPECT_EQ(letter->width, 850);
    EXPECT_EQ(letter->height, 1100);
    EXPECT_EQ(a4_page->width, 827);  // 210 mm at 100 dpi
    EXPECT_EQ(a4_page->height, 1169);
}

// A colour mode record between pages that changes the device colour sets the printer up again
// before the next page: the page after it prints on a monochrome device.
TEST_F(JobEngine, AColourModeChangeSetsThePrinterUpAgain) {
    JobFileWriter w = preamble({});
    section(w, 1, kLetterWidth, kLetterLength);
    jobclient::colourMode(w, jobclient::kColourModeColour);
    const auto redPage = [](JobFileWriter& page) {
        jobclient::fontSelect(page, 1);
        jobclient::frameBegin(page);
        jobclient::pageTransform(page);
        jobclient::colour(page, jobclient::kFillSlot, 255, 0, 0);
        jobclient::rectangle(page, jobclient::kPrimFill, {0, 0}, {1200, 1200});
        jobclient::pageRestore(page);
        jobclient::frameEnd(page, 1200, 1200, 2400, 2400);
        jobclient::endPage(page);
    };
    redPage(w);
    jobclient::colourMode(w, 1);  // monochrome
    redPage(w);
    EXPECT_EQ(run(save(w)), 1);
    const auto written = pages();
    ASSERT_EQ(written.size(), 2u);
    const auto pixel = [](const testing_support::RgbImage& image, int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
        return std::array<int, 3>{image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
    };
    const auto colour_page = testing_support::readRgbPng(written[0]);
    const auto grey_page = testing_support::readRgbPng(written[1]);
    ASSERT_TRUE(colour_page && grey_page);
    EXPECT_EQ(pixel(*colour_page, 150, 150), (std::array<int, 3>{255, 0, 0}));
    const auto grey = pixel(*grey_page, 150, 150);
    EXPECT_TRUE(grey[0] == grey[1] && grey[1] == grey[2])
        << grey[0] << " " << grey[1] << " " << grey[2];
}

// Two pages on one sheet: a colour change between them waits for the sheet's end instead of
// cutting the sheet in two.
TEST_F(JobEngine, AColourModeChangeKeepsAnOpenSheetWhole) {
    JobFileWriter w;
    w.printerStrings("Raster", "", "spool:x", "Test Raster", "");
    w.paper(m_file.devmodeOf("Raster"));
    w.flagsAndCopies(0, 1);
    w.orientation(1);
    w.units(2);
    w.deviceState(0x40);
    // Several pages per sheet, on letter sheets (the page definition of the block and of
    // code 175: paper length and width, portrait).
    spoolhost::PageDefinition letter;
    letter.setValue(spoolhost::PageDefinition::kPaperWidth, kLetterWidth);
    letter.setValue(spoolhost::PageDefinition::kPaperLength, kLetterLength);
    letter.setValue(spoolhost::PageDefinition::kOrientation, 1);
    PrintSettingsBlock block;
    block.setValue(PrintSettingsBlock::kLayoutKind, spoolhost::kLayoutSeveralPerSheet);
    std::copy(letter.bytes.begin(), letter.bytes.end(),
              block.bytes.begin() + PrintSettingsBlock::kLayoutPageDefinition);
    w.printSettings({block.bytes.begin(), block.bytes.end()});
    w.pageDefinition({letter.bytes.begin(), letter.bytes.end()});
    jobclient::GridFields grid;
    grid.columns = 2;
    grid.rows = 1;
    w.grid(grid);
    section(w, 1, kLetterWidth, kLetterLength);
    w.documentName(u"two up");
    section(w, 1, kLetterWidth, kLetterLength);
    jobclient::colourMode(w, jobclient::kColourModeColour);
    rectanglePage(w, 1200, 1200);
    jobclient::colourMode(w, 1);
    rectanglePage(w, 1200, 1200);
    EXPECT_EQ(run(save(w)), 1);
    const auto written = pages();
    ASSERT_EQ(written.size(), 1u);
    const auto sheet = testing_support::readRgbPng(written[0]);
    ASSERT_TRUE(sheet);
    // Each half of the sheet holds its page's rectangle.
    int left = 0, right = 0;
    for (int y = 0; y < sheet->height; ++y)
        for (int x = 0; x < sheet->width; ++x)
            if (black(*sheet, x, y)) ++(x < sheet->width / 2 ? left : right);
    EXPECT_GT(left, 0) << blackBounds(*sheet);
    EXPECT_GT(right, 0) << blackBounds(*sheet);
}

// A quit record's shutdown signal is taken by the one wait that sees it, as the queue run
// tests it once per empty queue.
TEST_F(JobEngine, TheShutdownSignalIsTakenByOneWait) {
    platform::kernel::UniqueKernelHandle event(
        OpenEventA(SYNCHRONIZE, FALSE, printing::kShutdownEventName));
    ASSERT_TRUE(event);
    m_engine->SignalShutdown();
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(JobEngine, CopiesAreMadeByPassesOrByRepeatedPages) {
    struct Case {
        const char* name;
        JobOptions options;
        std::vector<DWORD> passes;
        std::size_t pages;
    };
    const Case cases[] = {
        // Collated copies on a printer that makes none: the whole document once per copy.
        {"collated", {"Raster", 2, true, true}, {1, 2}, 4},
        // Uncollated: each page is repeated within one pass.
        {"uncollated", {"Raster", 2, false, true}, {1}, 4},
        // A printer that makes the copies itself gets the document once.
        {"driver copies", {"Copier", 3, true, true}, {1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_file.folder() / "out");
        m_services.statuses.clear();
        JobFileWriter w = preamble(c.options);
        section(w, 1, kLetterWidth, kLetterLength);
        rectanglePage(w, 1200, 1200);
        rectanglePage(w, 1200, 1200);
        EXPECT_EQ(run(save(w)), 1);
        EXPECT_EQ(statusValues(spoolhost::kKindPass), c.passes);
        EXPECT_EQ(pages().size(), c.pages);
    }
}

TEST_F(JobEngine, ACancelledJobStopsItsPagesAndIsNotReportedAsPrinted) {
    JobFileWriter w = preamble({});
    section(w, 1, kLetterWidth, kLetterLength);
    for (int i = 0; i < 4; ++i) rectanglePage(w, 1200, 1200);
    const auto path = save(w);
    m_services.onPump = [&] {
        if (statusValues(spoolhost::kKindPage).size() == 2) m_engine->CancelJob();
    };
    EXPECT_EQ(run(path), 0);
    EXPECT_LT(statusValues(spoolhost::kKindPage).size(), 4u);
    EXPECT_TRUE(reported(spoolhost::kKindCancelled));
    EXPECT_FALSE(reported(spoolhost::kKindFinished));
    for (DWORD percent : statusValues(spoolhost::kKindPercent)) EXPECT_LT(percent, 100u);
    EXPECT_EQ(m_record.detailId(), printing::kDetailCancelled);
    // An aborted document leaves no pages.
    EXPECT_TRUE(pages().empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(JobEngine, APauseHoldsThePageLoopUntilResumed) {
    JobFileWriter w = preamble({});
    section(w, 1, kLetterWidth, kLetterLength);
    rectanglePage(w, 1200, 1200);
    rectanglePage(w, 1200, 1200);
    int pumps_while_paused = 0;
    bool paused_once = false;
    m_services.onPump = [&] {
        if (!paused_once && statusValues(spoolhost::kKindPage).size() == 1) {
            m_engine->SetPauseFlag(1);
            paused_once = true;
        } else if (m_engine->PauseFlag() != 0) {
            // Still on the first page while paused: the second has not begun.
            EXPECT_EQ(statusValues(spoolhost::kKindPage).size(), 1u);
            if (++pumps_while_paused == 3) m_engine->SetPauseFlag(0);
        }
    };
    EXPECT_EQ(run(save(w)), 1);
    EXPECT_EQ(pumps_while_paused, 3);
    EXPECT_EQ(m_services.posted, (std::vector<std::pair<DWORD, DWORD>>{{32889, 0}}));
    EXPECT_EQ(pages().size(), 2u);
}

TEST_F(JobEngine, AFailureKeepsTheJobFileAndReleasesEverythingForTheNextJob) {
    JobFileWriter w = preamble({});
    section(w, 1, kLetterWidth, kLetterLength);
    rectanglePage(w, 1200, 1200);
    const auto failing = save(w, "failing.tzq");
    m_services.onPump = [&] {
        if (reported(spoolhost::kKindPage)) throw std::runtime_error("lost");
    };
    EXPECT_EQ(run(failing), 0);
    EXPECT_EQ(statusValues(spoolhost::kKindOtherError), std::vector<DWORD>{0});
    EXPECT_TRUE(std::filesystem::exists(failing));
    EXPECT_EQ(m_engine->Engine().jobSettings, nullptr);
    EXPECT_EQ(m_engine->Engine().layout, nullptr);
    EXPECT_EQ(m_engine->FontDocument(), nullptr);
    EXPECT_TRUE(pages().empty());

    m_services.onPump = nullptr;
    m_services.statuses.clear();
    JobFileWriter next = preamble({});
    section(next, 1, kLetterWidth, kLetterLength);
    rectanglePage(next, 1200, 1200);
    EXPECT_EQ(run(save(next, "next.tzq")), 1);
    EXPECT_EQ(pages().size(), 1u);
    EXPECT_TRUE(reported(spoolhost::kKindFinished));
}

TEST_F(JobEngine, JobFilesThatCannotPrint) {
    // A preamble without the document name record prints nothing: the job failed, its file
    // stays. One that the file ends in was cut short (its writer stopped before the document's
    // name): the report says so and names the file.
    JobFileWriter unnamed = preamble({"Raster", 1, false, false});
    const auto path = save(unnamed);
    EXPECT_EQ(run(path), 1);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(pages().empty());
    EXPECT_FALSE(reported(spoolhost::kKindPass));
    EXPECT_TRUE(reported(spoolhost::kKindJobError));
    EXPECT_FALSE(reported(spoolhost::kKindFinished));
    EXPECT_EQ(m_services.errors, std::vector<DWORD>{spoolhost::kMessageJobFileCut});
    EXPECT_EQ(m_services.extras,
              (std::vector<std::pair<std::string, bool>>{{path.string(), true}}));
    // One that a record no job file of this version holds ends (code 0) is no job file the
    // server can read, which nobody may hide: the report names the file and offers no
    // don't-show-again choice.
    m_services.errors.clear();
    m_services.extras.clear();
    JobFileWriter odd = preamble({"Raster", 1, false, false});
    odd.record(0, PayloadBuilder());
    odd.record(printing::kCodeDocumentEnd, PayloadBuilder());
    const auto odd_path = save(odd, "odd.tzq");
    EXPECT_EQ(run(odd_path), 1);
    EXPECT_EQ(m_services.errors, std::vector<DWORD>{spoolhost::kMessageBadJobFile});
    EXPECT_EQ(m_services.extras,
              (std::vector<std::pair<std::string, bool>>{{" " + odd_path.string(), false}}));

    // A file that is not a job file is a job error; it stays. The report says so with its
    // path, and nobody may hide it.
    m_services.statuses.clear();
    m_services.errors.clear();
    m_services.extras.clear();
    const auto bad = m_file.folder() / "bad.tzq";
    std::ofstream(bad, std::ios::binary) << std::string(40, 'x');
    EXPECT_EQ(run(bad), 1);
    EXPECT_EQ(statusValues(spoolhost::kKindJobError), std::vector<DWORD>{0});
    EXPECT_TRUE(std::filesystem::exists(bad));
    EXPECT_EQ(m_services.errors, std::vector<DWORD>{spoolhost::kMessageJobNotPrinted});
    EXPECT_EQ(
        m_services.extras,
        (std::vector<std::pair<std::string, bool>>{
            {" " + bad.string() + " is not a job file: it does not begin as one does.", false}}));

    // A page whose section selected no font is skipped.
    m_services.statuses.clear();
    JobFileWriter fontless = preamble({});
    section(fontless, 1, kLetterWidth, kLetterLength);
    jobclient::frameBegin(fontless);
    jobclient::rectangle(fontless, jobclient::kPrimFill, {0, 0}, {1200, 1200});
    jobclient::frameEnd(fontless, 0, 0, 10, 10);
    jobclient::endPage(fontless);
    rectanglePage(fontless, 1200, 1200);
    EXPECT_EQ(run(save(fontless)), 1);
    EXPECT_EQ(statusValues(spoolhost::kKindPage), std::vector<DWORD>{1});
}

// A page that would take more sheets than a page may refuses its job before anything is drawn:
// the job fails with the sheets it asked for in the report, and its file stays.
TEST_F(JobEngine, APageOfTooManySheetsRefusesTheJob) {
    namespace fx = spoolhost_fixture;
    const auto path = m_file.folder() / "poster.tzq";
    fx::FixtureJob::write(
        path, "Raster", fx::Output::kPrinter, fx::PaperRecords::kSection,
        {fx::FixturePage{fx::kLetter}}, {}, {},
        {.kind = spoolhost::kLayoutPosterTiled, .sheet = fx::kLetter, .scale = 100000});
    EXPECT_EQ(run(path), 1);
    EXPECT_TRUE(reported(spoolhost::kKindJobError));
    EXPECT_FALSE(reported(spoolhost::kKindFinished));
    EXPECT_FALSE(reported(spoolhost::kKindPage));
    EXPECT_EQ(m_services.errors, std::vector<DWORD>{spoolhost::kMessageTooManySheets});
    EXPECT_EQ(m_services.extras, (std::vector<std::pair<std::string, bool>>{{"1000000", true}}));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(pages().empty());
}

// A job whose document does not reach its printer whole is never reported as printed: it
// fails with the reason, keeps its job file and leaves no pages behind.
TEST_F(JobEngine, AJobWhoseOutputIsNotWrittenFailsAndKeepsItsFile) {
    struct Case {
        const char* name;
        JobOptions options;
        bool output_folder_is_a_file;
    };
    const Case cases[] = {
        {"the output folder is a file", {}, true},
        {"the output folder cannot be made", {.printer = "Unwritable"}, false},
        {"the printer is not in the printer file", {.named = "Missing"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_services.statuses.clear();
        m_services.errors.clear();
        m_services.extras.clear();
        std::filesystem::remove_all(m_file.folder() / "out");
        if (c.output_folder_is_a_file) std::ofstream(m_file.folder() / "out") << "not a folder";
        JobFileWriter w = preamble(c.options);
        section(w, 1, kLetterWidth, kLetterLength);
        rectanglePage(w, 1200, 1200);
        rectanglePage(w, 2400, 2400);
        const auto path = save(w);
        run(path);
        EXPECT_FALSE(reported(spoolhost::kKindFinished));
        EXPECT_TRUE(reported(spoolhost::kKindJobError));
        EXPECT_FALSE(m_services.errors.empty());
        EXPECT_TRUE(std::filesystem::exists(path));
        if (!c.output_folder_is_a_file) {
            EXPECT_TRUE(pages().empty());
        }
        std::filesystem::remove_all(m_file.folder() / "out");
    }
}

// A job file cut short, or one whose preamble cannot be read, prints nothing: the job fails and
// its file stays. Cut points: the header alone, inside the preamble, inside the first page, and
// just before the end record; and a header followed by bytes that are no records.
TEST_F(JobEngine, ACutOrUnreadableJobFileFailsAndStays) {
    JobFileWriter w = preamble({});
    section(w, 1, kLetterWidth, kLetterLength);
    rectanglePage(w, 1200, 1200);
    rectanglePage(w, 2400, 2400);
    const auto whole = save(w, "whole.tzq");
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(bytes.size(), 400u);
    constexpr std::size_t kEndRecord = 6;  // code 69, a spare byte, a zero length
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"the header alone", bytes.substr(0, 16)},
        {"cut inside the preamble", bytes.substr(0, 60)},
        {"cut inside the first page", bytes.substr(0, bytes.size() / 2 + 40)},
        {"cut before the end record", bytes.substr(0, bytes.size() - kEndRecord)},
        {"the header and garbage", bytes.substr(0, 16) + std::string(300, '\xA5')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_services.statuses.clear();
        const auto path = m_file.folder() / "cut.tzq";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        run(path);
        EXPECT_FALSE(reported(spoolhost::kKindFinished));
        EXPECT_TRUE(reported(spoolhost::kKindJobError));
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_TRUE(pages().empty()) << pages().size() << " pages left";
    }
}

}  // namespace
