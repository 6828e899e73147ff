#pragma once
// A library of plain exports loaded by its absolute path, started and stopped as the class
// library starts and ends a library's application object when the library is loaded and
// unloaded. A library that exports "FlarionModuleStart" has it called once after loading; when
// it answers FALSE the library refuses to load and is unloaded again. "FlarionModuleStop", when
// exported, runs before the library goes.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/expected.h"
#include "platform/base/library.h"
#include "platform/base/types.h"
#include "platform/com/export.h"

namespace platform::com {

using ModuleStartProc = BOOL (*)();
using ModuleStopProc = void (*)();

class PLATFORM_COM_EXPORT ModuleLibrary {
public:
    static Expected<std::unique_ptr<ModuleLibrary>, std::string> load(
        const std::filesystem::path& path);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // The address of an export, or null.
    void* symbol(const char* name) const { return m_library.symbol(name); }

private:
    ModuleLibrary(Library library, ModuleStopProc stop);
    Library m_library;
    ModuleStopProc m_stop;
};

}  // namespace platform::com
