#include "foundation/sync_access.h"

namespace foundation {

void CSyncAccess::Lock() {
    // While somebody holds the object, wait until the hold ends; the holder itself passes
    // because the mutex is its own.
    if (m_hold_count.load() > 0) {
        m_hold_mutex.lock();
        m_hold_mutex.unlock();
    }
    m_operation_lock.lock();
}

void CSyncAccess::Unlock() { m_operation_lock.unlock(); }

BOOL CSyncAccess::HoldLock() {
    m_hold_mutex.lock();
    if (m_hold_depth++ == 0) m_hold_owner.store(std::this_thread::get_id());
    m_hold_count.fetch_add(1);
    return TRUE;
}

BOOL CSyncAccess::HoldUnlock() {
    if (m_hold_count.load() <= 0) {
        m_hold_count.store(0);
        return TRUE;
    }
    // Only the holder may end its hold: counting down another thread's hold would open the
    // object while that thread still relies on it.
    if (m_hold_owner.load() != std::this_thread::get_id()) return FALSE;
    if (--m_hold_depth == 0) m_hold_owner.store(std::thread::id());
    m_hold_count.fetch_sub(1);
    m_hold_mutex.unlock();
    return TRUE;
}

BOOL CSyncAccess::IsHeld() { return m_hold_count.load() > 0; }

}  // namespace foundation
