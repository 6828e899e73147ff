#pragma once
// Memory that ran short while the process ran. Each allocation by operator new that fails notes
// it (through the handler that runProgram installs), and so does a layer that turns a thread it
// could not make into a failure result of its own (a null handle, FALSE, an error number). A
// program that fails after that ends with "out of memory" (platform/program), whatever its own
// message made of the failure that reached it.
#include "platform/base/export.h"

namespace platform {

PLATFORM_BASE_EXPORT void noteMemoryShortage() noexcept;

// Whether memory ran short since the process started.
PLATFORM_BASE_EXPORT bool memoryRanShort() noexcept;

}  // namespace platform
