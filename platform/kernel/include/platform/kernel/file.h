#pragma once
// Files as kernel handles, for the few callers that write their own files directly (an event
// log). Files are created with mode 0600: they are the user's own. Only regular files open; a
// FIFO or a device is refused at once (ERROR_ACCESS_DENIED) instead of blocking the caller.
// Handles close with CloseHandle.
#include "platform/base/types.h"
#include "platform/kernel/export.h"
#include "platform/kernel/handles.h"

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001u;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;

// The share mode, security attributes, attributes and template are accepted and not used.
// Returns INVALID_HANDLE_VALUE on failure with the last error set (ERROR_FILE_NOT_FOUND,
// ERROR_FILE_EXISTS, ERROR_ACCESS_DENIED ...).
PLATFORM_KERNEL_EXPORT HANDLE CreateFileA(const char* name, DWORD desired_access, DWORD share_mode,
                                          SECURITY_ATTRIBUTES* attributes, DWORD disposition,
                                          DWORD flags_and_attributes, HANDLE template_file);
// Writes all `bytes` (a short write is retried); `written` (optional) receives the count.
PLATFORM_KERNEL_EXPORT BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written,
                                      void* overlapped);
// Reads up to `bytes`; 0 bytes read with TRUE means the end of the file.
PLATFORM_KERNEL_EXPORT BOOL ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read,
                                     void* overlapped);
PLATFORM_KERNEL_EXPORT BOOL FlushFileBuffers(HANDLE file);

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

// Moves the file position by `distance` from the start, the current position or the end; a
// position before the start fails with ERROR_INVALID_PARAMETER. `new_position` (optional) receives
// the position reached.
PLATFORM_KERNEL_EXPORT BOOL SetFilePointerEx(HANDLE file, LONGLONG distance, LONGLONG* new_position,
                                             DWORD move_method);
PLATFORM_KERNEL_EXPORT BOOL GetFileSizeEx(HANDLE file, LONGLONG* size);
PLATFORM_KERNEL_EXPORT BOOL DeleteFileA(const char* name);

namespace platform::kernel {
// A new empty file for reading and writing, made with mkstemp in the runtime folder (0600) and
// unlinked at once: it has no name, and it goes away with its handle even when the process dies.
PLATFORM_KERNEL_EXPORT HANDLE createTemporaryFile();
}  // namespace platform::kernel
