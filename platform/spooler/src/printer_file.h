#pragma once
// The printer file: a JSON description of printers, their papers, bins, output and fault knobs.
#include <filesystem>
#include <string>
#include <string_view>

#include "model.h"
#include "platform/base/expected.h"

namespace platform::spooler {

// Reads the text of a printer file. Relative output folders are taken from `base`; a printer
// without one writes to `fallback_output`. A malformed file gives one message naming `origin`
// and the position (byte offset for syntax, the JSON path for a wrong value) and no printers.
Expected<PrinterSet, std::string> parsePrinterFile(std::string_view text, const std::string& origin,
                                                   const std::filesystem::path& base,
                                                   const std::filesystem::path& fallback_output);

}  // namespace platform::spooler
