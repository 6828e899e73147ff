#pragma once
// The print spooler calls, with Win32's names, arguments and results: BOOL (or the call's own
// answer) and the thread's last error. Enumeration buffers are packed as Windows packs them:
// the records first, then the DEVMODEs and strings they point to. The needed size is always set;
// a buffer that is too small gets no records and ERROR_INSUFFICIENT_BUFFER. An unknown printer
// gives ERROR_INVALID_PRINTER_NAME, a handle that is not open ERROR_INVALID_HANDLE, a level the
// call does not know ERROR_INVALID_LEVEL, and no printing system RPC_S_SERVER_UNAVAILABLE.
#include <string>

#include "platform/base/handles.h"
#include "platform/spooler/export.h"
#include "platform/spooler/types.h"

PLATFORM_SPOOLER_EXPORT BOOL EnumPrintersA(DWORD flags, const char* name, DWORD level, BYTE* buffer,
                                           DWORD size, DWORD* needed, DWORD* returned);
// Opens a printer by name; with `defaults` carrying a DEVMODE, that DEVMODE (validated) is the
// handle's starting point for DocumentProperties.
PLATFORM_SPOOLER_EXPORT BOOL OpenPrinterA(const char* name, HANDLE* printer,
                                          const PRINTER_DEFAULTSA* defaults);
PLATFORM_SPOOLER_EXPORT BOOL ClosePrinter(HANDLE printer);
// Levels 1, 2, 4 and 5.
PLATFORM_SPOOLER_EXPORT BOOL GetPrinterA(HANDLE printer, DWORD level, BYTE* buffer, DWORD size,
                                         DWORD* needed);
// Levels 1 and 2; the environment is not used.
PLATFORM_SPOOLER_EXPORT BOOL GetPrinterDriverA(HANDLE printer, const char* environment, DWORD level,
                                               BYTE* buffer, DWORD size, DWORD* needed);
// The printer's papers as forms (level 1).
PLATFORM_SPOOLER_EXPORT BOOL EnumFormsA(HANDLE printer, DWORD level, BYTE* buffer, DWORD size,
                                        DWORD* needed, DWORD* returned);
PLATFORM_SPOOLER_EXPORT BOOL GetFormA(HANDLE printer, const char* form, DWORD level, BYTE* buffer,
                                      DWORD size, DWORD* needed);
// The count (or value) asked for, with `output` filled when given; -1 on failure.
PLATFORM_SPOOLER_EXPORT int DeviceCapabilitiesA(const char* device, const char* port,
                                                WORD capability, char* output,
                                                const DEVMODEA* devmode);
// Mode 0 answers the full DEVMODE size; DM_IN_BUFFER merges `in` (validated), DM_IN_PROMPT asks
// the question policy (OK keeps the settings), DM_OUT_BUFFER writes the result to `out`. IDOK or
// IDCANCEL, negative on failure.
PLATFORM_SPOOLER_EXPORT LONG DocumentPropertiesA(HWND window, HANDLE printer, const char* device,
                                                 DEVMODEA* out, const DEVMODEA* in, DWORD mode);
// Level 1. Our own documents are JOB_STATUS_SPOOLING exactly while they are open.
PLATFORM_SPOOLER_EXPORT BOOL EnumJobsA(HANDLE printer, DWORD first, DWORD count, DWORD level,
                                       BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned);
PLATFORM_SPOOLER_EXPORT BOOL SetJobA(HANDLE printer, DWORD job, DWORD level, BYTE* info,
                                     DWORD command);
// *size counts the terminating zero; too small gives ERROR_INSUFFICIENT_BUFFER and the size.
PLATFORM_SPOOLER_EXPORT BOOL GetDefaultPrinterA(char* buffer, DWORD* size);
// Only section "windows", key "device": "name,driver,port" of the default printer.
PLATFORM_SPOOLER_EXPORT DWORD GetProfileStringA(const char* section, const char* key,
                                                const char* fallback, char* out, DWORD size);

// Printer device contexts. "DISPLAY" as driver or device gives a DC on the screen. A printer DC
// is sized from the DEVMODE's paper, orientation and resolution less the paper's margins.
PLATFORM_SPOOLER_EXPORT HDC CreateDCA(const char* driver, const char* device, const char* output,
                                      const DEVMODEA* devmode);
// An information context: everything a printer DC answers, but no document.
PLATFORM_SPOOLER_EXPORT HDC CreateICA(const char* driver, const char* device, const char* output,
                                      const DEVMODEA* devmode);
// New paper, orientation or resolution between pages; the DC itself on success, null otherwise.
PLATFORM_SPOOLER_EXPORT HDC ResetDCA(HDC hdc, const DEVMODEA* devmode);

namespace platform::spooler {

// Where a person manages the printers: the printing system's own page of its printers
// ("http://localhost:631/printers/") when the printers come from it; empty for printers from a
// printer file or when no printing system answers.
PLATFORM_SPOOLER_EXPORT std::string printerAdminPage();

// Why the spooler lists no printers after a listing failed with `error`, in words for a person:
// what FLARION_SPOOLER chose, the printer file looked for (and whether it is there), the CUPS
// scheduler asked, and what to do ("no printing system answers (error 1722): ...").
PLATFORM_SPOOLER_EXPORT std::string whyNoPrinters(DWORD error);
// The same without the error and the choice, leading with what is wrong: "the printer file PATH
// cannot be used: ...", "the CUPS scheduler at ... does not answer".
PLATFORM_SPOOLER_EXPORT std::string whatKeepsThePrinters();

// What the spooler said in its log of the last document begun on the calling thread that did not
// reach its printer: the path and the system's reason ("the page could not be written to PATH:
// Not a directory"); empty when it said nothing of one.
PLATFORM_SPOOLER_EXPORT std::string documentFailure();

// Removes the documents that processes killed while printing left half-made in the runtime
// folder; a live process's documents stay. Answers how many went.
PLATFORM_SPOOLER_EXPORT int removeAbandonedDocuments();

// While one lives, the calls of this thread that list every printer (EnumPrintersA,
// GetDefaultPrinterA, WIN.INI's "device") answer from the first list one of them got, error
// included: a refresh that reads the default printer and then the printers asks the printing
// system once, and the two answers agree. Scopes on one thread nest; the list goes with the
// outermost, so the next refresh asks afresh.
class PLATFORM_SPOOLER_EXPORT PrinterListScope {
public:
    PrinterListScope();
    ~PrinterListScope();
    PrinterListScope(const PrinterListScope&) = delete;
    PrinterListScope& operator=(const PrinterListScope&) = delete;
};

}  // namespace platform::spooler
