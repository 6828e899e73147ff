#pragma once
// The pages of a job file printed through a vector output's translator (PostScript or PDF), for
// the translators' fuzz targets: the page layout reads each page, with the paragraph builder and
// the font table as its services, and the page loop draws it between the translator's page begin
// and end, as the job engine does, on a sheet the options byte lays out.
//
// Options byte: bits 0-1 the page layout (none, fit to paper, two pages per sheet, a poster),
// bit 2 the poster's or page's scale above full size, bit 3 pages turned by 180 degrees.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/graphics_interface.h"
#include "engine/page_layout.h"
#include "engine/settings.h"
#include "engine/translator.h"
#include "job_file.h"
#include "platform/gdi/device.h"
#include "spoolhost_text_engine.h"
#include "testing/fuzz_input_file.h"
#include "text/justification_text.h"

namespace fuzz_support {

inline void check(bool condition) {
    if (!condition) std::abort();
}

struct QuietFileEvents : spoolhost::QueueCodeFileEvents {
    void jobFileError(const spoolhost::JobFileError&) override {}
    void jobFileProgress(WORD) override {}
};

// Letter paper at 30 dpi, in pixels.
inline constexpr int kSheetWidth = 255;
inline constexpr int kSheetHeight = 330;
inline constexpr int kMaxPages = 16;

// `profile` with letter paper at 30 dpi, all of it printable.
inline platform::gdi::DeviceProfile letterAt30Dpi(platform::gdi::DeviceProfile profile) {
    profile.logpixels_x = profile.logpixels_y = 30;
    profile.horz_res = profile.physical_width = kSheetWidth;
    profile.vert_res = profile.physical_height = kSheetHeight;
    profile.physical_offset_x = profile.physical_offset_y = 0;
    return profile;
}

// One input: its options byte, and the job file written from the rest and opened.
struct JobInput {
    QuietFileEvents events;
    spoolhost::CQueueCodeFile file{events};
    std::uint8_t options = 0;
    std::string path;

    // False when the input holds no job file to read.
    bool open(testing_support::FuzzInputFile& input, const std::uint8_t* data, std::size_t size) {
        if (size < 1) return false;
        options = data[0];
        path = input.write(data + 1, size - 1);
        return file.Open(path.c_str(), false) != nullptr;
    }
};

// The print settings' layout the options byte chooses: its kind, a letter sheet with half-inch
// margins, two cells across, and the scale.
inline void chooseLayout(TextEngine& t, std::uint8_t options) {
    using spoolhost::PageDefinition;
    using spoolhost::PrintSettingsBlock;
    PrintSettingsBlock block;
    block.setValue(PrintSettingsBlock::kLayoutKind, options & 0x3u);
    const DWORD scale = (options & 0x4) ? 200 : 100;
    block.setValue(PrintSettingsBlock::kHorizontalScale, scale);
    block.setValue(PrintSettingsBlock::kVerticalScale, scale);
    t.engine.engineSettings.SetPrintSettings(block);
    PageDefinition sheet;
    for (std::size_t side = 0; side < 4; ++side)
        sheet.setValue(PageDefinition::kMargins + 4 * side, 600);
    sheet.setValue(PageDefinition::kPaperLength, 13200);
    sheet.setValue(PageDefinition::kPaperWidth, 10200);
    sheet.setValue(PageDefinition::kOrientation, 1);
    t.engine.engineSettings.SetPageDefinition(sheet);
    t.job.gridColumns = 2;
    t.job.gridRows = 1;
    t.job.cellColumn = 1;
    t.job.cellRow = 1;
    t.job.tileIndex = 1;
    t.job.pageWidth = 10200;
    t.job.pageHeight = 13200;
    if (options & 0x8) t.job.jobFlags |= spoolhost::kJobFlagTurnedPages;
}

// The file's pages through `translator`, whose document the caller has begun; the reader must
// stay inside the file.
inline void printPages(TextEngine& t, spoolhost::CQueueCodeTranslator& translator,
                       spoolhost::CQueueCodeFile& file) {
    using namespace spoolhost;
    t.job.deviceState |= kDeviceStateDrawFrames | kDeviceStateDecorations;
    // The document's drawing device draws on the job's printer.
    auto* device = dynamic_cast<CGraphicsInterface*>(translator.GetGraphicsInterface());
    check(device != nullptr && device->SetUp({t.job.printerDC, 0, 0}, kColourModeColour) != 0);
    TextLayoutServices layout_services(t.text, t.fonts);
    QueueCodeTable& table = translator.GetCodeTable();
    QueueCodeRecord record;
    CPageLayout layout(t.engine, translator, file, record, &layout_services);
    t.engine.layout = &layout;
    if (table.beginDocument) table.beginDocument(translator, 0);
    for (WORD page = 0; page < kMaxPages && layout.ReadPage(page) == 1; ++page) {
        check(file.Tell() <= std::max(file.Size(), file.dataStart()));
        layout.DrawPageHeader();
        t.fonts.SelectOutputFont(layout.FirstFontId(), 3);
        layout.DrawLayers();
        layout.DrawPendingItems();
        layout.FinishLinks();
        if (table.pageEnd) table.pageEnd(translator);
        layout.ClearDrawnMarks();
        layout.FreeLayers();
        ++t.job.tileIndex;
    }
    if (table.documentEnd) table.documentEnd(translator);
    t.engine.layout = nullptr;
}

}  // namespace fuzz_support
