#pragma once
// The launch pad program: binds corekit, loads the persistent values, keeps one panel per
// program path and user, and runs the panel until it closes.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "javascript_ext.h"
#include "platform/com/com_ptr.h"

namespace launchpad {

// Longest value name and text loaded from the persistent values.
inline constexpr std::size_t kMaxPersistentChars = 260;

// The persistent values stored under the launch pad's key: texts only, in the order stored,
// stopping at the first that cannot be read or is too long.
std::map<std::string, std::string> loadPersistentValues();
// The single-instance mutex's name: the program path without "/", then the user, upper case.
std::string instanceMutexName(const std::filesystem::path& program, const std::string& user);

class CLaunchPadApp {
public:
    explicit CLaunchPadApp(std::filesystem::path program_folder);
    ~CLaunchPadApp();
    CLaunchPadApp(const CLaunchPadApp&) = delete;
    CLaunchPadApp& operator=(const CLaunchPadApp&) = delete;

    // Runs the program; always FALSE (the program ends when the panel closes).
    BOOL InitInstance(const std::filesystem::path& program);
    CJavaScriptExt& script() { return *m_script; }

private:
    // Declared first, so that corekit's code stays loaded until its objects are gone.
    std::shared_ptr<platform::com::ModuleLibrary> m_corekit;
    platform::com::ComPtr<corekit::Engine> m_engine;
    std::unique_ptr<CJavaScriptExt> m_script;
};

}  // namespace launchpad
