#pragma once
// Per-thread COM start-up: each successful CoInitialize is matched by one CoUninitialize.
#include "platform/com/export.h"
#include "platform/com/unknown.h"

// S_OK for the thread's first call, S_FALSE for a nested one; `reserved` must be null
// (E_INVALIDARG otherwise).
PLATFORM_COM_EXPORT HRESULT CoInitialize(void* reserved);
// Ends one CoInitialize of the calling thread; without one it does nothing.
PLATFORM_COM_EXPORT void CoUninitialize();

namespace platform::com {
// How many CoInitialize calls of the calling thread are still open (for tests).
PLATFORM_COM_EXPORT int initializeCount();
}  // namespace platform::com
