// The PDF translator on arbitrary job pages: the first byte chooses the sheet's layout (see
// spoolhost_vector_pages.h), the rest is a job file (header and records) whose pages the page
// layout reads and the page loop draws through the PDF translator and its publisher, links and
// text included, into a PDF file beside the input. The job's own PDF options never reach the
// translator here: the pages cannot name another target.
//
// The reader must stay inside the file, and a document the writer finished must be there.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../spoolhost_vector_pages.h"
#include "pdf/pdf_translator.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "spoolhost/quiet_services.h"
#include "testing/fuzz_input_file.h"

namespace {

using namespace spoolhost;

// The PDF options block naming `target`, a 16-bit string after the block.
std::vector<BYTE> optionsFor(const std::string& target) {
    std::vector<BYTE> bytes(CPDFSettings::kBlockSize, 0);
    platform::putU32(bytes, CPDFSettings::kStrings + 12, CPDFSettings::kBlockSize);
    for (const char c : target) platform::appendLittle(bytes, static_cast<BYTE>(c), 2);
    platform::appendLittle(bytes, 0, 2);
    platform::putU32(bytes, CPDFSettings::kTotalSize, static_cast<DWORD>(bytes.size()));
    return bytes;
}

// The process's printer, whose resolution the PDF pages are measured in; made on the first call.
HDC printer() {
    static HDC dc = platform::gdi::createDeviceDC(
        fuzz_support::letterAt30Dpi(platform::gdi::colourPrinter24()));
    return dc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing_support::FuzzInputFile input("spoolhost-pdf-fuzz", "job.tzq");
    fuzz_support::JobInput job;
    if (!job.open(input, data, size)) return 0;

    spoolhost_test::QuietServices services;
    fuzz_support::TextEngine t(services, printer());
    fuzz_support::chooseLayout(t, job.options);
    const std::filesystem::path pdf = std::filesystem::path(job.path).replace_extension(".pdf");
    std::filesystem::remove(pdf);
    t.engine.engineSettings.PdfSettings().Load(optionsFor(pdf.string()));
    CPDFPublisher publisher(t.engine);
    CPDFQueueCodeTranslator translator(t.engine, publisher);
    fuzz_support::check(translator.BeginDocument() == 1);
    fuzz_support::printPages(t, translator, job.file);
    if (translator.EndDocument() != 0) fuzz_support::check(std::filesystem::exists(pdf));
    return 0;
}
