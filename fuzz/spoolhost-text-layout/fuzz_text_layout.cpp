// Text frames read by the page layout from a job file, with the paragraph builder and the font
// table as its services, and drawn on a 30-dpi printer DC with the real faces: paragraphs with
// frames and objects anchored in their text (the page reader lays out each anchored frame from
// inside the paragraph, nested frames included), separate text frames, and the frames' glyph
// runs. The input is a job file (header and records), written to a file and read page by page.
//
// The reader must stay inside the file, anchored frames must end whatever their records hold,
// and every item the layout keeps must be drawn and freed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "../spoolhost_text_engine.h"
#include "device/graphics_interface.h"
#include "engine/page_layout.h"
#include "engine/translator.h"
#include "job_file.h"
#include "platform/fontstore/fontstore.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "printing/queue_records.h"
#include "spoolhost/quiet_services.h"
#include "testing/fuzz_input_file.h"
#include "text/font_table.h"
#include "text/justification_text.h"
#include "text/output_text.h"

namespace {

using namespace printing;
using namespace spoolhost;

void check(bool condition) {
    if (!condition) std::abort();
}

struct QuietEvents : QueueCodeFileEvents {
    void jobFileError(const JobFileError&) override {}
    void jobFileProgress(WORD) override {}
};

struct Services : spoolhost_test::QuietServices {
    DWORD ApplicationCode() const override { return applicationCode("KV9"); }
};

constexpr int kMaxPages = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing_support::FuzzInputFile input("spoolhost-text-layout-fuzz", "job.tzq");
    const std::string& path = input.write(data, size);
    QuietEvents events;
    CQueueCodeFile file(events);
    if (file.Open(path.c_str(), false) == nullptr) return 0;

    Services services;
    // Letter paper.
    fuzz_support::TextEngine t(services, fuzz_support::textPrinter(255, 330));
    t.job.pageWidth = 255;
    t.job.pageHeight = 330;
    t.job.deviceState = kDeviceStateDrawFrames | kDeviceStateDecorations;
    TextLayoutServices layout_services(t.text, t.fonts);
    auto drawing = std::make_unique<CPrinterGraphicsInterface>(t.engine);
    check(drawing->Initialize(t.job.printerDC, 0, 0) == 1);
    t.engine.drawingState.drawing = std::move(drawing);

    QueueCodeRecord record;
    {
        CPageLayout layout(t.engine, t.translator, file, record, &layout_services);
        for (WORD page = 0; page < kMaxPages && layout.ReadPage(page) == 1; ++page) {
            check(file.Tell() <= std::max(file.Size(), file.dataStart()));
            layout.DrawPageHeader();
            layout.DrawLayers();
            layout.DrawPendingItems();
            layout.ClearDrawnMarks();
            layout.FreeLayers();
        }
    }
    return 0;
}
