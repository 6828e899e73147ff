#pragma once
// Shared libraries loaded from one exact file at run time.
//
// Only absolute paths are taken: a bare name would let the dynamic loader search
// LD_LIBRARY_PATH and the system folders, where anyone who can write to one of them could plant
// a library of the same name.
#include <filesystem>
#include <string>

#include "platform/base/expected.h"
#include "platform/base/export.h"

namespace platform {

class PLATFORM_BASE_EXPORT Library {
public:
    Library() = default;
    Library(Library&& other) noexcept;
    Library& operator=(Library&& other) noexcept;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();

    // When the library's function symbols are bound: all at load (a missing one fails the load),
    // or each at its first call (for a library of our own whose dependencies are known to be
    // whole, and large enough that binding what is never called costs time).
    enum class Binding { Now, Lazy };

    // Loads the library at `path`. A relative path is refused.
    static Expected<Library, std::string> open(const std::filesystem::path& path,
                                               Binding binding = Binding::Now);

    explicit operator bool() const { return m_handle != nullptr; }
    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;
    // Forgets the library without unloading it: its code stays mapped for the rest of the
    // process (for code that may still be running or called back).
    void keepLoaded() { m_handle = nullptr; }

private:
    explicit Library(void* handle) : m_handle(handle) {}
    void* m_handle = nullptr;
};

// The address of a symbol the process already has (the program, or a library loaded with it
// or globally), or null.
PLATFORM_BASE_EXPORT void* linkedSymbol(const char* name);

// The full path of the running program; empty when it cannot be told.
PLATFORM_BASE_EXPORT std::filesystem::path executablePath();

}  // namespace platform
