#pragma once
// The logon name of the user running the process.
#include "platform/base/export.h"
#include "platform/base/types.h"

// Copies the name with its terminator; `*size` is the buffer's size in, the bytes written
// (terminator included) out. ERROR_INSUFFICIENT_BUFFER with the size needed when it is too small.
PLATFORM_BASE_EXPORT BOOL GetUserNameA(char* buffer, DWORD* size);
