/*
 * Loads a driver's shared library, looks up its entry functions by name and unloads it with the
 * owning object, after which no function found here may be called.
 */
#include "cvthost/loader.h"

#include <dlfcn.h>

namespace cvthost {

void DriverLibrary::Closer::operator()(void* handle) const { dlclose(handle); }

platform::Expected<DriverLibrary, std::string> DriverLibrary::open(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return platform::Unexpected{std::string(why != nullptr ? why : "cannot load ") + " (" +
                                    path + ")"};
    }
    return DriverLibrary(handle);
}

// Gives null when the library has no such symbol.
WcvtDriverInit DriverLibrary::find(const char* name) const {
    return reinterpret_cast<WcvtDriverInit>(dlsym(m_handle.get(), name));
}

}  // namespace cvthost
