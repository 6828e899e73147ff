#pragma once
// CSyncAccess: the lock base of objects shared between threads of one process.
//
// A short operation lock is held around every operation (Lock/Unlock). A client that needs
// several operations to see the object unchanged takes the counted hold first (HoldLock) and
// lets go after the last one (HoldUnlock): meanwhile every other thread blocks in Lock, while
// the holder passes because the hold mutex is its own. Lock order: hold mutex (only waited for
// by Lock, never kept), then the operation lock, then whatever a derived class adds.
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/base/types.h"

namespace foundation {

class CSyncAccess {
public:
    CSyncAccess() = default;
    CSyncAccess(const CSyncAccess&) = delete;
    CSyncAccess& operator=(const CSyncAccess&) = delete;
    virtual ~CSyncAccess() = default;

    virtual void Lock();
    virtual void Unlock();

    // Waits for the hold mutex and counts one more hold; holds nest on the holding thread.
    BOOL HoldLock();
    // Ends one hold of the calling thread. Without any hold the count stays 0 and 1 is
    // returned; a thread that is not the holder gets 0 and changes nothing.
    BOOL HoldUnlock();
    BOOL IsHeld();

private:
    std::recursive_mutex m_operation_lock;
    std::recursive_mutex m_hold_mutex;
    std::atomic<std::thread::id> m_hold_owner{};
    int m_hold_depth = 0;  // times the owner took m_hold_mutex; only the owner touches it
    std::atomic<INT> m_hold_count{0};
};

}  // namespace foundation
