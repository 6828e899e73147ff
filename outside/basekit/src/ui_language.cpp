// The user-interface language service: language libraries are the suite's resource bundles for
// the current language (platform/resources), named without their ".DLL".
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/basekit.h"
#include "platform/resources/resources.h"

namespace {

// "pressroomIntl.DLL" -> "pressroomIntl"; empty when nothing usable is left.
std::string bundleNameOf(std::string_view file_name) {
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

class UILanguage final : public IGLB_UILanguage {
public:
    HMODULE LoadLanguageLibrary(const char* fileName) override {
        const std::string name = fileName != nullptr ? bundleNameOf(fileName) : std::string();
        platform::UniqueBundle bundle(name.empty() ? nullptr : platform::loadBundle(name));
        if (!bundle) return nullptr;
        const HMODULE handle = bundle.get();
        // Loading the same bundle again keeps its handle; another one lets the earlier go.
        const std::lock_guard lock(m_mutex);
        m_loaded = std::move(bundle);
        return handle;
    }

    BOOL FreeLanguageLibrary() override {
        const std::lock_guard lock(m_mutex);
        if (!m_loaded) return FALSE;
        m_loaded.reset();
        return TRUE;
    }

private:
    std::mutex m_mutex;
    platform::UniqueBundle m_loaded;
};

}  // namespace

IGLB_UILanguage* IGLB_UILanguage::GetInst() {
    static UILanguage service;
    return &service;
}
