/*
 * Wraps the system's printer and device-context calls as methods that answer with an HRESULT. Such
 * a method checks its output pointer and hands a small lambda to runLocked, which takes the call
 * lock, makes the call and turns the outcome into the result code. The raw system answer goes out
 * through the caller's pointer, while the lambda's true or false decides success. The lock joins
 * an in-process lock to a named mutex, so these calls run one at a time across the processes that
 * share the mutex name.
 */
#include <cfenv>
#include <cstdint>
#include <exception>
#include <new>

#include "engine/module.h"
#include "engine/print_spooler_object.h"
#include "foundation/sync_access.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/classlib/exception.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/sync.h"
#include "platform/spooler/spooler.h"

namespace pressroom {

// The operation lock with the session-wide mutex and the caller's floating-point environment.
// A mutex that could not be made is tried again at each lock; until it exists, calls that need
// it fail with the reason (Serialised) instead of running beside other processes' calls.
class CPrintSpooler::CallLock final : public foundation::CSyncAccess {
public:
    // A failure here is not reported at once; the reason is kept, and the first Lock tries again.
    CallLock() { makeMutex(); }

    void Lock() override {
        // The in-process lock comes first, so the mutex handle, the count and the saved
        // environment are changed only by the thread that holds it.
        CSyncAccess::Lock();
        // On this early return the in-process lock stays held but m_taken is not raised, so the
        // matching Unlock leaves the mutex alone.
        if (!m_mutex && !makeMutex()) return;
        // A mutex left by a process that died counts as taken (WAIT_ABANDONED).
        WaitForSingleObject(m_mutex.get(), INFINITE);
        // A driver may change rounding or exception masks during a call. The state is saved here
        // and put back in Unlock, so the caller does not inherit such changes.
        std::fegetenv(&m_environment);
        ++m_taken;
    }
    void Unlock() override {
        // Counting keeps releases matched to waits. If an outer Lock found no mutex and a nested
        // one made it, m_taken is 1: the inner Unlock releases the mutex, and the outer one finds
        // 0 and frees only the in-process lock.
        if (m_taken > 0) {
            --m_taken;
            std::fesetenv(&m_environment);
            ReleaseMutex(m_mutex.get());
        }
        CSyncAccess::Unlock();
    }
    // Under the lock: 0 when the mutex is held, else why it could not be made.
    DWORD Serialised() const { return m_mutex ? 0 : m_error; }

private:
    bool makeMutex() {
        // The mutex is created unowned, so Lock must still wait for it. When another process made
        // it first, the handle is valid and the "already exists" error is dropped below.
        m_mutex.reset(CreateMutexA(nullptr, FALSE, kSpoolerMutexName));
        m_error = m_mutex ? 0 : GetLastError();
        // Serialised uses 0 to mean that the mutex is held, so a missing mutex must never be
        // stored with error 0.
        if (!m_mutex && m_error == 0) m_error = ERROR_INVALID_HANDLE;
        return static_cast<bool>(m_mutex);
    }

    platform::kernel::UniqueKernelHandle m_mutex;
    DWORD m_error = 0;
    int m_taken = 0;  // how many nested locks took the mutex
    std::fenv_t m_environment{};
};

namespace {

// Chooses how runLocked reports a failure: for DeviceContext the last error is used only on NT
// systems.
enum class Kind { Spooler, DeviceContext };
// Yes turns an exception thrown during the call into E_UNEXPECTED; No lets it pass on to the
// caller.
enum class Guard { No, Yes };

// Ties the lock to a scope, so each return in runLocked, and an exception passing through it,
// releases the lock.
class Held {
public:
    explicit Held(foundation::CSyncAccess& lock) : m_lock(lock) { m_lock.Lock(); }
    ~Held() { m_lock.Unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    foundation::CSyncAccess& m_lock;
};

// On 64-bit systems INVALID_HANDLE_VALUE has all 64 bits set, so a 32-bit -1 that was widened with
// zeros, 0xFFFFFFFF, needs a test of its own.
bool isInvalid(HANDLE handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    return value == 0 || handle == INVALID_HANDLE_VALUE || value == 0xFFFFFFFFu;
}

}  // namespace

namespace {

// One locked call: `call` makes the system call, stores its answer and tells whether it passed
// the method's success test. A failure is reported with the thread's last error; a failure that
// left no error still fails (E_FAIL), and an error left over from an earlier call is not taken
// for this one's.
template <class CallLock, class Call>
HRESULT runLocked(CallLock& lock, DADVersion& version, Kind kind, Guard guard, Call&& call) {
    Held held(lock);
    // Without the mutex the system call is not made and the lambda does not run, so the outputs it
    // would fill stay as they were. Error 5, for example, comes back as 0x80070005.
    if (const DWORD missing = lock.Serialised()) return HRESULT_FROM_WIN32(missing);
    bool passed = false;
    DWORD error = 0;
    auto attempt = [&] {
        SetLastError(ERROR_SUCCESS);
        passed = call();
        // The error is read right after the call, before the unlock makes system calls that could
        // replace it.
        error = GetLastError();
    };
    if (guard == Guard::Yes) {
        try {
            attempt();
        } catch (CException* e) {
            // The class library throws its exceptions as pointers, so whoever catches one must
            // delete it. The lock is released by Held on this return as well.
            e->Delete();
            return E_UNEXPECTED;
        } catch (const std::exception&) {
            return E_UNEXPECTED;
        }
    } else {
        attempt();
    }
    // Success is decided by the lambda alone; an error code that a successful call left behind is
    // ignored.
    if (passed) return S_OK;
    if (kind == Kind::DeviceContext && !version.IsNT()) return E_FAIL;
    return error > 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

// The lock is made before the object is counted. If that allocation throws, neither the count nor
// the destructor runs, so the module's object count stays balanced.
CPrintSpooler::CPrintSpooler() : m_lock(std::make_unique<CallLock>()) { ModuleObjectCreated(); }

CPrintSpooler::~CPrintSpooler() { ModuleObjectDestroyed(); }

HRESULT CPrintSpooler::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) return E_INVALIDARG;
    // Both ids get the same pointer, as COM requires for comparing objects by their IUnknown.
    if (riid == IID_IUnknown || riid == IID_IPrintSpooler) {
        *ppvObject = static_cast<IPrintSpooler*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

// There is nothing to prepare, because the constructor has already made the lock; the engine's
// start still checks this answer.
HRESULT CPrintSpooler::Initialize() { return S_OK; }

HRESULT CPrintSpooler::GetOSVersion(INT* kind) {
    if (kind == nullptr) return E_INVALIDARG;
    *kind = m_version.GetKind();
    return S_OK;
}

HRESULT CPrintSpooler::EnumPrinters(DWORD flags, const char* name, DWORD level, BYTE* buffer,
                                    DWORD size, DWORD* needed, DWORD* returned, BOOL* result) {
    if (result == nullptr) return E_INVALIDARG;
    // A sizing call with too small a buffer counts as a failure: result is 0, needed holds the
    // bytes wanted, and error 122 comes back as 0x8007007A. Callers must expect that code here and
    // in the other methods that fill a buffer.
    return runLocked(*m_lock, m_version, Kind::Spooler, Guard::No, [&]() -> bool {
        *result = EnumPrintersA(flags, name, level, buffer, size, needed, returned);
        return *result != 0;
    });
}

HRESULT CPrintSpooler::EnumForms(HANDLE printer, DWORD level, BYTE* buffer, DWORD size,
                                 DWORD* needed, DWORD* returned, BOOL* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::Spooler, Guard::No, [&]() -> bool {
        *result = EnumFormsA(printer, level, buffer, size, needed, returned);
        return *result != 0;
    });
}

HRESULT CPrintSpooler::DeviceCapabilities(const char* device, const char* port, WORD capability,
                                          char* output, const DEVMODEA* devmode, int* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        *result = DeviceCapabilitiesA(device, port, capability, output, devmode);
        // Only -1 means failure; 0 is a valid answer and gives S_OK.
        return *result != -1;
    });
}

HRESULT CPrintSpooler::DocumentProperties(HWND window, HANDLE printer, const char* device,
                                          DEVMODEA* out, const DEVMODEA* in, DWORD mode,
                                          LONG* result) {
    if (result == nullptr) return E_INVALIDARG;
    // A null printer is passed on to the system, while the two forms of -1 are refused before the
    // lock is taken.
    if (printer != nullptr && isInvalid(printer)) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::Spooler, Guard::No, [&]() -> bool {
        *result = DocumentPropertiesA(window, printer, device, out, in, mode);
        // Only negative answers fail. A dialog that the user cancelled returns IDCANCEL (2) and so
        // gives S_OK; callers must read result to tell it from IDOK (1).
        return *result >= 0;
    });
}

HRESULT CPrintSpooler::OpenPrinter(const char* name, HANDLE* printer,
                                   const PRINTER_DEFAULTSA* defaults, BOOL* result) {
    // Nothing is written through a missing handle pointer.
    if (printer == nullptr) return E_INVALIDARG;
    *printer = INVALID_HANDLE_VALUE;
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::Spooler, Guard::No, [&]() -> bool {
        // The handle is opened into a local and copied out only on success. After a failure the
        // caller's variable keeps INVALID_HANDLE_VALUE, which IsInvalidHandle recognises.
        HANDLE opened = nullptr;
        *result = OpenPrinterA(name, &opened, defaults);
        if (*result) *printer = opened;
        return *result != 0;
    });
}

HRESULT CPrintSpooler::ClosePrinter(HANDLE printer, BOOL* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::Spooler, Guard::No, [&]() -> bool {
        *result = ::ClosePrinter(printer);
        return *result != 0;
    });
}

HRESULT CPrintSpooler::GetPrinter(HANDLE printer, DWORD level, BYTE* buffer, DWORD size,
                                  DWORD* needed, BOOL* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::Spooler, Guard::No, [&]() -> bool {
        *result = GetPrinterA(printer, level, buffer, size, needed);
        return *result != 0;
    });
}

HRESULT CPrintSpooler::CreateDC(const char* driver, const char* device, const char* output,
                                const DEVMODEA* devmode, HDC* dc) {
    if (dc == nullptr) return E_INVALIDARG;
    // If the driver throws, the assignment never happens: the method answers E_UNEXPECTED and dc
    // keeps the value it had before the call.
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        *dc = CreateDCA(driver, device, output, devmode);
        return *dc != nullptr;
    });
}

HRESULT CPrintSpooler::CreateIC(const char* driver, const char* device, const char* output,
                                const DEVMODEA* devmode, HDC* dc) {
    if (dc == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        *dc = CreateICA(driver, device, output, devmode);
        return *dc != nullptr;
    });
}

HRESULT CPrintSpooler::DeleteDC(HDC dc, BOOL* result) {
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        // The leading :: selects the system function, since the method of the same name hides it
        // inside the class. Unlike the other outputs, result may be null here, and the HRESULT
        // then carries the outcome alone.
        const BOOL deleted = ::DeleteDC(dc);
        if (result != nullptr) *result = deleted;
        return deleted != 0;
    });
}

HRESULT CPrintSpooler::ResetDC(HDC dc, const DEVMODEA* devmode, HDC* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        *result = ResetDCA(dc, devmode);
        return *result != nullptr;
    });
}

HRESULT CPrintSpooler::GetDeviceCaps(HDC dc, int index, int* value) {
    if (value == nullptr) return E_INVALIDARG;
    // Every value, 0 included, is passed on as an answer, so the lambda reports success each time
    // and only a missing mutex makes this method fail.
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::No, [&]() -> bool {
        *value = ::GetDeviceCaps(dc, index);
        return true;
    });
}

HRESULT CPrintSpooler::GetPrinterDriver(HANDLE printer, const char* environment, DWORD level,
                                        BYTE* buffer, DWORD size, DWORD* needed, BOOL* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::Spooler, Guard::No, [&]() -> bool {
        *result = GetPrinterDriverA(printer, environment, level, buffer, size, needed);
        return *result != 0;
    });
}

HRESULT CPrintSpooler::GetGraphicsMode(HDC dc, int* mode) {
    if (mode == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        *mode = ::GetGraphicsMode(dc);
        // Zero is the system's failure answer; the valid modes start at 1.
        return *mode != 0;
    });
}

HRESULT CPrintSpooler::StartDoc(HDC dc, const DOCINFOA* info, int* job) {
    if (job == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        *job = StartDocA(dc, info);
        // A job id is above 0. An answer of 0 or less fails, yet it is still stored in job for the
        // caller to read. The other document and page calls below use the same test.
        return *job > 0;
    });
}

HRESULT CPrintSpooler::EndDoc(HDC dc, int* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        *result = ::EndDoc(dc);
        return *result > 0;
    });
}

HRESULT CPrintSpooler::AbortDoc(HDC dc, int* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        *result = ::AbortDoc(dc);
        return *result > 0;
    });
}

HRESULT CPrintSpooler::StartPage(HDC dc, int* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        *result = ::StartPage(dc);
        return *result > 0;
    });
}

HRESULT CPrintSpooler::EndPage(HDC dc, int* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::DeviceContext, Guard::Yes, [&]() -> bool {
        *result = ::EndPage(dc);
        return *result > 0;
    });
}

HRESULT CPrintSpooler::SetJob(HANDLE printer, DWORD job, DWORD level, BYTE* info, DWORD command,
                              BOOL* result) {
    if (result == nullptr) return E_INVALIDARG;
    return runLocked(*m_lock, m_version, Kind::Spooler, Guard::No, [&]() -> bool {
        *result = SetJobA(printer, job, level, info, command);
        return *result != 0;
    });
}

HRESULT CPrintSpooler::EnumJobs(HANDLE printer, DWORD first, DWORD count, DWORD level, BYTE* buffer,
                                DWORD size, DWORD* needed, DWORD* returned, BOOL* result) {
    if (result == nullptr) return E_INVALIDARG;
    // An empty queue is no failure: the call succeeds with returned set to 0.
    return runLocked(*m_lock, m_version, Kind::Spooler, Guard::No, [&]() -> bool {
        *result = EnumJobsA(printer, first, count, level, buffer, size, needed, returned);
        return *result != 0;
    });
}

HRESULT CPrintSpooler::Lock() {
    // The hold is placed on the same lock object that runLocked takes for each system call.
    m_lock->HoldLock();
    return S_OK;
}

HRESULT CPrintSpooler::Unlock() {
    m_lock->HoldUnlock();
    return S_OK;
}

// S_FALSE is a success code, so SUCCEEDED() is true for both answers; callers must compare with
// S_OK.
HRESULT CPrintSpooler::IsLocked() { return m_lock->IsHeld() ? S_OK : S_FALSE; }

BOOL CPrintSpooler::IsInvalidHandle(HANDLE handle) { return isInvalid(handle) ? 1 : 0; }

HRESULT CPrintSpoolerFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) return E_INVALIDARG;
    *ppvObject = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    CPrintSpooler* spooler = nullptr;
    // The constructor allocates its lock as well, so an ordinary new with a catch turns a shortage
    // in either allocation into E_OUTOFMEMORY.
    try {
        spooler = new CPrintSpooler;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return queryAndRelease(spooler, riid, ppvObject);
}

HRESULT CPrintSpoolerFactory::LockServer(BOOL lock) {
    ModuleLockServer(lock);
    return S_OK;
}

}  // namespace pressroom
