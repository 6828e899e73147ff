#pragma once
// Events. The state is a flag (in the event's file when named) changed under a lock; a pipe
// (a FIFO beside the file when named) holds one byte while the flag is set, so that poll() can
// wait on several events at once. A waiter that wakes re-checks the flag under the lock.
#include <mutex>
#include <optional>

#include "named_file.h"
#include "object.h"
#include "platform/base/unique_handle.h"

namespace platform::kernel {

class EventObject final : public KernelObject {
public:
    // Unnamed: a private pipe.
    EventObject(bool manual_reset, UniqueFd read_end, UniqueFd write_end);
    // Named: `fifo` opened for reading and writing; the flag lives in `file`.
    EventObject(bool manual_reset, UniqueFd fifo, NamedFile file);

    bool waitable() const override { return true; }
    Take tryTake() override;
    int readyFd() const override { return m_read.get(); }

    void set();
    void reset();

private:
    class StateLock;
    bool flag() const;
    void setFlag(bool value);
    int writeFd() const { return m_write ? m_write.get() : m_read.get(); }
    bool byteWaiting() const;
    void drain();

    bool m_manual_reset;
    bool m_flag = false;  // unnamed events only
    UniqueFd m_read;
    UniqueFd m_write;
    std::optional<NamedFile> m_file;
    std::mutex m_lock;  // this process's threads; the file lock covers the other processes
};

// An unnamed event, for the kernel's own use (thread ends) and for CreateEventA.
std::shared_ptr<EventObject> makeUnnamedEvent(bool manual_reset, bool initial_state);

}  // namespace platform::kernel
