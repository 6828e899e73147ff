/*
 * Provides Win32-style global memory on top of malloc, as one allocation that holds a header and
 * the caller's bytes. GlobalAlloc returns the header as the handle, and GlobalLock turns it into
 * the address of the bytes. Blocks never move, so the lock count is bookkeeping only, and
 * GlobalFree releases a block whatever its count.
 */
#include "platform/base/global_memory.h"

#include <malloc.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"

// The handle points at this header; the caller's bytes follow it, aligned for any type.
struct HGLOBAL__ {
    std::size_t size;
    UINT locks;
    alignas(std::max_align_t) unsigned char bytes[1];
};

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
    // For a count near the top of size_t the sum wraps round and comes out smaller than bytes,
    // which the next check reports as lack of memory.
    const std::size_t total = offsetof(HGLOBAL__, bytes) + (bytes == 0 ? 1 : bytes);
    if (total < bytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* memory = (flags & GMEM_ZEROINIT) != 0 ? std::calloc(1, total) : std::malloc(total);
    if (memory == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* block = new (memory) HGLOBAL__;
    block->size = bytes;
    block->locks = 0;
    return block;
}

void* GlobalLock(HGLOBAL block) {
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++block->locks;
    return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL block) {
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    --block->locks;
    // FALSE is also the answer for the last unlock, so the error is cleared to tell that success
    // from a failure.
    SetLastError(0);
    return block->locks != 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (block != nullptr) {
        block->~HGLOBAL__();
        std::free(block);
    }
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL block) { return block != nullptr ? block->size : 0; }

namespace platform {

void keepFreedBlocksForReuse(std::size_t blockBytes, std::size_t heldBytes) {
    // mallopt takes an int, so larger sizes are cut to INT_MAX instead of turning negative.
    const auto clamp = [](std::size_t bytes) {
        return static_cast<int>(bytes < static_cast<std::size_t>(INT_MAX) ? bytes : INT_MAX);
    };
    mallopt(M_MMAP_THRESHOLD, clamp(blockBytes));
    mallopt(M_TRIM_THRESHOLD, clamp(heldBytes));
}

}  // namespace platform
