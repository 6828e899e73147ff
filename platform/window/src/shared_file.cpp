/*
 * Runs a caller's change on a file in the runtime folder while holding an exclusive lock, creating
 * the file when needed.
 */
#include "shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/errors.h"
#include "platform/base/paths.h"
#include "platform/base/unique_handle.h"

namespace platform::window {

DWORD changeSharedFile(const std::string& name, const std::function<DWORD(int fd)>& change) {
    auto folder = runtimeFolder();
    if (!folder) return folder.error().code;
    const auto path = *folder / name;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return ERROR_ACCESS_DENIED;
    struct stat info {};
    // Checked on the open descriptor, so the answer concerns the very file that gets locked.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return ERROR_ACCESS_DENIED;
    // The zeroed start and length cover the whole file, however far it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(fd.get(), F_OFD_SETLKW, &lock) != 0) {
        // A signal only interrupts the wait, so it is resumed.
        if (errno != EINTR) return ERROR_ACCESS_DENIED;
    }
    return change(fd.get());  // the lock goes with the descriptor
}

}  // namespace platform::window
