#pragma once
// Open printer handles and the jobs of this process's documents.
#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "devmode.h"
#include "model.h"
#include "platform/base/expected.h"

namespace platform::spooler {

struct OpenPrinter {
    std::string name;
    std::optional<FullDevMode> devmode;  // the DEVMODE given to OpenPrinter, validated
};

HANDLE addPrinterHandle(OpenPrinter printer);
std::optional<OpenPrinter> findPrinterHandle(HANDLE handle);
bool removePrinterHandle(HANDLE handle);

// The printer behind an open handle as the backend describes it (ERROR_INVALID_HANDLE for a
// handle that is not open, ERROR_INVALID_PRINTER_NAME when the printer has gone).
Expected<Printer, DWORD> printerOfHandle(HANDLE handle, Need need);
// A printer by name, from the backend in force.
Expected<Printer, DWORD> printerNamed(const char* name, Need need);

// A job is JOB_STATUS_SPOOLING from beginJob until endJob; ids are positive and unique
// among this user's processes for a long while (the process id is part of them).
DWORD beginJob(const std::string& printer, const std::string& document,
               const std::string& datatype);
void notePage(DWORD id);
// Forgets the job; answers whether it was cancelled meanwhile.
bool endJob(DWORD id);
std::vector<JobEntry> jobsOf(const std::string& printer);
// JOB_CONTROL_ commands; ERROR_INVALID_PARAMETER for an unknown job or command.
DWORD controlJob(const std::string& printer, DWORD id, DWORD command);

}  // namespace platform::spooler
