#pragma once
// Open printer handles and the jobs of this process's documents.
#include <cstdint>
#include <functional>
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

// A job is JOB_STATUS_SPOOLING from beginJob until endJob. Its id is positive, unique within the
// process, and one that `taken` (the numbers whose file names are in use where its files go) does
// not hold; the process id is part of it, so that the ids of processes running side by side
// differ too.
DWORD beginJob(const std::string& printer, const std::string& document, const std::string& datatype,
               const std::function<bool(DWORD)>& taken);
// Another number of the same kind, for a job's files whose names another process took meanwhile.
DWORD nextFreeNumber(const std::function<bool(DWORD)>& taken);
// For tests: numbers from now on as a process of id `pid` that has just started would give
// them (nullopt: this process's own id).
void numberJobsAs(std::optional<std::uint32_t> pid);
void notePage(DWORD id);
// Forgets the job; answers whether it was cancelled meanwhile.
bool endJob(DWORD id);
std::vector<JobEntry> jobsOf(const std::string& printer);
// JOB_CONTROL_ commands; ERROR_INVALID_PARAMETER for an unknown job or command.
DWORD controlJob(const std::string& printer, DWORD id, DWORD command);

}  // namespace platform::spooler
