// Mutexes: robust recursive pthread mutexes, process-shared in a small mapped file when named.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>
#include <optional>

#include "named_file.h"
#include "object.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/unique_handle.h"
#include "platform/kernel/sync.h"

namespace platform::kernel {
namespace {

// The contents of a named mutex's file. It never leaves this machine, but every process that
// maps it must agree on the layout.
struct SharedMutexBlock {
    std::uint32_t magic;
    std::uint32_t reserved;
    pthread_mutex_t mutex;
};
static_assert(sizeof(SharedMutexBlock) == 48);
constexpr std::uint32_t kMutexMagic = 0x584D4C46;  // "FLMX"

DWORD initialiseMutex(pthread_mutex_t* mutex, bool shared) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    if (shared) pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    const int result = pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return result == 0 ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

class MutexObject final : public KernelObject {
public:
    // Unnamed: private to the process.
    MutexObject() : m_local(new SharedMutexBlock{}) {
        m_block = m_local.get();
        initialiseMutex(&m_block->mutex, false);
    }
    MutexObject(NamedFile file, UniqueMapping view)
        : m_file(std::move(file)),
          m_view(std::move(view)),
          m_block(static_cast<SharedMutexBlock*>(m_view.get().base)) {}
    ~MutexObject() override {
        // An owned robust mutex sits on its owner thread's robust list, which the C library and
        // the kernel write through; its memory must outlive that ownership. Closing the last
        // handle of an owned mutex is rare, so its few bytes are left behind.
        if (m_holds.load() > 0) {
            static_cast<void>(m_local.release());
            static_cast<void>(m_view.release());
            return;
        }
        if (!m_file) pthread_mutex_destroy(&m_block->mutex);
    }

    bool waitable() const override { return true; }
    Take tryTake() override { return result(pthread_mutex_trylock(&m_block->mutex)); }
    Take takeUntil(Clock::time_point deadline, bool forever) override {
        if (forever) return result(pthread_mutex_lock(&m_block->mutex));
        // Waited for in short slices: a waiter whose time runs out just as the mutex is let go
        // takes the one wake-up of that unlock with it, and those still waiting would sleep on,
        // the mutex free, to their own time-outs (with hundreds of processes of the user
        // waiting at once, for seconds). Each slice tries the mutex again.
        for (;;) {
            const timespec until = monotonic(std::min(deadline, Clock::now() + kSlice));
            const Take take =
                result(pthread_mutex_clocklock(&m_block->mutex, CLOCK_MONOTONIC, &until));
            if (take != Take::NotReady || Clock::now() >= deadline) return take;
        }
    }
    bool release() {
        if (pthread_mutex_unlock(&m_block->mutex) != 0) return false;
        --m_holds;
        return true;
    }

private:
    static constexpr auto kSlice = std::chrono::milliseconds(20);

    // The monotonic clock matches the deadline and is immune to changes of the wall clock.
    static timespec monotonic(Clock::time_point at) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max(at - Clock::now(), Clock::duration::zero()));
        const std::int64_t total =
            static_cast<std::int64_t>(now.tv_nsec) + left.count() % 1000000000;
        now.tv_sec += static_cast<time_t>(left.count() / 1000000000 + total / 1000000000);
        now.tv_nsec = static_cast<decltype(now.tv_nsec)>(total % 1000000000);
        return now;
    }

    Take result(int code) {
        switch (code) {
            case 0:
                ++m_holds;
                return Take::Taken;
            case EOWNERDEAD:
                // The owner died: the state it guarded may be half-changed, but the caller is
                // told so (WAIT_ABANDONED) and owns the mutex, which stays usable.
                pthread_mutex_consistent(&m_block->mutex);
                m_holds = 1;  // the dead owner's holds died with it
                return Take::Abandoned;
            case EBUSY:
            case ETIMEDOUT:
                return Take::NotReady;
            default:
                return Take::Failed;
        }
    }

    std::unique_ptr<SharedMutexBlock> m_local;
    std::optional<NamedFile> m_file;
    UniqueMapping m_view;  // of the named mutex's file
    SharedMutexBlock* m_block = nullptr;
    std::atomic<int> m_holds{0};  // ownerships taken through this object and not yet released
};

UniqueMapping mapBlock(int fd) {
    void* view =
        ::mmap(nullptr, sizeof(SharedMutexBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? UniqueMapping() : UniqueMapping({view, sizeof(SharedMutexBlock)});
}

HANDLE openMutex(const char* name, bool create, bool initial_owner) {
    NamedFile::Initialise initialise;
    if (create) {
        initialise = [](int fd, const std::filesystem::path&) -> DWORD {
            if (const DWORD error = sizeObjectFile(fd, sizeof(SharedMutexBlock));
                error != ERROR_SUCCESS)
                return error;
            const UniqueMapping view = mapBlock(fd);
            if (!view) return ERROR_NOT_ENOUGH_MEMORY;
            auto* block = new (view.get().base) SharedMutexBlock{};
            const DWORD error = initialiseMutex(&block->mutex, true);
            block->magic = kMutexMagic;
            return error;
        };
    }
    auto file = NamedFile::open("mutex", name, initialise, nullptr);
    if (!file) return fail(file.error());
    UniqueMapping view = mapBlock(file->fd());
    if (!view) return fail(ERROR_INVALID_HANDLE);  // not a mutex file (too short)
    if (static_cast<const SharedMutexBlock*>(view.get().base)->magic != kMutexMagic)
        return fail(ERROR_INVALID_HANDLE);
    const bool created = file->created();
    auto object = std::make_shared<MutexObject>(std::move(*file), std::move(view));
    if (created && initial_owner) object->tryTake();
    HANDLE handle = addHandle(std::move(object));
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

}  // namespace
}  // namespace platform::kernel

using namespace platform::kernel;

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL initial_owner, const char* name) {
    return entryPoint<HANDLE>(nullptr, [&]() -> HANDLE {
        if (name != nullptr) return openMutex(name, true, initial_owner != FALSE);
        auto object = std::make_shared<MutexObject>();
        if (initial_owner) object->tryTake();
        HANDLE handle = addHandle(std::move(object));
        SetLastError(ERROR_SUCCESS);
        return handle;
    });
}

HANDLE OpenMutexA(DWORD, BOOL, const char* name) {
    return entryPoint<HANDLE>(nullptr, [&]() -> HANDLE {
        if (name == nullptr) return fail(ERROR_INVALID_PARAMETER);
        return openMutex(name, false, false);
    });
}

BOOL ReleaseMutex(HANDLE mutex) {
    const auto object = objectAs<MutexObject>(mutex);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
