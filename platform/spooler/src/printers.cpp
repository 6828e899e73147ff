// Printers, drivers, forms and the default printer.
#include <cstring>

#include "backend.h"
#include "handles.h"
#include "pack.h"
#include "platform/spooler/spooler.h"

using namespace platform::spooler;

namespace {

// Answers the Win32 printer queries from the current printer set. The record calls zero their
// outputs, resolve the printers or the handle, check level and pointers, then give packInto the
// size of the fixed records and a function that writes each record with its text. Failures pass
// through this helper, which sets the last error and yields FALSE in one expression. A handle
// keeps a printer's name rather than its record.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

DWORD attributesOf(const Printer& p) {
    DWORD a = PRINTER_ATTRIBUTE_QUEUED |
              (p.network ? PRINTER_ATTRIBUTE_NETWORK : PRINTER_ATTRIBUTE_LOCAL);
    if (p.is_default) a |= PRINTER_ATTRIBUTE_DEFAULT;
    return a;
}

// One printer record at `index`; DEVMODEs are placed before strings.
void packPrinter(Packer& pack, std::size_t index, DWORD level, const Printer& p) {
    // Each case starts from a zeroed record, so a field that is not assigned reads as null or 0.
    switch (level) {
        case 1: {
            PRINTER_INFO_1A r{};
            r.Flags = PRINTER_ENUM_ICON8;
            r.pDescription = pack.text(p.name + "," + p.driver + "," + p.location);
            r.pName = pack.text(p.name);
            r.pComment = pack.text(p.comment);
            pack.record(index, r);
            break;
        }
        case 2: {
            PRINTER_INFO_2A r{};
            const FullDevMode devmode = defaultDevMode(p);
            // Copies the whole FullDevMode, not just its DEVMODEA part, and does so before the
            // first pack.text call of this record.
            r.pDevMode = static_cast<DEVMODEA*>(pack.blob(&devmode, sizeof devmode));
            r.pServerName = nullptr;
            r.pPrinterName = pack.text(p.name);
            r.pShareName = pack.text("");
            r.pPortName = pack.text(p.port);
            r.pDriverName = pack.text(p.driver);
            r.pComment = pack.text(p.comment);
            r.pLocation = pack.text(p.location);
            r.pSepFile = pack.text("");
            r.pPrintProcessor = pack.text("WinPrint");
            r.pDatatype = pack.text("RAW");
            r.pParameters = pack.text("");
            r.Attributes = attributesOf(p);
            r.Priority = 1;
            r.Status = p.status;
            r.cJobs = static_cast<DWORD>(jobsOf(p.name).size());
            pack.record(index, r);
            break;
        }
        case 4: {
            PRINTER_INFO_4A r{};
            r.pPrinterName = pack.text(p.name);
            r.pServerName = nullptr;
            r.Attributes = attributesOf(p);
            pack.record(index, r);
            break;
        }
        case 5: {
            PRINTER_INFO_5A r{};
            r.pPrinterName = pack.text(p.name);
            r.pPortName = pack.text(p.port);
            r.Attributes = attributesOf(p);
            r.DeviceNotSelectedTimeout = 15000;
            r.TransmissionRetryTimeout = 45000;
            pack.record(index, r);
            break;
        }
        // Callers have already refused levels for which printerInfoSize gives 0. A level added
        // there also needs a case here, or its space is counted but no record is written.
        default:
            break;
    }
}

FORM_INFO_1A formOf(Packer& pack, const Paper& paper) {
    FORM_INFO_1A r{};
    // Ids below DMPAPER_USER (256) are the standard papers: A4 with id 9 is built in, while a
    // paper with id 300 belongs to the printer.
    r.Flags = paper.id < DMPAPER_USER ? FORM_BUILTIN : FORM_PRINTER;
    r.pName = pack.text(paper.name);
    // Papers are kept in tenths of a millimetre and forms in thousandths, hence the factor 100: a
    // width of 1480 becomes 148000. The largest accepted side, 32767, gives 3276700 and fits a
    // LONG.
    r.Size = SIZEL{paper.width * 100, paper.length * 100};
    // Right and bottom are edges measured from the top left corner, not margins. A length of 2100
    // with a bottom margin of 50 gives (2100 - 50) * 100 = 205000.
    r.ImageableArea =
        RECTL{paper.margin_left * 100, paper.margin_top * 100,
              (paper.width - paper.margin_right) * 100, (paper.length - paper.margin_bottom) * 100};
    return r;
}

// The "name,driver,port" form in which programs expect the device entry of the windows section.
std::string profileDevice(const Printer& p) { return p.name + "," + p.driver + "," + p.port; }

}  // namespace

BOOL EnumPrintersA(DWORD flags, const char* name, DWORD level, BYTE* buffer, DWORD size,
                   DWORD* needed, DWORD* returned) {
    if (needed) *needed = 0;
    if (returned) *returned = 0;
    // The level is judged before the pointers, so a bad level is reported even when both pointers
    // are null.
    const std::size_t record = printerInfoSize(level);
    if (!record) return fail(ERROR_INVALID_LEVEL);
    if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
    auto set = currentPrinters();
    if (!set) return fail(set.error());
    // These point into `set`, which must stay alive and unchanged until packing is done.
    std::vector<const Printer*> chosen;
    // PRINTER_ENUM_NAME names a print server; there is only this machine's.
    (void)name;
    for (const Printer& p : set->printers) {
        // PRINTER_ENUM_DEFAULT overrides the other flags. Otherwise PRINTER_ENUM_NAME takes every
        // printer, the remaining flags choose by p.network, and flags of 0 choose none.
        const bool wanted =
            (flags & PRINTER_ENUM_DEFAULT)
                ? p.is_default
                : (flags & PRINTER_ENUM_NAME) || ((flags & PRINTER_ENUM_LOCAL) && !p.network) ||
                      ((flags & (PRINTER_ENUM_CONNECTIONS | PRINTER_ENUM_NETWORK)) && p.network);
        if (wanted) chosen.push_back(&p);
    }
    const BOOL ok = packInto(buffer, size, needed, record * chosen.size(), [&](Packer& pack) {
        for (std::size_t i = 0; i < chosen.size(); ++i) packPrinter(pack, i, level, *chosen[i]);
    });
    // The count is written on success only; a sizing call leaves it at 0.
    if (ok) *returned = static_cast<DWORD>(chosen.size());
    return ok;
}

BOOL OpenPrinterA(const char* name, HANDLE* printer, const PRINTER_DEFAULTSA* defaults) {
    if (!printer) return fail(ERROR_INVALID_PARAMETER);
    *printer = nullptr;
    auto found = printerNamed(name, Need::Settings);
    if (!found) return fail(found.error());
    // A fault set in the printer file becomes the last error unchanged; 0 means that opening goes
    // ahead.
    if (found->faults.open_error) return fail(found->faults.open_error);
    OpenPrinter open{found->name, std::nullopt};
    if (defaults && defaults->pDevMode) {
        auto in = readCallerDevMode(defaults->pDevMode);
        if (!in) return fail(in.error());
        // The caller's settings are laid over the printer's defaults, so fields they leave out
        // still have a value. Without a DEVMODE the handle stores none.
        FullDevMode devmode = defaultDevMode(*found);
        mergeDevMode(*found, devmode, *in);
        open.devmode = devmode;
    }
    *printer = addPrinterHandle(std::move(open));
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    return removePrinterHandle(printer) ? TRUE : fail(ERROR_INVALID_HANDLE);
}

BOOL GetPrinterA(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
    if (needed) *needed = 0;
    // Asks for Need::State because level 2 reports the printer's status; the driver and form calls
    // ask for Need::Settings. The handle is checked first, so a bad handle outranks a bad level.
    auto p = printerOfHandle(printer, Need::State);
    if (!p) return fail(p.error());
    const std::size_t record = printerInfoSize(level);
    if (!record) return fail(ERROR_INVALID_LEVEL);
    if (!needed) return fail(ERROR_INVALID_PARAMETER);
    return packInto(buffer, size, needed, record,
                    [&](Packer& pack) { packPrinter(pack, 0, level, *p); });
}

BOOL GetPrinterDriverA(HANDLE printer, const char* environment, DWORD level, BYTE* buffer,
                       DWORD size, DWORD* needed) {
    (void)environment;
    if (needed) *needed = 0;
    auto p = printerOfHandle(printer, Need::Settings);
    if (!p) return fail(p.error());
    if (level != 1 && level != 2) return fail(ERROR_INVALID_LEVEL);
    if (!needed) return fail(ERROR_INVALID_PARAMETER);
    const std::size_t record = driverInfoSize(level);
    return packInto(buffer, size, needed, record, [&](Packer& pack) {
        if (level == 1) {
            pack.record(0, DRIVER_INFO_1A{pack.text(p->driver)});
            return;
        }
        DRIVER_INFO_2A r{};
        r.cVersion = 3;
        r.pName = pack.text(p->driver);
        r.pEnvironment = pack.text("Linux");
        r.pDriverPath = pack.text(p->driver);
        r.pDataFile = pack.text("");
        r.pConfigFile = pack.text("");
        pack.record(0, r);
    });
}

BOOL EnumFormsA(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                DWORD* returned) {
    if (needed) *needed = 0;
    if (returned) *returned = 0;
    auto p = printerOfHandle(printer, Need::Settings);
    if (!p) return fail(p.error());
    if (level != 1) return fail(ERROR_INVALID_LEVEL);
    if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
    const BOOL ok =
        packInto(buffer, size, needed, sizeof(FORM_INFO_1A) * p->papers.size(), [&](Packer& pack) {
            // Forms keep the order of the printer's papers, one record for each.
            for (std::size_t i = 0; i < p->papers.size(); ++i)
                pack.record(i, formOf(pack, p->papers[i]));
        });
    if (ok) *returned = static_cast<DWORD>(p->papers.size());
    return ok;
}

BOOL GetFormA(HANDLE printer, const char* form, DWORD level, BYTE* buffer, DWORD size,
              DWORD* needed) {
    if (needed) *needed = 0;
    auto p = printerOfHandle(printer, Need::Settings);
    if (!p) return fail(p.error());
    if (level != 1) return fail(ERROR_INVALID_LEVEL);
    if (!needed) return fail(ERROR_INVALID_PARAMETER);
    // A null form name ends in the same error as an unknown one. The pointer refers into `p`,
    // which outlives the packing below.
    const Paper* paper = form ? p->paperNamed(form) : nullptr;
    if (!paper) return fail(ERROR_INVALID_FORM_NAME);
    return packInto(buffer, size, needed, sizeof(FORM_INFO_1A),
                    [&](Packer& pack) { pack.record(0, formOf(pack, *paper)); });
}

BOOL GetDefaultPrinterA(char* buffer, DWORD* size) {
    if (!size) return fail(ERROR_INVALID_PARAMETER);
    auto set = currentPrinters();
    if (!set) return fail(set.error());
    const Printer* p = set->defaultPrinter();
    if (!p) return fail(ERROR_FILE_NOT_FOUND);
    // Sizes count the terminating zero, so "Laser" needs 6. The required size is written back on
    // success as well as when the buffer is too small.
    const DWORD want = static_cast<DWORD>(p->name.size() + 1);
    if (!buffer || *size < want) {
        *size = want;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, p->name.c_str(), want);
    *size = want;
    return TRUE;
}

DWORD GetProfileStringA(const char* section, const char* key, const char* fallback, char* out,
                        DWORD size) {
    if (!out || size == 0) return 0;
    std::string value = fallback ? fallback : "";
    if (section && key && strcasecmp(section, "windows") == 0 && strcasecmp(key, "device") == 0) {
        // A failure to list printers is not reported: the caller gets the fallback, just as when
        // there is no default printer.
        if (auto set = currentPrinters()) {
            if (const Printer* p = set->defaultPrinter()) value = profileDevice(*p);
        }
    }
    // The early return for size 0 keeps size - 1 from wrapping. Longer text is cut: with a size of
    // 6, five characters and the zero are written and 5 is returned.
    const std::size_t copied = std::min<std::size_t>(value.size(), size - 1);
    std::memcpy(out, value.data(), copied);
    out[copied] = 0;
    return static_cast<DWORD>(copied);
}
