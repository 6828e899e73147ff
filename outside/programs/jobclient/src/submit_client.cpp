#include "jobclient/submit_client.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/base/tick.h"
#include "platform/kernel/handles.h"
#include "printing/names.h"

namespace jobclient {
namespace {

constexpr DWORD kPollMs = 5;
// A submitter that keeps finding the slot taken looks less often, up to this: hundreds waiting
// at once must leave the server the time to take their commands.
constexpr DWORD kLongestPollMs = 50;
// What is left of `timeoutMs` since `start`.
DWORD remaining(DWORD start, DWORD timeoutMs) {
    const DWORD spent = GetTickCount() - start;
    return spent >= timeoutMs ? 0 : timeoutMs - spent;
}

}  // namespace

using namespace printing;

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

bool SubmitClient::open(DWORD timeoutMs) {
    if (!m_area.Open(kSubmitAreaName, kSubmitMutexName, kSubmitCommandSize, 1, 0, 0, TRUE,
                     timeoutMs))
        return false;
    m_event.reset(CreateEventA(nullptr, FALSE, FALSE, kSubmitEventName));
    return static_cast<bool>(m_event);
}

bool SubmitClient::submit(const SubmitJobCommand& command, DWORD timeoutMs) {
    // The time runs while one command holds the slot: each time the area changes (the server
    // took a command, another application put its own in), it starts again, so that among many
    // applications submitting at once each has its turn however long the line.
    DWORD start = GetTickCount();
    std::optional<DWORD> seen;
    DWORD pause = kPollMs;
    while (true) {
        {
            auto held = m_area.lock(remaining(start, timeoutMs));
            if (!held) return false;
            if (held->pendingFlag() == 0) {
                m_sent = command;
                std::memcpy(held->record(0), &command, sizeof command);
                held->setPendingFlag(1);
                held->markChanged();
                SetEvent(m_event.get());
                return true;
            }
            if (seen && *seen != held->changeCounter()) start = GetTickCount();
            seen = held->changeCounter();
        }
        // Another application's command waits for the server: wake it again and wait.
        SetEvent(m_event.get());
        if (remaining(start, timeoutMs) == 0) return false;
        Sleep(std::min(pause, remaining(start, timeoutMs)));
        pause = std::min(pause * 2, kLongestPollMs);
    }
}

SubmitClient::Taken SubmitClient::waitTaken(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (true) {
        const DWORD left = remaining(start, timeoutMs);
        {
            // Once the time is up, a little longer to take the command back.
            auto held = m_area.lock(left == 0 ? kWithdrawMs : left);
            if (!held) {
                if (left == 0) return Taken::Unknown;
                continue;
            }
            // Free, or holding another application's command: the server took ours.
            if (held->pendingFlag() == 0 ||
                std::memcmp(held->record(0), &m_sent, sizeof m_sent) != 0)
                return Taken::Yes;
            if (remaining(start, timeoutMs) == 0) {
                // Given up: the command is withdrawn under the mutex, so that a server that was
                // only stopped does not act on it later, after the caller was told it failed
                // (and may have sent it again).
                std::memset(held->record(0), 0, kSubmitCommandSize);
                held->setPendingFlag(0);
                held->markChanged();
                return Taken::Withdrawn;
            }
        }
        Sleep(kPollMs);
    }
}

SubmitClient::Slot SubmitClient::look(DWORD timeoutMs) {
    auto held = m_area.lock(timeoutMs);
    if (!held) return {Slot::State::Unknown, 0};
    // Free, or holding another application's command: the server took ours.
    if (held->pendingFlag() == 0 || std::memcmp(held->record(0), &m_sent, sizeof m_sent) != 0)
        return {Slot::State::Taken, held->closingServer()};
    return {Slot::State::Waiting, held->closingServer()};
}

SubmitClient::Taken SubmitClient::withdraw(DWORD timeoutMs) {
    auto held = m_area.lock(timeoutMs);
    if (!held) return Taken::Unknown;
    if (held->pendingFlag() == 0 || std::memcmp(held->record(0), &m_sent, sizeof m_sent) != 0)
        return Taken::Yes;
    std::memset(held->record(0), 0, kSubmitCommandSize);
    held->setPendingFlag(0);
    held->markChanged();
    return Taken::Withdrawn;
}

}  // namespace jobclient
