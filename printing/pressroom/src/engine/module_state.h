#pragma once
// pressroom's module state: what the module keeps for as long as it is loaded. It is built by the
// first call that enters the module and destroyed, in reverse order, when the module is unloaded
// (or the process ends). In order of building:
//   1. the foundation's process data (started first, stopped last);
//   2. the application object, whose InitInstance runs when it is built and ExitInstance when it
//      goes, and the job server's registered status message;
//   3. the exit cleanup (foundation::TzobCommonCleanup), the first to go at unload;
//   4. the module's resource source: its language bundle once one is loaded, else none, which
//      leaves the module's built-in texts.
// COM methods that run "in the module's own state" hold a ModuleStateGuard for the call: it makes
// the module's resource source the current one and gives the caller's back at the end. The
// resource source is one per process, so a pressroom call and another module's texts on a second
// thread see each other's source; the suite makes its pressroom calls on one thread. The module's
// own texts do not depend on it: loadText (texts.h) asks the module's bundle first, on any thread.
#include <atomic>
#include <memory>
#include <string>

#include "foundation/common_cleanup.h"
#include "platform/base/handles.h"
#include "platform/ui/wnd_proc_exception.h"

namespace pressroom {

class CPressRoom;

inline constexpr const char* kJobStatusMessageName = "Press room, Server Job Status Message";

class PressRoomModule {
public:
    // `file_name`: the module's file name, from which its bundle is named ("pressroom.so").
    explicit PressRoomModule(std::string file_name);
    ~PressRoomModule();
    PressRoomModule(const PressRoomModule&) = delete;
    PressRoomModule& operator=(const PressRoomModule&) = delete;

    const std::string& fileName() const { return m_file_name; }
    // The module's language bundle, or null while none is loaded.
    HMODULE resourceHandle() const { return m_resource; }
    void setResourceHandle(HMODULE bundle);
    CPressRoom& application() { return *m_application; }
    // The job server's status message, registered when the module loads and kept; pressroom
    // neither sends nor handles it.
    UINT jobStatusMessage() const { return m_job_status_message; }
    // The module registers no shared object of its own.
    foundation::TzobCommonCleanup& exitCleanup() { return *m_cleanup; }

private:
    std::string m_file_name;
    std::unique_ptr<CPressRoom> m_application;
    UINT m_job_status_message = 0;
    std::unique_ptr<foundation::TzobCommonCleanup> m_cleanup;
    HMODULE m_resource = nullptr;
};

// The module state, built on first use from the file of the module that holds this code.
PressRoomModule& pressRoomModule();
// The module's language bundle while one is loaded, else null; safe on any thread, and it never
// builds the module state.
HMODULE pressRoomTexts();
// Destroys the module state (as an unload does); the next use builds a new one, named
// `file_name` when one is given. For tests, which run pressroom's code inside their own
// program rather than from pressroom.so.
void resetPressRoomModuleForTests(const std::string& file_name = {});

// Held while the module makes its windows: each keeps the application object's hook as the
// handler of exceptions that leave it, for all its messages, also those that the host's message
// loop brings after the call (a modeless window's).
class ModuleWindowScope {
public:
    ModuleWindowScope();
    ModuleWindowScope(const ModuleWindowScope&) = delete;
    ModuleWindowScope& operator=(const ModuleWindowScope&) = delete;

private:
    platform::ui::ScopedWndProcExceptionHandler m_exceptions;
};

// Makes the module's resource source current for one call, and the application object's hook
// the handler of exceptions that leave the windows the call runs or makes.
class ModuleStateGuard {
public:
    ModuleStateGuard();
    ~ModuleStateGuard();
    ModuleStateGuard(const ModuleStateGuard&) = delete;
    ModuleStateGuard& operator=(const ModuleStateGuard&) = delete;

private:
    HMODULE m_previous;
    // The call came from inside the module (a nested guard): at the end the module's source,
    // which the call may have replaced, stays current.
    bool m_inside;
    ModuleWindowScope m_windows;
};

}  // namespace pressroom
