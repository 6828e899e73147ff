#pragma once
// Threads as kernel objects: a thread handle is signalled when the thread has ended.
#include "platform/base/types.h"
#include "platform/kernel/export.h"
#include "platform/kernel/handles.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004u;
inline constexpr DWORD STILL_ACTIVE = 259;

// `stack_size` 0 takes the default. With CREATE_SUSPENDED the thread starts only at
// ResumeThread. `thread_id` (optional) receives the new thread's id.
PLATFORM_KERNEL_EXPORT HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, std::size_t stack_size,
                                           LPTHREAD_START_ROUTINE start, void* parameter,
                                           DWORD creation_flags, DWORD* thread_id);

// Returns the previous suspend count (1 for a thread created suspended, 0 for a running one),
// or 0xFFFFFFFF with the last error set. Only the initial suspension is offered.
PLATFORM_KERNEL_EXPORT DWORD ResumeThread(HANDLE thread);

// STILL_ACTIVE while the thread runs, then the start routine's result.
PLATFORM_KERNEL_EXPORT BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);

// Thread priorities. The value is kept per thread; only priorities below normal change how the
// system schedules the thread (a raise needs rights a user does not have).
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// ERROR_INVALID_PARAMETER for a value other than the seven above.
PLATFORM_KERNEL_EXPORT BOOL SetThreadPriority(HANDLE thread, int priority);
// THREAD_PRIORITY_ERROR_RETURN with the last error set for a handle that is not a thread.
PLATFORM_KERNEL_EXPORT int GetThreadPriority(HANDLE thread);
