#pragma once
// Named and unnamed mutexes and events.
//
// A mutex is recursive and owned by a thread; one whose owner died (thread or whole process)
// passes to the next waiter, whose wait returns WAIT_ABANDONED. An event is auto-reset (a wait
// that succeeds resets it, so one waiter passes per SetEvent) or manual-reset (it stays set
// until ResetEvent). Named objects live in the per-user runtime folder and are shared by every
// process of the user that names them; the names are case-sensitive. Mutexes, events and
// mappings have separate name spaces.
#include "platform/base/types.h"
#include "platform/kernel/export.h"
#include "platform/kernel/handles.h"

// With a name that exists already the last error is ERROR_ALREADY_EXISTS and `initial_owner`
// is ignored (the creator decided); otherwise ERROR_SUCCESS.
PLATFORM_KERNEL_EXPORT HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initial_owner,
                                           const char* name);
PLATFORM_KERNEL_EXPORT HANDLE OpenMutexA(DWORD desired_access, BOOL inherit_handle,
                                         const char* name);
// Gives up one ownership; ERROR_NOT_OWNER when the calling thread does not own the mutex.
PLATFORM_KERNEL_EXPORT BOOL ReleaseMutex(HANDLE mutex);

// With a name that exists already the existing event keeps its kind and state, and the last
// error is ERROR_ALREADY_EXISTS.
PLATFORM_KERNEL_EXPORT HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manual_reset,
                                           BOOL initial_state, const char* name);
PLATFORM_KERNEL_EXPORT HANDLE OpenEventA(DWORD desired_access, BOOL inherit_handle,
                                         const char* name);
PLATFORM_KERNEL_EXPORT BOOL SetEvent(HANDLE event);
PLATFORM_KERNEL_EXPORT BOOL ResetEvent(HANDLE event);
