#pragma once
// DEVMODEs as this spooler writes them: the public record and one private tail of fixed size,
// the same for every printer, so that two DEVMODEs of any printers can be merged.
#include <cstddef>
#include <string>

#include "model.h"
#include "platform/base/expected.h"
#include "platform/spooler/types.h"

namespace platform::spooler {

struct DevModeTail {
    char magic[4];  // "FLRN"
    DWORD version;  // 1
    char paper_keyword[64];
    char bin_keyword[64];
};
static_assert(sizeof(DevModeTail) == 136);

struct FullDevMode {
    DEVMODEA dm;
    DevModeTail tail;
};
static_assert(sizeof(FullDevMode) == sizeof(DEVMODEA) + sizeof(DevModeTail));

// The fields this spooler's DEVMODEs carry for `printer` (also the DC_FIELDS answer).
DWORD devModeFields(const Printer& printer);

// The printer's own default settings.
FullDevMode defaultDevMode(const Printer& printer);

// A caller's DEVMODE, read only within its dmSize and dmDriverExtra: the public part up to
// dmSize (fields past it are cleared) and our tail when dmDriverExtra is exactly its size and it
// carries our mark. ERROR_INVALID_PARAMETER for a dmSize that cannot hold dmFields or exceeds
// the record.
struct CallerDevMode {
    DEVMODEA dm{};
    bool has_tail = false;
    DevModeTail tail{};
};
Expected<CallerDevMode, DWORD> readCallerDevMode(const void* devmode);

// Takes the fields `in` sets into `base` as the printer can print them: a paper the printer has
// gets that paper's own size, as does a custom size within a millimetre of one of its papers; any
// other custom size within the printer's extents is kept, and any other size gets a whole paper
// of the printer (the locale's A4 or Letter, else its default paper);
// copies within 1 and the printer's maximum, sources, colour, duplex and collation only as the
// printer offers.
void mergeDevMode(const Printer& printer, FullDevMode& base, const CallerDevMode& in);

// The paper a DEVMODE asks for, in portrait, as width × length in 0.1 mm, with its margins.
Paper devModePaper(const Printer& printer, const DEVMODEA& dm);

// Copies `text` into a fixed field, cut at a UTF-8 boundary, always terminated.
void copyField(char* field, std::size_t size, const std::string& text);
std::string fieldText(const char* field, std::size_t size);

}  // namespace platform::spooler
