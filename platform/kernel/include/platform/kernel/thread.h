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
