#pragma once
// What a backend knows of a printer: everything the records, the capabilities and the printer DCs
// are built from. Lengths are in 0.1 mm, as DEVMODE counts them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace platform::spooler {

struct Paper {
    WORD id = 0;
    std::string name;     // at most kPaperNameChars - 1 bytes
    std::string keyword;  // the backend's own name for it (a PWG media name on CUPS)
    std::int32_t width = 0;
    std::int32_t length = 0;
    std::int32_t margin_left = 0;
    std::int32_t margin_top = 0;
    std::int32_t margin_right = 0;
    std::int32_t margin_bottom = 0;
};

struct Bin {
    WORD id = 0;
    std::string name;  // at most kBinNameChars - 1 bytes
    std::string keyword;
};

struct Resolution {
    std::int32_t x = 300;
    std::int32_t y = 300;
};

// Behaviour of faulty drivers and spoolers, for the callers' tests.
struct Faults {
    DWORD open_error = 0;                // OpenPrinter fails with this error
    std::vector<WORD> answer_minus_one;  // DeviceCapabilities answers -1 for these indexes
    bool turn_orientation = false;       // DocumentProperties turns the orientation it is given
    bool change_fp_environment = false;  // StartDoc leaves the FP rounding mode changed
    std::uint32_t start_page_delay_ms = 0;
};

// None: the printer keeps only the pages' PNG files, and the document is its side file alone.
enum class DocumentFormat { Pdf, PostScript, None };

struct Printer {
    std::string name;
    std::string driver;
    std::string port;
    std::string comment;
    std::string location;
    bool is_default = false;
    bool postscript = false;  // takes pass-through PostScript (PASSTHROUGH, EPSPRINTING)
    // The printer file's PostScript printer: its documents are the PostScript of the DC's
    // calls, not page images (queues of the printing system keep getting PDF).
    bool postscript_documents = false;
    bool colour = true;
    bool duplex = false;
    bool collate = true;
    bool network = false;
    DWORD status = 0;  // PRINTER_STATUS_ bits
    WORD driver_version = 1;
    std::int32_t max_copies = 999;
    std::int32_t landscape_angle = 90;
    std::vector<Resolution> resolutions{Resolution{}};
    std::vector<Paper> papers;
    std::vector<Bin> bins;
    WORD default_paper = 0;
    WORD default_bin = 0;
    // Output of the printer-file backend.
    std::filesystem::path output_folder;
    bool png_pages = false;
    // Whether documents are written (PDF, or PostScript passed through); a printer whose only
    // output format is PNG writes its pages alone.
    bool document_files = true;
    Faults faults;

    const Paper* paper(WORD id) const;
    const Paper* paperNamed(const std::string& name) const;
    const Bin* bin(WORD id) const;
    const Paper& defaultPaper() const;  // papers is never empty
};

struct PrinterSet {
    std::vector<Printer> printers;
    bool spooler_down = false;

    const Printer* find(const std::string& name) const;  // names compared without case
    const Printer* defaultPrinter() const;
};

// A job in a printer's queue.
struct JobEntry {
    DWORD id = 0;
    std::string printer;
    std::string document;
    std::string datatype;
    DWORD status = 0;
    DWORD pages = 0;
    std::int64_t submitted_ms = 0;  // since the epoch
};

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(std::string text, std::size_t bytes);

}  // namespace platform::spooler
