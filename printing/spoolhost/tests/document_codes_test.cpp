// The document and page codes on printer DCs of platform/gdi, through its call journal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/printer_translator.h"
#include "engine/queue_code_processor.h"
#include "engine_fixture.h"
#include "job_file.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "printing/byte_fields.h"

namespace {

using spoolhost::PageDefinition;
using spoolhost::PrintSettingsBlock;

// Letter paper in units of 1/1200 inch: 8.5 x 1200 = 10200 across and 11 x 1200 = 13200 down. The
// tile counts and scales below rest on these two numbers.
PageDefinition letter() {
    PageDefinition d;
    d.setValue(PageDefinition::kPaperWidth, 10200);
    d.setValue(PageDefinition::kPaperLength, 13200);
    d.setValue(PageDefinition::kOrientation, 1);
    return d;
}

// Opens a document on a simulated printer DC and makes it the job's DC, so a test can call entries
// of the translator's code table directly and then read the result from the DC, its journal or the
// job settings. Members are built in the order they are declared: m_translator takes m_fx.engine,
// so m_fx must stay above it.
class DocumentCodes : public ::testing::Test {
protected:
    DocumentCodes() {
        platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24();
        m_dc = platform::gdi::createDeviceDC(profile);
        DOCINFOA info{};
        info.cbSize = sizeof info;
        info.lpszDocName = "codes";
        StartDocA(m_dc, &info);
        m_fx.job.printerDC = m_dc;
        m_fx.job.pageResolutionX = 300;
        m_fx.job.pageResolutionY = 300;
        m_fx.job.pageWidth = 10200;
        m_fx.job.pageHeight = 13200;
        // Turned on after StartDocA, so that the journal covers what a test plays and not the
        // set-up.
        platform::gdi::setJournal(m_dc, true);
    }
    // The document has to end while its DC still exists, and the system is reset once both are
    // gone. The members, job settings included, are destroyed after this body has run.
    ~DocumentCodes() override {
        EndDoc(m_dc);
        DeleteDC(m_dc);
        platform::gdi::resetSystem();
    }

    // Scales are percentages. The same letter definition serves as the sheet, embedded in the
    // block, and as the page, so at 100 percent a page fills exactly one sheet and only the scales
    // change the number of tiles.
    void layout(DWORD kind, DWORD h_scale = 100, DWORD v_scale = 100) {
        PrintSettingsBlock block;
        block.setValue(PrintSettingsBlock::kLayoutKind, kind);
        block.setValue(PrintSettingsBlock::kHorizontalScale, h_scale);
        block.setValue(PrintSettingsBlock::kVerticalScale, v_scale);
        const PageDefinition sheet = letter();
        std::copy(sheet.bytes.begin(), sheet.bytes.end(),
                  block.bytes.begin() + PrintSettingsBlock::kLayoutPageDefinition);
        m_fx.engine.engineSettings.SetPrintSettings(block);
        m_fx.engine.engineSettings.SetPageDefinition(letter());
    }

    // Reduces the journal to its page calls in order, matching only at the start of a line and
    // dropping the arguments. The journal isn't cleared by reading, so a later call returns the
    // earlier entries again.
    std::vector<std::string> pageCalls() {
        std::vector<std::string> calls;
        for (const std::string& line : platform::gdi::journal(m_dc))
            for (const char* name : {"StartPage", "EndPage"})
                if (line.rfind(name, 0) == 0) calls.push_back(name);
        return calls;
    }

    const spoolhost::QueueCodeTable& table() { return m_translator.GetCodeTable(); }

    spoolhost_test::EngineFixture m_fx;
    spoolhost::CPrinterQueueCodeTranslator m_translator{m_fx.engine};
    HDC m_dc = nullptr;
};

// A 2 x 1 grid holds two pages a sheet: page 0 opens the first sheet, page 1 closes it, and page 2
// opens a second sheet that stays open because one cell is still free.
TEST_F(DocumentCodes, TwoPagesPerSheetStartAndEndEverySecondPage) {
    layout(spoolhost::kLayoutSeveralPerSheet);
    m_fx.job.gridColumns = 2;
    m_fx.job.gridRows = 1;
    for (int page = 0; page < 3; ++page) {
        table().pageBegin(m_translator);
        table().pageEnd(m_translator);
    }
    EXPECT_EQ(pageCalls(), (std::vector<std::string>{"StartPage", "EndPage", "StartPage"}));
    // No further page will fill the second sheet, so the document's end has to supply the missing
    // EndPage.
    table().documentEnd(m_translator);
    EXPECT_EQ(pageCalls(),
              (std::vector<std::string>{"StartPage", "EndPage", "StartPage", "EndPage"}));
    EXPECT_EQ(m_fx.job.landscape, -1);
}

// The cases sit on both sides of the limit: 6 x 6 is 36 cells and 6 x 7 is 42. Heights are points
// x 300 / 72 without the fraction: 8 points give 33 and 6 points give 25. The minus sign is GDI's
// way of asking for character height instead of cell height.
TEST_F(DocumentCodes, PageNumberFontFollowsTheCellCount) {
    struct Case {
        LONG columns, rows;
        LONG height;
    };
    // 8 points up to 36 cells, 6 points above, at 300 dpi.
    for (const Case& c : {Case{6, 6, -33}, Case{6, 7, -25}}) {
        SCOPED_TRACE(std::to_string(c.columns * c.rows) + " cells");
        layout(spoolhost::kLayoutSeveralPerSheet);
        m_fx.job.gridColumns = c.columns;
        m_fx.job.gridRows = c.rows;
        m_fx.job.gridFlags = {0, 1, 0};
        // The font of the previous case is deleted and its handle cleared, so the check after
        // pageBegin can pass only if that call made a font for this grid.
        if (m_fx.job.pageNumberFont != nullptr) DeleteObject(m_fx.job.pageNumberFont);
        m_fx.job.pageNumberFont = nullptr;
        table().pageBegin(m_translator);
        ASSERT_NE(m_fx.job.pageNumberFont, nullptr);
        LOGFONTA font{};
        ASSERT_EQ(GetObjectA(m_fx.job.pageNumberFont, sizeof font, &font),
                  static_cast<int>(sizeof font));
        EXPECT_EQ(font.lfHeight, c.height);
        EXPECT_STREQ(font.lfFaceName, "Times New Roman");
    }
    // The job settings delete the font they hold when they are destroyed. Clearing the handle
    // keeps them from deleting this one a second time.
    DeleteObject(m_fx.job.pageNumberFont);
    m_fx.job.pageNumberFont = nullptr;
}

// The job settings own the page-number font: it goes when they go at the job's end, also
// when the job failed before its document ended.
TEST_F(DocumentCodes, ThePageNumberFontGoesWithTheJobSettings) {
    layout(spoolhost::kLayoutSeveralPerSheet);
    // A job of its own on the heap, so that it can be destroyed in mid-test while the DC and the
    // engine live on.
    auto job = std::make_unique<spoolhost::CSpoolHostSettings>();
    job->printerDC = m_dc;
    job->pageResolutionX = 300;
    job->pageResolutionY = 300;
    job->pageWidth = 10200;
    job->pageHeight = 13200;
    job->gridColumns = 2;
    job->gridRows = 1;
    job->gridFlags = {0, 1, 0};
    m_fx.engine.jobSettings = job.get();
    table().pageBegin(m_translator);
    // The handle is copied because the job that holds it will be gone when the last check asks
    // about it.
    const HFONT font = job->pageNumberFont;
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    // The engine holds a plain pointer to the job, so it must point back at the fixture's job
    // before this one is destroyed.
    m_fx.engine.jobSettings = &m_fx.job;
    job.reset();
    // GetObjectType returns 0 for a handle that no longer names an object.
    EXPECT_EQ(GetObjectType(font), 0u);
}

TEST_F(DocumentCodes, PosterTilesOfALetterPageAtTwiceItsSize) {
    // At 200 percent the page is 20400 x 26400 on a sheet of 10200 x 13200, which makes two tiles
    // each way.
    layout(spoolhost::kLayoutPosterTiled, 200, 200);
    const auto tiles =
        spoolhost::pageTileCount(m_fx.engine.engineSettings, m_fx.job.currentSection);
    ASSERT_TRUE(tiles);
    EXPECT_EQ(*tiles, 4);  // 2 across, 2 down
    // The third sheet is the second row's first column.
    m_fx.job.tileIndex = 3;
    table().pageBegin(m_translator);
    POINT origin{};
    GetWindowOrgEx(m_dc, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_GT(origin.y, 0);
    // Tiles count from 1, along a row first: 2 is the first row's second column, so the window
    // origin moves across only, where tile 3 moved down only.
    m_fx.job.tileIndex = 2;
    table().pageBegin(m_translator);
    GetWindowOrgEx(m_dc, &origin);
    EXPECT_GT(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
}

// A poster at half its size is half as large on the sheet; both scales keep their own value.
TEST_F(DocumentCodes, APosterBelowFullSizeShrinksThePage) {
    struct Case {
        DWORD h_scale, v_scale;
    };
    // The uneven 50 x 80 case is the one that fails if one scale is applied to both directions.
    for (const Case c : {Case{100, 100}, Case{50, 50}, Case{50, 80}}) {
        SCOPED_TRACE(std::to_string(c.h_scale) + " x " + std::to_string(c.v_scale));
        layout(spoolhost::kLayoutPoster, c.h_scale, c.v_scale);
        m_fx.job.tileIndex = 1;
        table().pageBegin(m_translator);
        SIZE window{}, viewport{};
        GetWindowExtEx(m_dc, &window);
        GetViewportExtEx(m_dc, &viewport);
        // With an empty window the comparisons below could hold as 0 against 0 and prove nothing.
        ASSERT_GT(window.cx, 0);
        // The expected value drops its fraction, so one unit of difference is allowed: a window
        // 2551 wide at 50 percent gives 1275 here, but 1276 when rounded up.
        EXPECT_NEAR(viewport.cx, window.cx * static_cast<LONG>(c.h_scale) / 100, 1);
        EXPECT_NEAR(viewport.cy, window.cy * static_cast<LONG>(c.v_scale) / 100, 1);
        table().pageEnd(m_translator);
    }
}

// A failed call is reported with its name: here the page end's reset of the viewport, on a
// device context that is gone.
TEST_F(DocumentCodes, AFailedCallIsNamedInItsReport) {
    // Creating a DC and deleting it yields a handle that was once real but no longer works, while
    // m_dc stays usable for the tear-down.
    HDC gone = platform::gdi::createDeviceDC(platform::gdi::colourPrinter24());
    DeleteDC(gone);
    m_fx.job.printerDC = gone;
    table().pageEnd(m_translator);
    m_fx.job.printerDC = m_dc;
    // Comparing the whole vector also proves that the failure is reported once and that nothing
    // else is.
    EXPECT_EQ(m_fx.services.errors, std::vector<DWORD>{32862});
    ASSERT_EQ(m_fx.services.extras.size(), 1u);
    EXPECT_EQ(m_fx.services.extras[0].first, "SetViewportOrgEx");
    EXPECT_TRUE(m_fx.services.extras[0].second);
}

// A form record (code 102) becomes the section: its name as 16-bit characters, its paper, image
// adjustments as page offsets, source and kind, the flag bytes 1 and 1 and the trailing value -2.
TEST_F(DocumentCodes, AFormRecordBecomesTheSection) {
    std::vector<std::uint8_t> form(spoolhost::kFormRecordSize, 0);
    const std::string name = "Envelope C5";
    std::copy(name.begin(), name.end(), form.begin());
    // Writes a 32-bit little-endian value at a byte offset of the record. Negative values keep
    // their two's complement bits, so -24 is stored as 0xFFFFFFE8.
    const auto put = [&form](std::size_t at, std::int32_t v) {
        printing::storeLe32(form.data() + at, static_cast<DWORD>(v));
    };
    put(260, 10828);  // height
    put(264, 7650);   // width
    put(276, -24);    // image adjustments
    put(280, 36);
    put(284, 5);  // an envelope
    put(288, 2);  // landscape
    put(300, 0x107);
    // Filled with a non-zero pattern first, so that a field the record fails to write shows up as
    // 0xAA bytes instead of passing as zero, the name's terminator for one.
    m_fx.job.currentSection.bytes.fill(0xAA);
    spoolhost_test::playRecord(m_translator, 102, form);
    const spoolhost::SectionSetup& s = m_fx.job.currentSection;
    using S = spoolhost::SectionSetup;
    // Runs one step past the 11 characters to check the 16-bit zero that ends the name.
    for (std::size_t i = 0; i <= name.size(); ++i)
        EXPECT_EQ(printing::loadLe16(s.bytes.data() + S::kName + 2 * i),
                  i < name.size() ? name[i] : 0)
            << i;
    // Height and width arrive unswapped although the record is landscape; the turn shows only in
    // the orientation value and the job's landscape flag.
    EXPECT_EQ(s.value(S::kPageLength), 10828u);
    EXPECT_EQ(s.value(S::kPageWidth), 7650u);
    EXPECT_EQ(static_cast<LONG>(s.value(S::kValue3)), -24);
    EXPECT_EQ(s.value(S::kValue4), 36u);
    EXPECT_EQ(printing::loadLe16(s.bytes.data() + S::kPaperSource), 0x107);
    EXPECT_EQ(s.bytes[S::kFormType], 5);
    EXPECT_EQ(s.bytes[S::kFormType + 1], 1);
    EXPECT_EQ(s.bytes[S::kFormType + 2], 1);
    // -2 read as an unsigned 16-bit value: 65536 - 2 = 65534, or 0xFFFE.
    EXPECT_EQ(printing::loadLe16(s.bytes.data() + S::kTrailingValue), 0xFFFE);
    // The record's orientation 2 is stored in the section as 32, and the job's landscape flag
    // becomes 1.
    EXPECT_EQ(s.value(S::kOrientation), 32u);
    EXPECT_EQ(m_fx.job.landscape, 1);
}

// The count is the job's own however large (the job engine refuses a page of too many sheets),
// and sizes of zero give none instead of a division by zero.
TEST(TileCount, CountsEverySheetAndZeroSizesGiveNone) {
    // One row per count. A label value of 0 leaves the labels out, and an empty want means that no
    // count can be given, which is different from a count of zero.
    struct Case {
        const char* name;
        DWORD kind;
        DWORD scale;
        LONG paperWidth;  // of the sheet
        DWORD label;
        DWORD labelDivisor;
        std::optional<LONGLONG> want;
    };
    // A tiled poster multiplies its tiles across by its tiles down: 200 percent gives 2 x 2 = 4,
    // and 100000 percent gives 1000 x 1000 = 1000000. Labels divide the section's length of 10000
    // by the label width, add 0.99 and drop the fraction: 3.33 + 0.99 = 4.32 gives 4, while an
    // exact 10000 / 1 stays 10000.
    const Case cases[] = {
        {"plain page", 0, 100, 10200, 0, 0, 1},
        {"poster, one sheet per page", spoolhost::kLayoutPoster, 200, 10200, 0, 0, 1},
        {"tiled poster", spoolhost::kLayoutPosterTiled, 200, 10200, 0, 0, 4},
        {"tiled poster at 100000 percent", spoolhost::kLayoutPosterTiled, 100000, 10200, 0, 0,
         1000000},
        // 10200 across a sheet one unit wide, one down.
        {"tiled poster on a sheet one unit wide", spoolhost::kLayoutPosterTiled, 100, 1, 0, 0,
         10200},
        {"tiled poster on a sheet of no width", spoolhost::kLayoutPosterTiled, 200, 0, 0, 0,
         std::nullopt},
        {"labels", 0, 100, 10200, 0x200000, 3000, 4},  // 10000 / 3000 + 0.99
        {"labels one unit wide", 0, 100, 10200, 0x200000, 1, 10000},
        {"labels of no width", 0, 100, 10200, 0x200000, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spoolhost::CSpoolHostSettings engine;
        PrintSettingsBlock block;
        block.setValue(PrintSettingsBlock::kLayoutKind, c.kind);
        block.setValue(PrintSettingsBlock::kHorizontalScale, c.scale);
        block.setValue(PrintSettingsBlock::kVerticalScale, c.scale);
        PageDefinition sheet = letter();
        // Only the sheet in the layout block takes the case's width. The page set below stays a
        // full letter page, so a width of 1 or 0 affects the divisor alone.
        sheet.setValue(PageDefinition::kPaperWidth, c.paperWidth);
        std::copy(sheet.bytes.begin(), sheet.bytes.end(),
                  block.bytes.begin() + PrintSettingsBlock::kLayoutPageDefinition);
        engine.SetPrintSettings(block);
        engine.SetPageDefinition(letter());
        spoolhost::SectionSetup section;
        section.setValue(spoolhost::SectionSetup::kValue5, c.label);
        section.setValue(spoolhost::SectionSetup::kPageLength, 10000);
        section.setValue(spoolhost::SectionSetup::kLabelOrientation, 16);
        section.setValue(spoolhost::SectionSetup::kLabelWidth, c.labelDivisor);
        EXPECT_EQ(spoolhost::pageTileCount(engine, section), c.want);
    }
}

}  // namespace
