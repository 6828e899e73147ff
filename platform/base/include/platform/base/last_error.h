#pragma once
// The calling thread's last error, as Win32 keeps it.
#include "platform/base/export.h"
#include "platform/base/types.h"

PLATFORM_BASE_EXPORT DWORD GetLastError();
PLATFORM_BASE_EXPORT void SetLastError(DWORD error);
