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
              const platform::gdi::DeviceProfile&, bool) override {
        return true;
    }
    bool end(const platform::gdi::DocumentBytes& document) override {
        bytes = document.text();
        return true;
    }
    void abort() override {}
};

// The process's PostScript printer, made on the first call.
HDC postScriptPrinter() {
    static HDC dc = platform::gdi::createDeviceDC(
        fuzz_support::letterAt30Dpi(platform::gdi::postScriptPrinter1200()));
    return dc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing_support::FuzzInputFile input("spoolhost-postscript-fuzz", "job.tzq");
    fuzz_support::JobInput job;
    if (!job.open(input, data, size)) return 0;

    spoolhost_test::QuietServices services;
    HDC dc = postScriptPrinter();
    const auto document = std::make_shared<Document>();
    platform::gdi::setDocumentSink(dc, document);
    fuzz_support::TextEngine t(services, dc);
    fuzz_support::chooseLayout(t, job.options);
    CPostScriptPublisher publisher(t.engine);
    CPostScriptQueueCodeTranslator translator(t.engine, publisher);
    DOCINFOA info{sizeof(DOCINFOA), "fuzz", nullptr, nullptr, 0};
    fuzz_support::check(StartDocA(dc, &info) > 0);
    fuzz_support::check(translator.BeginDocument() == 1);
    fuzz_support::printPages(t, translator, job.file);
    translator.EndDocument();
    // A page the job left open ends with the document.
    fuzz_support::check(EndDoc(dc) > 0);
    const std::string& ps = document->bytes;
    fuzz_support::check(ps.rfind("%!PS-Adobe-3.0\n", 0) == 0);
    fuzz_support::check(ps.size() >= 6 && ps.compare(ps.size() - 6, 6, "%%EOF\n") == 0);
    return 0;
}
