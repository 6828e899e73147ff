#pragma once
// A command handed to a running listener the way an application hands it: written into the
// submit slot under the area's mutex, the pending flag set and the submit event signalled. The
// listener thread takes it out and acts on it, with every step of the real intake (the mutex, the
// journal between its two holds, the "still sent" check).
#include <cstring>
#include <functional>

#include "platform/kernel/kernel.h"
#include "printing/job_queue_area.h"
#include "printing/names.h"
#include "printing/queue_records.h"

namespace spoolhost_test {

// True once the listener has taken `command` out of the slot and done all it does for it. With
// `answered` (which waits for the listener's answer to the command, and says whether it came),
// that is waited for; else the command is followed by a CONNECT, which the one listener thread
// takes only after it, and the slot is looked at until that is gone.
inline bool handOver(const printing::SubmitJobCommand& command,
                     const std::function<bool()>& answered = {}) {
    printing::JobQueueArea area;
    if (!area.Open(printing::kSubmitAreaName, printing::kSubmitMutexName,
                   printing::kSubmitCommandSize, 1, 0, 0, TRUE, 10000))
        return false;
    platform::kernel::UniqueKernelHandle event(
        CreateEventA(nullptr, FALSE, FALSE, printing::kSubmitEventName));
    if (!event) return false;
    // Waits up to ten seconds for a free slot, then for the listener to free it again.
    const auto free_slot = [&](const printing::SubmitJobCommand* sent) {
        for (int tries = 0; tries < 2000; ++tries) {
            {
                auto held = area.lock(10000);
                if (!held) return false;
                if (held->pendingFlag() == 0) {
                    if (sent == nullptr) return true;
                    std::memcpy(held->record(0), sent, sizeof *sent);
                    held->setPendingFlag(1);
                    return SetEvent(event.get()) != 0;
                }
            }
            Sleep(5);
        }
        return false;
    };
    const auto put = [&](const printing::SubmitJobCommand& sent) {
        return free_slot(&sent) && free_slot(nullptr);
    };
    if (answered) return free_slot(&command) && answered();
    printing::SubmitJobCommand connect{};
    printing::storeText(connect.name, "CONNECT");
    return put(command) && put(connect);
}

}  // namespace spoolhost_test
