#pragma once
// CBackgroundExecutionManager: one worker thread that sleeps until woken and then runs the
// derived class's DoWork once; wake-ups that arrive during a step fold into one. Stop asks the
// worker to end and waits for it at most the stop time-out ("ThreadWaitForSelectOnInit" under
// the engine's "Timeouts" key, 20000 ms when unset) per wait, so a step that hangs does not hang
// its owner. A derived class calls Shutdown first in its destructor: it also waits, without
// limit, until the worker can no longer touch the object.
// CBackgroundExecutionManagerEx switches the worker between a normal and a high priority.
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/base/types.h"

namespace pressroom {

class CBackgroundExecutionManager {
public:
    // `priority` is a thread priority (THREAD_PRIORITY_...), applied when the worker starts.
    explicit CBackgroundExecutionManager(int priority);
    CBackgroundExecutionManager(const CBackgroundExecutionManager&) = delete;
    CBackgroundExecutionManager& operator=(const CBackgroundExecutionManager&) = delete;
    virtual ~CBackgroundExecutionManager();

    // Starts the worker once: 1 when it runs (at once when already started), 0 when it could not
    // be created.
    BOOL Start();
    // Ends the worker; a step in progress is not interrupted. Returns after at most two stop
    // time-outs even when the step goes on.
    virtual void Stop();
    void Wake();
    // The priority before; stored and applied only while the worker exists. Any thread may call
    // it, also while another one stops the worker.
    int SetPriority(int priority);

    BOOL IsStarted() const { return m_started; }
    DWORD GetStopTimeout() const { return m_stop_timeout; }

protected:
    // One unit of the derived class's work, on the worker thread.
    virtual void DoWork() = 0;
    // Stop, then wait until the worker has left DoWork for good. For the destructor of a
    // derived class, before the data DoWork uses goes.
    void Shutdown();
    int GetStoredPriority() const { return m_priority; }

private:
    struct Shared;

    BOOL m_started = FALSE;
    // Raised and lowered by every thread that waits for the worker.
    std::atomic<int> m_priority;
    DWORD m_stop_timeout = 20000;
    std::shared_ptr<Shared> m_shared;  // with the worker: stop flag, events, where it is
    // The worker's handle; a waiting client raises the priority through it while the owner may
    // be stopping the worker and closing it.
    std::mutex m_thread_lock;
    HANDLE m_thread = nullptr;
};

class CBackgroundExecutionManagerEx : public CBackgroundExecutionManager {
public:
    CBackgroundExecutionManagerEx(int normal, int high);

    // To high before a client waits for the worker's result, back to normal afterwards.
    void RaisePriority();
    void LowerPriority();

private:
    int m_normal;
    int m_high;
};

}  // namespace pressroom
