/*
 * Loads and frees the language bundle of this module and keeps the process's resource source from
 * pointing at an unloaded one. The module state remembers the bundle loaded last and a held one,
 * which help texts prefer over the current source.
 */
#include "foundation/language_resources.h"

#include <string>
#include <string_view>

#include "foundation/basekit.h"
#include "foundation/module_state.h"

namespace foundation {
namespace {

// A resource source that no longer names a loaded bundle gives way to the built-in texts.
void dropDeadSource() {
    const HMODULE source = platform::resourceSource();
    if (source != nullptr && !platform::isLiveBundle(source)) platform::setResourceSource(nullptr);
}

}  // namespace

HMODULE TzLoadLanguageResources(const char* libraryFileName) {
    if (libraryFileName == nullptr || *libraryFileName == '\0') return nullptr;
    std::string_view name(libraryFileName);
    // Both separators count, so "lang\de/ui.dll" is looked up as "ui.dll".
    if (const auto slash = name.find_last_of("\\/"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const HMODULE handle =
        IGLB_UILanguage::GetInst()->LoadLanguageLibrary(std::string(name).c_str(), thisModule());
    if (handle == nullptr) {
        platform::setResourceSource(nullptr);
        return nullptr;
    }
    auto& module = foundationModule();
    module.loaded_bundle = handle;
    // The first live bundle stays held across later loads; it is replaced only once it is no
    // longer loaded.
    if (module.held_bundle == nullptr || !platform::isLiveBundle(module.held_bundle))
        module.held_bundle = handle;
    dropDeadSource();
    return handle;
}

void TzFreeLanguageResources() {
    auto& module = foundationModule();
    if (!IGLB_UILanguage::GetInst()->FreeLanguageLibrary(thisModule())) return;
    module.loaded_bundle = nullptr;
    // Reached only after a successful free. A held bundle that is still loaded and is not the
    // current source stays held.
    if (module.held_bundle != nullptr && (platform::resourceSource() == module.held_bundle ||
                                          !platform::isLiveBundle(module.held_bundle)))
        module.held_bundle = nullptr;
    dropDeadSource();
}

HMODULE TzGetHelpResourceHandle() {
    const HMODULE held = foundationModule().held_bundle;
    return held != nullptr ? held : platform::resourceSource();
}

}  // namespace foundation
