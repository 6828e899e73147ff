// Threads as kernel objects.
#include "platform/kernel/thread.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "event.h"
#include "object.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/memory_shortage.h"

namespace platform::kernel {
namespace {

class ThreadObject final : public KernelObject {
public:
    // What the new thread is handed: a reference to its own object.
    using Reference = std::shared_ptr<ThreadObject>;

    ThreadObject(LPTHREAD_START_ROUTINE start, void* parameter, bool suspended,
                 std::shared_ptr<EventObject> ended)
        : m_start(start),
          m_parameter(parameter),
          m_suspended(suspended),
          m_ended(std::move(ended)) {}

    bool waitable() const override { return true; }
    // An ended thread stays signalled: its event is manual-reset.
    Take tryTake() override { return m_ended->tryTake(); }
    int readyFd() const override { return m_ended->readyFd(); }

    DWORD resume() {
        std::lock_guard guard(m_lock);
        const DWORD previous = m_suspended ? 1 : 0;
        m_suspended = false;
        m_resumed.notify_all();
        return previous;
    }
    DWORD exitCode() {
        std::lock_guard guard(m_lock);
        return m_exit_code;
    }
    void setId(DWORD id) {
        // The nice value the thread inherited is its normal priority: lower ones count from it,
        // so a program started under nice still has its workers below its main thread.
        errno = 0;
        const int inherited = ::getpriority(PRIO_PROCESS, static_cast<id_t>(id));
        std::lock_guard guard(m_lock);
        m_id = id;
        if (errno == 0) m_normal_nice = inherited;
        m_resumed.notify_all();
    }

    static void* run(void* self_pointer) {
        // The thread owns one reference to its object for its whole life.
        const std::shared_ptr<ThreadObject> self =
            std::move(*std::unique_ptr<Reference>(static_cast<Reference*>(self_pointer)));
        self->setId(GetCurrentThreadId());
        {
            std::unique_lock lock(self->m_lock);
            self->m_resumed.wait(lock, [&] { return !self->m_suspended; });
        }
        const DWORD code = self->m_start(self->m_parameter);
        {
            std::lock_guard guard(self->m_lock);
            self->m_exit_code = code;
            self->m_exited = true;
        }
        self->m_ended->set();
        return nullptr;
    }

    int priority() {
        std::lock_guard guard(m_lock);
        return m_priority;
    }
    // Kept as asked; the thread's nice value follows only below normal, and a return towards
    // normal is applied when the system allows it.
    void setPriority(int priority) {
        const DWORD id = waitForId();
        std::lock_guard guard(m_lock);
        m_priority = priority;
        if (m_exited) return;  // its id may name another thread by now
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(id), niceFor(priority, m_normal_nice));
    }

    DWORD waitForId() {
        std::unique_lock lock(m_lock);
        m_resumed.wait(lock, [&] { return m_id != 0; });
        return m_id;
    }

private:
    LPTHREAD_START_ROUTINE m_start;
    void* m_parameter;
    std::mutex m_lock;
    std::condition_variable m_resumed;
    bool m_suspended;
    DWORD m_exit_code = STILL_ACTIVE;
    DWORD m_id = 0;
    int m_priority = THREAD_PRIORITY_NORMAL;
    int m_normal_nice = 0;
    bool m_exited = false;
    std::shared_ptr<EventObject> m_ended;

    static int niceFor(int priority, int normal) {
        constexpr int kLowestNice = 19;
        switch (priority) {
            case THREAD_PRIORITY_IDLE:
                return kLowestNice;
            case THREAD_PRIORITY_LOWEST:
                return std::min(normal + 10, kLowestNice);
            case THREAD_PRIORITY_BELOW_NORMAL:
                return std::min(normal + 5, kLowestNice);
            default:
                return normal;
        }
    }
};

}  // namespace
}  // namespace platform::kernel

using namespace platform::kernel;

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t stack_size, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD creation_flags, DWORD* thread_id) {
    auto ended = makeUnnamedEvent(true, false);
    if (start == nullptr || !ended) {
        SetLastError(start == nullptr ? ERROR_INVALID_PARAMETER : ERROR_OUTOFMEMORY);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>(
        start, parameter, (creation_flags & CREATE_SUSPENDED) != 0, std::move(ended));
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stack_size != 0) pthread_attr_setstacksize(&attributes, stack_size);
    std::unique_ptr<ThreadObject::Reference> reference(new (std::nothrow)
                                                           ThreadObject::Reference(object));
    pthread_t thread;
    const int result =
        reference ? pthread_create(&thread, &attributes, &ThreadObject::run, reference.get())
                  : ENOMEM;
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        // No stack could be mapped for it (the C library says EAGAIN for that too): the program
        // that fails of it says that memory ran short.
        if (result == EAGAIN || result == ENOMEM) platform::noteMemoryShortage();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    static_cast<void>(reference.release());  // the new thread took it
    if (thread_id != nullptr) *thread_id = object->waitForId();
    return addHandle(std::move(object));
}

DWORD ResumeThread(HANDLE thread) {
    const auto object = objectAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    return object->resume();
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code) {
    const auto object = objectAs<ThreadObject>(thread);
    if (!object || exit_code == nullptr) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exit_code = object->exitCode();
    return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    const auto object = objectAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    switch (priority) {
        case THREAD_PRIORITY_IDLE:
        case THREAD_PRIORITY_LOWEST:
        case THREAD_PRIORITY_BELOW_NORMAL:
        case THREAD_PRIORITY_NORMAL:
        case THREAD_PRIORITY_ABOVE_NORMAL:
        case THREAD_PRIORITY_HIGHEST:
        case THREAD_PRIORITY_TIME_CRITICAL:
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    object->setPriority(priority);
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    const auto object = objectAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return object->priority();
}
