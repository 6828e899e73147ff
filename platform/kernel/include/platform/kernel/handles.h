#pragma once
// Kernel object handles and waits.
//
// Every handle names one object of this process's handle table; a handle value that the table
// does not hold gives ERROR_INVALID_HANDLE instead of undefined behaviour. Mutexes, events and
// threads can be waited on; a mapping cannot.
#include "platform/base/types.h"
#include "platform/base/unique_handle.h"
#include "platform/kernel/export.h"

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080u;
inline constexpr DWORD WAIT_ABANDONED_0 = WAIT_ABANDONED;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
// WAIT_TIMEOUT (258) is a Win32 error number as well and lives in platform/base/errors.h.

// Access rights of the Open... calls. All objects of the runtime folder belong to the calling
// user, so the rights are accepted and not narrowed further.
inline constexpr DWORD SYNCHRONIZE = 0x00100000u;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001u;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x00000002u;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003u;

struct SECURITY_ATTRIBUTES;

// Closes one handle; the object goes away with its last handle (and, for a mapping, its last
// view) in every process.
PLATFORM_KERNEL_EXPORT BOOL CloseHandle(HANDLE handle);

// WAIT_OBJECT_0 when the object was signalled (a mutex is then owned, an auto-reset event reset),
// WAIT_ABANDONED when a mutex was taken over from a thread or process that died owning it,
// WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
PLATFORM_KERNEL_EXPORT DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Waits until any one of `count` objects is signalled and returns WAIT_OBJECT_0 + its index
// (the lowest index when several are), WAIT_ABANDONED_0 + index for an abandoned mutex,
// WAIT_TIMEOUT or WAIT_FAILED. Waiting for all objects at once (`wait_all`) is not offered and
// fails with ERROR_NOT_SUPPORTED.
PLATFORM_KERNEL_EXPORT DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles,
                                                    BOOL wait_all, DWORD milliseconds);

PLATFORM_KERNEL_EXPORT void Sleep(DWORD milliseconds);
PLATFORM_KERNEL_EXPORT DWORD GetCurrentProcessId();
PLATFORM_KERNEL_EXPORT DWORD GetCurrentThreadId();

namespace platform::kernel {

// The owner of a kernel handle, closed with CloseHandle.
struct HandleTraits {
    static HANDLE empty() { return nullptr; }
    static void close(HANDLE handle) { CloseHandle(handle); }
};
using UniqueKernelHandle = UniqueHandle<HandleTraits>;

}  // namespace platform::kernel
