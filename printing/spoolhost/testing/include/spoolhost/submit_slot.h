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

// The submit area and its event as an application opens them, kept open for many commands.
class SubmitSlot {
public:
    SubmitSlot()
        : m_event(CreateEventA(nullptr, FALSE, FALSE, printing::kSubmitEventName)),
          m_open(m_area.Open(printing::kSubmitAreaName, printing::kSubmitMutexName,
                             printing::kSubmitCommandSize, 1, 0, 0, TRUE, 10000) &&
                 m_event) {}

    // True once the listener has taken `command` out of the slot and done all it does for it.
    // With `answered` (which waits for the listener's answer to the command, and says whether it
    // came), that is waited for; else the command is followed by a CONNECT, which the one
    // listener thread takes only after it, and the slot is looked at until that is gone.
    bool handOver(const printing::SubmitJobCommand& command,
                  const std::function<bool()>& answered = {}) {
        if (!m_open) return false;
        if (answered) return freeSlot(&command) && answered();
        printing::SubmitJobCommand connect{};
        printing::storeText(connect.name, "CONNECT");
        return put(command) && put(connect);
    }

private:
    // Waits up to ten seconds for a free slot, and puts `sent` into it (none: only waits).
    bool freeSlot(const printing::SubmitJobCommand* sent) {
        for (int tries = 0; tries < 2000; ++tries) {
            {
                auto held = m_area.lock(10000);
                if (!held) return false;
                if (held->pendingFlag() == 0) {
                    if (sent == nullptr) return true;
                    std::memcpy(held->record(0), sent, sizeof *sent);
                    held->setPendingFlag(1);
                    return SetEvent(m_event.get()) != 0;
                }
            }
            Sleep(5);
        }
        return false;
    }
    bool put(const printing::SubmitJobCommand& sent) {
        return freeSlot(&sent) && freeSlot(nullptr);
    }

    printing::JobQueueArea m_area;
    platform::kernel::UniqueKernelHandle m_event;
    bool m_open;
};

// One command handed over through a slot opened for it (see SubmitSlot::handOver).
inline bool handOver(const printing::SubmitJobCommand& command,
                     const std::function<bool()>& answered = {}) {
    SubmitSlot slot;
    return slot.handOver(command, answered);
}

}  // namespace spoolhost_test
