#pragma once
// Text on a real printer DC: a colour printer at 300 dpi with the job's font document and font
// table, the text output and the text layout, and a paragraph host over records written by the
// job file writer.
#include <cstddef>
#include <span>
#include <vector>

#include "engine/translator.h"
#include "engine_fixture.h"
#include "jobclient/job_file_writer.h"
#include "jobclient/text_records.h"
#include "platform/fontstore/fontstore.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "text/font_table.h"
#include "text/justification_text.h"
#include "text/output_text.h"

namespace spoolhost_test {

// The records of a written job file (its header left out), one whole record each.
inline std::vector<std::vector<BYTE>> recordsOf(const jobclient::JobFileWriter& w) {
    std::vector<std::vector<BYTE>> out;
    const auto& bytes = w.bytes();
    std::size_t at = jobclient::kJobFileHeaderSize;
    while (at + 6 <= bytes.size()) {
        const std::size_t length = bytes[at + 2] | (bytes[at + 3] << 8) | (bytes[at + 4] << 16) |
                                   (static_cast<std::size_t>(bytes[at + 5]) << 24);
        out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 6 + length));
        at += 6 + length;
    }
    return out;
}

// The paragraph driver's host over a list of records; items live in one block.
struct ListHost : spoolhost::TextParagraphHost {
    std::vector<std::vector<BYTE>> records;
    std::size_t at = 0;
    spoolhost::TextFrameContext frame;
    spoolhost::ItemBlock items;
    spoolhost::LayoutItem* last = nullptr;
    LONG dpi = 300;
    std::vector<std::vector<BYTE>> pageItems;

    spoolhost::TextFrameContext& Frame() override { return frame; }
    std::span<const BYTE> Current() override {
        return at < records.size() ? std::span<const BYTE>(records[at]) : std::span<const BYTE>{};
    }
    bool Next() override { return ++at < records.size(); }
    spoolhost::LayoutItem* NewParagraphItem() override {
        return items.count < items.items.size() ? &items.items[items.count++] : nullptr;
    }
    spoolhost::LayoutItem*& LastParagraph() override { return last; }
    LONG Resolution() const override { return dpi; }
    void PageItem(std::span<const BYTE> record) override {
        pageItems.emplace_back(record.begin(), record.end());
    }
};

struct TextFixture {
    EngineFixture engine;
    HDC printer = nullptr;
    platform::fonts::UniqueTztDocument document;
    spoolhost::CFontTable fonts{engine.engine};
    spoolhost::COutputText output{engine.engine, fonts};
    spoolhost::CJustificationText text{engine.engine, fonts};
    spoolhost::CQueueCodeTranslator translator{engine.engine, spoolhost::OutputKind::Printer,
                                               spoolhost::CQueueCodeTranslator::BaseTable()};

    explicit TextFixture(platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24()) {
        engine.services.appCode = printing::applicationCode("KV9");
        profile.horz_res = 1200;
        profile.vert_res = 600;
        profile.physical_offset_x = profile.physical_offset_y = 0;
        printer = platform::gdi::createDeviceDC(profile);
        engine.job.printerDC = printer;
        engine.job.pageResolutionX = engine.job.pageResolutionY = profile.logpixels_x;
        engine.job.landscape = 0;
        engine.job.deviceState = 0x40;  // decorations drawn by the text output
        engine.engine.fontTable = &fonts;
        document.reset(platform::fonts::tztNewDocument(printer));
        platform::fonts::tztdocAssociateDevice(document.get(), "Laser", printer);
        fonts.SetDocument(document.get());
    }
    ~TextFixture() {
        fonts.FreeAllFonts();
        document.reset();
        DeleteDC(printer);
    }
    TextFixture(const TextFixture&) = delete;
    TextFixture& operator=(const TextFixture&) = delete;

    // Defines font `id` (a character height of `height` pixels) and selects it for output.
    bool useFont(std::int32_t id, const std::string& face, std::int32_t height = -50,
                 std::int32_t escapement = 0) {
        jobclient::JobFileWriter w;
        jobclient::text::fontDefine(
            w, {.identifier = id, .face = face, .height = height, .escapement = escapement});
        const auto records = recordsOf(w);
        if (fonts.DefineFont(0, records.front()) != 1) return false;
        fonts.SelectOutputFont(id, 1);
        return fonts.CurrentFont() != nullptr;
    }
};

}  // namespace spoolhost_test
