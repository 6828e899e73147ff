#pragma once
// The file behind a named object in the per-user runtime folder.
//
// Invariants: a file visible under its final name has been completely initialised (it is built
// under a temporary name and linked into place), and every holder keeps a shared
// open-file-description lock on its byte 0. A holder that closes and finds it can take that
// byte exclusively is the last one and removes the file; an opener that can take it
// exclusively has found a file left behind by holders that died, and replaces it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/base/types.h"
#include "platform/base/unique_handle.h"

namespace platform::kernel {

class NamedFile {
public:
    // Prepares a new object's file (size, contents, companion files) before anyone can open it;
    // returns a Win32 error or ERROR_SUCCESS.
    using Initialise = std::function<DWORD(int fd, const std::filesystem::path& folder)>;
    // Removes what an object keeps beside its file; called by the last holder, or by whoever
    // replaces a file that its holders left behind.
    using Remove = std::function<void(int fd, const std::filesystem::path& folder)>;

    // Opens the object `kind`.`name`, creating it with `initialise` when there is none and
    // `initialise` is set (else ERROR_FILE_NOT_FOUND).
    static Expected<NamedFile, DWORD> open(std::string_view kind, std::string_view name,
                                           const Initialise& initialise, Remove remove);

    NamedFile(NamedFile&&) = default;
    NamedFile& operator=(NamedFile&&) = default;
    ~NamedFile();

    int fd() const { return m_fd.get(); }
    bool created() const { return m_created; }
    const std::filesystem::path& folder() const { return m_folder; }

    // Serialises changes of the object's state between its holders (byte 1, exclusive).
    void lockState() const;
    void unlockState() const;

private:
    NamedFile() = default;
    UniqueFd m_fd;
    std::filesystem::path m_path;
    std::filesystem::path m_folder;
    Remove m_remove;
    bool m_created = false;
};

// The file name of a named object: characters that a file name cannot hold are escaped, and a
// name too long for a file name is shortened with a hash of the whole.
std::string objectFileName(std::string_view kind, std::string_view name);

// Checks that `fd` is a file of the expected type, owned by this user, with no group or other
// permissions; ERROR_ACCESS_DENIED otherwise.
DWORD checkPrivate(int fd, unsigned file_type);

DWORD win32FromErrno(int error);

// Gives a new object's file `size` bytes, each page of them taken on its file system now: a page
// first written through a mapping later, once the runtime folder is full, would end the process
// (SIGBUS) where this fails with the reason instead.
DWORD sizeObjectFile(int fd, std::uint64_t size);

}  // namespace platform::kernel
