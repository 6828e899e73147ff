/*
 * Tracks each thread's open CoInitialize calls in a thread-local count and does nothing else, so
 * one thread's calls never affect another's.
 */
#include "platform/com/apartment.h"

namespace {
thread_local int t_initialize_count = 0;
}  // namespace

HRESULT CoInitialize(void* reserved) {
    if (reserved != nullptr) return E_INVALIDARG;
    return t_initialize_count++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_initialize_count > 0) --t_initialize_count;
}

namespace platform::com {
int initializeCount() { return t_initialize_count; }
}  // namespace platform::com
