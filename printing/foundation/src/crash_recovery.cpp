/*
 * Loads the crash guard library on demand and hands thread start-up and window-procedure
 * exceptions to it. Both calls fetch their entry through boundEntry and load the library while
 * that entry is still null. The library and its entry table sit in the module state and are read
 * and written under guard.lock.
 */
#include "foundation/crash_recovery.h"

#include <string_view>

#include "foundation/module_state.h"
#include "platform/base/fault_signals.h"
#include "platform/registry/registry.h"

namespace foundation {
namespace {

constexpr std::size_t kProcessWndProcException = 0;
constexpr std::size_t kInitThreadHandler = 4;
static_assert(std::string_view(kCrashGuardEntries[kProcessWndProcException]) ==
              "_RCV_ProcessWndProcException");
static_assert(std::string_view(kCrashGuardEntries[kInitThreadHandler]) == "_RCV_InitThreadHandler");

using ProcessWndProcExceptionEntry = int (*)(CException*, const MSG*, CException**);
using InitThreadHandlerEntry = int (*)();

// Gives null until the library is loaded. The lock ends on return, before a caller goes on to
// TzLoadCrashRecovery, which takes it again.
void* boundEntry(std::size_t index) {
    auto& guard = foundationModule().crash_guard;
    std::lock_guard lock(guard.lock);
    return guard.entries[index];
}

}  // namespace

// Only four bytes holding 0 turn recovery off; a missing key or value, a failed read or another
// size gives TRUE.
BOOL TzIsCrashRecoveryEnabled() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kCrashRecoveryKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return TRUE;
    const platform::registry::UniqueKey owner(key);
    DWORD value = 1;
    DWORD size = sizeof value;
    const LONG result = RegQueryValueExA(key, kCrashRecoveryValue, nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(&value), &size);
    return result == ERROR_SUCCESS && size == sizeof value && value == 0 ? FALSE : TRUE;
}

BOOL TzLoadCrashRecovery() {
    auto& guard = foundationModule().crash_guard;
    std::lock_guard lock(guard.lock);
    if (guard.library) return TRUE;
    const auto program = platform::executablePath();
    if (program.empty()) return FALSE;
    auto library = platform::Library::open(program.parent_path() / kCrashGuardFile);
    if (!library) return FALSE;
    // Collected locally and published together with the library, so a missing symbol leaves the
    // shared table untouched.
    decltype(guard.entries) entries{};
    for (std::size_t i = 0; i < kCrashGuardEntries.size(); ++i) {
        entries[i] = library->symbol(kCrashGuardEntries[i]);
        if (entries[i] == nullptr) return FALSE;  // the library is closed again on the way out
    }
    guard.library = std::move(*library);
    guard.entries = entries;
    return TRUE;
}

// The registry setting governs the fault handlers only; the library's thread handler runs either
// way.
BOOL TzInitThreadExceptionHandling() {
    if (TzIsCrashRecoveryEnabled()) {
        platform::installFaultHandlers();
        platform::ensureAlternateSignalStack();
    }
    if (boundEntry(kInitThreadHandler) == nullptr && !TzLoadCrashRecovery()) return FALSE;
    reinterpret_cast<InitThreadHandlerEntry>(boundEntry(kInitThreadHandler))();
    return TRUE;
}

// The result 1 says that the entry was called, not what it answered.
int TzProcessWndProcException(CException* e, const MSG* msg) {
    if (e == nullptr) return 0;
    if (boundEntry(kProcessWndProcException) == nullptr && !TzLoadCrashRecovery()) return 0;
    CException* exception = e;
    reinterpret_cast<ProcessWndProcExceptionEntry>(boundEntry(kProcessWndProcException))(
        e, msg, &exception);
    return 1;
}

}  // namespace foundation
