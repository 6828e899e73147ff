// The user-interface language service: language libraries are the suite's resource bundles for
// the current language (platform/resources), named without their ".DLL".
//
// One service serves the whole process, and several modules load their libraries through it
// (the job server and the printing services it loads, each through its own copy of the printing
// foundation). Each module that loads keeps its own library: a load replaces only the library
// that the same module loaded before, and a free lets go of only that module's library, so one
// module's language switch or exit never takes another module's texts away. The caller names
// its module by an address inside it.
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/basekit.h"
#include "platform/base/paths.h"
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

// The module (program or shared library) that holds `address`; empty when none does.
std::string loaderOf(const void* address) {
    return address != nullptr ? platform::modulePath(address).string() : std::string();
}

class UILanguage final : public IGLB_UILanguage {
public:
    HMODULE LoadLanguageLibrary(const char* fileName, const void* module) override {
        const std::string loader = loaderOf(module);
        return loader.empty() ? nullptr : load(loader, fileName);
    }

    BOOL FreeLanguageLibrary(const void* module) override {
        const std::string loader = loaderOf(module);
        return loader.empty() ? FALSE : free(loader);
    }

private:
    HMODULE load(const std::string& loader, const char* fileName) {
        const std::string name = fileName != nullptr ? bundleNameOf(fileName) : std::string();
        platform::UniqueBundle bundle(name.empty() ? nullptr : platform::loadBundle(name));
        if (!bundle) return nullptr;
        const HMODULE handle = bundle.get();
        // Loading the same bundle again keeps its handle; another one lets the module's earlier
        // one go (after the new one is loaded, so a reload never drops a bundle to nothing).
        platform::UniqueBundle earlier;
        {
            const std::lock_guard lock(m_mutex);
            earlier = std::move(m_loaded[loader]);
            m_loaded[loader] = std::move(bundle);
        }
        return handle;
    }

    BOOL free(const std::string& loader) {
        platform::UniqueBundle freed;
        {
            const std::lock_guard lock(m_mutex);
            const auto found = m_loaded.find(loader);
            if (found == m_loaded.end()) return FALSE;
            freed = std::move(found->second);
            m_loaded.erase(found);
        }
        return freed ? TRUE : FALSE;
    }

    std::mutex m_mutex;
    std::map<std::string, platform::UniqueBundle> m_loaded;  // by the module that loaded it
};

}  // namespace

IGLB_UILanguage* IGLB_UILanguage::GetInst() {
    static UILanguage service;
    return &service;
}
