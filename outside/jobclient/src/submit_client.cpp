#include "jobclient/submit_client.h"

#include <cstring>

#include "platform/base/tick.h"
#include "platform/kernel/handles.h"
#include "printing/names.h"

namespace jobclient {
namespace {

constexpr DWORD kPollMs = 5;

}  // namespace

using namespace spoolhost;

SubmitJobCommand makeCommand(const char* name, DWORD appCode, DWORD jobId, DWORD bits) {
    SubmitJobCommand command{};
    storeText(command.name, name);
    command.setAppCode(appCode);
    command.setJobId(jobId);
    command.setFlagBits(bits);
    return command;
}

SubmitJobCommand makePrintCommand(const PrintRequest& request) {
    SubmitJobCommand command =
        makeCommand("PRINT", request.app_code, request.job_id, request.flags);
    storeText(command.client_name, request.client_name);
    storeText(command.job_file, request.job_file);
    storeText16(command.document_name, request.document_name);
    storeText(command.language, request.language);
    command.setCopyCount(request.copies);
    return command;
}

DWORD newJobId() { return jobIdFor(GetCurrentProcessId(), GetTickCount() / 1000); }

bool SubmitClient::open() {
    if (!m_area.Open(kSubmitAreaName, kSubmitMutexName, kSubmitCommandSize, 1, 0, 0, TRUE))
        return false;
    m_event.reset(CreateEventA(nullptr, FALSE, FALSE, kSubmitEventName));
    return static_cast<bool>(m_event);
}

bool SubmitClient::submit(const SubmitJobCommand& command, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (true) {
        {
            auto held = m_area.lock();
            if (!held) return false;
            if (held->pendingFlag() == 0) {
                m_sent = command;
                std::memcpy(held->record(0), &command, sizeof command);
                held->setPendingFlag(1);
                held->markChanged();
                SetEvent(m_event.get());
                return true;
            }
        }
        // Another application's command waits for the server: wake it again and wait.
        SetEvent(m_event.get());
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(kPollMs);
    }
}

bool SubmitClient::waitTaken(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (true) {
        {
            auto held = m_area.lock();
            if (!held) return false;
            // Free, or holding another application's command: the server took ours.
            if (held->pendingFlag() == 0 ||
                std::memcmp(held->record(0), &m_sent, sizeof m_sent) != 0)
                return true;
            if (GetTickCount() - start >= timeoutMs) {
                // Given up: the command is withdrawn under the mutex, so that a server that was
                // only stopped does not act on it later, after the caller was told it failed
                // (and may have sent it again).
                std::memset(held->record(0), 0, kSubmitCommandSize);
                held->setPendingFlag(0);
                held->markChanged();
                return false;
            }
        }
        Sleep(kPollMs);
    }
}

}  // namespace jobclient
