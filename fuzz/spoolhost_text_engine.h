#pragma once
// The job server's text engine for the text fuzz targets: a job on a 30-dpi colour printer with
// a font document bound to it, the font table, the text output, the text layout and the
// printer's translator.
#include <cstdlib>

#include "engine/translator.h"
#include "platform/fontstore/fontstore.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "text/font_table.h"
#include "text/justification_text.h"
#include "text/output_text.h"

namespace fuzz_support {

// The process's printer: `width` by `height` pixels at 30 dpi, made on the first call.
inline HDC textPrinter(int width, int height) {
    static HDC dc = [&] {
        platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24();
        profile.logpixels_x = profile.logpixels_y = 30;
        profile.horz_res = width;
        profile.vert_res = height;
        profile.physical_offset_x = profile.physical_offset_y = 0;
        return platform::gdi::createDeviceDC(profile);
    }();
    return dc;
}

struct TextEngine {
    spoolhost::EngineState engine;
    spoolhost::CSpoolHostSettings job;
    platform::fonts::UniqueTztDocument document;
    spoolhost::CFontTable fonts{engine};
    spoolhost::COutputText output{engine, fonts};
    spoolhost::CJustificationText text{engine, fonts};
    spoolhost::CQueueCodeTranslator translator{engine, spoolhost::OutputKind::Printer,
                                               spoolhost::CQueueCodeTranslator::BaseTable()};

    TextEngine(spoolhost::JobServices& services, HDC printer)
        : engine(services), document(platform::fonts::tztNewDocument(printer)) {
        engine.jobSettings = &job;
        job.printerDC = printer;
        job.pageResolutionX = job.pageResolutionY = 30;
        if (!document || !platform::fonts::tztdocAssociateDevice(document.get(), "Fuzz", printer))
            std::abort();
        fonts.SetDocument(document.get());
        engine.fontTable = &fonts;
    }
    ~TextEngine() {
        fonts.FreeAllFonts();
        engine.drawingState.drawing.reset();
    }
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;
};

}  // namespace fuzz_support
