#include "handles.h"

#include <unistd.h>

#include <chrono>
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
};

State& state() {
    static State s;
    return s;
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

DWORD beginJob(const std::string& printer, const std::string& document,
               const std::string& datatype) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const DWORD id = ((static_cast<DWORD>(::getpid()) & 0x3FFFu) << 16) | (s.next_job++ & 0xFFFFu);
    JobEntry job;
    job.id = id == 0 ? 1 : id;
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
