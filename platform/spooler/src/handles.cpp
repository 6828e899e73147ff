#include "handles.h"

#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

#include "backend.h"
#include "platform/base/errors.h"

namespace platform::spooler {

namespace {

struct State {
    std::mutex mutex;
    std::map<std::uintptr_t, OpenPrinter> handles;
    std::uintptr_t next_handle = 1;
    std::map<DWORD, JobEntry> jobs;
    DWORD next_job = 1;
    std::optional<std::uint32_t> process;  // the process part of the numbers, when not our id
};

State& state() {
    static State s;
    return s;
}

// A number of this process (the low 14 bits of its id, then a count) that none of its jobs has
// and `taken` does not hold. Another process whose id agrees in those bits counts alike, so the
// count goes on past what the folder already holds. After a whole round of counts the last is
// answered all the same: the files are placed without replacing, and refused then.
DWORD nextNumber(State& s, const std::function<bool(DWORD)>& taken) {
    const std::uint32_t process = s.process ? *s.process : static_cast<std::uint32_t>(::getpid());
    DWORD id = 0;
    for (std::uint32_t tries = 0; tries <= 0xFFFFu; ++tries) {
        id = ((process & 0x3FFFu) << 16) | (s.next_job++ & 0xFFFFu);
        if (id != 0 && !s.jobs.contains(id) && !(taken && taken(id))) return id;
    }
    return id == 0 ? 1 : id;
}

}  // namespace

HANDLE addPrinterHandle(OpenPrinter printer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Values never 0 or all ones, the two that callers treat as no handle.
    const std::uintptr_t key = (s.next_handle++ << 4) | 0x8;
    s.handles.emplace(key, std::move(printer));
    return reinterpret_cast<HANDLE>(key);
}

std::optional<OpenPrinter> findPrinterHandle(HANDLE handle) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == s.handles.end()) return std::nullopt;
    return it->second;
}

bool removePrinterHandle(HANDLE handle) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.handles.erase(reinterpret_cast<std::uintptr_t>(handle)) == 1;
}

Expected<Printer, DWORD> printerNamed(const char* name, Need need) {
    if (!name || !*name) return Unexpected{ERROR_INVALID_PRINTER_NAME};
    const auto backend = currentBackend();
    if (!backend) return Unexpected{RPC_S_SERVER_UNAVAILABLE};
    return backend->printer(name, need);
}

Expected<Printer, DWORD> printerOfHandle(HANDLE handle, Need need) {
    const auto open = findPrinterHandle(handle);
    if (!open) return Unexpected{ERROR_INVALID_HANDLE};
    return printerNamed(open->name.c_str(), need);
}

DWORD beginJob(const std::string& printer, const std::string& document, const std::string& datatype,
               const std::function<bool(DWORD)>& taken) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    JobEntry job;
    job.id = nextNumber(s, taken);
    job.printer = printer;
    job.document = document;
    job.datatype = datatype;
    job.status = JOB_STATUS_SPOOLING;
    job.submitted_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    s.jobs[job.id] = job;
    return job.id;
}

DWORD nextFreeNumber(const std::function<bool(DWORD)>& taken) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return nextNumber(s, taken);
}

void numberJobsAs(std::optional<std::uint32_t> pid) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.process = pid;
    s.next_job = 1;
}

void notePage(DWORD id) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (auto it = s.jobs.find(id); it != s.jobs.end()) ++it->second.pages;
}

bool endJob(DWORD id) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.jobs.find(id);
    if (it == s.jobs.end()) return false;
    const bool cancelled = (it->second.status & JOB_STATUS_DELETING) != 0;
    s.jobs.erase(it);
    return cancelled;
}

std::vector<JobEntry> jobsOf(const std::string& printer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<JobEntry> out;
    for (const auto& [id, job] : s.jobs)
        if (job.printer == printer) out.push_back(job);
    return out;
}

DWORD controlJob(const std::string& printer, DWORD id, DWORD command) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const auto it = s.jobs.find(id);
    if (it == s.jobs.end() || it->second.printer != printer) return ERROR_INVALID_PARAMETER;
    DWORD& status = it->second.status;
    switch (command) {
        case JOB_CONTROL_PAUSE:
            status |= JOB_STATUS_PAUSED;
            return 0;
        case JOB_CONTROL_RESUME:
            status &= ~JOB_STATUS_PAUSED;
            return 0;
        case JOB_CONTROL_CANCEL:
        case JOB_CONTROL_DELETE:
            status |= JOB_STATUS_DELETING;
            return 0;
        case JOB_CONTROL_RESTART:
            return 0;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

}  // namespace platform::spooler
