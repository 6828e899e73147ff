// The printer-file reader on any text: one message or a set of printers whose every value the
// records can carry. The checks abort in every build type, so a release fuzz run catches them too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devmode.h"
#include "printer_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = platform::spooler::parsePrinterFile(text, "fuzz", "/base", "/out");
    if (!parsed) return 0;
    for (const auto& printer : parsed->printers) {
        if (printer.papers.empty()) std::abort();
        const auto devmode = platform::spooler::defaultDevMode(printer);
        if (devmode.dm.dmPaperWidth <= 0 || devmode.dm.dmPaperLength <= 0) std::abort();
        for (const auto& paper : printer.papers) {
            if (paper.name.size() >= kPaperNameChars) std::abort();
            if (paper.margin_left + paper.margin_right >= paper.width) std::abort();
        }
        for (const auto& bin : printer.bins)
            if (bin.name.size() >= kBinNameChars) std::abort();
    }
    return 0;
}
