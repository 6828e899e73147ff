#include "engine/module_state.h"

#include <mutex>
#include <utility>

#include "engine/press_room.h"
#include "engine/press_room_com.h"
#include "foundation/module_state.h"
#include "platform/base/paths.h"
#include "platform/resources/resources.h"
#include "platform/window/window.h"
#include "pressroom/status_update_client.h"
#include "printers/printer_info_update.h"

namespace pressroom {
namespace {

struct ModuleSlot {
    // The foundation's state is built first, so it is destroyed after the module state that
    // stops it.
    ModuleSlot() { static_cast<void>(foundation::foundationModule()); }

    std::mutex lock;
    std::unique_ptr<PressRoomModule> module;
    std::string file_name;  // set by tests; else the file of this module
};

ModuleSlot& slot() {
    static ModuleSlot module_slot;
    return module_slot;
}

std::string ownFileName() {
    return platform::modulePath(reinterpret_cast<const void*>(&ownFileName)).filename().string();
}

// Guards held by the calling thread: a guard inside another leaves the module's source current.
thread_local int t_guard_depth = 0;

// The module's bundle for the module's background workers, which ask for texts while another
// module's source may be current.
std::atomic<HMODULE> g_texts{nullptr};

}  // namespace

PressRoomModule::PressRoomModule(std::string file_name)
    : m_file_name(std::move(file_name)), m_application(std::make_unique<CPressRoom>()) {
    foundation::foundationModule().start();
    m_application->InitInstance();
    m_job_status_message = RegisterWindowMessageA(kJobStatusMessageName);
    m_cleanup = std::make_unique<foundation::TzobCommonCleanup>();
}

PressRoomModule::~PressRoomModule() {
    // Built last, gone first: a shared object goes while the module's other state still stands.
    m_cleanup.reset();
    CPressRoomCom::DeleteUnreferenced();
    m_application->ExitInstance();
    m_application.reset();
    // The module's window classes name procedures of its own code, which goes with it.
    UnregisterClassA(kMonitorClassName, nullptr);
    UnregisterClassA(kListenerClass, nullptr);
    if (m_resource != nullptr && platform::resourceSource() == m_resource)
        platform::setResourceSource(nullptr);
    setResourceHandle(nullptr);
    // Frees the language bundle the module still holds.
    foundation::foundationModule().stop();
}

void PressRoomModule::setResourceHandle(HMODULE bundle) {
    m_resource = bundle;
    g_texts.store(bundle);
}

HMODULE pressRoomTexts() { return g_texts.load(); }

PressRoomModule& pressRoomModule() {
    auto& s = slot();
    std::lock_guard guard(s.lock);
    if (!s.module)
        s.module =
            std::make_unique<PressRoomModule>(s.file_name.empty() ? ownFileName() : s.file_name);
    return *s.module;
}

void resetPressRoomModuleForTests(const std::string& file_name) {
    auto& s = slot();
    std::unique_ptr<PressRoomModule> old;
    {
        std::lock_guard guard(s.lock);
        old = std::move(s.module);
        s.file_name = file_name;
    }
}

namespace {

LRESULT moduleWndProcException(CException* e, const MSG* msg) {
    return pressRoomModule().application().ProcessWndProcException(e, msg);
}

}  // namespace

ModuleWindowScope::ModuleWindowScope() : m_exceptions(moduleWndProcException) {}

ModuleStateGuard::ModuleStateGuard()
    : m_previous(platform::resourceSource()), m_inside(t_guard_depth > 0) {
    ++t_guard_depth;
    platform::setResourceSource(pressRoomModule().resourceHandle());
}

ModuleStateGuard::~ModuleStateGuard() {
    --t_guard_depth;
    const HMODULE back = m_inside ? pressRoomModule().resourceHandle() : m_previous;
    // A source freed meanwhile is not put back: the built-in texts answer instead.
    platform::setResourceSource(back != nullptr && platform::isLiveBundle(back) ? back : nullptr);
}

}  // namespace pressroom
