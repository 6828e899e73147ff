/*
 * Keeps a queue of fixed-size records in a named shared mapping, guarded by a named mutex. Open
 * maps the area and the creator may initialise it; the public queue calls then go through lock(),
 * which repairs the count and refills free slots before handing out a Lock that releases the mutex
 * when destroyed. The header fields, extra bytes and slots are shared between processes, while the
 * overflow blocks belong to this object alone, so other processes neither see nor count records
 * waiting there. Operations that alter the queue also move the change counter in the header.
 */
#include "printing/job_queue_area.h"

#include <cstring>
#include <limits>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "printing/byte_fields.h"

namespace printing {
namespace {

constexpr DWORD kTagOffset = 0;
constexpr DWORD kCountOffset = 4;
constexpr DWORD kCapacityOffset = 8;
constexpr DWORD kChangeOffset = 12;
constexpr DWORD kExtraSizeOffset = 16;
constexpr DWORD kPendingOffset = 20;
constexpr DWORD kClosingOffset = 24;

}  // namespace

JobQueueArea::~JobQueueArea() { Close(); }

BOOL JobQueueArea::Open(const char* name, const char* mutexName, DWORD recordSize, DWORD capacity,
                        DWORD extraSize, DWORD overflowBlock, BOOL initialise, DWORD timeoutMs) {
    Close();
    if (name == nullptr || mutexName == nullptr) return 0;
    // Widened before multiplying, so an oversized request is refused instead of wrapping: 70000
    // slots of 70000 bytes need 4900000000 bytes, above the DWORD limit, but would wrap to
    // 605032704 in 32 bits.
    const std::uint64_t size =
        std::uint64_t{kAreaHeaderSize} + extraSize +
        std::uint64_t{capacity} * (std::uint64_t{recordSize} + kSlotWordSize);
    if (size > std::numeric_limits<DWORD>::max()) return 0;

    // The creator initialises the area while it holds the mutex, so that nobody appends to an
    // area that is about to be zeroed.
    m_mutex.reset(CreateMutexA(nullptr, FALSE, mutexName));
    if (!m_mutex) return 0;
    const DWORD waited = WaitForSingleObject(m_mutex.get(), timeoutMs);
    // An abandoned wait also grants ownership: the previous owner ended without releasing the
    // mutex.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        Close();
        return 0;
    }
    m_mapping.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       static_cast<DWORD>(size), name));
    // The last error has to be read before another system call can replace it; it alone tells a
    // new mapping from one that already existed.
    const bool created = m_mapping && GetLastError() != ERROR_ALREADY_EXISTS;
    if (m_mapping) m_view.reset(MapViewOfFile(m_mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!m_view) {
        ReleaseMutex(m_mutex.get());
        Close();
        return 0;
    }
    m_name = name;
    m_mutex_name = mutexName;
    m_record_size = recordSize;
    m_capacity = capacity;
    m_extra_size = extraSize;
    m_overflow_block = overflowBlock;
    // An area that already existed keeps its records and counters.
    if (created && initialise) {
        std::memset(header(), 0, static_cast<std::size_t>(size));
        setHeaderField(kTagOffset, 0);
        setHeaderField(kCapacityOffset, capacity);
        setHeaderField(kChangeOffset, 1);
        setHeaderField(kExtraSizeOffset, extraSize);
    }
    ReleaseMutex(m_mutex.get());
    return 1;
}

// Also serves Open's failure paths, so it must cope with a half-opened object. Records still
// waiting in the overflow list are lost here.
void JobQueueArea::Close() {
    m_view.reset();
    m_mapping.reset();
    m_mutex.reset();
    m_overflow.clear();
    m_record_size = m_capacity = m_extra_size = m_overflow_block = 0;
}

std::optional<JobQueueArea::Lock> JobQueueArea::lock(DWORD timeoutMs) {
    if (!isOpen()) return std::nullopt;
    const DWORD waited = WaitForSingleObject(m_mutex.get(), timeoutMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return std::nullopt;
    // Another process may have left any count behind (or died halfway through an update).
    DWORD count = headerField(kCountOffset);
    // Slot addresses are computed from this count, so an excessive value would lead outside the
    // slots.
    if (count > m_capacity) setHeaderField(kCountOffset, count = m_capacity);
    // Slots that another process freed take the oldest waiting records, so that arrival order
    // holds whoever takes.
    while (count < m_capacity && overflowCount() != 0) {
        std::memcpy(slot(count), overflowSlot(0), slotSize());
        removeOverflow(0);
        // The count rises only after the slot is filled, so a death during the copy leaves no
        // half-written record counted. With capacity 4, count 2 and three records waiting, two
        // move in and one stays.
        setHeaderField(kCountOffset, ++count);
    }
    return Lock(this, waited == WAIT_ABANDONED);
}

// The source gives up its area, otherwise both destructors would release the mutex.
JobQueueArea::Lock::Lock(Lock&& other) noexcept
    : m_area(std::exchange(other.m_area, nullptr)), m_abandoned(other.m_abandoned) {}

// Windows lets only the owning thread release a mutex, so a Lock must end on the thread that took
// it, and before the area is closed.
JobQueueArea::Lock::~Lock() {
    if (m_area != nullptr) ReleaseMutex(m_area->m_mutex.get());
}

DWORD JobQueueArea::Lock::slotCount() const { return m_area->headerField(kCountOffset); }
DWORD JobQueueArea::Lock::changeCounter() const { return m_area->headerField(kChangeOffset); }
DWORD JobQueueArea::Lock::tag() const { return m_area->headerField(kTagOffset); }
DWORD JobQueueArea::Lock::pendingFlag() const { return m_area->headerField(kPendingOffset); }
void JobQueueArea::Lock::setPendingFlag(DWORD value) {
    m_area->setHeaderField(kPendingOffset, value);
}
DWORD JobQueueArea::Lock::closingServer() const { return m_area->headerField(kClosingOffset); }
void JobQueueArea::Lock::setClosingServer(DWORD window) {
    m_area->setHeaderField(kClosingOffset, window);
}
void JobQueueArea::Lock::markChanged() { m_area->bumpChangeCounter(); }
BYTE* JobQueueArea::Lock::record(DWORD index) { return m_area->slot(index) + kSlotWordSize; }

// Slots follow the header and the extra bytes. The index is not checked, so callers keep it within
// the capacity.
BYTE* JobQueueArea::slot(DWORD index) const {
    return header() + kAreaHeaderSize + m_extra_size + std::size_t{index} * slotSize();
}

DWORD JobQueueArea::headerField(DWORD offset) const { return loadLe32(header() + offset); }
void JobQueueArea::setHeaderField(DWORD offset, DWORD value) {
    storeLe32(header() + offset, value);
}
// The counter wraps to zero after the largest DWORD, so compare it for difference, not for order.
void JobQueueArea::bumpChangeCounter() {
    setHeaderField(kChangeOffset, headerField(kChangeOffset) + 1);
}

LONG JobQueueArea::Count() {
    auto held = lock();
    if (!held) return -1;
    return static_cast<LONG>(held->slotCount() + overflowCount());
}

BOOL JobQueueArea::Append(const void* record) {
    auto held = lock();
    if (!held) return 0;
    appendLocked(record);
    return 1;
}

// The caller must hold the lock. The slot's leading word is stored as zero, with the record behind
// it.
void JobQueueArea::appendLocked(const void* record) {
    bumpChangeCounter();
    std::vector<BYTE> image(slotSize(), 0);
    if (m_record_size != 0) std::memcpy(image.data() + kSlotWordSize, record, m_record_size);
    // lock() has moved waiting records into free slots, so the overflow list is in use only
    // while every slot is full.
    if (m_overflow_block != 0 && headerField(kCountOffset) == m_capacity) {
        pushOverflow(image.data());
        return;
    }
    // With no slots, the shifting below would compute count - 1 from zero and move a huge range.
    if (m_capacity == 0) return;
    const DWORD count = headerField(kCountOffset);
    if (count < m_capacity) {
        std::memcpy(slot(count), image.data(), slotSize());
        setHeaderField(kCountOffset, count + 1);
        return;
    }
    // Full and no overflow list: the oldest record gives way.
    std::memmove(slot(0), slot(1), std::size_t{count - 1} * slotSize());
    // With four full slots, slots 1 to 3 have moved to 0 to 2 and the newcomer takes slot 3; the
    // count stays 4.
    std::memcpy(slot(count - 1), image.data(), slotSize());
}

// A null buffer discards the oldest record. The change counter moves even when the queue turns out
// to be empty.
BOOL JobQueueArea::Take(void* buffer) {
    auto held = lock();
    if (!held) return 0;
    bumpChangeCounter();
    if (held->slotCount() == 0) return 0;
    if (buffer != nullptr && m_record_size != 0)
        std::memcpy(buffer, slot(0) + kSlotWordSize, m_record_size);
    removeSlotLocked(0);
    return 1;
}

// Needs the lock and an index below the count. Removing index 1 of 4 moves two slots down and
// leaves slot 3 to be refilled or cleared.
void JobQueueArea::removeSlotLocked(DWORD index) {
    const DWORD count = headerField(kCountOffset);
    std::memmove(slot(index), slot(index + 1), std::size_t{count - 1 - index} * slotSize());
    if (overflowCount() != 0) {
        // The oldest waiting record takes the freed last slot, so the count does not change.
        std::memcpy(slot(count - 1), overflowSlot(0), slotSize());
        removeOverflow(0);
        return;
    }
    std::memset(slot(count - 1), kFreedSlotFill, slotSize());
    setHeaderField(kCountOffset, count - 1);
}

// Visits slots and then overflow records under one running index, with the mutex held throughout.
// Returns 0 if the lock fails, the visitor's own code for the three plain stops, and otherwise 1.
int JobQueueArea::Walk(Visitor visitor, void* first, void* second) {
    auto held = lock();
    if (!held) return 0;
    std::size_t index = 0;
    while (true) {
        // Read again on each pass because a removal may have lowered it.
        const DWORD in_slots = held->slotCount();
        if (index >= in_slots + overflowCount()) return 1;
        BYTE* record = index < in_slots ? slot(static_cast<DWORD>(index)) + kSlotWordSize
                                        : overflowSlot(index - in_slots) + kSlotWordSize;
        const int answer = visitor(record, first, second);
        switch (answer) {
            case kWalkStop3:
            case kWalkStop4:
            case kWalkStop5:
                return answer;
            case kWalkRemove:
            case kWalkRemoveAndStop:
                bumpChangeCounter();
                if (index < in_slots)
                    removeSlotLocked(static_cast<DWORD>(index));
                else
                    removeOverflow(index - in_slots);
                if (answer == kWalkRemoveAndStop) return 1;
                continue;  // the next record now sits at the same index
            case kWalkChangedInPlace:
                bumpChangeCounter();
                break;
            default:
                break;
        }
        ++index;
    }
}

BOOL JobQueueArea::Drain() {
    auto held = lock();
    if (!held) return 0;
    // Take locks again, which a Windows mutex allows its owning thread; the outer lock keeps other
    // processes from appending between takes. Each removal pulls in a waiting record, so the
    // overflow list empties too.
    while (Take(nullptr)) {
    }
    return 1;
}

// Takes no lock, so callers must arrange their own exclusion; the pointer is valid only until
// Close.
BYTE* JobQueueArea::ExtraArea() {
    if (!isOpen()) return nullptr;
    return header() + kAreaHeaderSize;
}

BOOL JobQueueArea::MarkChanged() {
    auto held = lock();
    if (!held) return 0;
    bumpChangeCounter();
    return 1;
}

std::size_t JobQueueArea::overflowCount() const {
    std::size_t total = 0;
    // Records before first are already removed, so a block with first 2 and count 5 holds three.
    for (const auto& block : m_overflow) total += block.count - block.first;
    return total;
}

void JobQueueArea::pushOverflow(const BYTE* slotImage) {
    // Space freed at the front of a block is not reused; once count reaches the block size, a new
    // block is started.
    if (m_overflow.empty() || m_overflow.back().count == m_overflow_block) {
        OverflowBlock block;
        block.slots.resize(std::size_t{m_overflow_block} * slotSize());
        m_overflow.push_back(std::move(block));
    }
    OverflowBlock& block = m_overflow.back();
    std::memcpy(block.slots.data() + std::size_t{block.count} * slotSize(), slotImage, slotSize());
    ++block.count;
}

BYTE* JobQueueArea::overflowSlot(std::size_t index) {
    for (auto& block : m_overflow) {
        const std::size_t here = block.count - block.first;
        // With first 2, index 1 lies at position 3 of the block.
        if (index < here) return block.slots.data() + (block.first + index) * slotSize();
        index -= here;
    }
    return nullptr;
}

void JobQueueArea::removeOverflow(std::size_t index) {
    for (auto it = m_overflow.begin(); it != m_overflow.end(); ++it) {
        const std::size_t here = it->count - it->first;
        if (index >= here) {
            index -= here;
            continue;
        }
        if (index == 0) {
            // Removing the front only advances first, so the usual oldest-first removal copies
            // nothing.
            ++it->first;
        } else {
            BYTE* at = it->slots.data() + (it->first + index) * slotSize();
            std::memmove(at, at + slotSize(), (here - index - 1) * slotSize());
            --it->count;
        }
        // Emptied blocks are dropped at once; erasing invalidates the iterator, so the loop must
        // end here.
        if (it->first == it->count) m_overflow.erase(it);
        return;
    }
}

}  // namespace printing
