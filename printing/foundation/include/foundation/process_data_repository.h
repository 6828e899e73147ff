#pragma once
// The process data repository: one table of object slots that every module of the process
// carrying this code shares, without any of them knowing the others. The object broker keeps
// its bind context in slot -1.
//
// The table lives in the process page of the platform layer: the first module to attach
// prepares it, the last to detach removes it. Each slot holds an object with one reference
// owned by the table, or null.
#include "platform/base/types.h"
#include "platform/com/unknown.h"

namespace foundation {

class ProcessDataRepository {
public:
    // Slots with negative indexes (-1 ... -kNegativeSlots) and the capacity of positive ones.
    static constexpr INT kNegativeSlots = 511;
    static constexpr INT kPositiveSlots = 510;

    // Attaches this module; without the page (no memory) every call answers null.
    ProcessDataRepository();
    // Detaches; the last module to detach removes the table.
    ~ProcessDataRepository();
    ProcessDataRepository(const ProcessDataRepository&) = delete;
    ProcessDataRepository& operator=(const ProcessDataRepository&) = delete;

    // The object in a slot with a reference added for the caller, or null (also for index 0,
    // an index out of range and a positive slot not yet in use).
    IUnknown* Get(INT index);
    // Puts `object` (with a reference added) into a slot and returns what it held, whose
    // reference passes to the caller; null for the indexes Get refuses.
    IUnknown* Set(IUnknown* object, INT index);
    // For callers whose several steps must be atomic with respect to every module.
    void EnterLock();
    void LeaveLock();

    bool attached() const { return m_page != nullptr; }
    // Modules attached to the table, for tests.
    INT attachedModules();

private:
    struct Page;
    IUnknown** slot(INT index);

    Page* m_page = nullptr;
};

}  // namespace foundation
