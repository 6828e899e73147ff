#pragma once
// The module's counts that decide whether it may be unloaded: live objects (spooler objects and
// document print objects) and server locks (LockServer of the class objects).
#include "platform/base/types.h"

namespace pressroom {

void ModuleObjectCreated();
void ModuleObjectDestroyed();
LONG GetModuleObjectCount();
// Counts one lock more for a non-zero `lock`, one less otherwise.
void ModuleLockServer(BOOL lock);
LONG GetServerLockCount();

// S_OK while both counts are 0, S_FALSE otherwise.
HRESULT DllCanUnloadNow();

}  // namespace pressroom
