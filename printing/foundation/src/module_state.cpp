/*
 * Starts and stops the module's single state object, which is built on first use. start() creates
 * the repository only if there is none, and stop() lets go of the bundle and the repository; both
 * may be repeated.
 */
#include "foundation/module_state.h"

#include "foundation/basekit.h"

namespace foundation {
namespace {

const char kThisModule = 0;

}  // namespace

void FoundationModule::start() {
    if (!m_repository) m_repository.emplace();
}

void FoundationModule::stop() {
    if (loaded_bundle != nullptr) {
        // Clears the resource source only while it is still this bundle, so one set later stays.
        if (platform::resourceSource() == loaded_bundle) platform::setResourceSource(nullptr);
        IGLB_UILanguage::GetInst()->FreeLanguageLibrary(thisModule());
    }
    loaded_bundle = nullptr;
    held_bundle = nullptr;
    m_repository.reset();
}

void FoundationModule::resetForTests() {
    stop();
    std::lock_guard guard(crash_guard.lock);
    crash_guard.entries.fill(nullptr);
    crash_guard.library = platform::Library();
}

const void* thisModule() { return &kThisModule; }

FoundationModule& foundationModule() {
    static FoundationModule module;
    return module;
}

}  // namespace foundation
