#pragma once
// Named shared memory.
//
// A named mapping is a file in the per-user runtime folder. It exists while any process holds a
// handle or a view of it; the last holder removes it, so a name that nobody holds any more is
// created afresh (zeroed) by the next caller, as a paging-file section would be.
#include "platform/base/types.h"
#include "platform/kernel/export.h"
#include "platform/kernel/handles.h"

inline constexpr DWORD PAGE_READONLY = 0x02u;
inline constexpr DWORD PAGE_READWRITE = 0x04u;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002u;
inline constexpr DWORD FILE_MAP_READ = 0x0004u;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001Fu;

// Only paging-file sections are offered: `file` must be INVALID_HANDLE_VALUE (otherwise
// ERROR_NOT_SUPPORTED) and the size must not be 0 (ERROR_INVALID_PARAMETER).
// With a name that exists already the existing section is opened and the last error is
// ERROR_ALREADY_EXISTS (ERROR_SUCCESS when this call created it). An existing section smaller
// than `maximum_size` is refused with ERROR_INVALID_PARAMETER, so that no caller works past its
// end. A section file of another user or open to group or others gives ERROR_ACCESS_DENIED.
PLATFORM_KERNEL_EXPORT HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* attributes,
                                                 DWORD protect, DWORD maximum_size_high,
                                                 DWORD maximum_size_low, const char* name);

// Opens an existing named section (ERROR_FILE_NOT_FOUND when there is none).
PLATFORM_KERNEL_EXPORT HANDLE OpenFileMappingA(DWORD desired_access, BOOL inherit_handle,
                                               const char* name);

// Maps `bytes` (0: the whole section) from `offset`, which must be a multiple of the page size.
// The view keeps the section alive after its handle is closed.
PLATFORM_KERNEL_EXPORT void* MapViewOfFile(HANDLE mapping, DWORD desired_access, DWORD offset_high,
                                           DWORD offset_low, std::size_t bytes);

// `base` must be an address MapViewOfFile returned.
PLATFORM_KERNEL_EXPORT BOOL UnmapViewOfFile(const void* base);

namespace platform::kernel {

// The owner of a view that MapViewOfFile returned, unmapped with UnmapViewOfFile.
struct ViewTraits {
    static void* empty() { return nullptr; }
    static void close(void* view) { UnmapViewOfFile(view); }
};
using UniqueView = UniqueHandle<ViewTraits>;

}  // namespace platform::kernel
