// The printer device on printers of a private printer file, with a document print object that
// answers as each test sets it.
#include "device/print_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/print_spooler_object.h"
#include "engine/printer_translator.h"
#include "engine_fixture.h"
#include "fake_doc_print.h"
#include "jobclient/job_file_writer.h"
#include "jobclient/text_records.h"
#include "platform/fontstore/fontstore.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/resources/resources.h"
#include "platform/window/message_box.h"
#include "printing/queue_codes.h"
#include "spoolhost/printer_file.h"
#include "status_reporter.h"
#include "testing/temp_dir.h"
#include "text/font_table.h"

namespace {

using spoolhost::DevModeBuffer;
using spoolhost::PrintSettingsBlock;

// "Single" makes no copies and cannot collate; "Collator" makes up to 9 and collates; "Laser" is
// a PostScript printer.
const char* kPrinters = R"({
  "default": "Single",
  "printers": [
    {"name": "Single", "driver": "Test Raster", "port": "spool:single", "max_copies": 1,
     "collate": false, "resolutions": [[100, 100]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]},
                {"id": 9, "name": "A4", "size": [2100, 2970]}],
     "output": {"folder": "out", "formats": ["png"]}},
    {"name": "Collator", "driver": "Test Raster", "port": "spool:collator", "max_copies": 9,
     "resolutions": [[100, 100]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]},
                {"id": 9, "name": "A4", "size": [2100, 2970]}],
     "output": {"folder": "out", "formats": ["png"]}},
    {"name": "Laser", "kind": "postscript", "port": "spool:laser", "resolutions": [[600, 600]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}], "output": {"folder": "out"}}
  ]
})";

pressroom::tagFORM form(const char* name, INT width, INT height, INT paper_id) {
    pressroom::tagFORM f{};
    std::strncpy(f.name, name, sizeof f.name - 1);
    f.width = width;
    f.height = height;
    f.paperId = paper_id;
    f.orientation = 1;
    f.kind = 1;
    return f;
}

class PrintDevice : public ::testing::Test {
protected:
    PrintDevice() {
        m_fx.engine.spooler = &m_file.spooler();
        m_fx.engine.docPrint = &m_doc;
    }
    ~PrintDevice() override { m_device.reset(); }

    // The job of `printer`, with its own DEVMODE.
    void jobFor(const char* printer, WORD copies, bool collate) {
        spoolhost::CSpoolHostSettings& job = m_fx.job;
        std::strncpy(job.printerName.data(), printer, job.printerName.size() - 1);
        std::strncpy(job.driverName.data(), "Test Raster", job.driverName.size() - 1);
        std::strncpy(job.documentNameAnsi.data(), "device test", 20);
        job.jobCopies = copies;
        PrintSettingsBlock block;
        block.setValue(PrintSettingsBlock::kCollate, collate ? 1 : 0);
        m_fx.engine.engineSettings.SetPrintSettings(block);
        m_fx.engine.engineSettings.SetJobDevMode(m_file.devmodeOf(printer));
        m_device = std::make_unique<spoolhost::CPrintDevice>(m_fx.engine);
        m_fx.engine.printDevice = m_device.get();
        ASSERT_EQ(m_device->Init(), 1);
    }

    DEVMODEA jobDevMode() {
        DevModeBuffer buffer(m_fx.engine.engineSettings.JobDevMode());
        return *buffer.get();
    }

    void close() {
        m_device->EndDevice(m_fx.job.printerDC);
        m_fx.job.printerDC = nullptr;
    }

    spoolhost_test::PrinterFile m_file{kPrinters};
    spoolhost_test::EngineFixture m_fx;
    spoolhost_test::FakeDocPrint m_doc;
    std::unique_ptr<spoolhost::CPrintDevice> m_device;
};

TEST_F(PrintDevice, CompletesTheDevModeForCopiesAndCollation) {
    struct Case {
        const char* printer;
        bool collate;
        SHORT copies;
        bool collateField;
        SHORT collated;
        DWORD stateBits;
    };
    const Case cases[] = {
        // No copies, no collation: the engine prints each copy itself.
        {"Single", true, 1, false, 0, 0},
        {"Single", false, 1, false, 0, 0},
        {"Collator", true, 3, true, 1,
         spoolhost::kDeviceStateDriverCopies | spoolhost::kDeviceStateDriverCollates},
        {"Collator", false, 3, true, 0,
         spoolhost::kDeviceStateDriverCopies | spoolhost::kDeviceStateDriverCollates},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + (c.collate ? " collated" : " uncollated"));
        m_fx.job.deviceState = 0;
        jobFor(c.printer, 3, c.collate);
        m_doc.printerForm = form("Letter", 10200, 13200, 1);
        m_doc.printerFormMatched = TRUE;
        m_device->SetDocPage(form("Letter", 10200, 13200, 1));
        EXPECT_EQ(m_doc.selectedPrinter, c.printer);
        const DEVMODEA d = jobDevMode();
        EXPECT_NE(d.dmFields & DM_COPIES, 0u);
        EXPECT_EQ(d.dmCopies, c.copies);
        EXPECT_EQ((d.dmFields & DM_COLLATE) != 0, c.collateField);
        if (c.collateField) {
            EXPECT_EQ(d.dmCollate, c.collated);
        }
        EXPECT_EQ(d.dmPaperSize, 1);
        EXPECT_EQ(m_fx.job.deviceState &
                      (spoolhost::kDeviceStateDriverCopies | spoolhost::kDeviceStateDriverCollates),
                  c.stateBits);
        EXPECT_NE(m_fx.job.printerDC, nullptr);
        EXPECT_TRUE(m_device->DocumentStarted());
        close();
    }
}

// A section's form record (102) sets the printer up through form matching: the document's
// printer is selected and the printer's own matching form (here A4 for a form of A4's size
// under another name) is what the driver is asked for.
TEST_F(PrintDevice, AFormRecordIsMatchedAmongThePrintersForms) {
    jobFor("Single", 1, false);
    m_fx.job.documentBegun = 1;
    m_doc.printerForm = form("A4", 9921, 14031, 9);
    m_doc.printerFormMatched = TRUE;
    spoolhost::CPrinterQueueCodeTranslator translator(m_fx.engine);
    std::vector<std::uint8_t> record(344, 0);
    std::memcpy(record.data(), "Report paper", 12);
    printing::storeLe32(&record[260], 14031);  // length
    printing::storeLe32(&record[264], 9921);   // width
    printing::storeLe32(&record[284], 1);      // kind
    printing::storeLe32(&record[288], 1);      // portrait
    printing::storeLe32(&record[296], 256);    // a paper of its own size
    spoolhost_test::playRecord(translator, 102, record);
    EXPECT_EQ(m_doc.selectedPrinter, "Single");
    const DEVMODEA d = jobDevMode();
    EXPECT_EQ(d.dmPaperSize, 9);
    EXPECT_EQ(d.dmOrientation, DMORIENT_PORTRAIT);
    ASSERT_NE(m_fx.job.printerDC, nullptr);
    EXPECT_EQ(m_fx.job.pageWidth, 9921);
    EXPECT_EQ(m_fx.job.pageHeight, 14031);
    close();
}

// A device reset record (manual feed) on a context the driver resets in place: the document so
// far goes to the printer, and the pages after the reset make a document of their own, fed by
// hand; the person is told with the record's prompt.
TEST_F(PrintDevice, ADeviceResetStartsTheFollowingPagesAsADocument) {
    jobFor("Single", 1, false);
    m_device->SetDocPage(form("Letter", 10200, 13200, 1));
    HDC dc = m_fx.job.printerDC;
    ASSERT_NE(dc, nullptr);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    spoolhost::CPrinterQueueCodeTranslator translator(m_fx.engine);
    spoolhost_test::playRecord(translator, printing::kCodeDeviceReset, {7, 0});
    EXPECT_EQ(m_fx.job.printerDC, dc) << "the context was made again, not reset";
    EXPECT_EQ(jobDevMode().dmDefaultSource, 4);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    close();
    EXPECT_EQ(m_device->OutputError(), 0u);
    std::vector<std::filesystem::path> documents;
    for (const auto& entry : std::filesystem::directory_iterator(m_file.folder() / "out"))
        if (entry.path().extension() == ".json") documents.push_back(entry.path());
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(spoolhost_test::PrinterFile::pngPages(m_file.folder() / "out").size(), 2u);
    const std::vector<std::pair<int, DWORD>> warned{{spoolhost::kKindWarning, 7}};
    EXPECT_EQ(m_fx.services.statuses, warned);
}

// The shift is the section's own: every section of the narrow paper has the same one, however
// many came before it, and a section of a paper the printer has has none.
TEST_F(PrintDevice, CentreFeedShiftsAnUnknownPaperByHalfTheDifference) {
    jobFor("Single", 1, false);
    // The printer knows no such form and there is no standard one: the job's own paper, which
    // the driver answers with its nearest paper, wider by 0.5 inch.
    m_doc.paperFeed = 1;
    for (int section = 1; section <= 3; ++section) {
        SCOPED_TRACE("section " + std::to_string(section));
        m_doc.printerFormMatched = FALSE;
        m_device->SetDocPage(form("Narrow", 9600, 13200, 256));
        const DEVMODEA d = jobDevMode();
        const LONG actual_width = (LONG{d.dmPaperWidth} * 12000 / 254 + 5) / 10;
        const LONG requested_width = (LONG{SHORT(9600 * 254 / 1200)} * 12000 / 254 + 5) / 10;
        ASSERT_GT(actual_width, requested_width);
        EXPECT_EQ(m_fx.job.pageOffsetHorizontal, -(actual_width - requested_width) / 2);
        EXPECT_EQ(m_fx.job.pageOffsetVertical, 0);
    }
    m_doc.printerForm = form("Letter", 10200, 13200, 1);
    m_doc.printerFormMatched = TRUE;
    m_device->SetDocPage(form("Letter", 10200, 13200, 1));
    EXPECT_EQ(m_fx.job.pageOffsetHorizontal, 0);
    close();
}

TEST_F(PrintDevice, FailuresToMakeAContext) {
    // Output to a file that gives no context is silent.
    jobFor("Single", 1, false);
    m_fx.engine.engineSettings.SetJobDevMode({});
    std::strncpy(m_fx.job.port.data(), "file:", 10);
    EXPECT_EQ(m_device->GetPrinterDC(nullptr, 0), nullptr);
    EXPECT_TRUE(m_fx.services.errors.empty());
    // Another printer reports that it has none.
    std::strncpy(m_fx.job.port.data(), "spool:x", 10);
    EXPECT_EQ(m_device->GetPrinterDC(nullptr, 0), nullptr);
    EXPECT_EQ(m_fx.services.errors, std::vector<DWORD>{spoolhost::kMessageNoPrinter});

    // A document set-up without a context says so and leaves the job's end to say how it
    // ended (failed, the assembled server's tests show): no status here.
    m_fx.services.errors.clear();
    m_fx.services.statuses.clear();
    std::strncpy(m_fx.job.printerName.data(), "Missing", 10);
    m_device->SetDocPage(form("Letter", 10200, 13200, 1));
    EXPECT_EQ(m_fx.job.printerDC, nullptr);
    EXPECT_EQ(m_fx.services.errors, std::vector<DWORD>{spoolhost::kMessageNoPrinter});
    EXPECT_TRUE(m_fx.services.statuses.empty());
    EXPECT_NE(m_device->OutputError(), 0u);
}

TEST_F(PrintDevice, PrintingToFileAsksForTheFile) {
    const auto policy = std::make_shared<platform::AutoAnswerPolicy>();
    const auto previous = platform::setQuestionPolicy(policy);
    testing_support::TempDir folder;
    const std::filesystem::path target = folder.path() / "printed.pdf";

    // A cancelled dialog cancels the job: no context, no message, nothing written.
    jobFor("Single", 1, false);
    std::strncpy(m_fx.job.port.data(), "File:", 10);
    policy->planFileName(std::nullopt);
    m_device->SetDocPage(form("Letter", 10200, 13200, 1));
    EXPECT_EQ(m_fx.job.printerDC, nullptr);
    EXPECT_EQ(m_fx.engine.cancelled, 1);
    EXPECT_TRUE(m_fx.services.errors.empty());
    close();

    // A chosen file receives the document.
    m_fx.engine.cancelled = 0;
    m_fx.job.deviceState = 0;
    jobFor("Single", 1, false);
    policy->planFileName(target.string());
    m_device->SetDocPage(form("Letter", 10200, 13200, 1));
    ASSERT_NE(m_fx.job.printerDC, nullptr);
    int result = 0;
    m_file.spooler().StartPage(m_fx.job.printerDC, &result);
    ASSERT_GT(result, 0);
    m_file.spooler().EndPage(m_fx.job.printerDC, &result);
    ASSERT_GT(result, 0);
    close();
    EXPECT_TRUE(std::filesystem::is_regular_file(target));
    ASSERT_EQ(policy->fileLog().size(), 2u);
    EXPECT_EQ(policy->fileLog()[1].question.flags, 0x808806u);

    // A printer port asks nothing.
    jobFor("Single", 1, false);
    std::strncpy(m_fx.job.port.data(), "spool:single", 20);
    m_device->SetDocPage(form("Letter", 10200, 13200, 1));
    EXPECT_NE(m_fx.job.printerDC, nullptr);
    close();
    EXPECT_EQ(policy->fileLog().size(), 2u);
    platform::setQuestionPolicy(previous);
}

// The dialog's texts come from the language bundle, each in its own place: a filter of one
// description and its pattern, a file name with the default extension, a title.
TEST_F(PrintDevice, ThePrintToFileDialogShowsItsTextsInTheirPlaces) {
    platform::UniqueBundle bundle(platform::loadBundle("spoolhostIntl"));
    ASSERT_TRUE(bundle);
    const HMODULE source = platform::resourceSource();
    platform::setResourceSource(bundle.get());
    const auto policy = std::make_shared<platform::AutoAnswerPolicy>();
    const auto previous = platform::setQuestionPolicy(policy);
    const std::string prompt = platform::loadString(32781);
    for (const std::string& port : {std::string("FILE:"), prompt + "x"}) {
        SCOPED_TRACE(port);
        jobFor("Single", 1, false);
        std::strncpy(m_fx.job.port.data(), port.c_str(), m_fx.job.port.size() - 1);
        policy->planFileName(std::nullopt);
        m_device->SetDocPage(form("Letter", 10200, 13200, 1));
        close();
        m_fx.engine.cancelled = 0;
    }
    platform::setQuestionPolicy(previous);
    const std::string title = platform::loadString(32785);
    const std::string initial_name = platform::loadString(32783);
    const std::string extension = platform::loadString(32784);
    platform::setResourceSource(source);

    const auto asked = policy->fileLog();
    ASSERT_EQ(asked.size(), 2u);
    const platform::FileQuestion& question = asked[0].question;
    EXPECT_EQ(question.title, title);
    EXPECT_EQ(question.initial_name, initial_name);
    EXPECT_EQ(question.default_extension, extension);
    EXPECT_TRUE(question.initial_name.ends_with("." + extension)) << question.initial_name;
    EXPECT_EQ(question.title.find_first_of("*|."), std::string::npos) << question.title;
    ASSERT_EQ(question.filters.size(), 1u);
    EXPECT_EQ(question.filters[0].first.find_first_of("*|"), std::string::npos);
    EXPECT_EQ(question.filters[0].second, "*." + extension);
}

// PDF output measures on the document's current printer, or on the display without one.
TEST_F(PrintDevice, PdfOutputMeasuresOnTheDocumentsPrinter) {
    struct Case {
        const char* name;
        INT printers;
        HRESULT size_answer;
        int resolution;  // of the context made; 0 for none
    };
    HDC display_dc = nullptr;
    m_file.spooler().CreateDC("DISPLAY", nullptr, nullptr, nullptr, &display_dc);
    ASSERT_NE(display_dc, nullptr);
    int display = 0;
    m_file.spooler().GetDeviceCaps(display_dc, LOGPIXELSX, &display);
    m_file.spooler().DeleteDC(display_dc, nullptr);
    ASSERT_NE(display, 100);  // the printers' resolution
    const Case cases[] = {
        {"no printer", 0, S_OK, display},
        {"the document's printer", 1, S_OK, 100},
        {"a printer that answers S_FALSE", 1, S_FALSE, display},
        {"a printer that fails", 1, E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jobFor("Single", 1, false);
        PrintSettingsBlock block = m_fx.engine.engineSettings.PrintSettings();
        block.setValue(PrintSettingsBlock::kOutputType, 2);
        m_fx.engine.engineSettings.SetPrintSettings(block);
        m_doc.printerCount = c.printers;
        m_doc.devmode = m_file.devmodeOf("Collator");
        m_doc.printerName = "Collator";
        m_doc.devmodeSizeAnswer = c.size_answer;
        HDC dc = m_device->GetPrinterDC(nullptr, 1);
        if (c.resolution == 0) {
            EXPECT_EQ(dc, nullptr);
        } else {
            ASSERT_NE(dc, nullptr);
            int resolution = 0;
            m_file.spooler().GetDeviceCaps(dc, LOGPIXELSX, &resolution);
            EXPECT_EQ(resolution, c.resolution);
        }
        close();
    }
}

// A PostScript printer's driver answers the extended text metrics of its fonts: the printer
// device finds that out when it makes the context, and a font selected on the context keeps what
// the driver answers for it.
TEST_F(PrintDevice, AFontSelectedOnAPrinterThatAnswersExtendedMetricsKeepsThem) {
    jobFor("Laser", 1, false);
    const HDC dc = m_device->GetPrinterDC(nullptr, 0);
    ASSERT_NE(dc, nullptr);
    EXPECT_NE(m_device->GetEscapeSupport() & spoolhost::kEscapeExtendedMetrics, 0u);
    m_fx.job.printerDC = dc;
    m_fx.job.pageResolutionX = m_fx.job.pageResolutionY = 600;
    platform::fonts::UniqueTztDocument document(platform::fonts::tztNewDocument(dc));
    ASSERT_TRUE(platform::fonts::tztdocAssociateDevice(document.get(), "Laser", dc));
    spoolhost::CFontTable table(m_fx.engine);
    table.SetDocument(document.get());
    jobclient::JobFileWriter w;
    jobclient::text::fontDefine(w, {.identifier = 1, .face = "Arial", .height = -100});
    ASSERT_EQ(
        table.DefineFont(0, std::vector<BYTE>(w.bytes().begin() + jobclient::kJobFileHeaderSize,
                                              w.bytes().end())),
        1);
    ASSERT_EQ(table.SelectLayoutFont(1), 1);
    const spoolhost::FontRecord& font = *table.CurrentFont();

    // What the driver answers for the font: 100 pixels an em at 600 dpi is 12 points.
    EXTTEXTMETRIC answer{};
    const DWORD size = sizeof answer;
    ASSERT_EQ(
        ExtEscape(dc, GETEXTENDEDTEXTMETRICS, sizeof size, reinterpret_cast<const char*>(&size),
                  sizeof answer, reinterpret_cast<char*>(&answer)),
        52);
    EXPECT_EQ(answer.etmSize, 52);
    EXPECT_EQ(answer.etmPointSize, 12 * 20);
    EXPECT_EQ(spoolhost::extendedMetricsSize(font), 52u);
    EXPECT_EQ(std::memcmp(font.extendedMetrics.data(), &answer, sizeof answer), 0);
    EXPECT_TRUE(m_fx.services.errors.empty());
    table.FreeAllFonts();
    close();
}

TEST(PrintDeviceDuplex, BindingAndOrientation) {
    struct Case {
        DWORD binding;
        SHORT orientation;
        bool swap;
        SHORT want;
    };
    const Case cases[] = {
        {4, DMORIENT_PORTRAIT, false, DMDUP_VERTICAL},
        {4, DMORIENT_LANDSCAPE, false, DMDUP_HORIZONTAL},
        {5, DMORIENT_PORTRAIT, false, DMDUP_HORIZONTAL},
        {5, DMORIENT_LANDSCAPE, false, DMDUP_VERTICAL},
        {4, DMORIENT_LANDSCAPE, true, DMDUP_VERTICAL},
        {5, DMORIENT_PORTRAIT, true, DMDUP_HORIZONTAL},
        {0, DMORIENT_PORTRAIT, false, DMDUP_SIMPLEX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.binding) + "/" + std::to_string(c.orientation));
        EXPECT_EQ(spoolhost::duplexFor(c.binding, c.orientation, c.swap), c.want);
    }
}

}  // namespace
