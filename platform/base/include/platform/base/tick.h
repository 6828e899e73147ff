#pragma once
// A 32-bit millisecond tick count that wraps after about 49.7 days, as Windows' does. Code that
// compares ticks must subtract them as unsigned 32-bit values; tests inject a source to cross the
// wrap on purpose.
#include "platform/base/export.h"
#include "platform/base/types.h"

PLATFORM_BASE_EXPORT DWORD GetTickCount();

namespace platform {

using TickSource = DWORD (*)();
// Replaces the clock behind GetTickCount for the whole process; nullptr restores the real one.
PLATFORM_BASE_EXPORT void setTickSource(TickSource source);

}  // namespace platform
