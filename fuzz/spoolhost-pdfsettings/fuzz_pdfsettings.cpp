// The PDF options of a job (code 176) over arbitrary payloads: any process of the user may write
// a job file. Load must read nothing outside the payload, and what it keeps must be what the
// payload holds: strings and list entries that end inside it, a list count that matches the
// list. Apply then hands everything to the writer's real settings object.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pdf/pdf_settings.h"
#include "platform/com/com_ptr.h"
#include "platform/pdfwriter/pdf_writer.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input, so that the sanitizer sees any read past it.
    std::vector<std::uint8_t> payload(data, data + size);
    spoolhost::CPDFSettings settings;
    settings.Load(payload);
    const std::size_t list_bytes = [&] {
        std::size_t total = 0;
        for (const auto& s : settings.List()) total += 2 * (s.size() + 1);
        return total;
    }();
    check(list_bytes <= size);
    for (std::size_t i = 0; i < spoolhost::CPDFSettings::kStringCount; ++i)
        check(settings.String(i).empty() || 2 * settings.String(i).size() + 2 < size);
    check(settings.Value(spoolhost::CPDFSettings::kListCount) ==
          static_cast<LONG>(settings.List().size()));
    check(settings.List().empty() == (settings.Value(spoolhost::CPDFSettings::kListFlag) == 0));

    platform::com::ComPtr<platform::pdfwriter::IPdfWriter> writer;
    if (platform::pdfwriter::createPdfWriter(writer.put()) < 0 || !writer) return 0;
    platform::com::ComPtr<platform::pdfwriter::IPdfWriterSettings> options;
    if (writer->settings(options.put()) >= 0 && options) settings.Apply(options.get());
    return 0;
}
