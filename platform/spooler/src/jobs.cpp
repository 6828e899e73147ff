// EnumJobs and SetJob over this process's documents.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>

#include "backend.h"
#include "handles.h"
#include "pack.h"
#include "platform/spooler/spooler.h"

using namespace platform::spooler;

namespace {

BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

BOOL EnumJobsA(HANDLE printer, DWORD first, DWORD count, DWORD level, BYTE* buffer, DWORD size,
               DWORD* needed, DWORD* returned) {
    // Both counts are zeroed before the checks, so a call that fails on the handle or the level
    // leaves zeros behind; null pointers are refused only after those two checks.
    if (needed) *needed = 0;
    if (returned) *returned = 0;
    auto p = printerOfHandle(printer, Need::Settings);
    if (!p) return fail(p.error());
    if (level != 1) return fail(ERROR_INVALID_LEVEL);
    if (!needed || !returned) return fail(ERROR_INVALID_PARAMETER);
    // Our open documents first, then what the printing system holds.
    std::vector<JobEntry> all = jobsOf(p->name);
    // Only as many of the printing system's jobs as reach the last one asked for.
    const std::uint64_t last = std::uint64_t{first} + count;
    // The sum is taken in 64 bits, so a count of 0xFFFFFFFF cannot wrap. With first 2, count 5 and
    // three jobs of our own, last is 7 and the backend is asked for 4 more.
    if (const auto backend = currentBackend(); backend && last > all.size()) {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(last - all.size(), std::numeric_limits<std::size_t>::max()));
        for (JobEntry& job : backend->jobs(*p, wanted)) all.push_back(std::move(job));
    }
    std::vector<std::pair<DWORD, JobEntry>> chosen;  // with its position in the queue
    // Positions count from 1 over the joined list, so index 2 is reported as 3. A first past the
    // end chooses nothing, and the call then succeeds with zero records, even without a buffer.
    for (std::size_t i = first; i < all.size() && chosen.size() < count; ++i)
        chosen.emplace_back(static_cast<DWORD>(i + 1), all[i]);
    const char* user = std::getenv("USER");
    // The lambda runs twice, first without a buffer to measure, when pack.text gives null and
    // pack.record writes nothing. Both runs must place the same texts, or the measured size would
    // not match what is written.
    const BOOL ok =
        packInto(buffer, size, needed, sizeof(JOB_INFO_1A) * chosen.size(), [&](Packer& pack) {
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                const auto& [position, job] = chosen[i];
                JOB_INFO_1A r{};
                r.JobId = job.id;
                r.pPrinterName = pack.text(job.printer);
                r.pMachineName = pack.text("");
                r.pUserName = pack.text(user ? user : "");
                r.pDocument = pack.text(job.document);
                r.pDatatype = pack.text(job.datatype);
                r.pStatus = nullptr;
                r.Status = job.status;
                r.Priority = 1;
                r.Position = position;
                r.TotalPages = job.pages;
                r.PagesPrinted = 0;
                r.Submitted = platform::systemTimeFromUnixMs(job.submitted_ms, false);
                pack.record(i, r);
            }
        });
    // When the buffer is too small, returned stays 0 while needed holds the size to retry with.
    if (ok) *returned = static_cast<DWORD>(chosen.size());
    return ok;
}

BOOL SetJobA(HANDLE printer, DWORD job, DWORD level, BYTE* info, DWORD command) {
    (void)info;
    auto p = printerOfHandle(printer, Need::Settings);
    if (!p) return fail(p.error());
    if (level != 0) return fail(ERROR_INVALID_LEVEL);
    DWORD error = controlJob(p->name, job, command);
    // Our own table answers this for a job it does not hold under this printer, and also for an
    // unknown command; either way the backend decides. Without a backend the error stands.
    if (error == ERROR_INVALID_PARAMETER) {
        if (const auto backend = currentBackend()) error = backend->controlJob(*p, job, command);
    }
    return error ? fail(error) : TRUE;
}
