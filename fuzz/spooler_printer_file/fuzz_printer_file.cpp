// The printer-file reader on any text: one message or a set of printers whose every value the
// records can carry.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devmode.h"
#include "printer_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = platform::spooler::parsePrinterFile(text, "fuzz", "/base", "/out");
    if (!parsed) return 0;
    for (const auto& printer : parsed->printers) {
        assert(!printer.papers.empty());
        const auto devmode = platform::spooler::defaultDevMode(printer);
        assert(devmode.dm.dmPaperWidth > 0 && devmode.dm.dmPaperLength > 0);
        for (const auto& paper : printer.papers) {
            assert(paper.name.size() < kPaperNameChars);
            assert(paper.margin_left + paper.margin_right < paper.width);
        }
        for (const auto& bin : printer.bins) assert(bin.name.size() < kBinNameChars);
    }
    return 0;
}
