/*
 * Keeps two process-wide atomic counts, live objects and server locks, and allows unloading only
 * while both are zero, so each increment needs its matching decrement.
 */
#include "engine/module.h"

#include <atomic>

#include "platform/base/errors.h"

namespace pressroom {
namespace {

std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_server_locks{0};

}  // namespace

void ModuleObjectCreated() { ++g_objects; }
void ModuleObjectDestroyed() { --g_objects; }
LONG GetModuleObjectCount() { return g_objects; }

void ModuleLockServer(BOOL lock) {
    if (lock)
        ++g_server_locks;
    else
        --g_server_locks;
}
LONG GetServerLockCount() { return g_server_locks; }

HRESULT DllCanUnloadNow() { return g_objects == 0 && g_server_locks == 0 ? S_OK : S_FALSE; }

}  // namespace pressroom
