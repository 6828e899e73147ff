/*
 * Keeps an event's state twice: a flag holds the truth, and a byte in a pipe or FIFO wakes the
 * waiters. An unnamed event has its flag in memory and uses a pipe; a named one has its flag in a
 * shared file whose record also names the FIFO, so several processes work on the same state. The
 * entry points turn a handle or a name into an EventObject, whose state changes run under
 * StateLock so that flag and byte move together.
 */
#include "event.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/uuid.h"
#include "platform/kernel/sync.h"

namespace platform::kernel {
namespace {

// The contents of a named event's file.
struct EventFileRecord {
    std::uint32_t magic;
    std::uint32_t manual_reset;
    std::uint32_t signalled;
    std::uint32_t reserved;
    char fifo_name[48];  // "fifo." and a UUID, zero-terminated, in the same folder
};
static_assert(sizeof(EventFileRecord) == 64);
constexpr std::uint32_t kEventMagic = 0x56454C46;  // "FLEV"
constexpr off_t kSignalledAt = offsetof(EventFileRecord, signalled);

// The name becomes part of a path, so it is terminated here, must start with the prefix and may
// hold no slash, which keeps it inside the folder. A file too short for a record fails as well.
bool readRecord(int fd, EventFileRecord* record) {
    if (::pread(fd, record, sizeof *record, 0) != static_cast<ssize_t>(sizeof *record))
        return false;
    record->fifo_name[sizeof record->fifo_name - 1] = '\0';
    return record->magic == kEventMagic && std::strncmp(record->fifo_name, "fifo.", 5) == 0 &&
           std::strchr(record->fifo_name, '/') == nullptr;
}

void removeFifo(int fd, const std::filesystem::path& folder) {
    EventFileRecord record{};
    if (readRecord(fd, &record)) ::unlink((folder / record.fifo_name).c_str());
}

}  // namespace

// Takes the object's mutex, then the file's lock if there is one. The destructor body unlocks the
// file first, and m_guard releases the mutex after it.
class EventObject::StateLock {
public:
    explicit StateLock(EventObject& event) : m_event(event), m_guard(event.m_lock) {
        if (m_event.m_file) m_event.m_file->lockState();
    }
    ~StateLock() {
        if (m_event.m_file) m_event.m_file->unlockState();
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;

private:
    EventObject& m_event;
    std::lock_guard<std::mutex> m_guard;
};

EventObject::EventObject(bool manual_reset, UniqueFd read_end, UniqueFd write_end)
    : m_manual_reset(manual_reset), m_read(std::move(read_end)), m_write(std::move(write_end)) {}

EventObject::EventObject(bool manual_reset, UniqueFd fifo, NamedFile file)
    : m_manual_reset(manual_reset), m_read(std::move(fifo)), m_file(std::move(file)) {
    // A FIFO forgets its byte when nobody has it open; the flag in the file does not.
    StateLock lock(*this);
    if (flag() && !byteWaiting()) {
        const char byte = 1;
        static_cast<void>(::write(writeFd(), &byte, 1));
    }
}

// Call with StateLock held, as for setFlag. A failed or short read counts as not signalled.
bool EventObject::flag() const {
    if (!m_file) return m_flag;
    std::uint32_t value = 0;
    return ::pread(m_file->fd(), &value, sizeof value, kSignalledAt) == sizeof value && value != 0;
}

void EventObject::setFlag(bool value) {
    if (!m_file) {
        m_flag = value;
        return;
    }
    const std::uint32_t word = value ? 1 : 0;
    static_cast<void>(::pwrite(m_file->fd(), &word, sizeof word, kSignalledAt));
}

bool EventObject::byteWaiting() const {
    int waiting = 0;
    return ::ioctl(m_read.get(), FIONREAD, &waiting) == 0 && waiting > 0;
}

// Relies on the descriptor being non-blocking: a read on the empty pipe then fails and ends the
// loop instead of hanging.
void EventObject::drain() {
    char bytes[16];
    while (::read(m_read.get(), bytes, sizeof bytes) > 0) {
    }
}

// Decides by the flag, since one byte can wake several waiters: of two woken on an auto-reset
// event, the first clears the flag and gets Taken, the second finds it 0 and gets NotReady.
Take EventObject::tryTake() {
    StateLock lock(*this);
    if (!flag()) {
        // A holder that died between clearing the flag and emptying the pipe left a byte that
        // would wake every waiter for nothing.
        if (byteWaiting()) drain();
        return Take::NotReady;
    }
    if (!m_manual_reset) {
        // The flag goes first: a death before the drain leaves a stray byte, which the branch
        // above removes. The other order could leave a set flag with no byte to wake anyone.
        setFlag(false);
        drain();
    }
    return Take::Taken;
}

void EventObject::set() {
    StateLock lock(*this);
    setFlag(true);
    // A byte is added only when none waits, so three sets in a row before a wait still let just
    // one waiter through an auto-reset event.
    if (!byteWaiting()) {
        const char byte = 1;
        while (::write(writeFd(), &byte, 1) < 0 && errno == EINTR) {
        }
    }
}

void EventObject::reset() {
    StateLock lock(*this);
    setFlag(false);
    drain();
}

std::shared_ptr<EventObject> makeUnnamedEvent(bool manual_reset, bool initial_state) {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;
    auto event = std::make_shared<EventObject>(manual_reset, UniqueFd(ends[0]), UniqueFd(ends[1]));
    if (initial_state) event->set();
    return event;
}

namespace {

// Serves both create and open; without `create`, `initialise` stays empty. The record is read back
// in either case, so an existing event keeps its own kind whatever `manual_reset` says.
HANDLE openEvent(const char* name, bool create, bool manual_reset, bool initial_state) {
    NamedFile::Initialise initialise;
    if (create) {
        initialise = [=](int fd, const std::filesystem::path& folder) -> DWORD {
            EventFileRecord record{};
            record.magic = kEventMagic;
            record.manual_reset = manual_reset ? 1 : 0;
            // Only the flag is stored here; the EventObject constructor finds it set and writes
            // the matching byte.
            record.signalled = initial_state ? 1 : 0;
            const std::string fifo_name = "fifo." + newUuidString();
            std::memcpy(record.fifo_name, fifo_name.c_str(), fifo_name.size() + 1);
            if (::pwrite(fd, &record, sizeof record, 0) != static_cast<ssize_t>(sizeof record))
                return win32FromErrno(errno);
            if (::mkfifo((folder / fifo_name).c_str(), 0600) != 0) return win32FromErrno(errno);
            return ERROR_SUCCESS;
        };
    }
    auto file = NamedFile::open("event", name, initialise, removeFifo);
    if (!file) return fail(file.error());
    EventFileRecord record{};
    if (!readRecord(file->fd(), &record)) return fail(ERROR_INVALID_HANDLE);
    // Opening for both reading and writing keeps the open from waiting for a peer and reads from
    // reporting end of file.
    UniqueFd fifo(::open((file->folder() / record.fifo_name).c_str(),
                         O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fifo) return fail(win32FromErrno(errno));
    if (const DWORD error = checkPrivate(fifo.get(), S_IFIFO); error != ERROR_SUCCESS)
        return fail(error);
    // Read before `file` is moved into the object.
    const bool created = file->created();
    HANDLE handle = addHandle(
        std::make_shared<EventObject>(record.manual_reset != 0, std::move(fifo), std::move(*file)));
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

// The returned shared_ptr keeps the event alive through the caller's operation, even when the
// handle is closed meanwhile.
std::shared_ptr<EventObject> eventOf(HANDLE handle) {
    auto event = objectAs<EventObject>(handle);
    if (!event) SetLastError(ERROR_INVALID_HANDLE);
    return event;
}

}  // namespace
}  // namespace platform::kernel

using namespace platform::kernel;

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manual_reset, BOOL initial_state, const char* name) {
    return entryPoint<HANDLE>(nullptr, [&]() -> HANDLE {
        if (name != nullptr)
            return openEvent(name, true, manual_reset != FALSE, initial_state != FALSE);
        auto event = makeUnnamedEvent(manual_reset != FALSE, initial_state != FALSE);
        if (!event) return fail(ERROR_OUTOFMEMORY);
        HANDLE handle = addHandle(std::move(event));
        SetLastError(ERROR_SUCCESS);
        return handle;
    });
}

HANDLE OpenEventA(DWORD, BOOL, const char* name) {
    return entryPoint<HANDLE>(nullptr, [&]() -> HANDLE {
        if (name == nullptr) return fail(ERROR_INVALID_PARAMETER);
        return openEvent(name, false, false, false);
    });
}

BOOL SetEvent(HANDLE event) {
    const auto object = eventOf(event);
    if (!object) return FALSE;
    object->set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    const auto object = eventOf(event);
    if (!object) return FALSE;
    object->reset();
    return TRUE;
}
