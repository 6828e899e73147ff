#include "foundation/language_resources.h"

#include <string>
#include <string_view>

#include "foundation/module_state.h"

namespace foundation {
namespace {

// "C:\Suite\pressroomIntl.DLL" -> "pressroomIntl"; empty when nothing usable is left.
std::string bundleNameOf(std::string_view file_name) {
    if (const auto slash = file_name.find_last_of("\\/"); slash != std::string_view::npos)
        file_name.remove_prefix(slash + 1);
    constexpr std::string_view kSuffix = ".dll";
    if (file_name.size() > kSuffix.size()) {
        const auto tail = file_name.substr(file_name.size() - kSuffix.size());
        bool same = true;
        for (std::size_t i = 0; i < kSuffix.size(); ++i) {
            const char c =
                tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
            same = same && c == kSuffix[i];
        }
        if (same) file_name.remove_suffix(kSuffix.size());
    }
    return platform::isBareBundleName(file_name) ? std::string(file_name) : std::string();
}

// A resource source that no longer names a loaded bundle gives way to the built-in texts.
void dropDeadSource() {
    const HMODULE source = platform::resourceSource();
    if (source != nullptr && !platform::isLiveBundle(source)) platform::setResourceSource(nullptr);
}

}  // namespace

HMODULE TzLoadLanguageResources(const char* libraryFileName) {
    if (libraryFileName == nullptr || *libraryFileName == '\0') return nullptr;
    auto& module = foundationModule();
    const auto name = bundleNameOf(libraryFileName);
    platform::UniqueBundle bundle(name.empty() ? nullptr : platform::loadBundle(name));
    if (!bundle) {
        platform::setResourceSource(nullptr);
        return nullptr;
    }
    const HMODULE handle = bundle.get();
    // The module keeps one reference, of the last load: loading the same bundle again keeps the
    // same handle; loading another one without a free lets the earlier one go.
    module.loaded_bundle = std::move(bundle);
    if (module.held_bundle == nullptr || !platform::isLiveBundle(module.held_bundle))
        module.held_bundle = handle;
    dropDeadSource();
    return handle;
}

void TzFreeLanguageResources() {
    auto& module = foundationModule();
    if (!module.loaded_bundle) return;
    module.loaded_bundle.reset();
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
