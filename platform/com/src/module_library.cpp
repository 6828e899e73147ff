/*
 * Loads a library and runs its optional start and stop entries around the lifetime of the
 * ModuleLibrary object.
 */
#include "platform/com/module_library.h"

namespace platform::com {

Expected<std::unique_ptr<ModuleLibrary>, std::string> ModuleLibrary::load(
    const std::filesystem::path& path) {
    auto library = Library::open(path);
    if (!library) return Unexpected<std::string>{library.error()};
    const auto start = reinterpret_cast<ModuleStartProc>(library->symbol("FlarionModuleStart"));
    // A missing start entry counts as success. After a refusal no ModuleLibrary is made, so the
    // stop entry is not called.
    if (start != nullptr && !start()) {
        return Unexpected<std::string>{path.string() + ": the library refused to start"};
    }
    const auto stop = reinterpret_cast<ModuleStopProc>(library->symbol("FlarionModuleStop"));
    return std::unique_ptr<ModuleLibrary>(new ModuleLibrary(std::move(*library), stop));
}

ModuleLibrary::ModuleLibrary(Library library, ModuleStopProc stop)
    : m_library(std::move(library)), m_stop(stop) {}

ModuleLibrary::~ModuleLibrary() {
    // Members are destroyed after this body, so the library is still held while its stop code
    // runs.
    if (m_stop != nullptr) m_stop();
}

}  // namespace platform::com
