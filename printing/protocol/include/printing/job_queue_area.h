#pragma once
// JobQueueArea: a named shared mapping with its own named mutex, holding a header, an optional
// extra area and a fixed number of fixed-size record slots, created by whichever process comes
// first. Header (32-bit little-endian): tag, record count, capacity, change counter, extra
// size, command-pending flag (submit area), closing server (submit area: the main window of a
// server that has decided to close and takes no more commands, 0 when none); then the extra
// area; then the slots,
// each a 4-byte slot word and the record. Records fill slots 0 to count-1 in arrival order; a
// freed slot is filled with 0x50. Records that arrive while every slot is full wait, in order,
// in this process's own overflow list when it has one.
//
// The header is shared with every process of the user, so its record count is never trusted
// beyond the capacity this process opened the area with.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/kernel/kernel.h"

namespace printing {

inline constexpr DWORD kAreaHeaderSize = 28;
inline constexpr DWORD kSlotWordSize = 4;
inline constexpr BYTE kFreedSlotFill = 0x50;

// Answers of a walk's visitor.
enum WalkAnswer : int {
    kWalkContinue = 0,
    kWalkStop3 = 3,
    kWalkStop4 = 4,
    kWalkStop5 = 5,
    kWalkRemove = 6,          // remove the record and go on
    kWalkRemoveAndStop = 7,   // remove the record and stop
    kWalkChangedInPlace = 8,  // the visitor rewrote the record: counts as a change
};

// A window handle as the submit area's closing field holds it.
inline DWORD windowWord(const void* window) {
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(window));
}

class JobQueueArea {
public:
    using Visitor = int (*)(BYTE* record, void* first, void* second);

    JobQueueArea() = default;
    ~JobQueueArea();
    JobQueueArea(const JobQueueArea&) = delete;
    JobQueueArea& operator=(const JobQueueArea&) = delete;

    // Opens the mapping `name` or creates it with the size the arguments give, and the mutex
    // `mutexName`. A mapping created here with `initialise` set is zeroed and gets its header.
    // An existing mapping smaller than this size is refused. 1 on success; on failure
    // everything opened is closed. The mutex is waited for at most `timeoutMs` (a process of
    // the user stopped while it holds the area must not hold up its clients for good).
    BOOL Open(const char* name, const char* mutexName, DWORD recordSize, DWORD capacity,
              DWORD extraSize, DWORD overflowBlock, BOOL initialise, DWORD timeoutMs = INFINITE);
    // Records in the slots and in this process's overflow list; -1 on a closed area.
    LONG Count();
    BOOL Append(const void* record);
    // Copies the first record to `buffer` (may be null); 0 when there is none.
    BOOL Take(void* buffer);
    // Visits the records in order (slots, then overflow list); see WalkAnswer. Returns the
    // stopping answer 3, 4 or 5, 1 at the end, 0 on a closed area.
    int Walk(Visitor visitor, void* first, void* second);
    BOOL Drain();
    BYTE* ExtraArea();
    BOOL MarkChanged();
    void Close();

    bool isOpen() const { return static_cast<bool>(m_view); }
    DWORD recordSize() const { return m_record_size; }
    DWORD capacity() const { return m_capacity; }

    // The area's mutex held for several steps; the header and the slots may be used while it
    // lives. Record counts are clamped to the capacity when the lock is taken.
    class Lock {
    public:
        Lock(Lock&& other) noexcept;
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;
        ~Lock();

        // True when the previous holder died inside the mutex.
        bool abandoned() const { return m_abandoned; }
        DWORD slotCount() const;
        DWORD changeCounter() const;
        DWORD tag() const;
        DWORD pendingFlag() const;
        void setPendingFlag(DWORD value);
        // Submit area: the window (windowWord) of the server that closes, 0 when none does.
        DWORD closingServer() const;
        void setClosingServer(DWORD window);
        void markChanged();
        // The record of slot `index` (below the capacity).
        BYTE* record(DWORD index);

    private:
        friend class JobQueueArea;
        Lock(JobQueueArea* area, bool abandoned) : m_area(area), m_abandoned(abandoned) {}
        JobQueueArea* m_area;
        bool m_abandoned;
    };
    // Nothing on a closed area or when the mutex cannot be taken within `timeoutMs`.
    std::optional<Lock> lock(DWORD timeoutMs = INFINITE);

private:
    struct OverflowBlock {
        DWORD first = 0;  // slots before it were taken
        DWORD count = 0;  // slots used, taken ones included
        std::vector<BYTE> slots;
    };

    DWORD slotSize() const { return kSlotWordSize + m_record_size; }
    BYTE* header() const { return static_cast<BYTE*>(m_view.get()); }
    BYTE* slot(DWORD index) const;
    DWORD headerField(DWORD offset) const;
    void setHeaderField(DWORD offset, DWORD value);
    void bumpChangeCounter();

    // With the mutex held.
    void appendLocked(const void* record);
    void removeSlotLocked(DWORD index);
    void pushOverflow(const BYTE* slotImage);
    BYTE* overflowSlot(std::size_t index);
    void removeOverflow(std::size_t index);
    std::size_t overflowCount() const;

    std::string m_name;
    std::string m_mutex_name;
    platform::kernel::UniqueKernelHandle m_mutex;
    platform::kernel::UniqueKernelHandle m_mapping;
    platform::kernel::UniqueView m_view;
    DWORD m_record_size = 0;
    DWORD m_capacity = 0;
    DWORD m_extra_size = 0;
    DWORD m_overflow_block = 0;
    std::deque<OverflowBlock> m_overflow;
};

}  // namespace printing
