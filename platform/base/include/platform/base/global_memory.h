#pragma once
// The global heap: blocks handed between a caller and a system call by handle (the common
// dialogs' DEVMODE and DEVNAMES blocks). A block stays where it is; the lock count is kept so
// that GlobalUnlock answers as callers expect.
#include <cstddef>

#include "platform/base/export.h"
#include "platform/base/types.h"

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

// GlobalUnlock's error for a block that was not locked.
inline constexpr DWORD ERROR_NOT_LOCKED = 158;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new block of `bytes` (zeroed with GMEM_ZEROINIT); null with ERROR_NOT_ENOUGH_MEMORY.
PLATFORM_BASE_EXPORT HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);
// The block's bytes; the lock count goes up. Null (ERROR_INVALID_HANDLE) for a null handle.
PLATFORM_BASE_EXPORT void* GlobalLock(HGLOBAL block);
// TRUE while the block stays locked; FALSE with last error 0 when this was its last lock, or
// with ERROR_NOT_LOCKED when it was not locked.
PLATFORM_BASE_EXPORT BOOL GlobalUnlock(HGLOBAL block);
// Null once freed (a null handle is nothing to free).
PLATFORM_BASE_EXPORT HGLOBAL GlobalFree(HGLOBAL block);
// The size asked for at GlobalAlloc; 0 for a null handle.
PLATFORM_BASE_EXPORT std::size_t GlobalSize(HGLOBAL block);

// The process heap keeps freed blocks of up to `blockBytes` each, and up to `heldBytes` of free
// memory at its top, for reuse instead of handing them back to the system: a short-lived process
// that frees and allocates large blocks over and over then faults no fresh pages in for each one.
namespace platform {
PLATFORM_BASE_EXPORT void keepFreedBlocksForReuse(std::size_t blockBytes, std::size_t heldBytes);
}  // namespace platform
