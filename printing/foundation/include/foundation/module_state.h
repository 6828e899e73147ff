#pragma once
// The foundation's process-wide state in one object: the held language bundle, the crashguard
// binding and the process data repository. A deliverable starts it when it loads and stops it
// before it unloads; tests reset it between cases.
#include <array>
#include <mutex>
#include <optional>

#include "foundation/process_data_repository.h"
#include "platform/base/library.h"
#include "platform/resources/resources.h"

namespace foundation {

// crashguard's entries, bound by name; all nine must be present.
inline constexpr std::array<const char*, 9> kCrashGuardEntries = {
    "_RCV_ProcessWndProcException", "_RCV_Initialize",        "_RCV_InitHandler",
    "_RCV_UnInitHandler",           "_RCV_InitThreadHandler", "_RCV_ExceptionHandler",
    "_RCV_SetNotificationProc",     "_RCV_SafeLoadLib",       "_RCV_SetThresholdTime"};

class FoundationModule {
public:
    // Attaches the process data repository.
    void start();
    // Frees the language bundle and detaches the repository. crashguard stays bound for the life
    // of the process: threads registered with it may still be running.
    void stop();
    // stop() and unbinds crashguard, for tests that need a fresh module.
    void resetForTests();

    bool started() const { return m_repository.has_value(); }
    ProcessDataRepository* repository() { return m_repository ? &*m_repository : nullptr; }

    // Language bundle (one thread: the one that loads and frees).
    HMODULE loaded_bundle = nullptr;  // the last load, whose reference the language service keeps
    HMODULE held_bundle = nullptr;    // the first bundle loaded, while it lives

    // crashguard binding, made by the first thread that needs it.
    struct CrashGuard {
        std::mutex lock;
        platform::Library library;
        std::array<void*, kCrashGuardEntries.size()> entries{};
    } crash_guard;

private:
    std::optional<ProcessDataRepository> m_repository;
};

FoundationModule& foundationModule();
// An address inside the module (the job server's program, the printing services' library) that
// carries this copy of the foundation code: the language service keeps one library per module.
const void* thisModule();

}  // namespace foundation
