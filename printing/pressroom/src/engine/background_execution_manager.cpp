#include "engine/background_execution_manager.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "foundation/crash_recovery.h"
#include "foundation/print_reg_key.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/thread.h"
#include "settings/utilities.h"

namespace pressroom {
namespace {

constexpr DWORD kDefaultStopTimeout = 20000;
constexpr REGSAM kKeyAccess = 0x2001F;

}  // namespace

// What the worker shares with its owner. The worker holds its own reference, so the events stay
// valid for it however long it runs after Stop gave up on it.
struct CBackgroundExecutionManager::Shared {
    explicit Shared(CBackgroundExecutionManager* manager)
        : owner(manager),
          wake(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          done(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

    CBackgroundExecutionManager* owner;
    std::atomic<bool> stop{false};
    platform::kernel::UniqueKernelHandle wake;  // auto-reset: wake-ups during a step fold into one
    platform::kernel::UniqueKernelHandle done;  // signalled when the worker leaves

    std::mutex lock;
    std::condition_variable left_work;
    bool working = false;  // inside DoWork; guarded by `lock`

    static DWORD run(void* parameter);
};

DWORD CBackgroundExecutionManager::Shared::run(void* parameter) {
    const std::shared_ptr<Shared> shared = std::move(*std::unique_ptr<std::shared_ptr<Shared>>(
        static_cast<std::shared_ptr<Shared>*>(parameter)));
    foundation::TzInitThreadExceptionHandling();
    for (;;) {
        WaitForSingleObject(shared->wake.get(), INFINITE);
        {
            // Checked under the lock that Shutdown waits with: once it has seen the stop and
            // no step running, the worker never touches its owner again.
            std::lock_guard guard(shared->lock);
            if (shared->stop) break;
            shared->working = true;
        }
        shared->owner->DoWork();
        {
            std::lock_guard guard(shared->lock);
            shared->working = false;
        }
        shared->left_work.notify_all();
    }
    SetEvent(shared->done.get());
    return 0;
}

CBackgroundExecutionManager::CBackgroundExecutionManager(int priority)
    : m_priority(priority), m_shared(std::make_shared<Shared>(this)) {}

CBackgroundExecutionManager::~CBackgroundExecutionManager() { Shutdown(); }

BOOL CBackgroundExecutionManager::Start() {
    if (m_started) return TRUE;

    foundation::CPrintRegKey key((GetPressRoomRegistryPath() + "Timeouts").c_str(), kKeyAccess);
    if (key.handle() != nullptr) {
        DWORD timeout = 0;
        if (key.GetDWORD("ThreadWaitForSelectOnInit", &timeout)) {
            m_stop_timeout = timeout;
        } else {
            m_stop_timeout = kDefaultStopTimeout;
            key.SetDWORD("ThreadWaitForSelectOnInit", kDefaultStopTimeout);
        }
    }

    auto parameter = std::make_unique<std::shared_ptr<Shared>>(m_shared);
    HANDLE thread =
        CreateThread(nullptr, 0, &Shared::run, parameter.get(), CREATE_SUSPENDED, nullptr);
    if (thread == nullptr) return FALSE;
    static_cast<void>(parameter.release());  // the worker owns it now
    {
        std::lock_guard guard(m_thread_lock);
        m_thread = thread;
    }
    SetPriority(m_priority);
    ResumeThread(thread);
    m_started = TRUE;
    return TRUE;
}

void CBackgroundExecutionManager::Stop() {
    if (!m_started) return;
    m_shared->stop = true;
    SetEvent(m_shared->wake.get());
    WaitForSingleObject(m_shared->done.get(), m_stop_timeout);
    m_started = FALSE;
    HANDLE thread = nullptr;
    {
        // Taken out first: a priority change from now on finds no worker.
        std::lock_guard guard(m_thread_lock);
        thread = std::exchange(m_thread, nullptr);
    }
    if (thread != nullptr) {
        WaitForSingleObject(thread, m_stop_timeout);
        CloseHandle(thread);
    }
}

void CBackgroundExecutionManager::Shutdown() {
    Stop();
    m_shared->stop = true;
    std::unique_lock guard(m_shared->lock);
    m_shared->left_work.wait(guard, [&] { return !m_shared->working; });
}

void CBackgroundExecutionManager::Wake() { SetEvent(m_shared->wake.get()); }

int CBackgroundExecutionManager::SetPriority(int priority) {
    std::lock_guard guard(m_thread_lock);
    if (m_thread == nullptr) return m_priority;
    const int before = m_priority.exchange(priority);
    SetThreadPriority(m_thread, priority);
    return before;
}

CBackgroundExecutionManagerEx::CBackgroundExecutionManagerEx(int normal, int high)
    : CBackgroundExecutionManager(normal), m_normal(normal), m_high(high) {}

void CBackgroundExecutionManagerEx::RaisePriority() {
    if (GetStoredPriority() != m_high) SetPriority(m_high);
}

void CBackgroundExecutionManagerEx::LowerPriority() {
    if (GetStoredPriority() != m_normal) SetPriority(m_normal);
}

}  // namespace pressroom
