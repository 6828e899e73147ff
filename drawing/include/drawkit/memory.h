#pragma once
// Memory functions: every block the library hands out is freed by the caller with dkWinMemFree.
#include "drawkit/types.h"

DRAWKIT_EXPORT void* dkWinMemAlloc(DKULONG size);     // zero-filled; null on failure
DRAWKIT_EXPORT void* dkWinMemAllocNoZ(DKULONG size);  // not cleared
// Resize *block (it may move); growth is zero-filled. DKERR_NOMEMORY keeps the old block.
DRAWKIT_EXPORT int dkWinMemReAlloc(void** block, DKULONG size);
DRAWKIT_EXPORT int dkWinMemReAllocNoZ(void** block, DKULONG size);
DRAWKIT_EXPORT void dkWinMemFree(const void* block);  // null is ignored
DRAWKIT_EXPORT DKULONG dkWinMemSize(const void* block);
DRAWKIT_EXPORT void* MMXMemSet(void* dest, int value, unsigned int count);
DRAWKIT_EXPORT void* MMXMemCpy(void* dest, const void* src, unsigned int count);

// The CDKBASE object that owns a drawing context (a hook's first argument).
DRAWKIT_EXPORT void* dkQueryClassPtr(void* context);
