/*
 * Loads shared libraries with dlopen and finds symbols in them. A Library owns its handle and
 * closes it when it is destroyed or assigned over, so an address got from symbol must not be used
 * after that may have unloaded the code.
 */
#include "platform/base/library.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

// The source is left with a null handle, so its destructor closes nothing and its symbol returns
// null.
Library::Library(Library&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

Library& Library::operator=(Library&& other) noexcept {
    // Without this test, moving an object to itself would close the handle and then keep it.
    if (this != &other) {
        if (m_handle != nullptr) ::dlclose(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

Library::~Library() {
    if (m_handle != nullptr) ::dlclose(m_handle);
}

Expected<Library, std::string> Library::open(const std::filesystem::path& path, Binding binding) {
    if (!path.is_absolute())
        return Unexpected<std::string>{path.string() + ": not an absolute path"};
    // A missing file is answered without dlopen: a failed dlopen leaves a per-thread error block
    // behind, and optional libraries are looked for on every thread that starts.
    std::error_code missing;
    if (!std::filesystem::exists(path, missing))
        return Unexpected<std::string>{path.string() + ": no such file"};
    const int when = binding == Binding::Now ? RTLD_NOW : RTLD_LAZY;
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so linkedSymbol does not
    // find them through this load.
    void* handle = ::dlopen(path.c_str(), when | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message once read, so it is called once and the pointer kept.
        const char* why = ::dlerror();
        return Unexpected<std::string>{why != nullptr ? std::string(why)
                                                      : path.string() + ": cannot be loaded"};
    }
    return Library(handle);
}

void* Library::symbol(const char* name) const {
    if (m_handle == nullptr || name == nullptr) return nullptr;
    return ::dlsym(m_handle, name);
}

void* linkedSymbol(const char* name) {
    return name == nullptr ? nullptr : ::dlsym(RTLD_DEFAULT, name);
}

std::filesystem::path executablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}

}  // namespace platform
