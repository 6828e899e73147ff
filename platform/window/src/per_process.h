#pragma once
// The window module's process-wide state is made per process, as the kernel's objects are.
#include "platform/kernel/per_process.h"

namespace platform::window {

using platform::kernel::perProcess;

}  // namespace platform::window
