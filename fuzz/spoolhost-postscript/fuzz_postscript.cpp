// The PostScript translator on arbitrary job pages: the first byte chooses the sheet's layout
// (see spoolhost_vector_pages.h), the rest is a job file (header and records) whose pages the
// page layout reads and the page loop draws through the PostScript translator, its publisher and
// font downloads, onto a 30-dpi PostScript printer.
//
// The reader must stay inside the file, and the printer's document must be whole: every page
// begun is ended, and the document ends as a PostScript document does.
#include <cstdint>
#include <memory>
#include <string>

#include "../spoolhost_vector_pages.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "postscript/postscript_translator.h"
#include "spoolhost/quiet_services.h"
#include "testing/fuzz_input_file.h"

namespace {

using namespace spoolhost;

struct Document : platform::gdi::DocumentSink {
    std::string bytes;
    int begin(const DOCINFOA&) override { return 1; }
    bool startPage() override { return true; }
    bool page(const platform::gdi::PageImage&, const platform::gdi::PageDrawing&,
              const platform::gdi::DeviceProfile&) override {
        return true;
    }
    bool end(const std::string& document) override {
        bytes = document;
        return true;
    }
    void abort() override {}
};

// The process's PostScript printer: letter paper at 30 dpi, made on the first call.
HDC postScriptPrinter() {
    static HDC dc = [] {
        platform::gdi::DeviceProfile profile = platform::gdi::postScriptPrinter1200();
        profile.logpixels_x = profile.logpixels_y = 30;
        profile.horz_res = profile.physical_width = fuzz_support::kSheetWidth;
        profile.vert_res = profile.physical_height = fuzz_support::kSheetHeight;
        profile.physical_offset_x = profile.physical_offset_y = 0;
        return platform::gdi::createDeviceDC(profile);
    }();
    return dc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static testing_support::FuzzInputFile input("spoolhost-postscript-fuzz", "job.tzq");
    const std::string& path = input.write(data + 1, size - 1);
    fuzz_support::QuietFileEvents events;
    CQueueCodeFile file(events);
    if (file.Open(path.c_str(), false) == nullptr) return 0;

    spoolhost_test::QuietServices services;
    HDC dc = postScriptPrinter();
    const auto document = std::make_shared<Document>();
    platform::gdi::setDocumentSink(dc, document);
    fuzz_support::TextEngine t(services, dc);
    fuzz_support::chooseLayout(t, data[0]);
    CPostScriptPublisher publisher(t.engine);
    CPostScriptQueueCodeTranslator translator(t.engine, publisher);
    DOCINFOA info{sizeof(DOCINFOA), "fuzz", nullptr, nullptr, 0};
    fuzz_support::check(StartDocA(dc, &info) > 0);
    fuzz_support::check(translator.BeginDocument() == 1);
    fuzz_support::printPages(t, translator, file);
    translator.EndDocument();
    // A page the job left open ends with the document.
    fuzz_support::check(EndDoc(dc) > 0);
    const std::string& ps = document->bytes;
    fuzz_support::check(ps.rfind("%!PS-Adobe-3.0\n", 0) == 0);
    fuzz_support::check(ps.size() >= 6 && ps.compare(ps.size() - 6, 6, "%%EOF\n") == 0);
    return 0;
}
