// Text records through the paragraph driver and the draw pass on a 30-dpi printer DC with the
// real faces, as device text or as glyph outlines. The first byte chooses the job's options; the
// rest is a stream of queue code records (code, spare byte, 32-bit length, payload), the last one
// cut at the input's end.
//
// No record may be read past its end, justification and leaders must end, and every failure
// must be one of the text layout's messages.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "../spoolhost_text_engine.h"
#include "device/graphics_interface.h"
#include "engine/translator.h"
#include "jobclient/job_file_writer.h"
#include "jobclient/text_records.h"
#include "platform/fontstore/fontstore.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "printing/queue_records.h"
#include "spoolhost/quiet_services.h"
#include "text/font_table.h"
#include "text/justification_text.h"
#include "text/output_text.h"
#include "text/text_records.h"

namespace {

using namespace printing;
using namespace spoolhost;

void check(bool condition) {
    if (!condition) std::abort();
}

struct Services : spoolhost_test::QuietServices {
    void ReportError(DWORD message, bool) override {
        check(message == kMessageShortRecord || message == kMessageNoMemory ||
              message == kMessageNotInParagraph || message == kMessageFontNotSelected ||
              message == kMessageUnknownFont || message == kMessageFontNotRealised ||
              message == kMessageGdiFailed || message == 32859);
    }
    DWORD ApplicationCode() const override { return applicationCode("KV9"); }
};

struct Host : TextParagraphHost {
    std::vector<std::span<const BYTE>> records;
    std::size_t at = 0;
    TextFrameContext frame;
    std::vector<std::unique_ptr<ItemBlock>> blocks;
    LayoutItem* last = nullptr;
    CFontTable* fonts = nullptr;

    TextFrameContext& Frame() override { return frame; }
    std::span<const BYTE> Current() override {
        return at < records.size() ? records[at] : std::span<const BYTE>{};
    }
    bool Next() override { return ++at < records.size(); }
    LayoutItem* NewParagraphItem() override {
        if (blocks.empty() || blocks.back()->count == kItemsPerBlock)
            blocks.push_back(std::make_unique<ItemBlock>());
        return &blocks.back()->items[blocks.back()->count++];
    }
    LayoutItem*& LastParagraph() override { return last; }
    LONG Resolution() const override { return 30; }
    void DefineFont(std::span<const BYTE> record) override {
        fonts->DefineFont(frame.angle, record);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const BYTE options = data[0];
    Services services;
    fuzz_support::TextEngine t(services, fuzz_support::textPrinter(64, 64));
    CSpoolHostSettings& job = t.job;
    job.landscape = 0;
    job.deviceState = (options & 0x01) ? 0x40 : 0;
    job.deviceOptionsA = (options & 0x02) ? 0x10000008 : 0;
    job.jobFlags = (options & 0x04) ? 0x100000 : 0;
    if (options & 0x40) {
        // Text as glyph outlines: a drawing object on the printer, a colour it must draw itself.
        auto drawing = std::make_unique<CPrinterGraphicsInterface>(t.engine);
        check(drawing->Initialize(job.printerDC, 0, 0) == 1);
        for (unsigned char slot : {1, 3}) drawing->ColorSetRgbt(0, 0, 255, 0, 1, slot, 0);
        t.engine.drawingState.drawing = std::move(drawing);
        job.deviceState |= kDeviceStateDecorations;
        job.jobFlags |= kJobFlagScaled;
    }
    {
        jobclient::JobFileWriter w;
        jobclient::text::fontDefine(w, {.identifier = 1, .face = "Arial", .height = -8});
        const auto& bytes = w.bytes();
        t.fonts.DefineFont(0, std::span<const BYTE>(bytes).subspan(jobclient::kJobFileHeaderSize));
    }

    Host host;
    host.fonts = &t.fonts;
    host.frame.font = 1;
    host.frame.angle = (options >> 3) % 4 * 90;
    host.frame.flags = (options >> 5) & 0x5;
    std::size_t at = 1;
    while (at + 6 <= size) {
        const std::size_t length = data[at + 2] | (data[at + 3] << 8) | (data[at + 4] << 16) |
                                   (static_cast<std::size_t>(data[at + 5]) << 24);
        const std::size_t whole = std::min(size - at, length + 6);
        host.records.emplace_back(data + at, whole);
        at += whole;
    }
    while (host.at < host.records.size()) {
        const BYTE code = host.records[host.at][0];
        if (code == 139 || code == 160) (void)t.text.ParagraphDriver(host);
        if (host.at < host.records.size()) ++host.at;
    }
    for (auto& block : host.blocks)
        for (WORD i = 0; i < block->count; ++i) {
            LayoutItem& item = block->items[i];
            if (item.flags == 0) continue;
            t.translator.GetCodeTable().textMoveTo(t.translator, item.x, item.y, 0);
            t.text.DrawParagraph(t.translator, item);
        }
    return 0;
}
