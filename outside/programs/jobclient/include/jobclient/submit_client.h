#pragma once
// The application's side of job submission: one command at a time into the job server's
// one-slot submit area. Under the area's mutex a command is written only while the slot is
// free (pending flag 0), so two applications never overwrite each other; then the flag is set
// and the submit event wakes the server. The area stays open until the server has taken the
// command, so that it outlives a server that has not started yet. The area's mutex is shared
// with every process of the user: it is only ever waited for within the caller's time-out, so
// that a process stopped while it holds it (a server, another application) holds nobody up for
// good.
#include <string>

#include "platform/base/types.h"
#include "platform/kernel/kernel.h"
#include "printing/job_queue_area.h"
#include "printing/queue_records.h"

namespace jobclient {

// How long a client that has given up on its command still tries to take it back.
inline constexpr DWORD kWithdrawMs = 2000;

struct PrintRequest {
    DWORD app_code = printing::applicationCode("SR9");
    std::string client_name = "jobtool";
    DWORD job_id = 0;
    DWORD flags = 0;
    std::string job_file;  // absolute path
    std::u16string document_name;
    std::string language = "EN";
    DWORD copies = 1;
};

printing::SubmitJobCommand makePrintCommand(const PrintRequest& request);
// A job id no other running submitter of the user has: see jobIdFor.
DWORD newJobId();
// The process id in the high bits (the kernel keeps process ids below 2^22), so that two
// submitters that run at once never share an id; the seconds' count in the low ten bits, so that
// a process id used again later seldom meets a job of its earlier holder still queued.
constexpr DWORD jobIdFor(DWORD process_id, DWORD seconds) {
    return (process_id << 10) | (seconds & 0x3FF);
}
// QUIT, REGCLNT, UREGCLNT, CNCLJOB, PAUSEJOB, UNPASJOB, CONNECT; STATFLTR takes `bits`.
printing::SubmitJobCommand makeCommand(const char* name, DWORD appCode, DWORD jobId = 0,
                                       DWORD bits = 0);

class SubmitClient {
public:
    // How a command given to the server ended.
    enum class Taken {
        Yes,
        // Not taken in time, and taken back out of the slot: the server never acts on it.
        Withdrawn,
        // Not taken in time, and the area's mutex stayed held, so the command could not be
        // taken back: the server may still act on it.
        Unknown,
    };

    // Opens or creates the submit area, its mutex and the submit event; false when the mutex
    // stayed held for `timeoutMs`.
    bool open(DWORD timeoutMs = 10000);
    // Writes the command once the slot is free, then sets the flag and the event. False when
    // the slot held one command (or the area's mutex stayed taken) for `timeoutMs`, or the
    // area is not open.
    bool submit(const printing::SubmitJobCommand& command, DWORD timeoutMs);
    // Waits until the server has taken the last command (the flag is back to 0). When it has
    // not after `timeoutMs`, the command is taken back out of the slot.
    Taken waitTaken(DWORD timeoutMs);

    // The last command now: still waiting in the slot (and which server, if any, the area names
    // as closing: windowWord of its window), taken, or unknown (the mutex stayed held for
    // `timeoutMs`).
    struct Slot {
        enum class State { Waiting, Taken, Unknown } state;
        DWORD closing = 0;
    };
    Slot look(DWORD timeoutMs);
    // Takes the last command back when it still waits: Withdrawn, Yes when the server took it
    // meanwhile, Unknown when the mutex stayed held for `timeoutMs`.
    Taken withdraw(DWORD timeoutMs);

private:
    printing::SubmitJobCommand m_sent{};
    printing::JobQueueArea m_area;
    platform::kernel::UniqueKernelHandle m_event;
};

}  // namespace jobclient
